// SPDX-License-Identifier: MIT
#include "probes/confidential_probe.h"

#include <cstdio>

#include "core/vocabulary.h"

namespace oxa {
namespace {

// A finding of the probe.
void add(Result& result, std::string_view technology, std::int32_t weight, std::string_view detail) {
  result.add(sources::confidential, categories::confidential, technology, weight, detail);
}

// A finding of no weight and no technology.
void add_diagnostic(Result& result, std::string_view detail) {
  result.add(sources::confidential, categories::diagnostic, kNoVendor, weights::none, detail);
}

// What AMD's SEV status register says where it was asked: the strongest
// technology whose bits below it are set too (SNP runs on SEV-ES, which
// runs on SEV), nothing for a plain guest's, and a diagnostic where it
// could not be read.
void add_sev_status(Result& result, std::optional<std::uint64_t> status) {
  static_assert(kSevStatusMsr == 0xC0010131u, "the details spell the register's number");
  if (!status) {
    add_diagnostic(result, "SEV status MSR 0xC0010131 not read: an SEV or SEV-ES guest goes unnamed");
    return;
  }
  const std::uint64_t v = *status;
  const std::string_view technology = (v & kSevActive) == 0      ? std::string_view()
                                      : (v & kSevEsActive) == 0  ? confidential_vendors::sev
                                      : (v & kSevSnpActive) == 0 ? confidential_vendors::sev_es
                                                                 : confidential_vendors::sev_snp;
  if (technology.empty()) return;
  char detail[48];
  std::snprintf(detail, sizeof detail, "SEV status MSR 0xC0010131: 0x%llx",
                static_cast<unsigned long long>(v));
  add(result, technology, weights::declared, detail);
}

}  // namespace

void detect_confidential(Result& result, const ConfidentialSigns& s) {
  result.probe(sources::confidential, s.asked ? statuses::ok : statuses::unavailable);
  if (s.tdx_module) add(result, confidential_vendors::tdx, weights::declared, "CPUID 0x21: IntelTDX");
  if (s.hyperv_isolation) {
    const auto type = static_cast<HypervIsolation>(*s.hyperv_isolation);
    if (type == HypervIsolation::snp) {
      add(result, confidential_vendors::sev_snp, weights::declared, "Hyper-V isolation type 2 (SNP)");
    } else if (type == HypervIsolation::tdx) {
      add(result, confidential_vendors::tdx, weights::declared, "Hyper-V isolation type 3 (TDX)");
    } else if (type == HypervIsolation::vbs) {
      add_diagnostic(result, "Hyper-V isolation type 1 (VBS): its memory is not kept from the host");
    }
  }
  if (s.sev_guest == PathKind::other) {
    add(result, confidential_vendors::sev_snp, weights::marked, sign_path(Sign::sev_guest_device));
  }
  if (s.sev_status_asked) add_sev_status(result, s.sev_status);
  if (s.cca_device == PathKind::folder) {
    add(result, confidential_vendors::cca, weights::marked, sign_path(Sign::cca_device));
  }
}

}  // namespace oxa
