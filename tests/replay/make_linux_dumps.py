#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the Linux regression dumps whose container or compatibility layer
we cannot run here (and the Windows ones: Wine and Windows itself), from the documented layout of each runtime's signs
(hence "documented" in their names), and their expected reports.

Each starts from a dump captured on a real machine (the CPUID, timing and
clock inputs), takes the Linux signs of its case, and is replayed by
oxa-detect for its report. The paths and questions of the signs come from
the library's own table, printed by the build's oxa_sign_table, so each is
written once.

usage: make_linux_dumps.py BUILD   (a build folder with the tests, e.g. build)
"""

import copy
import json
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
DUMPS = HERE / "dumps"
EXPECTED = HERE / "expected"


BUILD = pathlib.Path(sys.argv[1]) if len(sys.argv) == 2 else None
TOOL = BUILD / "tool" / "oxa-detect" if BUILD else None


def sign_table():
    """{sign id: (question, path)}, as the library's table has them."""
    if BUILD is None:
        sys.exit(__doc__)
    printed = subprocess.run([BUILD / "tests" / "replay" / "oxa_sign_table"], check=True,
                             capture_output=True, text=True).stdout
    return {sign: tuple(row) for sign, row in json.loads(printed).items()}


SIGNS = sign_table()


def path(sign):
    return SIGNS[sign][1]


def where(sign_or_path):
    """A sign's path, or a path the probes do not read but the machine
    shows (kept to document its layout)."""
    return sign_or_path if sign_or_path.startswith("/") else path(sign_or_path)


# The kernel's initial namespaces (a host, a plain VM) and private ones (a
# runtime made them).
INITIAL = {"pid_namespace": "pid:[4026531836]", "uts_namespace": "uts:[4026531838]",
           "ipc_namespace": "ipc:[4026531839]"}
PRIVATE = {"pid_namespace": "pid:[4026532301]", "uts_namespace": "uts:[4026532299]",
           "ipc_namespace": "ipc:[4026532300]"}


def environ(**variables):
    return "".join(f"{name}={value}\0" for name, value in variables.items())


def signs(release, paths=None, files=None, namespaces=INITIAL, own=None, init=None, clock="kvm-clock",
          sev_status=None):
    """The linux section. paths: sign -> kind; files: sign -> bytes (None:
    unreadable); own, init: the environments' variables that matter (init
    None: PID 1's environment is closed, as to a normal user); clock: the
    kernel's clock source (None: the kernel shows none); sev_status: AMD's
    SEV status register, where root reads it through the msr driver."""
    kinds = {where(s): k for s, k in (paths or {}).items()}
    texts = {path("clock_source"): clock + "\n"} if clock else {}
    texts.update({where(s): t for s, t in (files or {}).items()})
    links = {path(s): t for s, t in namespaces.items()}
    environments = {path("own_environment"): environ(**(own or {})),
                    path("init_environment"): None if init is None else environ(**init)}

    def answers(answered):
        return [{"path": p, "read": True, "hex": t.encode().hex()} for p, t in answered.items() if t is not None]

    # A documented dump lists only what the machine shows; the replay takes
    # any other path as absent.
    section = {
        "documented": True,
        "paths": [{"path": p, "kind": k} for p, k in kinds.items() if k != "absent"],
        "files": answers(texts),
        "links": answers(links),
        "environments": answers(environments),
    }
    if sev_status is not None:
        section["sev_status"] = [{"path": path("sev_status"), "read": True,
                                  "hex": sev_status.to_bytes(8, "little").hex()}]
    section["kernel_release"] = {"read": True, "hex": release.encode().hex()}
    return section


DEBIAN = "6.1.0-18-amd64"
DEBIAN_ARM64 = "6.1.0-18-arm64"
# MIDR_EL1 of Arm's Neoverse N1 r3p1 (Graviton2, Ampere Altra).
N1 = "0x00000000413fd0c1"


def arm64_signs(midr, paths=None, files=None):
    """The linux section of an arm64 machine: its MIDR, the architected
    timer, no container."""
    return signs(DEBIAN_ARM64, paths, {"midr": midr + "\n", **(files or {})}, init={"HOME": "/"},
                 clock="arch_sys_counter")


# The inputs of an arm64 run that are not Linux's own: no CPUID, no timing
# (the probe has nothing to measure), the run's clock.
ARM64 = {"dump_version": 1, "architecture": "arm64", "cpuid": [], "sysctl": [],
         "registry": {"service": False, "properties": []},
         "timing": {"samples": [], "record": {"available": False, "valid": False, "cycles_over_baseline": 0}},
         "clock_ns": [1000000000, 1000052000]}


# QEMU's fw_cfg device: the driver's folder and the entries a present device adds.
FW_CFG = {"/sys/firmware/qemu_fw_cfg": "folder", "qemu_fw_cfg_rev": "file"}
# Xen's feature bits (XENFEAT_*), one "%08x" submap: a PV dom0 (bit 11,
# XENFEAT_dom0, set) and an arm64 guest.
XEN_DOM0_FEATURES = "00000930\n"
XEN_ARM64_DOM0_FEATURES = "00000804\n"
XEN_ARM64_GUEST_FEATURES = "00000704\n"


def compatible(*entries):
    """A device tree string list: each entry ended by its NUL."""
    return "".join(e + "\0" for e in entries)


def dmi_registry(vendor, product, version):
    """The DMI identity as the registry answers it: sys_vendor,
    product_name, product_version."""
    return {"service": True, "properties": [
        {"key": key, "kind": "string", "converted": True, "hex": text.encode().hex()}
        for key, text in zip(("manufacturer", "model", "product-name"), (vendor, product, version))]}


def captured(base):
    """A captured dump, without its report."""
    dump = json.loads((DUMPS / f"{base}.json").read_text(), object_pairs_hook=dict)
    dump.pop("report", None)
    return dump


def spell(dump, leaf, signature):
    """Makes the dump's answers to `leaf` spell `signature` in EBX, ECX and
    EDX, each register lowest byte first, padded with NULs."""
    words = signature.encode().ljust(12, b"\0")
    for answer in dump["cpuid"]:
        if answer["leaf"] == leaf:
            for i, r in enumerate(("ebx", "ecx", "edx")):
                answer[r] = f"0x{int.from_bytes(words[4 * i:4 * i + 4], 'little'):08x}"
    return dump


def second_interface(signature):
    """A captured run under KVM offering Hyper-V's enlightenments ("Microsoft
    Hv" at 0x40000000), its own interface at 0x40000100 spelling
    `signature`: where KVM and Xen (Viridian) put theirs."""
    return spell(captured("hyperv_kvm"), "0x40000100", signature)


# Xen's HVM firmware (hvmloader): its SMBIOS strings and its ACPI tables'
# maker, "Xen" "HVM".
XEN_HVM = (("Xen", "HVM"), "Xen", "Xen", "HVM domU", "4.17.3")

def unnamed_hypervisor(base):
    """A captured run whose processor sets the hypervisor bit and answers
    leaf 0x40000000 with nothing: what Xen shows a PV dom0 on AMD."""
    dump = captured(base)
    for leaf in dump["cpuid"]:
        if leaf["leaf"] == "0x1":
            leaf["ecx"] = f"0x{int(leaf['ecx'], 16) | 1 << 31:08x}"
    dump["cpuid"].append({"leaf": "0x40000000", "subleaf": "0x0", "eax": "0x00000000", "ebx": "0x00000000",
                          "ecx": "0x00000000", "edx": "0x00000000"})
    return dump


