// SPDX-License-Identifier: MIT
#pragma once

// The operating-system layer of the detection run, shaped like the questions
// the probes ask: the kernel's hypervisor flag, whether the process runs
// translated, the steady clock, the allocator of the block handed to the
// host, and on Linux the signs of a container or compatibility layer.
// Probes and the run take it as a template argument; each OS folder holds
// its native answer (linux/native_system.h, macos/native_system.h), tests
// hand in a fake and replay its own.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/enum_rows.h"

namespace oxa {

// The kernel flags the probes ask about, under the names macOS gives them;
// the names are also the finding's detail and the dump's record of them.
inline constexpr char kHypervisorFlagName[] = "kern.hv_vmm_present";
inline constexpr char kTranslatedFlagName[] = "sysctl.proc_translated";
// Each flag with the system's question that asks it: X(method, name).
//   hypervisor_flag  the kernel's own word on a hypervisor: set in a guest.
//   translated_flag  non-zero in a process that runs translated for another
//                    architecture; a native process where the kernel has no
//                    such flag.
#define OXA_KERNEL_FLAGS(X)               \
  X(hypervisor_flag, kHypervisorFlagName) \
  X(translated_flag, kTranslatedFlagName)

// The kernel flags of a kernel that has none of them (Linux's, Windows'):
// a system of such a kernel inherits them, so a new flag needs no word
// from it.
struct WithoutKernelFlags {
#define OXA_NO_KERNEL_FLAG_(method, name) \
  std::optional<std::int32_t> method() const noexcept { return std::nullopt; }
  OXA_KERNEL_FLAGS(OXA_NO_KERNEL_FLAG_)
#undef OXA_NO_KERNEL_FLAG_
};

// The platforms the run knows, each with its own plan of probes
// (api/plans/). `linux_os`: "linux" is a macro in GNU modes.
enum class Platform : unsigned char { macos, linux_os, windows };

template <class S>
concept System = requires(S& system, std::size_t size) {
  // Whose plan the run follows with this system: the platform it answers for.
  requires std::same_as<std::remove_cv_t<decltype(S::kPlatform)>, Platform>;
  // Nanoseconds of a clock that never goes back.
  { system.steady_ns() } -> std::same_as<std::int64_t>;
  // malloc's meaning; the block is released with free().
  { system.allocate(size) } -> std::same_as<void*>;
#define OXA_KERNEL_FLAG_ASKED_(method, name) \
  { system.method() } -> std::same_as<std::optional<std::int32_t>>;
  OXA_KERNEL_FLAGS(OXA_KERNEL_FLAG_ASKED_)  // its value, or nothing where the kernel has no such flag
#undef OXA_KERNEL_FLAG_ASKED_
};

// What stands at a path, its last component not followed: X(kind), the
// enumerators and the dump's words for them (capture/inputs.h) alike.
#define OXA_PATH_KINDS(X) X(absent) X(file) X(folder) X(other)
enum class PathKind : unsigned char {
#define OXA_PATH_KIND_(kind) kind,
  OXA_PATH_KINDS(OXA_PATH_KIND_)
#undef OXA_PATH_KIND_
};

// The most of a sign file that is read: far above any container sign.
inline constexpr std::size_t kSignReadLimit = 16 * std::size_t{1024};

// The environment variables the probes ask about.
namespace environment_variables {
// A container manager's declaration of itself.
inline constexpr char container[] = "container";
// The kubelet sets it in every container of a pod.
inline constexpr char kubernetes_service_host[] = "KUBERNETES_SERVICE_HOST";
// flatpak run sets it in every sandbox.
inline constexpr char flatpak_id[] = "FLATPAK_ID";
// Apptainer sets it inside each container, and the second under its former name.
inline constexpr char apptainer_container[] = "APPTAINER_CONTAINER";
inline constexpr char singularity_container[] = "SINGULARITY_CONTAINER";
}  // namespace environment_variables
// They all, in the order an environment question answers them.
inline constexpr const char* kEnvironmentVariables[] = {
    environment_variables::container,
    environment_variables::kubernetes_service_host,
    environment_variables::flatpak_id,
    environment_variables::apptainer_container,
    environment_variables::singularity_container,
};
// Where the kernel shows a process its own environment; the environment
// question asks by this name for the one the process holds now.
inline constexpr char kOwnEnvironmentPath[] = "/proc/self/environ";
// The most of one variable's value an answer keeps; a longer one is cut.
inline constexpr std::size_t kEnvironmentValueLimit = 255;
// The longest answer to an environment question: every variable set, each
// value as long as it is kept.
inline constexpr std::size_t kEnvironmentAnswerLimit = [] {
  std::size_t size = 0;
  for (const char* name : kEnvironmentVariables)
    size += std::string_view(name).size() + 2 + kEnvironmentValueLimit;
  return size;
}();
// The most of an environment file scanned. The kernel bounds a process's
// environment by its stack limit (a quarter of it, 2 MiB under the usual
// 8 MiB), so this covers any ordinary one whole; it is read in small chunks
// and never held.
inline constexpr std::size_t kEnvironmentScanLimit = std::size_t{4} * 1024 * 1024;

// AMD's SEV status register and its bits of SEV, SEV-ES and SEV-SNP active
// in this guest. The processor sets it for the guest; a host's bits are
// clear, where it can read the register at all.
inline constexpr std::uint32_t kSevStatusMsr = 0xC0010131u;
inline constexpr std::size_t kSevStatusBytes = 8;
inline constexpr std::uint64_t kSevActive = 1u << 0;
inline constexpr std::uint64_t kSevEsActive = 1u << 1;
inline constexpr std::uint64_t kSevSnpActive = 1u << 2;

// The questions a Linux system answers about a path, each once:
//   X(method, Answer, answers)
// answers: what a dump and a record call the list of them.
//   path_kind    what stands at the path, its last component not followed.
//   read_sign    the first kSignReadLimit bytes of the plain file there (a
//                final symlink not followed); nothing when it is absent,
//                unreadable or not a plain file. Never blocks.
//   read_link    where the symlink there points: the text of a namespace's
//                identity ("pid:[4026531836]"); nothing when it is no
//                symlink or unreadable.
//   environment  the variables of kEnvironmentVariables set in the
//                NUL-separated environment file there, as "name=value"
//                entries each ended by a NUL, in that table's order, the
//                first of each name, values cut to kEnvironmentValueLimit;
//                at most kEnvironmentScanLimit bytes are scanned. Nothing
//                when the file is absent, unreadable or not a plain file.
//                At kOwnEnvironmentPath the process's own environment,
//                answered from memory without a system call.
//   read_sev_status  the kSevStatusBytes bytes of AMD's SEV status register
//                (MSR kSevStatusMsr, little-endian) through the msr
//                driver's character device there; nothing when it is
//                absent, unreadable (root alone may read it), no character
//                device, or the register cannot be read.
// The list makes the methods, records and dump members of each (their
// names are identifiers); what else is known of one is its row of
// kPathQuestions below. Arguments after X's are handed on to it.
#define OXA_LINUX_PATH_QUESTIONS(X, ...)                                \
  X(path_kind, PathKind, paths, __VA_ARGS__)                            \
  X(read_sign, std::optional<std::string>, files, __VA_ARGS__)          \
  X(read_link, std::optional<std::string>, links, __VA_ARGS__)          \
  X(environment, std::optional<std::string>, environments, __VA_ARGS__) \
  X(read_sev_status, std::optional<std::string>, sev_status, __VA_ARGS__)

// The Linux path questions by name, as the sign table (linux/signs.h) says
// which one reads each sign.
enum class PathQuestion : unsigned char {
#define OXA_PATH_QUESTION_ID_(method, ...) method,
  OXA_LINUX_PATH_QUESTIONS(OXA_PATH_QUESTION_ID_)
#undef OXA_PATH_QUESTION_ID_
};
// Generated with the enum, so that no `count` enumerator joins the switches
// over it.
template <>
inline constexpr std::size_t enum_count<PathQuestion> = 0
#define OXA_PATH_QUESTION_ONE_(...) +1
    OXA_LINUX_PATH_QUESTIONS(OXA_PATH_QUESTION_ONE_)
#undef OXA_PATH_QUESTION_ONE_
    ;

struct PathQuestionRow {
  PathQuestion question;
  std::size_t most;  // the longest text an answer can hold (0: no text)
};

inline constexpr PathQuestionRow kPathQuestions[] = {
    {.question = PathQuestion::path_kind, .most = 0},
    {.question = PathQuestion::read_sign, .most = kSignReadLimit},
    {.question = PathQuestion::read_link, .most = kSignReadLimit},
    {.question = PathQuestion::environment, .most = kEnvironmentAnswerLimit},
    {.question = PathQuestion::read_sev_status, .most = kSevStatusBytes},
};
static_assert(rows_in_enum_order(kPathQuestions, &PathQuestionRow::question));

// A system that shows the Linux signs of a container or a compatibility
// layer. This concept is the one gate of the Linux probes: a system that
// does not model it (macOS, a dump taken there) never runs them.
template <class S>
concept LinuxSystem = System<S> && requires(S& system, const char* path) {
#define OXA_LINUX_PATH_QUESTION_(method, Answer, ...) \
  { system.method(path) } -> std::same_as<Answer>;
  OXA_LINUX_PATH_QUESTIONS(OXA_LINUX_PATH_QUESTION_)
#undef OXA_LINUX_PATH_QUESTION_
  // The running kernel's release, as uname(2) gives it.
  {
    system.kernel_release()
    } -> std::same_as<std::optional<std::string>>;
};

// The most of Wine's version text kept: Wine's own are like "9.0" or
// "8.0-rc5".
inline constexpr std::size_t kWineVersionLimit = 64;

// An IMAGE_FILE_MACHINE value: a 16-bit number.
inline constexpr std::size_t kMachineTypeBytes = 2;

// A Windows account name: at most 256 UTF-16 units (UNLEN), each at most 3
// bytes of UTF-8 (a surrogate pair, two units, makes 4).
inline constexpr std::size_t kUserNameUnits = 256;
inline constexpr std::size_t kUserNameLimit = 3 * kUserNameUnits;

// A host name: at most 255 UTF-16 units (DNS names have 253 characters at
// most), each at most 3 bytes of UTF-8.
inline constexpr std::size_t kHostNameUnits = 255;
inline constexpr std::size_t kHostNameLimit = 3 * kHostNameUnits;

// The largest raw SMBIOS table a Windows system hands over: far above any
// real machine's (tens of KiB); a larger one is not read.
inline constexpr std::size_t kWindowsSmbiosLimit = std::size_t{1} << 20;

// The questions a Windows system answers, each asked once a run and
// answered with a text or nothing:
//   X(method, most)   most: the longest text an answer holds
//   wine_version  the version text of Wine, read through the function
//                 wine_get_version that Wine's ntdll.dll exports for
//                 programs that want to know (Wine's developer
//                 documentation). Microsoft's ntdll has no such export:
//                 nothing there.
//   smbios_data   the raw SMBIOS data as GetSystemFirmwareTable('RSMB', 0)
//                 gives it to any user: the RawSMBIOSData header (calling
//                 method, major and minor version, DMI revision, a 32-bit
//                 little-endian table length) and the structure table.
//                 Nothing where the call fails or the data is larger.
//   acpi_fadt     the FADT, the ACPI table every ACPI machine has, as
//                 GetSystemFirmwareTable('ACPI', 'FACP') gives it to any
//                 user (a FADT has 276 bytes). Nothing where the call fails
//                 or the table is larger.
//   native_machine the machine Windows runs on natively, as the
//                 IMAGE_FILE_MACHINE value (2 bytes, little-endian) that
//                 IsWow64Process2 writes for its native machine (Windows 10
//                 1511 and later; Microsoft's documentation of the function
//                 and of the machine constants). Nothing where the function
//                 is missing or fails.
//   user_name     the name of the account this process runs as, in UTF-8,
//                 as GetUserNameW gives it to any process. Nothing where
//                 the call fails or the name is not valid UTF-16.
//   hyperv_host_name the REG_SZ value PhysicalHostName under
//                 HKLM\SOFTWARE\Microsoft\Virtual Machine\Guest\Parameters,
//                 which Hyper-V's data exchange writes from the host's word
//                 and any user may read, in UTF-8; "" where Windows holds no
//                 such key or value. Nothing where it cannot be read: denied,
//                 of another type, longer than kHostNameUnits or not valid
//                 UTF-16.
// The list makes the concept's requirements and each question's record,
// recording, replay and dump text.
#define OXA_WINDOWS_QUESTIONS(X)       \
  X(wine_version, kWineVersionLimit)   \
  X(smbios_data, kWindowsSmbiosLimit)  \
  X(acpi_fadt, kSignReadLimit)         \
  X(native_machine, kMachineTypeBytes) \
  X(user_name, kUserNameLimit)         \
  X(hyperv_host_name, kHostNameLimit)

// A Windows system: what a Windows program can ask of the system it runs on.
// This concept is the one gate of the Windows probes.
template <class S>
concept WindowsSystem = System<S> && requires(S& system) {
#define OXA_WINDOWS_QUESTION_ASKED_(method, most) \
  { system.method() } -> std::same_as<std::optional<std::string>>;
  OXA_WINDOWS_QUESTIONS(OXA_WINDOWS_QUESTION_ASKED_)
#undef OXA_WINDOWS_QUESTION_ASKED_
};

}  // namespace oxa
