// SPDX-License-Identifier: MIT
#pragma once

// The "system" probe on Linux: what the kernel itself knows of the
// hypervisor it runs on, from the files it shows every user. Each sign is
// the kernel's choice of a driver or interface that only a hypervisor of
// that vendor offers (Documentation/ABI of the Linux kernel):
//   /sys/hypervisor/type          "xen" (the Xen hypervisor interface, also
//                                 in a PV guest, which has no CPUID leaf, and
//                                 in dom0, the host, which Xen's feature bit
//                                 XENFEAT_dom0 in properties/features tells;
//                                 /proc/xen/capabilities "control_d" where
//                                 xenfs is mounted and the bits are unread)
//   clocksource0 current_clocksource  "kvm-clock", "hyperv_clocksource_*",
//                                 "xen": the guest's paravirtual clock
//   /sys/bus/vmbus/devices        Hyper-V's VMBus, bound only on Hyper-V
//   /sys/class/ptp/ptp{0,1}/clock_name  "KVM virtual PTP", "hyperv": a
//                                 paravirtual PTP clock; a guest has at most
//                                 a NIC's clock before it, so two suffice
//   /sys/firmware/qemu_fw_cfg/rev QEMU's firmware configuration device, made
//                                 when the driver finds one. The folder alone
//                                 is no sign: a kernel with the driver built
//                                 in (RHEL and its rebuilds) makes it on bare
//                                 metal too

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/evidence.h"
#include "core/vocabulary.h"
#include "platform/linux/signs.h"
#include "platform/system.h"

namespace oxa {

// What the kernel showed, each field the answer at the path of the sign of
// that name (platform/linux/signs.h); unset or absent where it was not asked.
struct KernelSigns {
  std::optional<std::string> hypervisor_type;
  std::optional<std::string> xen_features;      // where the type is Xen
  std::optional<std::string> xen_capabilities;  // where the features say nothing
  std::optional<std::string> clock_source;
  PathKind vmbus_devices = PathKind::absent;
  std::optional<std::string> ptp0_clock;
  std::optional<std::string> ptp1_clock;
  PathKind qemu_fw_cfg_rev = PathKind::absent;
};

// How a row's answer matches: a file's first line, whole or its start, or
// what stands at the path.
enum class SignMatch : unsigned char { line, line_prefix, folder, file };

// One value of a sign that names a hypervisor. /sys/hypervisor exists only
// under Xen (90); the others are a driver the kernel bound because the
// hypervisor offered it, which another hypervisor may imitate (80).
// Wrongly true on a host of the same hypervisor (Xen's dom0, Hyper-V's
// root partition), whose host finding passes them over. The sign leads, as
// it is read: the padding of ten constant rows does not matter.
struct KernelSignRow {  // NOLINT(clang-analyzer-optin.performance.Padding)
  Sign sign;
  std::optional<std::string> KernelSigns::*text = nullptr;  // read_sign's answer
  PathKind KernelSigns::*kind = nullptr;                    // path_kind's answer
  SignMatch match;
  std::string_view value{};  // the line, or its start
  VendorWord vendor;
  std::int32_t weight = weights::indirect;
};

// The rows of a sign stand together, in the order the signs are read: the
// hypervisor's, then QEMU's device.
constexpr KernelSignRow kKernelSigns[] = {
    {.sign = Sign::hypervisor_type,
     .text = &KernelSigns::hypervisor_type,
     .match = SignMatch::line,
     .value = "xen",
     .vendor = "xen",
     .weight = weights::marked},
    {.sign = Sign::clock_source,
     .text = &KernelSigns::clock_source,
     .match = SignMatch::line,
     .value = "kvm-clock",
     .vendor = "kvm"},
    {.sign = Sign::clock_source,
     .text = &KernelSigns::clock_source,
     .match = SignMatch::line_prefix,
     .value = "hyperv_clocksource",
     .vendor = "hyperv"},
    {.sign = Sign::clock_source,
     .text = &KernelSigns::clock_source,
     .match = SignMatch::line,
     .value = "xen",
     .vendor = "xen"},
    {.sign = Sign::vmbus_devices,
     .kind = &KernelSigns::vmbus_devices,
     .match = SignMatch::folder,
     .vendor = "hyperv"},
    {.sign = Sign::ptp0_clock,
     .text = &KernelSigns::ptp0_clock,
     .match = SignMatch::line,
     .value = "KVM virtual PTP",
     .vendor = "kvm"},
    {.sign = Sign::ptp0_clock,
     .text = &KernelSigns::ptp0_clock,
     .match = SignMatch::line,
     .value = "hyperv",
     .vendor = "hyperv"},
    {.sign = Sign::ptp1_clock,
     .text = &KernelSigns::ptp1_clock,
     .match = SignMatch::line,
     .value = "KVM virtual PTP",
     .vendor = "kvm"},
    {.sign = Sign::ptp1_clock,
     .text = &KernelSigns::ptp1_clock,
     .match = SignMatch::line,
     .value = "hyperv",
     .vendor = "hyperv"},
    {.sign = Sign::qemu_fw_cfg_rev,
     .kind = &KernelSigns::qemu_fw_cfg_rev,
     .match = SignMatch::file,
     .vendor = "qemu"},
};
// QEMU's device, the last row, names the device model, not the hypervisor.
constexpr Sign kDeviceModelSign = Sign::qemu_fw_cfg_rev;

// The vendor a sign names, or an empty view.
std::string_view kernel_vendor(Sign sign, const KernelSigns& signs);
// Whether a sign of the hypervisor read so far names it.
bool kernel_named(const KernelSigns& signs);
// Xen's feature bits (XENFEAT_*) as the kernel shows them, or nothing.
std::optional<std::uint32_t> xen_feature_bits(const std::optional<std::string>& text);

// The hypervisor's signs in the order above, each only while none has
// named it: the first that does is the kernel's word, and on bare metal the
// list is a handful of failed lookups. QEMU's device is asked whatever named
// the hypervisor: it names the machine's device model, which runs on KVM,
// on another hypervisor or on QEMU's own emulation.
template <LinuxSystem S>
void ask_kernel_sign(S& system, const KernelSignRow& row, KernelSigns& signs) {
  if (row.text != nullptr) {
    signs.*row.text = system.read_sign(sign_path(row.sign));
  } else {
    signs.*row.kind = system.path_kind(sign_path(row.sign));
  }
}

template <LinuxSystem S>
KernelSigns read_kernel_signs(S& system) {
  KernelSigns signs;
  ask_kernel_sign(system, kKernelSigns[0], signs);
  if (kernel_named(signs)) {
    // Host or guest: the domain's feature bits say; xenfs only where they cannot.
    signs.xen_features = system.read_sign(sign_path(Sign::xen_features));
    if (!xen_feature_bits(signs.xen_features))
      signs.xen_capabilities = system.read_sign(sign_path(Sign::xen_capabilities));
  } else {
    // The signs between the first and the device model's, each once.
    for (std::size_t i = 1; i + 1 < std::size(kKernelSigns) && !kernel_named(signs); ++i) {
      if (kKernelSigns[i].sign != kKernelSigns[i - 1].sign) ask_kernel_sign(system, kKernelSigns[i], signs);
    }
  }
  ask_kernel_sign(system, kKernelSigns[std::size(kKernelSigns) - 1], signs);
  return signs;
}

// Records the probe "system": "ok" when some sign could be read, and a
// finding for each that names a hypervisor.
void detect_kernel(Result& result, const KernelSigns& signs);

}  // namespace oxa