def fex_processor():
    """What FEX-Emu's CPUID shows an x86-64 program (its CPUID
    documentation): the hypervisor bit, and at 0x40000000 the highest leaf
    0x40000001 and "FEXIFEXIEMU"; a bare-metal capture's other leaves."""
    dump = unnamed_hypervisor("bare_metal")
    dump["cpuid"][-1]["eax"] = "0x40000001"
    return spell(dump, "0x40000000", "FEXIFEXIEMU")


def answered(dump, leaf, **registers):
    """Sets `registers` in every answer of the dump to `leaf`, adding one
    where the dump has none."""
    answers = [a for a in dump["cpuid"] if a["leaf"] == leaf]
    if not answers:
        answers = [{"leaf": leaf, "subleaf": "0x0", **{r: "0x00000000" for r in ("eax", "ebx", "ecx", "edx")}}]
        dump["cpuid"] += answers
    for answer in answers:
        answer.update({r: f"0x{v:08x}" for r, v in registers.items()})
    return dump


def maker(dump, name):
    """The processor's maker at leaf 0x0: EBX, EDX, ECX spell it."""
    words = [int.from_bytes(name.encode()[i:i + 4], "little") for i in (0, 4, 8)]
    return answered(dump, "0x0", ebx=words[0], edx=words[1], ecx=words[2])


def trust_domain():
    """A captured KVM guest's run as Intel's TDX module shows a trust
    domain: an Intel processor whose basic leaves reach 0x21, which spells
    "IntelTDX    " in EBX, EDX, ECX."""
    dump = maker(captured("kvm_guest"), "GenuineIntel")
    answered(dump, "0x0", eax=0x23)
    return answered(dump, "0x21", eax=0, ebx=0x65746E49, edx=0x5844546C, ecx=0x20202020)


def hyperv_isolated(isolation_type):
    """A captured Hyper-V guest's run as an isolated partition of an AMD
    host shows it (Azure's confidential VMs with the paravisor): leaves to
    0x4000000C, the isolation privilege (0x40000003 EBX bit 22), the
    paravisor (0x4000000C EAX bit 0), the isolation type and the shared
    GPA boundary (bit 5 and bits 11:6, 46)."""
    dump = maker(captured("hyperv_guest"), "AuthenticAMD")
    answered(dump, "0x40000000", eax=0x4000000C)
    for answer in dump["cpuid"]:
        if answer["leaf"] == "0x40000003":
            answer["ebx"] = f"0x{int(answer['ebx'], 16) | 1 << 22:08x}"
    return answered(dump, "0x4000000c", eax=1, ebx=isolation_type | 1 << 5 | 46 << 6)


def branded(base, brand):
    """A captured dump of a Linux run whose processor also answers the
    extended leaves, spelling `brand` in 0x80000002-0x80000004."""
    dump = json.loads((DUMPS / f"{base}.json").read_text(), object_pairs_hook=dict)
    dump.pop("report", None)
    dump["sysctl"] = [{"name": n, "read": False, "value": 0}
                      for n in ("kern.hv_vmm_present", "sysctl.proc_translated")]
    words = (brand.encode() + bytes(48))[:48]
    dump["cpuid"].append({"leaf": "0x80000000", "subleaf": "0x0", "eax": "0x80000008", "ebx": "0x00000000",
                          "ecx": "0x00000000", "edx": "0x00000000"})
    for i in range(3):
        regs = [int.from_bytes(words[16 * i + 4 * r:16 * i + 4 * r + 4], "little") for r in range(4)]
        dump["cpuid"].append({"leaf": f"0x{0x80000002 + i:x}", "subleaf": "0x0",
                              **{n: f"0x{v:08x}" for n, v in zip(("eax", "ebx", "ecx", "edx"), regs)}})
    return dump


def pci_table(*ids):
    """The kernel's PCI table (drivers/pci/proc.c), its first fields."""
    return "".join(f"{8 * slot:04x}\t{i}\t0\t0\t0\n" for slot, i in enumerate(ids))


def input_table(*names):
    """The kernel's table of input devices (drivers/input/input.c)."""
    return "".join(f'I: Bus=0003 Vendor=0627 Product=0001 Version=0001\nN: Name="{n}"\n'
                   f"H: Handlers=event0\n\n" for n in names)


POD_CGROUP_V1 = "".join(
    f"{n}:{c}:/kubepods/besteffort/pod8f1e2a7c-6b1d-4c3e-9a0f-2d4b6c8e1a3f/{'3c' * 32}\n"
    for n, c in ((4, "memory"), (3, "cpu,cpuacct"), (2, "pids"), (1, "name=systemd")))
HOST_UNITS = "0::/system.slice/docker-compose@shop.service\n"
# /proc/self/mountinfo as each machine shows it: the root mount ("/", the
# last such line) and what is bound where.
LAYER = "3c" * 32
PROC_DEV = ("1365 1364 0:146 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
            "1366 1364 0:147 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k,mode=755\n")
# Docker's overlay2 storage.
DOCKER_MOUNTS = ("1364 1243 0:143 / / rw,relatime master:636 - overlay overlay rw,lowerdir=/var/lib/docker/"
                 "overlay2/l/6Y5Q5EOJXVO2ZEW3VZQ7XUZV7G,upperdir=/var/lib/docker/overlay2/" + LAYER + "/diff,"
                 "workdir=/var/lib/docker/overlay2/" + LAYER + "/work\n" + PROC_DEV)
# Docker's btrfs storage: a subvolume named by the layer id, bound as root.
DOCKER_BTRFS_MOUNTS = ("1364 1243 0:45 /@/var/lib/docker/btrfs/subvolumes/" + LAYER + " / rw,relatime - btrfs "
                       "/dev/sda2 rw,ssd,space_cache=v2,subvolid=300,subvol=/@/var/lib/docker/btrfs/subvolumes/"
                       + LAYER + "\n" + PROC_DEV)
# CRI-O's overlay storage, its empty .containerenv bound in.
CRIO_MOUNTS = ("2201 2100 0:160 / / rw,relatime - overlay overlay rw,lowerdir=/var/lib/containers/storage/overlay/"
               "l/QW3E5R7T9Y,upperdir=/var/lib/containers/storage/overlay/" + LAYER + "/diff,workdir=/var/lib/"
               "containers/storage/overlay/" + LAYER + "/work\n"
               "2210 2201 0:25 /containers/storage/overlay-containers/" + LAYER + "/userdata/.containerenv "
               "/run/.containerenv rw,nosuid,nodev - tmpfs tmpfs rw,mode=755\n" + PROC_DEV)
# A host's (or a VM's) root on its disk, as its own services see it.
DEBIAN_MOUNTS = ("21 27 0:20 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
                 "27 1 254:1 / / ro,relatime - ext4 /dev/vda1 rw,errors=remount-ro\n"
                 "23 27 0:5 / /dev rw,nosuid,relatime - devtmpfs udev rw,mode=755\n")
FEDORA_BTRFS_MOUNTS = ("60 1 0:32 /root / ro,relatime - btrfs /dev/nvme0n1p3 rw,seclabel,compress=zstd:1,ssd,"
                       "space_cache=v2,subvolid=256,subvol=/root\n")
WSL2_MOUNTS = "60 1 8:32 / / rw,relatime - ext4 /dev/sdc rw,discard,errors=remount-ro,data=ordered\n"
# bubblewrap: a tmpfs root, the copied tree bound into it.
BWRAP_MOUNTS = ("900 800 0:70 / / rw,nosuid,nodev,relatime - tmpfs tmpfs rw,mode=755\n"
                "901 900 254:1 /srv/image/usr /usr ro,nosuid,nodev,relatime - ext4 /dev/vda1 rw\n")
