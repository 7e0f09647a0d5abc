// SPDX-License-Identifier: MIT
#pragma once

// Windows: what the processor says (CPUID, which a Windows process sees as
// any other does), what Windows holds of the Hyper-V host it runs on, the
// firmware's BIOS values in the registry and its SMBIOS table, CPUID's
// timing, in the order of the other platforms' first probes; then the brand string and the FADT's OEM ID, and
// whether Wine or x64 emulation runs this program, after whether a Windows container or Windows Sandbox does;
// last, whether the guest's memory is kept from its host (CPUID alone).

#include "api/plans/run_plan.h"
#include "identity/platform_probe.h"
#include "identity/raw_smbios.h"
#include "probes/confidential_probe.h"
#include "probes/cpuid_probe.h"
#include "probes/devices_probe.h"
#include "probes/timing_probe.h"
#include "probes/windows_compatibility_probe.h"
#include "probes/windows_container_probe.h"
#include "probes/windows_system_probe.h"

namespace oxa {

template <>
struct RunPlan<Platform::windows> {
  template <Processor P, System S, Registry R>
  static void run(Result& result, P& processor, S& system, R& registry) {
    static_assert(WindowsSystem<S>, "a Windows plan asks the system for its firmware table and Wine");
    const Cpu cpu = read_cpu(processor, system);
    detect_cpu(result, cpu);
    detect_system(result, {.cpu = cpu, .hyperv_host_name = system.hyperv_host_name()});
    const bool identity = firmware_identity(result, registry);
    detect_firmware(result, system.smbios_data(), identity);
    DeviceSigns devices = read_device_signs(processor, cpu);
    const EmulatorSigns emulator = emulator_signs(cpu, devices);
    detect_timing(result, emulator.emulated() ? Timing{} : measure_timing(processor, system));
    devices.acpi_fadt = system.acpi_fadt();
    detect_devices(result, devices);
    detect_container(result, {.user_name = system.user_name()});
    detect_compatibility(result,
                         {.wine_version = system.wine_version(), .native_machine = system.native_machine()});
    add_emulator_findings(result, emulator.signature, emulator.brand);
    detect_confidential(result, read_confidential_signs(processor, cpu, system));
  }
};

}  // namespace oxa
