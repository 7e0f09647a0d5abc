// SPDX-License-Identifier: MIT
#pragma once

// The questions one detection run asks of its layers, each described once:
// where a dump holds its answers, how a replay hands them out, and what the
// error says when a dump lacks one. The dump's JSON text, the replay layers
// and the missing-input text take all of it from here. The Linux questions
// about a path are listed in platform/system.h, which makes their records,
// recording, replay and dump text; a new one is a row there, its native
// answer and its row here, which the build asks for. A new sign asked by
// one of them is a row of the sign table, platform/linux/signs.h, and
// nothing here.
//
// Plain constant data: nothing here allocates or runs at static init.

#include <cstddef>
#include <string_view>

#include "platform/enum_rows.h"
#include "platform/processor.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace oxa::capture {

// Every member name a dump has, once. The writer writes only these and the
// reader keeps only these, dropping any other member unread; "linux" is
// spelled out because the identifier is a macro in GNU modes.
#define OXA_DUMP_MEMBERS(X)                       \
  /* the document */                              \
  X(dump_version, "dump_version")                 \
  X(architecture, "architecture")                 \
  X(cpuid, "cpuid")                               \
  X(sysctl, "sysctl")                             \
  X(registry, "registry")                         \
  X(timing, "timing")                             \
  X(clock_ns, "clock_ns")                         \
  X(linux_signs, "linux")                         \
  X(windows, "windows")                           \
  X(report, "report")                             \
  /* a CPUID execution */                         \
  X(leaf, "leaf")                                 \
  X(subleaf, "subleaf")                           \
  X(eax, "eax")                                   \
  X(ebx, "ebx")                                   \
  X(ecx, "ecx")                                   \
  X(edx, "edx")                                   \
  /* a kernel flag read */                        \
  X(name, "name")                                 \
  X(read, "read")                                 \
  X(value, "value")                               \
  /* the registry */                              \
  X(service, "service")                           \
  X(properties, "properties")                     \
  X(key, "key")                                   \
  X(kind, "kind")                                 \
  X(converted, "converted")                       \
  X(length, "length")                             \
  X(hex, "hex")                                   \
  X(pci_functions, "pci_functions")               \
  /* a PCI function */                            \
  X(vendor, "vendor")                             \
  X(device, "device")                             \
  X(subsystem_vendor, "subsystem_vendor")         \
  X(subsystem, "subsystem")                       \
  /* the timestamps and the record they gave */   \
  X(samples, "samples")                           \
  X(record, "record")                             \
  X(available, "available")                       \
  X(valid, "valid")                               \
  X(cycles_over_baseline, "cycles_over_baseline") \
  /* the Linux signs */                           \
  X(paths, "paths")                               \
  X(files, "files")                               \
  X(links, "links")                               \
  X(environments, "environments")                 \
  X(sev_status, "sev_status")                     \
  X(path, "path")                                 \
  X(kernel_release, "kernel_release")             \
  X(documented, "documented")                     \
  /* the Windows signs */                         \
  X(wine_version, "wine_version")                 \
  X(smbios_data, "smbios_data")                   \
  X(acpi_fadt, "acpi_fadt")                       \
  X(native_machine, "native_machine")             \
  X(user_name, "user_name")                       \
  X(hyperv_host_name, "hyperv_host_name")

namespace member {
#define OXA_DUMP_MEMBER_NAME(id, text) inline constexpr char id[] = text;
OXA_DUMP_MEMBERS(OXA_DUMP_MEMBER_NAME)
#undef OXA_DUMP_MEMBER_NAME
}  // namespace member

inline constexpr const char* kDumpMembers[] = {
#define OXA_DUMP_MEMBER_TEXT(id, text) member::id,
    OXA_DUMP_MEMBERS(OXA_DUMP_MEMBER_TEXT)
#undef OXA_DUMP_MEMBER_TEXT
};