# Flatpak: bubblewrap's tmpfs root, its .flatpak-info bound in.
FLATPAK_MOUNTS = ("2001 2000 0:70 / / rw,nosuid,nodev,relatime - tmpfs tmpfs rw,size=4k,mode=755\n"
                  "2002 2001 254:1 /var/lib/flatpak/runtime/org.freedesktop.Platform/x86_64/23.08/active/files "
                  "/usr ro,nosuid,nodev,relatime - ext4 /dev/vda1 rw\n"
                  "2010 2001 0:70 /.flatpak-info /.flatpak-info ro,nosuid,nodev,relatime - tmpfs tmpfs rw\n")
# LXD's dir storage and Incus's ZFS, each with its folder bound in.
LXD_MOUNTS = ("1501 1400 254:1 /var/snap/lxd/common/lxd/storage-pools/default/containers/c1/rootfs / rw,relatime "
              "- ext4 /dev/vda1 rw\n"
              "1510 1501 0:27 / /dev/lxd rw,relatime - tmpfs tmpfs rw,size=100k,mode=755\n")
INCUS_MOUNTS = ("1601 1500 0:61 / / rw,relatime - zfs default/containers/c1 rw,xattr,posixacl\n"
                "1610 1601 0:27 / /dev/incus rw,relatime - tmpfs tmpfs rw,size=100k,mode=755\n")
# Namespaces: Docker's --pid=host keeps its own UTS and IPC; a service under
# ProtectHostname= has a UTS namespace of its own; PrivateIPC= an IPC one.
# gVisor's kernel (runsc) names every mount its gofer serves 9p, the root
# included; its /proc/version is its uname, release then version.
GVISOR_MOUNTS = ("1 0 0:18 / / rw,relatime - 9p none rw,trans=fd,rfdno=3,wfdno=3,aname=/,dfltuid=4294967294,"
                 "dfltgid=4294967294,dcache=1000,cache=remote_revalidating,disable_fifo_open,directfs\n"
                 "2 1 0:4 / /proc rw,nosuid,nodev,noexec,relatime - proc none rw\n")
