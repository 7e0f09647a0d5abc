// SPDX-License-Identifier: MIT
#pragma once

// The probe "confidential": whether the guest's memory is protected from
// its host, and by what technology, as the processor's trusted firmware and
// the kernel declare it. Support is not protection: a host whose processor
// can run confidential guests says so in CPUID too, so only what a guest
// alone is shown counts. Its findings weigh nothing in the score; the
// strongest technology they name answers oxa-detect --cvm.
//
// Vendor words: "tdx", "sev-snp", "sev-es", "sev", "cca".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/evidence.h"
#include "platform/linux/signs.h"
#include "platform/processor.h"
#include "platform/system.h"
#include "probes/cpuid_probe.h"

namespace oxa {

// Hyper-V's isolation types (leaf 0x4000000C EBX bits 3:0): a guest
// isolated by the hypervisor's own means, or by AMD's or Intel's hardware.
enum class HypervIsolation : std::uint8_t { none = 0, vbs = 1, snp = 2, tdx = 3 };

// What a run saw of a confidential guest.
struct ConfidentialSigns {
  bool asked = false;  // some sign could be asked: CPUID ran, or the system has the files
  // CPUID 0x21 spells "IntelTDX    ": Intel's TDX module answers it to a
  // trust domain alone.
  bool tdx_module = false;
  // Hyper-V's isolation type, where its partition privileges say the
  // partition is isolated (0x40000003 EBX bit 22): Azure's confidential VMs
  // with a paravisor, whose CPUID shows nothing of AMD's or Intel's own.
  std::optional<std::uint32_t> hyperv_isolation;
  // The kernel's SNP guest driver binds only in an SNP guest.
  PathKind sev_guest = PathKind::absent;
  // AMD's SEV status register, where it could be read; whether it was
  // asked (an AMD guest whose device or Hyper-V's leaves named nothing).
  std::optional<std::uint64_t> sev_status;
  bool sev_status_asked = false;
  // The kernel makes the platform device of Arm's realm interface only in
  // a realm.
  PathKind cca_device = PathKind::absent;
};

namespace detail {

// The register's value from the msr device's bytes; nothing unless there
// are exactly kSevStatusBytes of them.
inline std::optional<std::uint64_t> little_endian(const std::optional<std::string>& bytes) noexcept {
  if (!bytes || bytes->size() != kSevStatusBytes) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = kSevStatusBytes; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>((*bytes)[i]);
  return value;
}

// Hyper-V says the hardware isolates the partition (SNP or TDX).
inline bool hardware_isolated(const ConfidentialSigns& signs) noexcept {
  const auto type = static_cast<HypervIsolation>(signs.hyperv_isolation.value_or(0));
  return type == HypervIsolation::snp || type == HypervIsolation::tdx;
}

template <CpuidProcessor P>
void read_confidential_cpuid(P& processor, const Cpu& cpu, ConfidentialSigns& signs) {
  constexpr std::uint32_t kTdxLeaf = 0x21u;
  constexpr std::uint32_t kIsolated = 1u << 22;
  constexpr std::uint32_t kIsolationLeaf = 0x4000000Cu;
  if (cpu.max_basic_leaf >= kTdxLeaf) {
    // "IntelTDX    " in EBX, EDX, ECX.
    const CpuidRegisters tdx = processor.cpuid(kTdxLeaf, 0u);
    signs.tdx_module = tdx.ebx == 0x65746e49u && tdx.edx == 0x5844546cu && tdx.ecx == 0x20202020u;
  }
  if ((cpu.hyperv_privileges & kIsolated) != 0 && cpu.hyperv_max_leaf >= kIsolationLeaf) {
    signs.hyperv_isolation = processor.cpuid(kIsolationLeaf, 0u).ebx & 0xFu;
  }
}

}  // namespace detail

// The signs of a confidential guest: CPUID where the processor has it, and
// on Linux the kernel's devices, each asked only where it can answer.
template <Processor P, System S>
ConfidentialSigns read_confidential_signs(P& processor, const Cpu& cpu, S& system) {
  ConfidentialSigns signs;
  if constexpr (CpuidProcessor<P>) {
    signs.asked = cpu.available;
    if (cpu.available) detail::read_confidential_cpuid(processor, cpu, signs);
    if constexpr (LinuxSystem<S>) {
      if (cpu.amd && cpu.hypervisor) {
        signs.sev_guest = system.path_kind(sign_path(Sign::sev_guest_device));
        // The register tells SEV and SEV-ES apart, which no device does;
        // the SNP guest's device or Hyper-V's isolation already names the
        // strongest.
        if (signs.sev_guest != PathKind::other && !detail::hardware_isolated(signs)) {
          signs.sev_status_asked = true;
          signs.sev_status = detail::little_endian(system.read_sev_status(sign_path(Sign::sev_status)));
        }
      }
    }
  } else if constexpr (Arm64<P> && LinuxSystem<S>) {
    signs.asked = true;
    signs.cca_device = system.path_kind(sign_path(Sign::cca_device));
  }
  return signs;
}

// Records the probe "confidential" and a finding per sign of a technology
// in use; Hyper-V's own isolation (VBS) protects nothing from the host and
// is only a diagnostic, as is an AMD guest's SEV status register that could
// not be read (a normal user, no msr driver, a hypervisor that refuses it):
// "none" is then no proof against SEV or SEV-ES.
void detect_confidential(Result& result, const ConfidentialSigns& signs);

}  // namespace oxa