// How a replay hands out the answers a dump recorded for one question.
enum class Playback : unsigned char {
  in_order,        // one after another, each once
  each_then_last,  // per address, the n-th ask gets the n-th answer and the last repeats
  once,            // per address one answer, given to every ask; a dump holds it once
};

// What tells one ask of a question from another, as the error names it.
enum class Address : unsigned char {
  none,          // one answer for the whole run
  leaf_subleaf,  // "0x1 sub-leaf 0"
  position,      // "3 (it holds 2)": the ask's place in the run, 1-based
  name,          // "'/proc/vz'": a flag's, a registry key's or a path's name
};

// The questions, in the order their answers stand in a dump.
enum class Input : unsigned char {
  cpuid,
  kernel_flag,
  registry_device,
  registry_value,
  pci_functions,
  timestamp,
  clock_reading,
  // The Linux path questions, by their names in platform/system.h.
  path_kind,
  read_sign,
  read_link,
  environment,
  read_sev_status,
  kernel_release,
  wine_version,
  smbios_data,
  acpi_fadt,
  native_machine,
  user_name,
  hyperv_host_name,
  count,  // not a question: how many there are, which kInputs is held to
};

// Where a dump holds one question's answers and how a replay hands them out.
// The question leads, as rows are read: the padding of constant rows does
// not matter.
struct InputRow {  // NOLINT(clang-analyzer-optin.performance.Padding)
  Input input;
  const char* section;  // a member of the document
  const char* member;   // a member of the section, or null: the section is the list of them
  Address address;
  Playback playback;
  std::string_view entry;    // what the reader calls one record in its errors
  std::string_view missing;  // what "dump has no ..." names
};

// A dump without the PCI functions was taken before runs asked for them:
// its registry could not be asked, so they are never missing. Each Linux
// path question is asked by name, its answers given once.
inline constexpr InputRow kInputs[] = {
    {.input = Input::cpuid,
     .section = member::cpuid,
     .member = nullptr,
     .address = Address::leaf_subleaf,
     .playback = Playback::each_then_last,
     .entry = "cpuid entry",
     .missing = "CPUID leaf"},
    {.input = Input::kernel_flag,
     .section = member::sysctl,
     .member = nullptr,
     .address = Address::name,
     .playback = Playback::each_then_last,
     .entry = "sysctl entry",
     .missing = "sysctl read of"},
    {.input = Input::registry_device,
     .section = member::registry,
     .member = member::service,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "registry",
     .missing = "registry service record"},
    {.input = Input::registry_value,
     .section = member::registry,
     .member = member::properties,
     .address = Address::name,
     .playback = Playback::once,
     .entry = "registry property",
     .missing = "read of registry property"},
    {.input = Input::pci_functions,
     .section = member::registry,
     .member = member::pci_functions,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "PCI function",
     .missing = "PCI functions"},
    {.input = Input::timestamp,
     .section = member::timing,
     .member = member::samples,
     .address = Address::position,
     .playback = Playback::in_order,
     .entry = "timing sample",
     .missing = "timestamp"},
    {.input = Input::clock_reading,
     .section = member::clock_ns,
     .member = nullptr,
     .address = Address::position,
     .playback = Playback::in_order,
     .entry = "clock reading",
     .missing = "clock reading"},
    {.input = Input::path_kind,
     .section = member::linux_signs,
     .member = member::paths,
     .address = Address::name,
     .playback = Playback::once,
     .entry = "linux path",
     .missing = "linux path"},
    {.input = Input::read_sign,
     .section = member::linux_signs,
     .member = member::files,
     .address = Address::name,
     .playback = Playback::once,
     .entry = "linux file",
     .missing = "linux file"},
    {.input = Input::read_link,
     .section = member::linux_signs,
     .member = member::links,
     .address = Address::name,
     .playback = Playback::once,
     .entry = "linux link",
     .missing = "linux link"},
    {.input = Input::environment,
     .section = member::linux_signs,
     .member = member::environments,
     .address = Address::name,
     .playback = Playback::once,
     .entry = "linux environment",
     .missing = "linux environment"},
    {.input = Input::read_sev_status,
     .section = member::linux_signs,
     .member = member::sev_status,
     .address = Address::name,
     .playback = Playback::once,
     .entry = "linux SEV status",
     .missing = "linux SEV status"},
    {.input = Input::kernel_release,
     .section = member::linux_signs,
     .member = member::kernel_release,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "linux kernel release",
     .missing = "linux kernel release"},
    {.input = Input::wine_version,
     .section = member::windows,
     .member = member::wine_version,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "windows wine version",
     .missing = "windows wine version"},
    {.input = Input::smbios_data,
     .section = member::windows,
     .member = member::smbios_data,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "windows SMBIOS data",
     .missing = "windows SMBIOS data"},
    {.input = Input::acpi_fadt,
     .section = member::windows,
     .member = member::acpi_fadt,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "windows ACPI FADT",
     .missing = "windows ACPI FADT"},
    {.input = Input::native_machine,
     .section = member::windows,
     .member = member::native_machine,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "windows native machine",
     .missing = "windows native machine"},
    {.input = Input::user_name,
     .section = member::windows,
     .member = member::user_name,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "windows user name",
     .missing = "windows user name"},
    {.input = Input::hyperv_host_name,
     .section = member::windows,
     .member = member::hyperv_host_name,
     .address = Address::none,
     .playback = Playback::once,
     .entry = "windows Hyper-V host name",
     .missing = "windows Hyper-V host name"},
};
static_assert(rows_in_enum_order(kInputs, &InputRow::input));