GVISOR_VERSION = "#1 SMP Sun Jan 10 15:06:54 PST 2016"
PID_HOST = {"pid_namespace": INITIAL["pid_namespace"], "uts_namespace": PRIVATE["uts_namespace"]}
OWN_UTS = PID_HOST
OWN_IPC = {**INITIAL, "ipc_namespace": PRIVATE["ipc_namespace"]}
OWN_PID = {"pid_namespace": PRIVATE["pid_namespace"]}
CASES = {
    # name: (base dump, linux section)
    "docker_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"}, {"marker_mounts": DOCKER_MOUNTS},
                                             namespaces=PRIVATE)),
    # An image export with its marker, run as a plain VM's root (our own
    # machines): the kernel's initial namespaces, so no runtime.
    "docker_export_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"})),
    # Podman sets container=podman for the process it starts.
    "podman_documented": ("kvm_guest", signs(DEBIAN, {"containerenv": "file"}, namespaces=PRIVATE,
                                             own={"container": "podman"}, init={"container": "podman"})),
    # LXD running an image exported from Docker: the manager's declaration
    # wins over the image's marker.
    "lxd_docker_image_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"},
                                                       {"systemd_container": "lxc\n"}, namespaces=PRIVATE)),
    "lxc_documented": ("kvm_guest", signs(DEBIAN, files={"systemd_container": "lxc\n"}, namespaces=PRIVATE)),
    # LXD without systemd, seen by a normal user: its socket in a private
    # PID namespace.
    "lxd_normal_user_documented": ("kvm_guest", signs(DEBIAN, {"lxd_socket": "other"},
                                                      {"socket_mounts": LXD_MOUNTS}, namespaces=PRIVATE)),
    "lxc_libvirt_documented": ("kvm_guest", signs(DEBIAN, namespaces=PRIVATE, init={"container": "lxc-libvirt"})),
    "systemd_nspawn_documented": ("kvm_guest", signs(DEBIAN, files={"host_container_manager": "systemd-nspawn\n"},
                                                     namespaces=PRIVATE)),
    # A declaration written on Windows: "docker\r\n".
    "crlf_declaration_documented": ("kvm_guest", signs(DEBIAN, files={"systemd_container": "docker\r\n"},
                                                       namespaces=PRIVATE)),
    "openvz_documented": ("bare_metal", signs("4.18.0-348.7.1.vz7.192.4", {"openvz": "folder"}, clock="tsc")),
    "kubernetes_documented": ("kvm_guest", signs(DEBIAN, {"kubernetes_account": "folder"}, {
        "cgroup": "0::/kubepods/besteffort/pod8f1e/" + "3c" * 32 + "\n"}, namespaces=PRIVATE)),
    # A CRI-O pod: an empty .containerenv, no podman sign.
    "crio_pod_documented": ("kvm_guest", signs(DEBIAN, {"containerenv": "file", "kubernetes_account": "folder"},
                                               {"containerenv_content": "", "marker_mounts": CRIO_MOUNTS},
                                               namespaces=PRIVATE,
                                               own={"KUBERNETES_SERVICE_HOST": "10.96.0.1"})),
    # A pod on cgroup v1 seen by its root: PID 1's environment open, with no
    # container= in it, and no service account token mounted.
    "pod_cgroup_v1_root_documented": ("kvm_guest", signs(DEBIAN, files={"cgroup": POD_CGROUP_V1},
                                                         namespaces=PRIVATE, init={"HOME": "/"})),
    # Only the variable the kubelet sets: no token, cgroup v2 namespaced.
    "pod_without_token_documented": ("kvm_guest", signs(DEBIAN, files={"cgroup": "0::/\n"}, namespaces=PRIVATE,
                                                        own={"KUBERNETES_SERVICE_HOST": "10.96.0.1"})),
    # A host whose units are named after runtimes: none is a container.
    "host_units_documented": ("kvm_guest", signs(DEBIAN, files={"cgroup": HOST_UNITS}, init={"HOME": "/"})),
    "flatpak_documented": ("kvm_guest", signs(DEBIAN, {"flatpak_info": "file"}, namespaces=PRIVATE,
                                              own={"FLATPAK_ID": "org.example.App"})),
    # Apptainer makes no PID namespace by default: its variable tells.
    "apptainer_documented": ("kvm_guest", signs(DEBIAN, own={"APPTAINER_CONTAINER": "/home/u/lolcow.sif"})),
    "container_other_documented": ("kvm_guest", signs(DEBIAN, files={"systemd_container": "proot\n"},
                                                      namespaces=PRIVATE)),
    # A marker needs a runtime's mounts besides a namespace of its own.
    # Docker with --pid=host: its own UTS and IPC namespaces and storage.
    "docker_pid_host_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"},
                                                      {"marker_mounts": DOCKER_MOUNTS}, namespaces=PID_HOST)),
    "docker_btrfs_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"},
                                                   {"marker_mounts": DOCKER_BTRFS_MOUNTS}, namespaces=PRIVATE)),
    # Flatpak's marker alone (a process that cleared its environment).
    "flatpak_marker_documented": ("kvm_guest", signs(DEBIAN, {"flatpak_info": "file"},
                                                     {"marker_mounts": FLATPAK_MOUNTS}, namespaces=PRIVATE)),
    # The look-alikes, each on a root copied from an image that kept
    # /.dockerenv: a daemon under ProtectHostname= (logind, timesyncd), one
    # with PrivateIPC=, on Debian and on Fedora's btrfs subvolume root.
    "protect_hostname_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"},
                                                       {"marker_mounts": DEBIAN_MOUNTS}, namespaces=OWN_UTS,
                                                       init={"HOME": "/"})),
    "private_ipc_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"}, {"marker_mounts": DEBIAN_MOUNTS},
                                                  namespaces=OWN_IPC, init={"HOME": "/"})),
    "fedora_btrfs_protect_hostname_documented": ("kvm_guest", signs(
        "6.11.4-301.fc41.x86_64", {"dockerenv": "file"}, {"marker_mounts": FEDORA_BTRFS_MOUNTS},
        namespaces=OWN_UTS, init={"HOME": "/"})),
    # bubblewrap (and unshare -p): a PID namespace of its own, no runtime.
    "bubblewrap_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"}, {"marker_mounts": BWRAP_MOUNTS},
                                                 namespaces=PRIVATE)),
    "unshare_pid_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"}, {"marker_mounts": DEBIAN_MOUNTS},
                                                  namespaces=OWN_PID, init={"HOME": "/"})),
    # A chroot without /proc: neither namespaces nor mounts to read.
    "chroot_without_proc_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"}, namespaces={})),
    # A WSL 2 distribution imported from docker export: WSL runs it in a PID
    # namespace of its own on its ext4 disk. WSL, not Docker.
    "wsl2_docker_export_documented": ("hyperv_guest", signs(
        "5.15.153.1-microsoft-standard-WSL2", {"dockerenv": "file"}, {"marker_mounts": WSL2_MOUNTS},
        namespaces=OWN_PID, init={"HOME": "/"}, clock="hyperv_clocksource_tsc_page")),
    # LXD's socket: in an Incus container seen by a normal user, and in an
    # LXD VM (a KVM guest) where its agent makes it, there and in a PID
    # sandbox.
    "incus_normal_user_documented": ("kvm_guest", signs(DEBIAN, {"incus_socket": "other"},
                                                        {"socket_mounts": INCUS_MOUNTS}, namespaces=PRIVATE)),
    "lxd_vm_documented": ("kvm_guest", signs(DEBIAN, {"lxd_socket": "other"}, init={"HOME": "/"})),
    "lxd_vm_pid_sandbox_documented": ("kvm_guest", signs(DEBIAN, {"lxd_socket": "other"},
                                                         {"socket_mounts": DEBIAN_MOUNTS}, namespaces=OWN_PID)),
    # WSL 1: a Windows host with Hyper-V is its root partition; no machine.
    "wsl1_documented": ("hyperv_root", signs("4.4.0-19041-Microsoft", init={"HOME": "/"}, clock="tsc")),
    # WSL 2: a Hyper-V guest whose distribution runs in a container.
    "wsl2_documented": ("hyperv_guest", signs("5.15.153.1-microsoft-standard-WSL2", init={"HOME": "/"},
                                              clock="hyperv_clocksource_tsc_page")),
    "linux_bare_metal_documented": ("bare_metal", signs(DEBIAN, files={"cgroup": "0::/init.scope\n"},
                                                        init={"HOME": "/"}, clock="tsc")),
    # The kernel's own view of its hypervisor ("system"). A Xen PV guest has
    # no CPUID hypervisor leaf: the bare-metal capture's processor.
    "xen_pv_documented": ("bare_metal", signs("6.1.0-18-amd64", files={"hypervisor_type": "xen\n"},
                                              init={"HOME": "/"}, clock="xen")),
    # Xen's control domain: a host, not a guest.
    # A Linux HVM guest of XenServer with Viridian on: Hyper-V's signature
    # first, Xen's at 0x40000100, Xen's hypervisor files and DMI strings.
    "xen_viridian_documented": (second_interface("XenVMMXenVMM"), signs(
        "6.1.0-18-amd64", files={"hypervisor_type": "xen\n"}, clock="xen"), XEN_HVM[2:]),
    "xen_dom0_documented": ("bare_metal", signs("6.1.0-18-amd64", files={
        "hypervisor_type": "xen\n", "xen_capabilities": "control_d\n"}, init={"HOME": "/"}, clock="xen")),
    "hyperv_linux_documented": ("hyperv_guest", signs(DEBIAN, {"vmbus_devices": "folder"}, init={"HOME": "/"},
                                                      clock="hyperv_clocksource_tsc_page")),
    # A KVM guest on a TSC clock, seen by its paravirtual PTP clock.
    "kvm_ptp_documented": ("kvm_guest", signs(DEBIAN, files={"ptp0_clock": "KVM virtual PTP\n"},
                                              init={"HOME": "/"}, clock="tsc")),
    # arm64: no CPUID, the MIDR the kernel shows, its architected timer.
    # A KVM guest sees the host's own MIDR (a Neoverse N1 here); QEMU's
    # firmware names the board, fw_cfg the device model, the PTP clock KVM.
    "qemu_kvm_arm64_documented": (ARM64, arm64_signs(N1, {**FW_CFG},
                                                     {"ptp0_clock": "KVM virtual PTP\n"}),
                                  ("QEMU", "KVM Virtual Machine", "virt-7.2")),
    # QEMU's own emulation of its "max" processor, booted without firmware:
    # the MIDR no core carries, the device tree of the virt board.
    "qemu_tcg_arm64_documented": (ARM64, arm64_signs("0x00000000000f0510", {**FW_CFG},
                                                     {"device_tree_compatible": "linux,dummy-virt\0"})),
    # A Linux guest of Apple's Virtualization framework on Apple silicon.
    "apple_vz_linux_arm64_documented": (ARM64, arm64_signs("0x00000000610f0000"),
                                        ("Apple Inc.", "Apple Virtualization Generic Platform", "1")),
    # AWS Graviton2: the instance type is the product. A virtual machine on
    # Nitro shows nothing of its hypervisor but a type that is not .metal;
    # a .metal machine is a cloud's, never a guest.
    "graviton_vm_arm64_documented": (ARM64, arm64_signs(N1), ("Amazon EC2", "m6g.large", "")),
    "graviton_metal_arm64_documented": (ARM64, arm64_signs(N1), ("Amazon EC2", "m6g.metal", "")),
    # Azure's arm64 virtual machines (Cobalt 100, a Neoverse N2) on Hyper-V.
    "azure_arm64_documented": (ARM64, arm64_signs("0x00000000410fd490", {"vmbus_devices": "folder"},
                                                  {"ptp0_clock": "hyperv\n"}),
                               ("Microsoft Corporation", "Virtual Machine", "Hyper-V UEFI Release v4.1")),
    # A bare-metal RHEL 9 server: its kernel builds the fw_cfg driver in,
    # which makes its folder with no device behind it.
    "rhel_bare_metal_documented": ("bare_metal", signs("5.14.0-362.8.1.el9_3.x86_64", {"/sys/firmware/qemu_fw_cfg": "folder"},
                                                       files={"cgroup": "0::/init.scope\n"}, init={"HOME": "/"},
                                                       clock="tsc"),
                                   ("Dell Inc.", "PowerEdge R650", "")),
    # Xen's dom0 without xenfs mounted: no /proc/xen/capabilities, the
    # feature bits say dom0.
    "xen_dom0_no_xenfs_documented": ("bare_metal", signs("6.1.0-18-amd64", files={
        "hypervisor_type": "xen\n", "xen_features": XEN_DOM0_FEATURES}, init={"HOME": "/"}, clock="xen")),
    # An arm64 dom0 booted with a device tree (a Zynq UltraScale+ board):
    # Xen's hypervisor node is in its tree too.
    # The same dom0 on AMD: Xen leaves the hypervisor bit set and hides its
    # leaves. The kernel's word that it is the control domain makes it a host.
    "xen_dom0_amd_documented": (unnamed_hypervisor("bare_metal"), signs("6.1.0-18-amd64", files={
        "hypervisor_type": "xen\n", "xen_features": XEN_DOM0_FEATURES}, init={"HOME": "/"}, clock="xen")),
    # User-Mode Linux in a KVM guest: UML's kernel makes /proc/exitcode and
    # keeps the host's processor, whose CPUID names KVM; its clock is UML's
    # own "timer", and it shows no DMI and no PCI.
    "uml_documented": ("kvm_guest", signs("6.1.0", {"uml_exitcode": "file"}, init={"HOME": "/"}, clock="timer")),
    # A Docker container run by gVisor (--runtime=runsc) on a bare-metal
    # server: gVisor handles CPUID itself, slowly (the capture's slow CPUID,
    # no hypervisor bit), reports release 4.4.0 and its fixed version, and
    # shows no clock source, DMI or PCI; Docker's marker in its own
    # namespaces on gVisor's 9p root. gVisor, and no machine.
    "gvisor_documented": ("slow_cpuid", signs("4.4.0", {"dockerenv": "file"}, {
        "kernel_version": f"Linux version 4.4.0 {GVISOR_VERSION}\n", "marker_mounts": GVISOR_MOUNTS},
        namespaces=PRIVATE, clock=None)),
    # GKE Sandbox on a KVM guest, its operator asking for gVisor's marker
    # file; a release of gVisor's own name.
    "gvisor_marker_documented": ("kvm_guest", signs("4.19.0-gvisor", {"gvisor_marker": "file"},
                                                    namespaces=PRIVATE, clock=None,
                                                    own={"KUBERNETES_SERVICE_HOST": "10.96.0.1"})),
    # A Linux 4.4.0 built by hand on bare metal, stamped with the very
    # minute gVisor claims: Linux names its builder and compiler in
    # /proc/version, gVisor never does. No gVisor.
    "linux_4_4_0_documented": ("bare_metal", signs("4.4.0", files={
        "kernel_version": f"Linux version 4.4.0 (root@build) (gcc version 5.3.1 20160101 (Debian 5.3.1-5) ) "
                          f"{GVISOR_VERSION}\n", "cgroup": "0::/init.scope\n"}, init={"HOME": "/"}, clock="tsc")),
    # An x86-64 program run by FEX-Emu on an arm64 server: FEX's CPUID
    # (its name at 0x40000000, the hypervisor bit set), the arm64 kernel's
    # own files, on bare metal.
    "fex_documented": (fex_processor(), signs(
        DEBIAN_ARM64, files={"cgroup": "0::/init.scope\n"}, init={"HOME": "/"}, clock="arch_sys_counter")),
    # An amd64 program in a Linux virtual machine of Apple's framework on
    # Apple silicon (Docker Desktop, Lima, UTM), translated by Rosetta: the
    # brand of Rosetta's processor, no hypervisor bit (Rosetta sets none),
    # the arm64 kernel's files and Apple's DMI strings.
    "rosetta_linux_documented": (branded("bare_metal", "VirtualApple @ 2.50GHz processor"), signs(
        DEBIAN_ARM64, init={"HOME": "/"}, clock="arch_sys_counter"),
        ("Apple Inc.", "Apple Virtualization Generic Platform", "1")),
    "xen_dom0_arm64_documented": (ARM64, signs(DEBIAN_ARM64, files={
        "midr": "0x00000000410fd034\n", "hypervisor_type": "xen\n", "xen_features": XEN_ARM64_DOM0_FEATURES,
        "device_tree_compatible": compatible("xlnx,zynqmp-zcu102-rev1.0", "xlnx,zynqmp-zcu102", "xlnx,zynqmp"),
        "device_tree_hypervisor": compatible("xen,xen-4.17", "xen,xen")}, init={"HOME": "/"},
        clock="arch_sys_counter")),
    # An arm64 Xen guest made by libxl: its board "xen,xenvm".
    "xen_guest_arm64_documented": (ARM64, signs(DEBIAN_ARM64, files={
        "midr": "0x00000000410fd034\n", "hypervisor_type": "xen\n", "xen_features": XEN_ARM64_GUEST_FEATURES,
        "device_tree_compatible": compatible("xen,xenvm-4.17", "xen,xenvm"),
        "device_tree_hypervisor": compatible("xen,xen-4.17", "xen,xen")}, init={"HOME": "/"},
        clock="arch_sys_counter")),
    # Linux as Hyper-V's root partition: CPUID's root flag, and Hyper-V's
    # MSR clock, since the root skips the TSC page.
    "hyperv_root_linux_documented": ("hyperv_root", signs(DEBIAN, init={"HOME": "/"},
                                                          clock="hyperv_clocksource_msr")),
    # Hypervisors on Apple silicon make up MIDR values of implementer 0:
    # all zero (Virtualization.framework on M1 and M2) or 0x000f0000.
    "zero_midr_arm64_documented": (ARM64, arm64_signs("0x0000000000000000")),
    "software_midr_arm64_documented": (ARM64, arm64_signs("0x00000000000f0000")),
    # VirtualBox passing the host laptop's system strings through to a Linux
    # guest under its KVM interface, seen by a normal user (no table): the
    # board the kernel shows anyone stays Oracle's. Oracle's own server,
    # Oracle's in both: bare metal, its board not even read.
    "virtualbox_passthrough_linux_documented": ("kvm_guest", signs(DEBIAN, files={
        "board_vendor": "Oracle Corporation\n"}), ("LENOVO", "20XW0026US", "ThinkPad P1 Gen 4i")),
    "oracle_server_documented": ("bare_metal", signs(DEBIAN, files={"board_vendor": "Oracle Corporation\n"},
                                                     clock="tsc"), ("Oracle Corporation", "ORACLE SERVER X9-2", "")),
    # Confidential guests. An SEV-SNP guest of KVM (an AMD processor with the
    # hypervisor bit): the kernel's SNP guest driver made /dev/sev-guest.
    "sev_snp_kvm_documented": ("kvm_guest", signs(DEBIAN, {"sev_guest_device": "other"}, init={"HOME": "/"})),
    # A Docker container in that guest: inside a confidential guest, truly.
    "sev_snp_docker_documented": ("kvm_guest", signs(DEBIAN, {"sev_guest_device": "other", "dockerenv": "file"},
                                                     {"marker_mounts": DOCKER_MOUNTS}, namespaces=PRIVATE)),
    # An SEV-ES guest of KVM read by root with the msr driver loaded: its
    # SEV status register (SEV and SEV-ES active); no SNP guest device.
    "sev_es_kvm_documented": ("kvm_guest", signs(DEBIAN, init={"HOME": "/"}, sev_status=0x3)),
    # A TDX guest of KVM: leaf 0x21, which only a trust domain sees.
    "tdx_kvm_documented": (trust_domain(), signs(DEBIAN, init={"HOME": "/"})),
    # Azure's SEV-SNP confidential VM with the paravisor (Linux): Hyper-V's
    # isolation type 2; no /dev/sev-guest, as the paravisor runs SNP.
    "azure_cvm_linux_documented": (hyperv_isolated(2), signs(DEBIAN, {"vmbus_devices": "folder"}, init={"HOME": "/"},
                                                             clock="hyperv_clocksource_tsc_page"),
                                   ("Microsoft Corporation", "Virtual Machine", "Hyper-V UEFI Release v4.1")),
    # A host whose AMD processor runs SEV guests: its /dev/sev is the
    # security processor's, and without the hypervisor bit nothing is asked.
    "sev_host_documented": (maker(captured("bare_metal"), "AuthenticAMD"), signs(DEBIAN, {"/dev/sev": "other"}, init={"HOME": "/"}, clock="tsc")),
    # An Arm realm (CCA) on KVM: the kernel's realm device.
    "cca_realm_arm64_documented": (ARM64, arm64_signs(N1, {"cca_device": "folder"})),
    # EC2 on x86-64: a Nitro virtual machine and a bare-metal type.
    "ec2_nitro_documented": ("kvm_guest", signs(DEBIAN, init={"HOME": "/"}), ("Amazon EC2", "m5.large", "")),
    "ec2_metal_documented": ("bare_metal", signs(DEBIAN, init={"HOME": "/"}, clock="tsc"),
                             ("Amazon EC2", "c7i.metal-24xl", "")),
    # A QEMU/KVM guest whose owner hid it (-cpu qemu64,-hypervisor,kvm=off,
    # a real board's SMBIOS strings): CPUID's bit and KVM's clock are gone,
    # CPUID is trapped, and QEMU's processor model, its pc machine's
    # functions and its USB tablet remain.
    "qemu_hidden_documented": (branded("slow_cpuid", "QEMU Virtual CPU version 2.5+"),
                               signs(DEBIAN, files={
                                   "pci_devices": pci_table("80861237", "80867000", "1af41000", "1af41001"),
                                   "input_devices": input_table("AT Translated Set 2 keyboard",
                                                                "QEMU QEMU USB Tablet")},
                                     init={"HOME": "/"}, clock="tsc"),
                               ("ASUSTeK COMPUTER INC.", "PRIME B450M-A", "Rev X.0x")),
    # An Ampere Altra server (Neoverse N1 cores), bare metal.
    "ampere_metal_arm64_documented": (ARM64, arm64_signs(N1), ("Ampere Computing", "Mt.Jade", "1.0")),
}


