// SPDX-License-Identifier: MIT
#pragma once

// The Linux probes that name what the process runs in besides a machine: a
// container ("container") and a compatibility layer ("compatibility"). They
// run after the other probes, only where the system has such signs at all,
// and their findings carry no weight in the score.
//
// Vendor words: "docker", "podman", "lxc" (also LXD, Incus and the libvirt
// LXC driver), "systemd-nspawn", "openvz", "wsl", "kubernetes", "flatpak",
// "apptainer", "gvisor" (the sandbox kernel runsc runs containers on), and
// "container-other" for a container manager that declares itself under
// another name.
//
// Signs can lie, so they are weighed by who wrote them. A manager's
// declaration, made at run time (its variables in an environment, a file it
// writes under /run), wins over a marker file in the image, which an image
// export keeps: a marker names its runtime only while the kernel has put the
// process in a PID, UTS or IPC namespace of its own and the mounts show a
// runtime's work (a root from its storage, or the marker bound in). A
// private namespace alone is a sandbox (systemd's ProtectHostname=,
// unshare, bubblewrap, WSL 2), not a container. Pods, OpenVZ and WSL have
// signs of their own.

#include <optional>
#include <string>
#include <string_view>

#include "core/evidence.h"
#include "core/vocabulary.h"
#include "platform/linux/signs.h"
#include "platform/system.h"

