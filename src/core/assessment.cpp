// SPDX-License-Identifier: MIT
#include "core/assessment.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace oxa {
namespace {

void append(std::vector<std::string>& list, std::string_view vendor) {
  if (vendor == kNoVendor || std::find(list.begin(), list.end(), vendor) != list.end()) {
    return;
  }
  list.emplace_back(vendor);
}

bool hosted_by_same_vendor(const Result& result, std::string_view vendor) {
  return std::any_of(result.evidence.begin(), result.evidence.end(),
                     [&](const Evidence& e) { return e.category == categories::host && e.vendor == vendor; });
}

bool hosts_any(const Result& result) {
  return std::any_of(result.evidence.begin(), result.evidence.end(),
                     [](const Evidence& e) { return e.category == categories::host; });
}

// A guest finding is not counted when some "host" finding names the same
// vendor: a host sees the interface of the hypervisor it runs, a Hyper-V
// root partition its CPUID leaves and its clock, Xen's dom0 its hypervisor
// files. A processor's hypervisor bit that names no one is the host's own
// hypervisor's too: Xen hides its leaves from a PV dom0 on AMD, whose bit
// stays set. The firmware's identity strings are the exception: they
// describe the machine, which under a nested host is the outer
// hypervisor's guest.
bool passed_over(const Evidence& guest, const Result& result) {
  if (guest.source == sources::firmware) return false;
  if (guest.source == sources::cpu && guest.vendor == kNoVendor) return hosts_any(result);
  return hosted_by_same_vendor(result, guest.vendor);
}

std::string_view likelihood_of(std::int32_t score, bool ran_probe) {
  for (const LikelihoodWord& band : kLikelihoods) {
    if (band.lowest_score > 0 && score >= band.lowest_score) return band.word;
  }
  return ran_probe ? likelihoods::not_detected : likelihoods::unknown;
}

}  // namespace

Assessment assess(const Result& result) {
  Assessment a;
  for (const std::string_view technology : kConfidentialVendors) {
    const bool named = std::any_of(result.evidence.begin(), result.evidence.end(), [&](const Evidence& e) {
      return e.category == categories::confidential && e.vendor == technology;
    });
    if (named) {
      a.confidential = technology;
      break;
    }
  }
  for (const Evidence& e : result.evidence) {
    if (e.category == categories::guest && passed_over(e, result)) continue;
    const std::size_t list = list_of(e.category);
    if (list < kVendorLists.size()) append(a.*kListMembers[list], e.vendor);
  }

  // Each source's best guest weight, taken at its first guest finding: a
  // run records a handful of findings, so scans cost less than a map's
  // allocation per source.
  int strong_sources = 0;
  const auto& evidence = result.evidence;
  for (auto first = evidence.begin(); first != evidence.end(); ++first) {
    const auto same_source_guest = [&](const Evidence& e) {
      return e.category == categories::guest && e.source == first->source;
    };
    if (!same_source_guest(*first) || std::any_of(evidence.begin(), first, same_source_guest)) continue;
    std::int32_t best = 0;
    for (auto e = first; e != evidence.end(); ++e) {
      if (same_source_guest(*e) && !passed_over(*e, result)) best = std::max(best, e->weight);
    }
    a.score = std::max(a.score, best);
    if (best >= 50 && first->source != sources::timing) {
      ++strong_sources;
    }
  }
  // Independent sources agreeing is worth more than any one of them alone.
  if (strong_sources >= 2) {
    a.score = std::min(a.score, std::int32_t{94}) + 5;
  }

  const bool ran_probe = std::any_of(result.probes.begin(), result.probes.end(), [](const Probe& p) {
    return p.status == statuses::ok && !is_enclosure_source(p.source);
  });
  a.likelihood = likelihood_of(a.score, ran_probe);
  return a;
}

std::string_view machine_hypervisor(const std::vector<std::string>& hypervisors) noexcept {
  const auto named = [&](std::string_view vendor) {
    return std::find(hypervisors.begin(), hypervisors.end(), vendor) != hypervisors.end();
  };
  const auto disguise = [&](std::string_view vendor) {
    return std::any_of(
        std::begin(kOfferedInterfaces), std::end(kOfferedInterfaces),
        [&](const OfferedInterface& row) { return row.interface == vendor && named(row.offered_by); });
  };
  for (const std::string& vendor : hypervisors) {
    if (!disguise(vendor)) return vendor;
  }
  // Rows that made a cycle would leave no vendor: then the first.
  return hypervisors.empty() ? std::string_view{} : std::string_view{hypervisors.front()};
}

}  // namespace oxa