def quoted(text):
    out = ['"']
    for b in text.encode("latin-1"):
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif b < 0x20 or b >= 0x7F:
            out.append("\\u00%02x" % b)
        else:
            out.append(chr(b))
    return "".join(out) + '"'


def layout(value, indent=0):
    """The dump writer's layout: containers of containers one item a line."""
    if isinstance(value, str):
        return quoted(value)
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    items = list(value.items()) if isinstance(value, dict) else list(value)
    nested = any(isinstance(v[1] if isinstance(value, dict) else v, (dict, list)) for v in items)
    parts = [(quoted(k) + ": " + layout(v, indent + 2)) if isinstance(value, dict) else layout(v, indent + 2)
             for v in items for k, v in ([v] if isinstance(value, dict) else [(None, v)])]
    open_, close = ("{", "}") if isinstance(value, dict) else ("[", "]")
    if not nested:
        return open_ + ", ".join(parts) + close
    pad = " " * (indent + 2)
    return open_ + "\n" + ",\n".join(pad + p for p in parts) + "\n" + " " * indent + close


def mac_registry(vendor, model):
    """An Intel Mac's platform device: data values ended by a NUL, the
    model also its product name."""
    return {"service": True, "properties": [
        {"key": key, "kind": "data", "length": len(text) + 1, "hex": (text + "\0").encode().hex()}
        for key, text in (("manufacturer", vendor), ("model", model), ("product-name", model))]}


