// SPDX-License-Identifier: MIT
#pragma once

// The signs the probes read of a Linux system, each once: its path and the
// system's question that reads it (platform/system.h). A probe names a sign
// by its id and reads it at sign_path(); capture records each answer under
// the path, and a dump written by hand lists only the signs its machine
// shows. Why each sign is true or lies stands beside its rule, in the probe
// that weighs it, and in the README's tables of where each sign is true and
// where it is wrongly true.
//
// Plain constant data: nothing here allocates or runs at static init.

#include <cstddef>
#include <string_view>

#include "platform/enum_rows.h"
#include "platform/system.h"

namespace oxa {

// The Linux signs, in the order the probes may ask them: the processor's
// MIDR (the "cpu" probe, on arm64), the kernel's own view of its hypervisor
// (the "system" probe), the SMBIOS table and the device tree (the
// "firmware" probe; the tree where DMI is mute), the devices a hypervisor
// gives its guest, then the signs of a container or compatibility layer,
// then those of a confidential guest.
enum class Sign : unsigned char {
  midr,
  hypervisor_type,
  xen_features,
  xen_capabilities,
  clock_source,
  vmbus_devices,
  ptp0_clock,
  ptp1_clock,
  qemu_fw_cfg_rev,
  smbios_table,
  board_vendor,
  device_tree_compatible,
  device_tree_hypervisor,
  pci_devices,
  acpi_fadt,
  acpi_waet,
  uml_exitcode,
  input_devices,
  own_environment,
  systemd_container,
  host_container_manager,
  kubernetes_account,
  init_environment,
  dockerenv,
  containerenv,
  flatpak_info,
  pid_namespace,
  uts_namespace,
  ipc_namespace,
  marker_mounts,
  cgroup,
  containerenv_content,
  openvz,
  openvz_host,
  lxd_socket,
  incus_socket,
  socket_pid_namespace,
  socket_mounts,
  gvisor_marker,
  kernel_version,
  sev_guest_device,
  sev_status,
  cca_device,
  count,  // not a sign: how many there are, which kSigns is held to
};

// The sign leads, as rows are read: the padding of constant rows does not
// matter.
struct SignRow {  // NOLINT(clang-analyzer-optin.performance.Padding)
  Sign sign;
  std::string_view name;  // the id as written here, for tools that write dumps by hand
  PathQuestion question;  // the system's method that asks it (platform/system.h)
  const char* path;
};

inline constexpr SignRow kSigns[] = {
    {.sign = Sign::midr,
     .name = "midr",
     .question = PathQuestion::read_sign,
     .path = "/sys/devices/system/cpu/cpu0/regs/identification/midr_el1"},
    {.sign = Sign::hypervisor_type,
     .name = "hypervisor_type",
     .question = PathQuestion::read_sign,
     .path = "/sys/hypervisor/type"},
    {.sign = Sign::xen_features,
     .name = "xen_features",
     .question = PathQuestion::read_sign,
     .path = "/sys/hypervisor/properties/features"},
    {.sign = Sign::xen_capabilities,
     .name = "xen_capabilities",
     .question = PathQuestion::read_sign,
     .path = "/proc/xen/capabilities"},
    {.sign = Sign::clock_source,
     .name = "clock_source",
     .question = PathQuestion::read_sign,
     .path = "/sys/devices/system/clocksource/clocksource0/current_clocksource"},
    {.sign = Sign::vmbus_devices,
     .name = "vmbus_devices",
     .question = PathQuestion::path_kind,
     .path = "/sys/bus/vmbus/devices"},
    {.sign = Sign::ptp0_clock,
     .name = "ptp0_clock",
     .question = PathQuestion::read_sign,
     .path = "/sys/class/ptp/ptp0/clock_name"},
    {.sign = Sign::ptp1_clock,
     .name = "ptp1_clock",
     .question = PathQuestion::read_sign,
     .path = "/sys/class/ptp/ptp1/clock_name"},
    {.sign = Sign::qemu_fw_cfg_rev,
     .name = "qemu_fw_cfg_rev",
     .question = PathQuestion::path_kind,
     .path = "/sys/firmware/qemu_fw_cfg/rev"},
    {.sign = Sign::smbios_table,
     .name = "smbios_table",
     .question = PathQuestion::read_sign,
     .path = "/sys/firmware/dmi/tables/DMI"},
    // Asked only where the table was not read (a normal user) and the
    // system names a maker other than Oracle: any user may read it. Oracle's
    // board in another maker's system is VirtualBox's; no physical machine
    // is known to pair them.
    {.sign = Sign::board_vendor,
     .name = "board_vendor",
     .question = PathQuestion::read_sign,
     .path = "/sys/class/dmi/id/board_vendor"},
    {.sign = Sign::device_tree_compatible,
     .name = "device_tree_compatible",
     .question = PathQuestion::read_sign,
     .path = "/sys/firmware/devicetree/base/compatible"},
    {.sign = Sign::device_tree_hypervisor,
     .name = "device_tree_hypervisor",
     .question = PathQuestion::read_sign,
     .path = "/sys/firmware/devicetree/base/hypervisor/compatible"},
    {.sign = Sign::pci_devices,
     .name = "pci_devices",
     .question = PathQuestion::read_sign,
     .path = "/proc/bus/pci/devices"},
    {.sign = Sign::acpi_fadt,
     .name = "acpi_fadt",
     .question = PathQuestion::read_sign,
     .path = "/sys/firmware/acpi/tables/FACP"},
    {.sign = Sign::acpi_waet,
     .name = "acpi_waet",
     .question = PathQuestion::path_kind,
     .path = "/sys/firmware/acpi/tables/WAET"},
    {.sign = Sign::uml_exitcode,
     .name = "uml_exitcode",
     .question = PathQuestion::path_kind,
     .path = "/proc/exitcode"},
    {.sign = Sign::input_devices,
     .name = "input_devices",
     .question = PathQuestion::read_sign,
     .path = "/proc/bus/input/devices"},
    {.sign = Sign::own_environment,
     .name = "own_environment",
     .question = PathQuestion::environment,
     .path = kOwnEnvironmentPath},
    {.sign = Sign::systemd_container,
     .name = "systemd_container",
     .question = PathQuestion::read_sign,
     .path = "/run/systemd/container"},
    {.sign = Sign::host_container_manager,
     .name = "host_container_manager",
     .question = PathQuestion::read_sign,
     .path = "/run/host/container-manager"},
    {.sign = Sign::kubernetes_account,
     .name = "kubernetes_account",
     .question = PathQuestion::path_kind,
     .path = "/var/run/secrets/kubernetes.io/serviceaccount"},
    {.sign = Sign::init_environment,
     .name = "init_environment",
     .question = PathQuestion::environment,
     .path = "/proc/1/environ"},
    {.sign = Sign::dockerenv,
     .name = "dockerenv",
     .question = PathQuestion::path_kind,
     .path = "/.dockerenv"},
    {.sign = Sign::containerenv,
     .name = "containerenv",
     .question = PathQuestion::path_kind,
     .path = "/run/.containerenv"},
    {.sign = Sign::flatpak_info,
     .name = "flatpak_info",
     .question = PathQuestion::path_kind,
     .path = "/.flatpak-info"},
    {.sign = Sign::pid_namespace,
     .name = "pid_namespace",
     .question = PathQuestion::read_link,
     .path = "/proc/self/ns/pid"},
    {.sign = Sign::uts_namespace,
     .name = "uts_namespace",
     .question = PathQuestion::read_link,
     .path = "/proc/self/ns/uts"},
    {.sign = Sign::ipc_namespace,
     .name = "ipc_namespace",
     .question = PathQuestion::read_link,
     .path = "/proc/self/ns/ipc"},
    // Asked only with a marker in a namespace of its own. A runtime's root
    // (overlay, a bound directory, a layer id) in the runtimes' containers
    // and LXC's dir backend; wrongly on ostree hosts without composefs and
    // sandboxes that bind a copied tree as their root. Not on hosts, VMs,
    // WSL 2, systemd's sandboxed services, unshare (root "/" on a device),
    // bubblewrap (a tmpfs; Flatpak binds its marker in).
    {.sign = Sign::marker_mounts,
     .name = "marker_mounts",
     .question = PathQuestion::read_sign,
     .path = "/proc/self/mountinfo"},
    {.sign = Sign::cgroup,
     .name = "cgroup",
     .question = PathQuestion::read_sign,
     .path = "/proc/self/cgroup"},
    {.sign = Sign::containerenv_content,
     .name = "containerenv_content",
     .question = PathQuestion::read_sign,
     .path = "/run/.containerenv"},
    {.sign = Sign::openvz, .name = "openvz", .question = PathQuestion::path_kind, .path = "/proc/vz"},
    {.sign = Sign::openvz_host,
     .name = "openvz_host",
     .question = PathQuestion::path_kind,
     .path = "/proc/bc"},
    {.sign = Sign::lxd_socket,
     .name = "lxd_socket",
     .question = PathQuestion::path_kind,
     .path = "/dev/lxd/sock"},
    {.sign = Sign::incus_socket,
     .name = "incus_socket",
     .question = PathQuestion::path_kind,
     .path = "/dev/incus/sock"},
    // Asked only with a socket: LXD and Incus bind their folder at
    // /dev/lxd, /dev/incus into each container; their VMs' agent makes the
    // socket on the VM's own /dev, with no mount there.
    {.sign = Sign::socket_pid_namespace,
     .name = "socket_pid_namespace",
     .question = PathQuestion::read_link,
     .path = "/proc/self/ns/pid"},
    {.sign = Sign::socket_mounts,
     .name = "socket_mounts",
     .question = PathQuestion::read_sign,
     .path = "/proc/self/mountinfo"},
    // gVisor's kernel makes it where its operator asks (runsc
    // --gvisor-marker-file); Linux's /proc has no such entry.
    {.sign = Sign::gvisor_marker,
     .name = "gvisor_marker",
     .question = PathQuestion::path_kind,
     .path = "/proc/gvisor/kernel_is_gvisor"},
    // Asked only where the kernel release is one gVisor reports.
    {.sign = Sign::kernel_version,
     .name = "kernel_version",
     .question = PathQuestion::read_sign,
     .path = "/proc/version"},
    // The kernel's devices of a confidential guest: the SNP guest driver's
    // (asked only on an AMD processor that shows the hypervisor bit) and
    // the platform device of an Arm realm (asked only on arm64). Each is
    // made only where the kernel found itself such a guest, never on bare
    // metal or a host that builds the driver in; a root-made node in a
    // copied /dev would lie.
    {.sign = Sign::sev_guest_device,
     .name = "sev_guest_device",
     .question = PathQuestion::path_kind,
     .path = "/dev/sev-guest"},
    // AMD's SEV status register, asked on an AMD processor that shows the
    // hypervisor bit where the SNP guest's device is not there: the
    // processor sets its bits for the guest it runs (SEV, SEV-ES, SNP);
    // on a host and in a plain guest they are clear, or the read is
    // refused. Root alone may read it, and only where the msr driver is
    // loaded.
    {.sign = Sign::sev_status,
     .name = "sev_status",
     .question = PathQuestion::read_sev_status,
     .path = "/dev/cpu/0/msr"},
    {.sign = Sign::cca_device,
     .name = "cca_device",
     .question = PathQuestion::path_kind,
     .path = "/sys/devices/platform/arm-cca-dev"},
};
static_assert(rows_in_enum_order(kSigns, &SignRow::sign));

constexpr const char* sign_path(Sign sign) { return kSigns[static_cast<std::size_t>(sign)].path; }
constexpr PathQuestion sign_question(Sign sign) { return kSigns[static_cast<std::size_t>(sign)].question; }

}  // namespace oxa
