// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/evidence.h"
#include "core/vocabulary.h"

namespace oxa {

// The verdict over one Result. Every list is free of duplicates and of
// "unknown", in the order its vendors were first met.
struct Assessment {
  std::int32_t score = 0;
  std::string likelihood{likelihoods::unknown};
  // One list per row of kVendorLists, in its order and under the name the
  // report gives it (hypervisors, containers, ...).
#define OXA_LIST_FIELD_(name, category, subject) std::vector<std::string> name;
  OXA_VENDOR_LISTS(OXA_LIST_FIELD_)
#undef OXA_LIST_FIELD_
  // The technology that keeps the guest's memory from its host: the
  // strongest (first in kConfidentialVendors) that a confidential finding
  // names; empty where none does. No member of the report: its findings
  // carry it.
  std::string_view confidential;

  friend bool operator==(const Assessment&, const Assessment&) = default;
};

// The Assessment's list of each row of kVendorLists, in the same order.
inline constexpr std::array<std::vector<std::string> Assessment::*, kVendorLists.size()> kListMembers = {
#define OXA_LIST_MEMBER_(name, category, subject) &Assessment::name,
    OXA_VENDOR_LISTS(OXA_LIST_MEMBER_)
#undef OXA_LIST_MEMBER_
};

Assessment assess(const Result& result);

// Whether the verdict says virtual machine: "likely" or "very_likely". The
// one place that draws that line, for whoever answers yes or no.
inline bool says_virtual_machine(const Assessment& assessment) noexcept {
  return lowest_score(assessment.likelihood) >= lowest_score(likelihoods::likely);
}

// Hypervisors offer their guests other vendors' interfaces so that those
// vendors' drivers run: KVM and QEMU give Windows guests Hyper-V's
// enlightenments (hv-*), Xen gives them Viridian, VirtualBox's
// paravirtualization providers are Hyper-V's and KVM's, and Parallels
// Desktop shows Hyper-V's or, on Intel Macs, KVM's signature; User-Mode
// Linux runs its processes on the processor under it, whose CPUID names the
// hypervisor UML itself runs on. Each row
// says: where `offered_by` is named too, `interface` is its disguise, not
// the machine's own hypervisor. Hyper-V's own guests name nothing else and
// keep "hyperv"; a guest nested in another hypervisor's guest names the
// inner one, whose signs it sees.
struct OfferedInterface {
  VendorWord interface;
  VendorWord offered_by;
};
inline constexpr OfferedInterface kOfferedInterfaces[] = {
    {"hyperv", "kvm"},       {"hyperv", "qemu"},    {"hyperv", "xen"},    {"hyperv", "virtualbox"},
    {"hyperv", "parallels"}, {"kvm", "virtualbox"}, {"kvm", "parallels"}, {"kvm", "uml"},
    {"hyperv", "uml"},       {"xen", "uml"},        {"vmware", "uml"},
};

// The machine's own hypervisor among the vendors of `hypervisors` (report
// order): the first that is not another's disguise. Empty when the list is.
// The one word --brief, the summary and every binding answer with.
std::string_view machine_hypervisor(const std::vector<std::string>& hypervisors) noexcept;

}  // namespace oxa
