// SPDX-License-Identifier: MIT
#include "probes/cpuid_probe.h"

#include <charconv>
#include <cstdio>
#include <span>
#include <string_view>

#include "core/vocabulary.h"

namespace oxa {

namespace {

// A signature at 0x40000000 and the vendor word it names.
struct SignatureRow {
  std::string_view signature;
  VendorWord word;
};

constexpr SignatureRow kHypervisorSignatures[] = {
    {"KVMKVMKVM", "kvm"},          {"Linux KVM Hv", "kvm"},        {"TCGTCGTCGTCG", "qemu"},
    {"VMwareVMware", "vmware"},    {"VBoxVBoxVBox", "virtualbox"}, {"XenVMMXenVMM", "xen"},
    {"Microsoft Hv", "hyperv"},    {"bhyve bhyve ", "bhyve"},      {"BHyVE BHyVE ", "bhyve"},
    {"ACRNACRNACRN", "acrn"},      {"QNXQVMBSQG", "qnx"},          {"SRESRESRESRE", "sre"},
    {"___ NVMM ___", "nvmm"},      {"Apple VZ", "apple"},          {" prl hyperv ", "parallels"},
    {"prl hyperv  ", "parallels"}, {"LKVMLKVMLKVM", "kvm"},        {"OpenBSDVMM58", "vmm"},
};

// FEX-Emu answers CPUID for the x86-64 programs it runs on arm64, its own
// name at 0x40000000 (its CPUID documentation), with the hypervisor bit set
// unless told to hide it.
constexpr SignatureRow kEmulatorSignatures[] = {{"FEXIFEXIEMU", "fex"}};

std::string_view word_of(std::span<const SignatureRow> rows, std::string_view signature) {
  for (const SignatureRow& row : rows) {
    if (row.signature == signature) return row.word.word();
  }
  return kNoVendor;
}

}  // namespace

std::string_view hypervisor_vendor(std::string_view signature) {
  return word_of(kHypervisorSignatures, signature);
}

std::string_view emulator_vendor(std::string_view signature) {
  return word_of(kEmulatorSignatures, signature);
}

bool translator_brand(std::string_view brand) { return brand.starts_with(kRosettaBrand); }

void add_emulator_findings(Result& result, std::string_view signature, std::string_view brand) {
  if (const std::string_view layer = emulator_vendor(signature); layer != kNoVendor) {
    Detail detail("CPUID 0x40000000 ");
    detail += signature;
    result.add(sources::compatibility, categories::compatibility, layer, weights::declared, detail);
  }
  if (translator_brand(brand)) {
    Detail detail("CPUID brand ");
    detail += brand;
    result.add(sources::compatibility, categories::compatibility, compatibility_vendors::rosetta,
               weights::declared, detail);
  }
}

namespace {

// MIDR_EL1 values no physical core carries, each the mark of the software
// that made up the virtual processor: X(implementer, part, vendor).
//   0x00 0x051  QEMU's "max" processor under TCG: implementer 0, which Arm
//               reserves for software use, and part 0x051, 'Q' (QEMU,
//               target/arm/tcg/cpu64.c, aarch64_max_tcg_initfn; Trusted
//               Firmware-A names the whole value, 0x000f0510, QEMU_MAX_MIDR).
//   0x61 0x000  Apple's hypervisor on Apple silicon: Apple's implementer 'a'
//               with part 0 (a Linux guest of Virtualization.framework shows
//               "CPU implementer 0x61", "CPU part 0x000"), where Apple's own
//               cores number from 0x001 (Cyclone) up (m1n1's MIDR part table).
//   0x00 any    Any other value of implementer 0: no physical core carries
//               it, and the hypervisors on Apple silicon make such values up
//               (an all-zero MIDR in Virtualization.framework's M1 and M2
//               guests, 0x000f0000 and the like in others), naming no one.
// Under KVM and other hypervisors that pass the host's value through, the
// register names a real core and says nothing. The first row that matches
// counts.
inline constexpr std::uint32_t kAnyPart = 0xFFFFFFFFu;
struct MidrMark {
  std::uint32_t implementer;
  std::uint32_t part;  // or kAnyPart
  VendorWord vendor;
};
constexpr MidrMark kMidrMarks[] = {
    {0x00u, 0x051u, "qemu"},
    {0x61u, 0x000u, "apple"},
    {0x00u, kAnyPart, kNoVendor},
};

void detect_midr(Result& result, std::uint32_t midr) {
  const std::uint32_t implementer = midr >> 24;
  const std::uint32_t part = (midr >> 4) & 0xFFFu;
  for (const MidrMark& mark : kMidrMarks) {
    if (mark.implementer != implementer || (mark.part != kAnyPart && mark.part != part)) continue;
    char detail[32];
    std::snprintf(detail, sizeof detail, "MIDR_EL1 0x%08x", static_cast<unsigned>(midr));
    result.add(sources::cpu, categories::guest, mark.vendor, weights::marked, detail);
    return;
  }
}

struct SecondInterface {
  VendorWord vendor;
  std::string_view detail;
};
constexpr SecondInterface kSecondInterfaces[] = {
    {"kvm", "KVM interface at 0x40000100"},
    {"xen", "Xen interface at 0x40000100"},
};

}  // namespace

std::optional<std::uint32_t> parse_midr(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.size() < 3 || text.size() > 18 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
  // Bits 63:32 are reserved, zero on every core.
  if (error != std::errc() || stop != end || value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void detect_cpu(Result& result, const Cpu& cpu) {
  result.probe(sources::cpu, cpu.available ? statuses::ok : statuses::unavailable);
  if (cpu.available && cpu.midr) {
    detect_midr(result, *cpu.midr);
    return;
  }
  // An emulator's bit and signature speak of it, not of a machine.
  if (!cpu.available || !cpu.hypervisor || emulator_vendor(cpu.signature) != kNoVendor) return;

  const std::string_view name = hypervisor_vendor(cpu.signature);
  if (cpu.root_partition && name == "hyperv") {
    result.add(sources::cpu, categories::host, "hyperv", weights::none, "root partition privileges");
  } else {
    // Hyper-V's interface is also offered by other hypervisors, so it weighs less.
    result.add(sources::cpu, categories::guest, name,
               name == "hyperv" ? weights::suggestive : weights::declared, cpu.signature);
  }
  // The hypervisor's own interface behind the Hyper-V one it offers: KVM's
  // (QEMU's hv-* enlightenments) and Xen's (Viridian) move there. A
  // signature of any other vendor there is documented by none of them.
  const std::string_view second = hypervisor_vendor(cpu.alternate_signature);
  for (const SecondInterface& row : kSecondInterfaces) {
    if (row.vendor.word() == second) {
      result.add(sources::cpu, categories::guest, second, weights::declared, row.detail);
    }
  }
}

}  // namespace oxa