def pci_functions(*functions):
    """The registry's PCI functions: (vendor, device, subsystem vendor,
    subsystem), None for an ID the registry does not give."""
    names = ("vendor", "device", "subsystem_vendor", "subsystem")
    return [{n: f"0x{0xFFFF if i is None else i:04x}" for n, i in zip(names, f)} for f in functions]


# What a VMware guest's registry lists: the 440BX chipset VMware emulates,
# its own functions (VMCI, SVGA II, PCI and PCI Express bridges, UHCI, EHCI,
# xHCI, AHCI) and the e1000e it gives macOS guests, with the subsystem IDs
# VMware gives them (open-vm-tools' vm_device_version.h; bridges have none).
VMWARE_MAC_PCI = pci_functions(
    (0x8086, 0x7190, 0x15AD, 0x1976), (0x8086, 0x7191, None, None), (0x8086, 0x7110, 0x15AD, 0x1976),
    (0x8086, 0x7113, 0x15AD, 0x1976), (0x15AD, 0x0740, 0x15AD, 0x0740), (0x15AD, 0x0405, 0x15AD, 0x0405),
    (0x15AD, 0x0790, None, None), (0x15AD, 0x07A0, None, None), (0x15AD, 0x0774, 0x15AD, 0x1976),
    (0x15AD, 0x0770, 0x15AD, 0x0770), (0x15AD, 0x0779, 0x15AD, 0x0779), (0x8086, 0x10D3, 0x15AD, 0x07D0),
    (0x15AD, 0x07E0, 0x15AD, 0x07E0))


# Intel Macs whose kernel sets kern.hv_vmm_present: name: (base dump, the
# platform device, and the PCI functions where the dump lists them).
MAC_CASES = {
    # A real Mac under a patcher for unsupported Macs, which sets the flag
    # so that updates are offered: no hypervisor bit, CPUID at native speed.
    "patched_mac_documented": ("bare_metal", mac_registry("Apple Inc.", "MacBookPro11,5")),
    # A VMware guest that hides its CPUID bit and reflects the host's
    # model (SMBIOS.reflectHost): CPUID is trapped all the same.
    "vmware_hidden_mac_documented": ("slow_cpuid", mac_registry("Apple Inc.", "MacPro7,1")),
    # The same guest whose run lists the PCI functions: VMware's own name it.
    "vmware_hidden_pci_mac_documented": ("slow_cpuid",
                                         {**mac_registry("Apple Inc.", "MacPro7,1"),
                                          "pci_functions": VMWARE_MAC_PCI}),
}


def smbios_structure(kind, fields, strings=()):
    """One SMBIOS structure: type, length, handle, the formatted bytes and
    the string set."""
    out = bytes([kind, 4 + len(fields), 0x34, 0x12]) + bytes(fields)
    out += b"".join(t.encode() + b"\0" for t in strings) if strings else b"\0"
    return out + b"\0"


def raw_smbios(bios_vendor, manufacturer, product, vm=False, asset_tag=None, board=None):
    """What GetSystemFirmwareTable('RSMB') gives: RawSMBIOSData (SMBIOS
    3.4) before a BIOS structure (its characteristics extension byte 2, bit
    4: a virtual machine), a system structure, where given a chassis
    structure (a desktop's, with its asset tag) and the End-of-Table."""
    bios = [0] * 20
    bios[0] = 1  # the vendor: string 1
    bios[0x13 - 4] = 0x10 if vm else 0
    table = smbios_structure(0, bios, [bios_vendor]) + smbios_structure(1, [1, 2, 0], [manufacturer, product])
    if board is not None:
        table += smbios_structure(2, [1, 2, 0], list(board))
    if asset_tag is not None:
        table += smbios_structure(3, [1, 3, 0, 0, 2], [manufacturer, asset_tag])
    table += smbios_structure(127, [])
    return b"\0\x03\x04\0" + len(table).to_bytes(4, "little") + table


def fadt(oem_id, table_id):
    """An ACPI 6 FADT of 276 bytes: its header names its maker."""
    header = b"FACP" + (276).to_bytes(4, "little") + bytes([6, 0]) + oem_id.ljust(6).encode()
    return header + table_id.ljust(8).encode() + bytes(276 - len(header) - 8)


def firmware(oem, bios_vendor, manufacturer, product, version, vm=False, asset_tag=None, board=None):
    """A Windows machine's firmware: the BIOS values Windows copies from the
    SMBIOS table into the registry, the table, and the FADT (None: its maker
    is not documented, and the dump does not list it)."""
    return (dmi_registry(manufacturer, product, version),
            raw_smbios(bios_vendor, manufacturer, product, vm, asset_tag, board),
            None if oem is None else fadt(*oem))