constexpr const InputRow& info(Input input) { return kInputs[static_cast<std::size_t>(input)]; }

// The question of the run that answers a Linux path question.
constexpr Input input_of(PathQuestion question) {
  switch (question) {
    case PathQuestion::path_kind:
      return Input::path_kind;
    case PathQuestion::read_sign:
      return Input::read_sign;
    case PathQuestion::read_link:
      return Input::read_link;
    case PathQuestion::environment:
      return Input::environment;
    case PathQuestion::read_sev_status:
      return Input::read_sev_status;
  }
  return Input::kernel_release;
}

// Each kind of answer and architecture with the word a dump writes for it,
// generated from the list that makes the enum, so that none is left out.
template <class Enum>
struct NamedEnumerator {
  Enum value;
  std::string_view name;
};
#define OXA_NAMED_(Enum, name) NamedEnumerator<Enum>{Enum::name, #name},
#define OXA_VALUE_KIND_NAMED_(kind) OXA_NAMED_(ValueKind, kind)
#define OXA_PATH_KIND_NAMED_(kind) OXA_NAMED_(PathKind, kind)
#define OXA_ARCHITECTURE_NAMED_(name) OXA_NAMED_(Architecture, name)
inline constexpr NamedEnumerator<ValueKind> kValueKinds[] = {OXA_VALUE_KINDS(OXA_VALUE_KIND_NAMED_)};
inline constexpr NamedEnumerator<PathKind> kPathKinds[] = {OXA_PATH_KINDS(OXA_PATH_KIND_NAMED_)};
inline constexpr NamedEnumerator<Architecture> kArchitectures[] = {
    OXA_ARCHITECTURES(OXA_ARCHITECTURE_NAMED_)};
#undef OXA_NAMED_
#undef OXA_VALUE_KIND_NAMED_
#undef OXA_PATH_KIND_NAMED_
#undef OXA_ARCHITECTURE_NAMED_

template <class Enum, std::size_t N>
constexpr std::string_view name_of(const NamedEnumerator<Enum> (&rows)[N], Enum value) {
  return rows[static_cast<std::size_t>(value)].name;
}
constexpr std::string_view value_kind_name(ValueKind kind) { return name_of(kValueKinds, kind); }
constexpr std::string_view path_kind_name(PathKind kind) { return name_of(kPathKinds, kind); }
constexpr std::string_view architecture_name(Architecture architecture) {
  return name_of(kArchitectures, architecture);
}

}  // namespace oxa::capture
