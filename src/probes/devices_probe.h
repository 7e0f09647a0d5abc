// SPDX-License-Identifier: MIT
#pragma once

// The probe "devices": the hardware a hypervisor gives its guest, which a
// guest that hides CPUID's bit and copies a real board's firmware strings
// still shows. On x86-64 the processor's brand string, where the
// hypervisor's own processor model names it. On macOS the PCI functions the
// IOKit registry lists, which any user may read. On Linux the PCI
// functions, from the one table the kernel shows every user,
// /proc/bus/pci/devices: one read, however many functions; the OEM of the
// ACPI tables, from the header of the FADT (FACP), the small table every
// ACPI machine has, which only root may read; whether the emulated devices'
// table (WAET) is listed; and the names of the input devices, from the one
// table the kernel shows every user, /proc/bus/input/devices: a
// hypervisor's virtual tablet or mouse is named by its maker.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/evidence.h"
#include "core/vocabulary.h"
#include "platform/linux/signs.h"
#include "platform/processor.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "probes/cpuid_probe.h"

namespace oxa {

// One kind of PCI function and what it says. The first row a function
// matches counts.
struct PciRow {
  static constexpr std::uint32_t kAnyDevice = 0x10000;

  std::uint16_t vendor;
  std::uint32_t device = kAnyDevice;  // or one device of the vendor
  std::string_view category = categories::guest;
  VendorWord word;
  std::int32_t weight;
};

// An OEM ID of the ACPI tables, as the FADT's header gives it.
struct OemRow {
  std::string_view oem_id;  // without its padding
  std::string_view category = categories::guest;
  VendorWord word;
  std::int32_t weight = weights::named;
};

// An input device's name, whole or its first words.
struct InputRow {
  std::string_view prefix;  // the device's name, or its first words
  VendorWord word;
  std::int32_t weight = weights::named;
};

// The start of a virtual processor model's brand string.
struct BrandRow {
  std::string_view prefix;  // of the brand, its leading blanks skipped
  VendorWord word;
};

// Each table's rows, in the order their findings are recorded.
std::span<const PciRow> pci_rows() noexcept;
std::span<const OemRow> oem_rows() noexcept;
std::span<const InputRow> input_rows() noexcept;
std::span<const BrandRow> brand_rows() noexcept;

// Files whose being there is the whole sign, each a row: its path is in the
// sign table, its finding here (the file's path its detail). Only a regular
// file counts.
struct PresenceRow {  // NOLINT(clang-analyzer-optin.performance.Padding)
  Sign sign;
  std::string_view category = categories::guest;
  VendorWord vendor = kNoVendor;
  std::int32_t weight;
};
inline constexpr PresenceRow kPresenceSigns[] = {
    // The Windows ACPI Emulated Devices Table, which Microsoft specified for
    // guests (its RTC and PM timer need no workarounds when emulated); the
    // monitors that emulate devices for Windows guests add it (QEMU, Hyper-V,
    // VMware). Any user may see that it is there, though only root may read
    // it. No physical firmware is known to carry it; it names no vendor.
    {.sign = Sign::acpi_waet, .weight = weights::indirect},
    // The file through which User-Mode Linux's kernel sets the exit status
    // of its host process (arch/um/kernel/exitcode.c); no other kernel
    // makes it. A host of UML guests has none in its own /proc, and /proc
    // holds only what the running kernel makes, so no image export or
    // copied root carries it over; only a copy of a UML guest's /proc left
    // in a chroot that mounts none would lie. UML runs its processes on the
    // host's processor: CPUID names the hypervisor under it, if any.
    {.sign = Sign::uml_exitcode, .vendor = "uml", .weight = weights::declared},
};

// CPUID's brand string: three leaves of 16 bytes, held in place.
using BrandText = InlineText<48>;

struct DeviceSigns {
  std::optional<BrandText> cpu_brand;  // CPUID's brand string, where it has one
  // Leaf 0x40000000's signature, where leaf 0x1 hides the hypervisor bit.
  std::optional<std::string> hidden_signature;
  std::optional<std::vector<PciFunction>> pci_functions;      // where listed
  std::optional<std::string> acpi_fadt;                       // the FADT, where read (root)
  std::array<PathKind, std::size(kPresenceSigns)> present{};  // by kPresenceSigns' rows (any user)
  std::optional<std::string> input_devices;                   // the kernel's table, where read
};

// The processor's brand string, CPUID leaves 0x80000002-0x80000004 (no
// system call; on x86-64 leaf 0x80000000 always says how far the extended
// leaves go), up to its first NUL; nothing without CPUID or those leaves.
template <Processor P>
std::optional<BrandText> read_cpu_brand(P& processor) {
  if constexpr (CpuidProcessor<P>) {
    constexpr std::uint32_t kExtended = 0x80000000;
    const std::uint32_t last = processor.cpuid(kExtended, 0).eax;
    if ((last & 0xFFFF0000u) != kExtended || last < kExtended + 4) return std::nullopt;
    char brand[48];
    std::size_t length = 0;
    for (std::uint32_t leaf = kExtended + 2; leaf <= kExtended + 4; ++leaf) {
      const CpuidRegisters r = processor.cpuid(leaf, 0);
      for (const std::uint32_t word : {r.eax, r.ebx, r.ecx, r.edx}) {
        for (int byte = 0; byte < 4; ++byte)
          brand[length++] = static_cast<char>((word >> (8 * byte)) & 0xFFu);
      }
    }
    return BrandText(
        std::string_view(brand, static_cast<std::size_t>(std::find(brand, brand + length, '\0') - brand)));
  } else {
    static_cast<void>(processor);
    return std::nullopt;
  }
}

// Leaf 0x40000000 where leaf 0x1 showed the cpu probe no hypervisor: a
// guest whose owner hid only the bit (QEMU's -cpu ...,-hypervisor) still
// answers there with its hypervisor's signature, which the cpu probe,
// trusting the bit, does not ask. On bare metal the leaf is out of range:
// Intel answers with its highest basic leaf's numbers, AMD with zeros,
// never a signature. `cpu` is what the cpu probe read, so that leaves 0x0
// and 0x1 are not executed again.
template <Processor P>
std::optional<std::string> read_hidden_signature(P& processor, const Cpu& cpu) {
  if constexpr (CpuidProcessor<P>) {
    if (!cpu.available || cpu.hypervisor) return std::nullopt;
    return detail::signature_text(processor.cpuid(0x40000000u, 0u));
  } else {
    static_cast<void>(processor);
    static_cast<void>(cpu);
    return std::nullopt;
  }
}

// What every platform's processor says: its brand string and a hidden
// signature. Each platform's plan adds what its system shows.
template <Processor P>
DeviceSigns read_device_signs(P& processor, const Cpu& cpu) {
  DeviceSigns signs;
  signs.cpu_brand = read_cpu_brand(processor);
  signs.hidden_signature = read_hidden_signature(processor, cpu);
  return signs;
}

// The functions of the kernel's PCI table, /proc/bus/pci/devices, whose
// lines give a function's vendor and device but not its subsystem; nothing
// where it was not read.
std::optional<std::vector<PciFunction>> pci_table_functions(const std::optional<std::string>& table);

// What the processor shows this process of an emulator or translator that
// runs it: the signature at 0x40000000, read with the hypervisor bit or
// (here) without it, and the brand string. An emulator's CPUID costs say
// nothing of a machine, so the plans do not time it.
struct EmulatorSigns {
  std::string_view signature;
  std::string_view brand;
  [[nodiscard]] bool emulated() const {
    return emulator_vendor(signature) != kNoVendor || translator_brand(brand);
  }
};
inline EmulatorSigns emulator_signs(const Cpu& cpu, const DeviceSigns& devices) {
  return {.signature = devices.hidden_signature ? std::string_view(*devices.hidden_signature) : cpu.signature,
          .brand = devices.cpu_brand ? std::string_view(*devices.cpu_brand) : std::string_view{}};
}

// Records the probe "devices": "ok" when the brand string, the PCI
// functions or one of its tables could be read, a finding for a brand
// string of a virtual processor model, one for each row of the PCI
// functions that one of them matches,
// one for the FADT's OEM where it names a vendor, one for each file of
// kPresenceSigns that is there, and one for each row of the input names
// that one of the input devices matches.
void detect_devices(Result& result, const DeviceSigns& signs);

}  // namespace oxa