PC = firmware(("LENOVO", "TP-N3B"), "LENOVO", "LENOVO", "20XW0026US", "ThinkPad P1 Gen 4i")
HYPERV = ("Microsoft Corporation", "Virtual Machine", "Hyper-V UEFI Release v4.1")

def hypervisor_vendor(base, vendor):
    """A captured dump whose processor names another hypervisor in leaf
    0x40000000 (EBX, ECX, EDX spell it)."""
    return spell(captured(base), "0x40000000", vendor)


# What Hyper-V's data exchange leaves in a Windows guest's registry: the
# physical host's name, PhysicalHostName. Where a machine documents no such
# key, Windows answers that it holds none ("").
HYPERV_HOST = {"hyperv_host_name": b"HV-HOST-07"}
NO_HYPERV_HOST = {"hyperv_host_name": b""}

# The native machine IsWow64Process2 reports on Windows on Arm:
# IMAGE_FILE_MACHINE_ARM64, two bytes little-endian.
ARM64_MACHINE = (0xAA64).to_bytes(2, "little")

# Windows runs: a captured run of the same processor under its hypervisor
# (its CPUID, timing and clock), what Wine's ntdll says (None: Microsoft's,
# which has no such export), the firmware, and, where listed, the native
# machine.
WINDOWS_CASES = {
    # Windows itself on a PC, and a Windows program under Wine 9.0 on Linux there.
    "windows_bare_metal_documented": ("bare_metal", None, PC, NO_HYPERV_HOST),
    "wine_documented": ("bare_metal", "9.0", PC, NO_HYPERV_HOST),
    # Windows 11 with virtualization-based security: its own desktop runs in
    # Hyper-V's root partition on a physical board. A host, not a guest.
    "windows_vbs_host_documented": ("hyperv_root", None, firmware(
        ("DELL", "CBX3"), "Dell Inc.", "Dell Inc.", "XPS 15 9530", ""), NO_HYPERV_HOST),
    # Hyper-V guests: Generation 1 (a BIOS by American Megatrends) and 2
    # (Hyper-V's own UEFI); both set the characteristic, and data exchange
    # names their host.
    "windows_hyperv_gen1_documented": ("hyperv_guest", None, firmware(
        ("VRTUAL", "MICROSFT"), "American Megatrends Inc.", "Microsoft Corporation", "Virtual Machine", "7.0", vm=True),
        HYPERV_HOST),
    "windows_hyperv_gen2_documented": ("hyperv_guest", None, firmware(
        ("VRTUAL", "MICROSFT"), "Microsoft Corporation", *HYPERV, vm=True), HYPERV_HOST),
    # A disk that was that guest's, booted natively on a PC (a native VHD
    # boot): the registry keeps the last host's name, and CPUID shows no
    # hypervisor. Bare metal.
    "windows_native_vhd_boot_documented": ("bare_metal", None, PC, HYPERV_HOST),
    "windows_vmware_documented": ("vmware_mac", None, firmware(
        ("VMWARE", "EFI"), "VMware, Inc.", "VMware, Inc.", "VMware7,1", "None", vm=True), NO_HYPERV_HOST),
    "windows_qemu_documented": ("kvm_guest", None, firmware(
        ("BOCHS", "BXPC"), "EFI Development Kit II / OVMF", "QEMU", "Standard PC (Q35 + ICH9, 2009)", "pc-q35-7.2",
        vm=True), NO_HYPERV_HOST),
    # VirtualBox gives Windows guests its Hyper-V interface under its own
    # vendor, "VBoxVBoxVBox"; its firmware is innotek's, its ACPI tables
    # VBOX's (VirtualBox's DevSmBios and ACPI tables).
    "windows_virtualbox_documented": (hypervisor_vendor("kvm_guest", "VBoxVBoxVBox"), None, firmware(
        ("VBOX", "VBOXFACP"), "innotek GmbH", "innotek GmbH", "VirtualBox", "1.2"), NO_HYPERV_HOST),
    # Hypervisors that give Windows guests Hyper-V's interface, their own
    # behind it or beside it: Proxmox's Windows template on KVM (QEMU's
    # hv-* enlightenments, KVM's signature at 0x40000100, SeaBIOS and QEMU's
    # i440FX machine), XenServer with Viridian (Xen's signature at
    # 0x40000100, hvmloader's firmware), and Parallels Desktop on an Intel
    # Mac (KVM's signature, Parallels' firmware; its FADT's maker is not
    # documented). Each machine is its own hypervisor's.
    "windows_kvm_enlightened_documented": (second_interface("KVMKVMKVM"), None, firmware(
        ("BOCHS", "BXPC"), "SeaBIOS", "QEMU", "Standard PC (i440FX + PIIX, 1996)", "pc-i440fx-8.1", vm=True),
        NO_HYPERV_HOST),
    "windows_xen_viridian_documented": (second_interface("XenVMMXenVMM"), None, firmware(*XEN_HVM), NO_HYPERV_HOST),
    "windows_parallels_documented": ("kvm_guest", None, firmware(
        None, "Parallels Software International Inc.", "Parallels Software International Inc.",
        "Parallels Virtual Platform", "None", vm=True), NO_HYPERV_HOST),
    # VirtualBox passing the host laptop's BIOS and system strings through
    # (DmiBIOS*, DmiSystem*) to a Windows guest, under its Hyper-V
    # interface: its baseboard stays Oracle's, and not its product name
    # either (DmiBoardProduct set to the laptop's).
    "windows_virtualbox_passthrough_documented": ("hyperv_guest", None, firmware(
        None, "LENOVO", "LENOVO", "20XW0026US", "ThinkPad P1 Gen 4i", board=("Oracle Corporation", "20XW0026US")),
        NO_HYPERV_HOST),
    # Azure: a Hyper-V Generation 2 guest whose chassis carries the asset
    # tag Microsoft documents for telling Azure's machines; data exchange
    # names the Azure node it runs on.
    # Azure's SEV-SNP confidential VM with the paravisor (Windows): Hyper-V's
    # isolation type 2 in CPUID alone.
    "windows_azure_cvm_documented": (hyperv_isolated(2), None, firmware(
        ("VRTUAL", "MICROSFT"), "Microsoft Corporation", *HYPERV, vm=True, asset_tag="7783-7084-3265-9085-8269-3286-77"),
        {"hyperv_host_name": b"BN1AAP0A1B2C3"}),
    "windows_azure_documented": ("hyperv_guest", None, firmware(
        ("VRTUAL", "MICROSFT"), "Microsoft Corporation", *HYPERV, vm=True, asset_tag="7783-7084-3265-9085-8269-3286-77"),
        {"hyperv_host_name": b"BN1AAP0A1B2C3"}),
    # EC2 on Nitro: KVM's CPUID, the instance type as the product, and
    # Amazon's ACPI tables.
    "windows_ec2_nitro_documented": ("kvm_guest", None, firmware(
        ("AMAZON", "AMZNFACP"), "Amazon EC2", "Amazon EC2", "m5.large", ""), NO_HYPERV_HOST),
    # Windows 11 on a Surface Laptop with a Snapdragon processor runs this
    # x86-64 program by emulation. What its emulator's CPUID says is not
    # documented: a plain processor's stands in. The FADT's maker is not
    # documented either: not listed.
    "windows_x64_emulation_documented": ("bare_metal", None, firmware(
        None, "Microsoft Corporation", "Microsoft Corporation", "Microsoft Surface Laptop, 7th Edition", ""),
        {"native_machine": ARM64_MACHINE, **NO_HYPERV_HOST}),
    # A process-isolated Windows Server container shares its host's kernel,
    # here a PowerEdge's without Hyper-V, and runs as the base image's
    # ContainerAdministrator. A container, on bare metal.
    "windows_container_documented": ("bare_metal", None, firmware(
        ("DELL", "PE_SC3"), "Dell Inc.", "Dell Inc.", "PowerEdge R650", ""),
        {"user_name": b"ContainerAdministrator", **NO_HYPERV_HOST}),
    # Windows Sandbox: a light Hyper-V guest (Microsoft's firmware, Hyper-V's
    # CPUID), its user signed in as WDAGUtilityAccount. Whether data
    # exchange names its host there is not documented: not listed.
    "windows_sandbox_documented": ("hyperv_guest", None, firmware(
        ("VRTUAL", "MICROSFT"), "Microsoft Corporation", *HYPERV, vm=True),
        {"user_name": b"WDAGUtilityAccount"}),
    # A Hyper-V-isolated Windows container runs in a utility virtual machine
    # of its own: a Hyper-V guest (Hyper-V's CPUID and firmware) as the base
    # image's ContainerAdministrator. What the utility machine's FADT and
    # data exchange hold is not documented: not listed.
    "windows_hyperv_container_documented": ("hyperv_guest", None, firmware(
        None, "Microsoft Corporation", *HYPERV, vm=True),
        {"user_name": b"ContainerAdministrator"}),
}