namespace oxa {

// What the system showed of the signs, read once per run; each field is
// the answer at the path of the sign of that name (platform/linux/signs.h), unset
// or absent where it was not asked.
struct LinuxSigns {
  // Declared at run time.
  std::optional<std::string> own_environment;  // our own variables that matter
  std::optional<std::string> systemd_container;
  std::optional<std::string> host_container_manager;
  PathKind kubernetes_account = PathKind::absent;  // the pod's service account folder
  std::optional<std::string> init_environment;     // PID 1's variables that matter, where read
  // Left in the image.
  PathKind dockerenv = PathKind::absent;
  PathKind containerenv = PathKind::absent;
  PathKind flatpak_info = PathKind::absent;
  // The namespaces the kernel put us in, as "pid:[4026531836]".
  std::optional<std::string> pid_namespace;
  std::optional<std::string> uts_namespace;
  std::optional<std::string> ipc_namespace;
  // /proc/self/mountinfo, where a marker or a socket made it worth reading.
  std::optional<std::string> mountinfo;
  std::optional<std::string> cgroup;                // our own, where read
  std::optional<std::string> containerenv_content;  // where it can tell CRI-O from podman
  PathKind openvz = PathKind::absent;
  PathKind openvz_host = PathKind::absent;  // only where openvz is
  PathKind lxd_socket = PathKind::absent;
  PathKind incus_socket = PathKind::absent;
  std::optional<std::string> kernel_release;  // read first: the gVisor steps ask it
  // gVisor's kernel says it is gVisor: its marker where its operator asks
  // for one, and always the version it reports.
  PathKind gvisor_marker = PathKind::absent;
  std::optional<std::string> kernel_version;  // /proc/version, where the release is gVisor's
};

// The marker files a runtime leaves in its image, each only its own, in
// the order they are looked for. A marker names its runtime only where
// marker_counts holds; an image export keeps them all.
struct MarkerRow {
  Sign sign;
  PathKind LinuxSigns::*kind;
  VendorWord vendor;
  // The runtime binds it in at run time, so the mounts show it; Docker's
  // is a file of the container's own layer.
  bool bound;
};

inline constexpr MarkerRow kMarkers[] = {
    {.sign = Sign::dockerenv,
     .kind = &LinuxSigns::dockerenv,
     .vendor = container_vendors::docker,
     .bound = false},
    // Podman's, and CRI-O's in a pod (container_probe.cpp tells them apart).
    {.sign = Sign::containerenv,
     .kind = &LinuxSigns::containerenv,
     .vendor = container_vendors::podman,
     .bound = true},
    {.sign = Sign::flatpak_info,
     .kind = &LinuxSigns::flatpak_info,
     .vendor = container_vendors::flatpak,
     .bound = true},
};

// The conclusions the reading order rests on, each from the signs read so
// far. A runtime is known when something names the container's manager; a
// pod when Kubernetes is seen.
bool runtime_declared(const LinuxSigns& signs);
bool marker_seen(const LinuxSigns& signs);
// Whether a namespace sign reads as the kernel's initial namespace of its
// kind, which has a fixed identity; unread or unreadable is not.
bool initial_namespace(Sign sign, const std::optional<std::string>& identity);
// A PID, UTS or IPC namespace was read and is not the kernel's initial
// one. Unread or unreadable (a chroot without /proc) is not private.
bool in_private_namespace(const LinuxSigns& signs);
// What /proc/self/mountinfo says, each from its complete lines only. The
// root mount (the last line mounted at "/", as mounts stack) is one a
// runtime's storage makes: an overlay (Docker, Podman, containerd, CRI-O;
// fuse-overlayfs rootless), a directory bound as the root (LXC's and LXD's
// dir backend, Docker's vfs, `podman --rootfs`), a btrfs subvolume or ZFS
// dataset named by a 64-digit layer id (Docker's and Podman's btrfs and zfs
// drivers), or a directory inside a btrfs subvolume. A host's btrfs
// subvolume root ("/@", "/root"), a root "/" on a device, a tmpfs and
// composefs's overlay are not.
bool runtime_root(std::string_view mountinfo);
// Something is mounted at `path` (a bind of a file or folder).
bool mounted_at(std::string_view mountinfo, std::string_view path);
// A marker that names its runtime: a namespace of its own and mounts that
// agree. Anything else is a leftover of the image.
bool marker_counts(const LinuxSigns& signs);
bool runtime_known(const LinuxSigns& signs);
bool pod_seen(const LinuxSigns& signs);
// Whether the signs read so far name a container of any kind.
bool container_seen(const LinuxSigns& signs);

// When a step of the reading below reads its sign, from what the steps
// before it found: a value a switch decides, not a function to call through
// a pointer (which a sanitized build's function check instruments, and a C
// host of that build cannot resolve).
enum class ReadWhen : unsigned char {
  always,
  // No runtime is declared by our own environment (the declaration files
  // are read together: a manager may write both).
  undeclared_by_us,
  no_pod,
  undeclared_or_no_pod,
  // Each runtime leaves only its own marker file: stop at the first.
  no_marker_yet,
  // A private namespace of any of the three makes the marker count; stop at
  // the first.
  marker_to_judge,
  marker_pid_initial,
  marker_uts_initial,
  // A sandbox has namespaces of its own too: only the mounts tell a
  // runtime's container from it.
  marker_in_private_namespace,
  runtime_or_pod_unknown,
  // CRI-O leaves an empty .containerenv in every container of a pod; only
  // podman's own words in it tell podman then.
  containerenv_in_pod,
  nothing_seen,
  // The host of OpenVZ containers has both.
  openvz_found,
  nothing_seen_nor_lxd,
  // LXD's and Incus's socket is in their virtual machines too, where their
  // agent makes it: only a private PID namespace and their folder mounted
  // at its place make it a container's.
  socket_unjudged,
  socket_in_private_namespace,
  // The release is one gVisor reports and its marker did not say so.
  gvisor_release,
};
// Whether a step read `when` reads its sign now.
bool read_due(ReadWhen when, const LinuxSigns& s);

// One step of the reading: a sign, the field its answer fills (`text` where
// its question gives a text, `kind` for path_kind) and when it is read.
struct ReadStep {  // NOLINT(clang-analyzer-optin.performance.Padding)
  Sign sign;
  std::optional<std::string> LinuxSigns::*text = nullptr;
  PathKind LinuxSigns::*kind = nullptr;
  ReadWhen when = ReadWhen::always;
};

// Cheap signs first, and each costlier one only while it can still change
// the answer: our own environment (in memory), the declaration files, PID
// 1's environment (closed to a normal user, so nothing below depends on
// it), the marker files and, only with one, the namespaces that judge it
// and, only with a private one, the mounts; our cgroup paths while no
// runtime or pod is known; /proc/vz (a miss in /proc is a full lookup each
// time) and the LXD socket while nothing else spoke, and with the socket
// its PID namespace and the mounts; gVisor's marker, and its version only
// where the release is one gVisor reports.
inline constexpr ReadStep kReadSteps[] = {
    {.sign = Sign::own_environment, .text = &LinuxSigns::own_environment},
    {.sign = Sign::systemd_container,
     .text = &LinuxSigns::systemd_container,
     .when = ReadWhen::undeclared_by_us},
    {.sign = Sign::host_container_manager,
     .text = &LinuxSigns::host_container_manager,
     .when = ReadWhen::undeclared_by_us},
    {.sign = Sign::kubernetes_account, .kind = &LinuxSigns::kubernetes_account, .when = ReadWhen::no_pod},
    {.sign = Sign::init_environment,
     .text = &LinuxSigns::init_environment,
     .when = ReadWhen::undeclared_or_no_pod},
    // The markers, in kMarkers' order.
    {.sign = Sign::dockerenv, .kind = &LinuxSigns::dockerenv, .when = ReadWhen::no_marker_yet},
    {.sign = Sign::containerenv, .kind = &LinuxSigns::containerenv, .when = ReadWhen::no_marker_yet},
    {.sign = Sign::flatpak_info, .kind = &LinuxSigns::flatpak_info, .when = ReadWhen::no_marker_yet},
    {.sign = Sign::pid_namespace, .text = &LinuxSigns::pid_namespace, .when = ReadWhen::marker_to_judge},
    {.sign = Sign::uts_namespace, .text = &LinuxSigns::uts_namespace, .when = ReadWhen::marker_pid_initial},
    {.sign = Sign::ipc_namespace, .text = &LinuxSigns::ipc_namespace, .when = ReadWhen::marker_uts_initial},
    {.sign = Sign::marker_mounts,
     .text = &LinuxSigns::mountinfo,
     .when = ReadWhen::marker_in_private_namespace},
    {.sign = Sign::cgroup, .text = &LinuxSigns::cgroup, .when = ReadWhen::runtime_or_pod_unknown},
    {.sign = Sign::containerenv_content,
     .text = &LinuxSigns::containerenv_content,
     .when = ReadWhen::containerenv_in_pod},
    {.sign = Sign::openvz, .kind = &LinuxSigns::openvz, .when = ReadWhen::nothing_seen},
    {.sign = Sign::openvz_host, .kind = &LinuxSigns::openvz_host, .when = ReadWhen::openvz_found},
    {.sign = Sign::lxd_socket, .kind = &LinuxSigns::lxd_socket, .when = ReadWhen::nothing_seen},
    {.sign = Sign::incus_socket, .kind = &LinuxSigns::incus_socket, .when = ReadWhen::nothing_seen_nor_lxd},
    {.sign = Sign::socket_pid_namespace,
     .text = &LinuxSigns::pid_namespace,
     .when = ReadWhen::socket_unjudged},
    {.sign = Sign::socket_mounts,
     .text = &LinuxSigns::mountinfo,
     .when = ReadWhen::socket_in_private_namespace},
    {.sign = Sign::gvisor_marker, .kind = &LinuxSigns::gvisor_marker},
    {.sign = Sign::kernel_version, .text = &LinuxSigns::kernel_version, .when = ReadWhen::gvisor_release},
};

template <LinuxSystem S>
LinuxSigns read_linux_signs(S& system) {
  LinuxSigns signs;
  signs.kernel_release = system.kernel_release();
  for (const ReadStep& step : kReadSteps) {
    if (!read_due(step.when, signs)) continue;
    const char* path = sign_path(step.sign);
    switch (sign_question(step.sign)) {
      case PathQuestion::path_kind:
        signs.*step.kind = system.path_kind(path);
        break;
      case PathQuestion::read_sign:
        signs.*step.text = system.read_sign(path);
        break;
      case PathQuestion::read_link:
        signs.*step.text = system.read_link(path);
        break;
      case PathQuestion::environment:
        signs.*step.text = system.environment(path);
        break;
      case PathQuestion::read_sev_status:
        signs.*step.text = system.read_sev_status(path);
        break;
    }
  }
  return signs;
}

// gVisor's kernel, not Linux's, answers the process: its marker, or the
// version it reports (a fixed text, the same in every release of gVisor so
// far). The processor's figures then measure gVisor's handling of CPUID,
// not a hypervisor's.
bool gvisor_seen(const LinuxSigns& signs);

// Records the probe "container" and a finding per sign that counts.
void detect_container(Result& result, const LinuxSigns& signs);

// Records the probe "compatibility" and a finding for WSL 1.
void detect_compatibility(Result& result, const LinuxSigns& signs);

}  // namespace oxa
