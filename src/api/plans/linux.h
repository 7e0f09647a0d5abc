// SPDX-License-Identifier: MIT
#pragma once

// Linux: CPUID or MIDR_EL1, the kernel's own view of its hypervisor, the
// firmware's identity (the device tree where DMI is mute), the devices a
// hypervisor gives its guest, the timing (a slow CPUID counts only where
// none of those named a hypervisor), then
// what the process runs in besides a machine: a container, a compatibility
// layer; last, whether the guest's memory is kept from its host.

#include "api/plans/run_plan.h"
#include "identity/platform_probe.h"
#include "probes/confidential_probe.h"
#include "probes/container_probe.h"
#include "probes/cpuid_probe.h"
#include "probes/devices_probe.h"
#include "probes/kernel_probe.h"
#include "probes/timing_probe.h"

namespace oxa {

// The devices a Linux guest shows any process (the PCI table, the files a
// presence sign is, the input devices) and root (the FADT), after what the
// processor says.
template <Processor P, LinuxSystem S>
DeviceSigns read_linux_device_signs(P& processor, const Cpu& cpu, S& system) {
  DeviceSigns signs = read_device_signs(processor, cpu);
  signs.pci_functions = pci_table_functions(system.read_sign(sign_path(Sign::pci_devices)));
  signs.acpi_fadt = system.read_sign(sign_path(Sign::acpi_fadt));
  for (std::size_t i = 0; i < std::size(kPresenceSigns); ++i) {
    signs.present[i] = system.path_kind(sign_path(kPresenceSigns[i].sign));
  }
  signs.input_devices = system.read_sign(sign_path(Sign::input_devices));
  return signs;
}

template <>
struct RunPlan<Platform::linux_os> {
  template <Processor P, System S, Registry R>
  static void run(Result& result, P& processor, S& system, R& registry) {
    static_assert(LinuxSystem<S>, "a Linux plan needs the Linux signs");
    const Cpu cpu = read_cpu(processor, system);
    detect_cpu(result, cpu);
    detect_kernel(result, read_kernel_signs(system));
    detect_firmware(result, registry, system);
    const DeviceSigns devices = read_linux_device_signs(processor, cpu, system);
    detect_devices(result, devices);
    const EmulatorSigns emulator = emulator_signs(cpu, devices);
    // Read before the timing, which an emulator's or gVisor's handling of
    // CPUID would measure instead of a hypervisor's.
    const LinuxSigns signs = read_linux_signs(system);
    const bool measurable = !emulator.emulated() && !gvisor_seen(signs);
    detect_timing(result, measurable ? measure_timing(processor, system) : Timing{});
    detect_container(result, signs);
    detect_compatibility(result, signs);
    add_emulator_findings(result, emulator.signature, emulator.brand);
    detect_confidential(result, read_confidential_signs(processor, cpu, system));
  }
};

}  // namespace oxa