# Cases that need the SMBIOS helpers above.
# Podman's overlay storage (rootless, in the user's home), its .containerenv
# bound in from the container's userdata.
PODMAN_MOUNTS = ("3101 3000 0:95 / / rw,relatime - overlay overlay rw,lowerdir=/home/u/.local/share/containers/"
                 "storage/overlay/l/ZX8C4V6B2N,upperdir=/home/u/.local/share/containers/storage/overlay/" + LAYER +
                 "/diff,workdir=/home/u/.local/share/containers/storage/overlay/" + LAYER + "/work\n"
                 "3110 3101 0:97 /containers/storage/overlay-containers/" + LAYER + "/userdata/.containerenv "
                 "/run/.containerenv rw,nosuid,nodev - tmpfs tmpfs rw,mode=700\n" + PROC_DEV)
# What a privileged podman container writes into its .containerenv.
PODMAN_CONTAINERENV = ('engine="podman-4.9.3"\nname="builder"\nid="' + LAYER + '"\n'
                       'image="quay.io/podman/stable:latest"\nimageid="' + "5e" * 32 + '"\nrootless=0\n')
CASES.update({
    # The hidden QEMU guest seen by root: the SMBIOS table, whose BIOS
    # structure keeps QEMU's "virtual machine" bit under the board's strings,
    # and the WAET QEMU adds to its ACPI tables.
    "qemu_hidden_root_documented": (branded("slow_cpuid", "QEMU Virtual CPU version 2.5+"),
                                    signs(DEBIAN, {"acpi_waet": "file"}, files={
                                        "smbios_table": raw_smbios("American Megatrends Inc.",
                                                                   "ASUSTeK COMPUTER INC.", "PRIME B450M-A",
                                                                   vm=True)[8:].decode("ascii")},
                                          init={"HOME": "/"}, clock="tsc"),
                                    ("ASUSTeK COMPUTER INC.", "PRIME B450M-A", "Rev X.0x")),
    # A KVM guest given a Mellanox VF: the card's clock is ptp0, KVM's ptp1.
    "kvm_ptp1_documented": ("kvm_guest", signs(DEBIAN, files={"ptp0_clock": "mlx5_ptp\n",
                                                              "ptp1_clock": "KVM virtual PTP\n"},
                                               init={"HOME": "/"}, clock="tsc")),
    # An OpenVZ host: /proc/vz and /proc/bc, which its containers lack.
    "openvz_host_documented": ("bare_metal", signs("4.18.0-348.7.1.vz7.192.4", {"openvz": "folder",
                                                                                 "openvz_host": "folder"},
                                                   init={"HOME": "/"}, clock="tsc")),
    # Docker with --pid=host --uts=host: only its IPC namespace is its own.
    "docker_pid_uts_host_documented": ("kvm_guest", signs(DEBIAN, {"dockerenv": "file"},
                                                          {"marker_mounts": DOCKER_MOUNTS}, namespaces=OWN_IPC)),
    # A normal user's process in a rootless podman container that cleared
    # its environment (env -i): podman's marker and storage alone.
    "podman_marker_documented": ("kvm_guest", signs(DEBIAN, {"containerenv": "file"},
                                                    {"marker_mounts": PODMAN_MOUNTS}, namespaces=PRIVATE)),
    # A privileged podman container in a pod that hands it the pod's service
    # account (a CI job building images), its environment cleared: podman's
    # words in .containerenv tell it from CRI-O's empty one.
    "podman_in_pod_documented": ("kvm_guest", signs(DEBIAN, {"containerenv": "file", "kubernetes_account": "folder"},
                                                    {"containerenv_content": PODMAN_CONTAINERENV,
                                                     "marker_mounts": PODMAN_MOUNTS}, namespaces=PRIVATE)),
})


def text_answer(data):
    return {"read": False} if data is None else {"read": True, "hex": data.hex()}


def write(name, dump, tool):
    """Writes the dump, replays it for its report, and writes both."""
    path = DUMPS / f"{name}.json"
    path.write_text(layout(dump) + "\n")
    report = subprocess.run([tool, "--replay", str(path)], check=True, capture_output=True).stdout
    (EXPECTED / f"{name}.json").write_bytes(report)
    dump["report"] = report.decode("ascii").rstrip("\n")
    path.write_text(layout(dump) + "\n")


def main():
    tool = TOOL
    for name, (base, registry) in MAC_CASES.items():
        dump = json.loads((DUMPS / f"{base}.json").read_text(), object_pairs_hook=dict)
        dump.pop("report", None)
        dump["sysctl"] = [{"name": "kern.hv_vmm_present", "read": True, "value": 1},
                          {"name": "sysctl.proc_translated", "read": True, "value": 0}]
        dump["registry"] = registry
        write(name, dump, tool)
    for name, (base, wine, (registry, smbios, acpi_fadt), *more) in WINDOWS_CASES.items():
        if isinstance(base, dict):
            dump = base
        else:
            dump = json.loads((DUMPS / f"{base}.json").read_text(), object_pairs_hook=dict)
        dump.pop("report", None)
        # Windows has no kernel flags (the timing probe asks one).
        dump["sysctl"] = [{"name": n, "read": False, "value": 0}
                          for n in ("kern.hv_vmm_present", "sysctl.proc_translated")]
        dump["registry"] = registry
        dump.pop("linux", None)
        # Written from documented layouts: a question not listed answered
        # nothing.
        dump["windows"] = {"documented": True, "wine_version": text_answer(None if wine is None else wine.encode()),
                           "smbios_data": text_answer(smbios)}
        if acpi_fadt is not None:
            dump["windows"]["acpi_fadt"] = text_answer(acpi_fadt)
        # Further answers the machine shows, by question.
        for question, answer in (more[0] if more else {}).items():
            dump["windows"][question] = text_answer(answer)
        write(name, dump, tool)
    for name, (base, linux, *dmi) in CASES.items():
        if isinstance(base, dict):
            dump = copy.deepcopy(base)
        else:
            dump = json.loads((DUMPS / f"{base}.json").read_text(), object_pairs_hook=dict)
            dump.pop("report", None)
            # A Linux machine: no sysctl names.
            dump["sysctl"] = [{"name": n, "read": False, "value": 0}
                              for n in ("kern.hv_vmm_present", "sysctl.proc_translated")]
        # The DMI identity where the case has one.
        dump["registry"] = dmi_registry(*dmi[0]) if dmi else {"service": False, "properties": []}
        dump["linux"] = linux
        write(name, dump, tool)


if __name__ == "__main__":
    main()
