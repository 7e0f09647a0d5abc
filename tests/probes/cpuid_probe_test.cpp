// SPDX-License-Identifier: MIT
#include "probes/cpuid_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "records.h"
#include "support/fake_system.h"
#include "support/scripted_processor.h"

namespace oxa {
namespace {

using namespace std::string_view_literals;
using test::signature_registers;

// read_cpu runs this leaf whenever leaf 1 shows the hypervisor bit. Its EAX is taken as the
// range's last leaf, and EBX, ECX and EDX give the signature, as the SignatureText cases show.
constexpr std::uint32_t kBase = 0x40000000u;
// Runs only for a "Microsoft Hv" signature whose range ends between 0x40000003 and 0x400000FF. For
// example, range ends of 0x40000002 and 0x40000100 both stop reading after kBase, and "Microsoft
// HV" stops there too.
constexpr std::uint32_t kInterface = 0x40000001u;
// Runs only when kInterface's EAX equals kHvSignature. Bit 0 of its EBX alone sets root_partition,
// so EBX 0xFFFFFFFE with every other register all ones still leaves it false.
constexpr std::uint32_t kFeatures = 0x40000003u;
// Runs after kInterface whether or not the interface was confirmed. Its signature becomes
// alternate_signature only when its EAX lies in 0x40000100..0x400001FF; 0x400000FF, 0x40000200 and
// 0 are all dropped.
constexpr std::uint32_t kSecond = 0x40000100u;
// One more than this, 0x31237649, counts as an unconfirmed interface, so kFeatures is skipped.
constexpr std::uint32_t kHvSignature = 0x31237648u;  // "Hv#1"

using Leaves = std::vector<std::pair<std::uint32_t, CpuidRegisters>>;

// Basic leaves present and the hypervisor bit set.
Leaves guest(Leaves more) {
  // Leaf 0 must report a nonzero highest leaf, or read_cpu stops there with nothing available. Bit
  // 31 of leaf 1's ECX is what lets it go on into the hypervisor range.
  Leaves leaves = {{0x0u, {0x16u, 0, 0, 0}}, {0x1u, {0, 0, 0x80000000u, 0}}};
  leaves.insert(leaves.end(), more.begin(), more.end());
  return leaves;
}

// Puts the x86 members in one tuple so a single EXPECT_EQ shows them all on failure; midr takes no
// part in the comparison.
auto fields(const Cpu& c) {
  return std::tuple(c.available, c.hypervisor, c.root_partition, c.signature, c.alternate_signature);
}

// Every leaf is scripted before read_cpu runs. The processor belongs to the caller so that the
// leaves it executed can be checked afterwards.
Cpu read(const Leaves& leaves, test::ScriptedProcessor& processor) {
  for (const auto& [leaf, regs] : leaves) processor.set(leaf, regs);
  test::FakeSystem system;
  return read_cpu(processor, system);
}

TEST(ReadCpu, LeafSequences) {
  const CpuidRegisters hyperv_up_to_5 = signature_registers(0x40000005u, "Microsoft Hv");
  const CpuidRegisters confirmed = {kHvSignature, 0, 0, 0};
  struct Case {
    const char* name;
    Leaves leaves;
    std::vector<std::uint32_t> executed;
    Cpu expected;
  };
  // Each case lists the exact leaves read_cpu must execute, in order. For example, Hyper-V ending
  // at 0x40000005 with an unconfirmed interface runs 0x0, 0x1, kBase, kInterface, kSecond and
  // skips kFeatures.
  const Case cases[] = {
      {"no basic leaves", {{0x0u, {0, 0x756E6547u, 0x6C65746Eu, 0x49656E69u}}}, {0x0u}, {}},
      {"hypervisor bit clear",
       {{0x0u, {1, 0, 0, 0}},
        {0x1u, {0, 0, 0x7FFFFFFFu, 0}},
        {kBase, signature_registers(kBase + 1, "KVMKVMKVM")}},
       {0x0u, 0x1u},
       {true, false, false, "", "", {}}},
      {"kvm",
       guest({{kBase, signature_registers(0x40000001u, "KVMKVMKVM")}}),
       {0x0u, 0x1u, kBase},
       {true, true, false, "KVMKVMKVM", "", {}}},
      {"other vendor with a wide range",
       guest({{kBase, signature_registers(0x40000010u, "VMwareVMware")}, {kInterface, confirmed}}),
       {0x0u, 0x1u, kBase},
       {true, true, false, "VMwareVMware", "", {}}},
      {"hyper-v in other letter case",
       guest({{kBase, signature_registers(0x40000005u, "Microsoft HV")}, {kInterface, confirmed}}),
       {0x0u, 0x1u, kBase},
       {true, true, false, "Microsoft HV", "", {}}},
      {"hyper-v range ends below 0x40000003",
       guest({{kBase, signature_registers(0x40000002u, "Microsoft Hv")}, {kInterface, confirmed}}),
       {0x0u, 0x1u, kBase},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"hyper-v range reaches 0x40000100",
       guest({{kBase, signature_registers(0x40000100u, "Microsoft Hv")}, {kInterface, confirmed}}),
       {0x0u, 0x1u, kBase},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"hyper-v interface not confirmed",
       guest({{kBase, hyperv_up_to_5}, {kInterface, {0x31237649u, 0, 0, 0}}, {kFeatures, {0, 1, 0, 0}}}),
       {0x0u, 0x1u, kBase, kInterface, kSecond},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"root partition, range ends at 0x40000003",
       guest({{kBase, signature_registers(0x40000003u, "Microsoft Hv")},
              {kInterface, confirmed},
              {kFeatures, {0, 1, 0, 0}}}),
       {0x0u, 0x1u, kBase, kInterface, kFeatures, kSecond},
       {true, true, true, "Microsoft Hv", "", {}}},
      {"child partition, range ends at 0x400000FF",
       guest({{kBase, signature_registers(0x400000FFu, "Microsoft Hv")},
              {kInterface, confirmed},
              {kFeatures, {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu}}}),
       {0x0u, 0x1u, kBase, kInterface, kFeatures, kSecond},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"second range kvm",
       guest({{kBase, hyperv_up_to_5},
              {kInterface, confirmed},
              {kSecond, signature_registers(0x40000101u, "KVMKVMKVM")}}),
       {0x0u, 0x1u, kBase, kInterface, kFeatures, kSecond},
       {true, true, false, "Microsoft Hv", "KVMKVMKVM", {}}},
      {"second range up to 0x400001FF",
       guest({{kBase, hyperv_up_to_5}, {kSecond, signature_registers(0x400001FFu, "VMwareVMware")}}),
       {0x0u, 0x1u, kBase, kInterface, kSecond},
       {true, true, false, "Microsoft Hv", "VMwareVMware", {}}},
      {"second range at 0x40000100",
       guest({{kBase, hyperv_up_to_5}, {kSecond, signature_registers(0x40000100u, "Linux KVM Hv")}}),
       {0x0u, 0x1u, kBase, kInterface, kSecond},
       {true, true, false, "Microsoft Hv", "Linux KVM Hv", {}}},
      {"second range reports 0x40000200",
       guest({{kBase, hyperv_up_to_5}, {kSecond, signature_registers(0x40000200u, "KVMKVMKVM")}}),
       {0x0u, 0x1u, kBase, kInterface, kSecond},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"second range reports 0x400000FF",
       guest({{kBase, hyperv_up_to_5}, {kSecond, signature_registers(0x400000FFu, "KVMKVMKVM")}}),
       {0x0u, 0x1u, kBase, kInterface, kSecond},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"second range absent",
       guest({{kBase, hyperv_up_to_5}, {kSecond, signature_registers(0, "KVMKVMKVM")}}),
       {0x0u, 0x1u, kBase, kInterface, kSecond},
       {true, true, false, "Microsoft Hv", "", {}}},
      {"root flag kept whatever the second range says",
       guest({{kBase, hyperv_up_to_5},
              {kInterface, confirmed},
              {kFeatures, {0, 1, 0, 0}},
              {kSecond, signature_registers(0x40000105u, "KVMKVMKVM")}}),
       {0x0u, 0x1u, kBase, kInterface, kFeatures, kSecond},
       {true, true, true, "Microsoft Hv", "KVMKVMKVM", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedProcessor processor;
    const Cpu cpu = read(c.leaves, processor);
    EXPECT_EQ(fields(cpu), fields(c.expected));
    // The sequence must match exactly, so an extra, missing or reordered leaf fails the case.
    EXPECT_EQ(processor.leaves(), c.executed);
    // Every leaf read_cpu asks for must be asked with subleaf 0.
    for (const auto& [leaf, subleaf] : processor.executed()) EXPECT_EQ(subleaf, 0u) << "leaf " << leaf;
  }
}

TEST(ReadCpu, SignatureText) {
  struct Case {
    const char* name;
    CpuidRegisters regs;
    std::string_view text;
  };
  // The signature bytes come from EBX, then ECX, then EDX, each lowest byte first. The text stops
  // at the first NUL but keeps spaces, tabs and bytes above 0x7F as they are.
  const Case cases[] = {
      {"register order EBX ECX EDX, lowest byte first",
       {0, 0x44434241u, 0x48474645u, 0x4C4B4A49u},
       "ABCDEFGHIJKL"},
      {"NUL-padded", signature_registers(0, "KVMKVMKVM\0\0\0"sv), "KVMKVMKVM"},
      {"trailing space kept", signature_registers(0, "bhyve bhyve "), "bhyve bhyve "},
      {"cut at the first NUL", signature_registers(0, "KVM\0KVMKVM\0\0\0"sv), "KVM"},
      {"all NUL", {0, 0, 0, 0}, ""},
      {"high bytes kept", {0, 0xFF80017Fu, 0x20202020u, 0x09090909u}, "\x7f\x01\x80\xff    \t\t\t\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedProcessor processor;
    CpuidRegisters base = c.regs;
    // Every case gets the same range end, 0x40000001, so that only the three signature registers
    // vary and no Hyper-V leaves are read.
    base.eax = 0x40000001u;
    EXPECT_EQ(read(guest({{kBase, base}}), processor).signature, c.text);
  }
}

// Builds an available Cpu with the hypervisor bit set; the root flag and alternate signature come
// from the arguments, and the last member stays at its default.
Cpu under(std::string signature, bool root = false, std::string alternate = {}) {
  return Cpu{true, true, root, std::move(signature), std::move(alternate), {}};
}

// The members are in the order probe, category, vendor, detail, weight, and the detail is the
// signature exactly as read.
Evidence guest_finding(std::string vendor, std::int32_t weight, std::string detail) {
  return {"cpu", "guest", std::move(vendor), std::move(detail), weight};
}

// Signatures one byte or one letter case away from a row of the table name
// no vendor: rows match exact bytes and length only.
TEST(DetectCpu, SignatureNearMissesAreUnknown) {
  // Every entry must fall through to the unknown vendor at weight 95, with the signature itself as
  // the detail.
  const std::string_view near_misses[] = {
      "",
      "kvmkvmkvm",
      "KVMKVMKVM\0\0\0"sv,  // a text never holds NULs, but a row must not match one
      "KVMKVMKVMKVM",
      "KVMKVMKV",
      "VMWareVMware",
      "microsoft hv",
      "bhyve bhyve",
      "BHyVE BHyVE",
      "prl hyperv ",
      "prl hyperv",
      " prl hyperv",
      "QNXQVMBSQGX",
      "QNXQVMBSQG ",
      "Apple VZ ",
      "apple vz",
      "Unknown HV",
  };
  for (const std::string_view near_miss : near_misses) {
    // Building the string from the string_view keeps the embedded NULs of the padded entry, so the
    // signature really holds them when it reaches detect_cpu.
    const std::string signature(near_miss);
    SCOPED_TRACE("signature \"" + signature + "\"");
    Result result;
    detect_cpu(result, under(signature));
    EXPECT_EQ(result.evidence, std::vector<Evidence>{guest_finding("unknown", 95, signature)});
  }
}

// An emulator's signature, read with the hypervisor bit or without it, and
// a translator's brand string name a compatibility layer; any other, none.
TEST(DetectEmulator, NamesTheLayerOfAnEmulatorsSignatureOrBrand) {
  // An empty evidence list means add_emulator_findings adds nothing. That covers a trailing space,
  // another vendor's signature, a lowercase brand and an Apple brand without the translator's
  // prefix.
  const struct {
    std::string_view signature;
    std::string_view brand;
    std::vector<Evidence> evidence;
  } cases[] = {
      {"FEXIFEXIEMU",
       "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz",
       {{"compatibility", "compatibility", "fex", "CPUID 0x40000000 FEXIFEXIEMU", 95}}},
      {"FEXIFEXIEMU ", "", {}},
      {"KVMKVMKVM", "", {}},
      {"", "", {}},
      // Rosetta, in a Linux virtual machine on Apple silicon or under Wine
      // on macOS: its processor's brand.
      {"",
       "VirtualApple @ 2.50GHz processor",
       {{"compatibility", "compatibility", "rosetta", "CPUID brand VirtualApple @ 2.50GHz processor", 95}}},
      {"", "Apple M1", {}},
      {"", "virtualapple", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signature) + " / " + std::string(c.brand));
    Result result;
    add_emulator_findings(result, c.signature, c.brand);
    EXPECT_EQ(result.evidence, c.evidence);
    // Emulator findings add evidence only and never record a probe status.
    EXPECT_TRUE(result.probes.empty());
  }
}

TEST(DetectCpu, Findings) {
  // A root partition yields this host finding, at weight 0, in place of the Hyper-V guest finding.
  // The root flag counts only alongside the Hyper-V signature.
  const Evidence host = {"cpu", "host", "hyperv", "root partition privileges", 0};
  // Added when the alternate signature is either KVM spelling. A VMware or unrecognised alternate
  // signature adds nothing, and Xen gets its own finding.
  const Evidence kvm_interface = {"cpu", "guest", "kvm", "KVM interface at 0x40000100", 95};
  struct Case {
    const char* name;
    Cpu cpu;
    std::string_view status;
    std::vector<Evidence> evidence;
  };
  // available false overrides everything else: even with the hypervisor bit, a root flag and
  // signatures set, the result is "unavailable" with no evidence. The Hyper-V guest finding weighs
  // 50, while other named vendors weigh 95.
  const Case cases[] = {
      {"nothing read", {}, "unavailable", {}},
      {"no hypervisor", {true, false, false, "", "", {}}, "ok", {}},
      {"hypervisor bit without basic leaves",
       {false, true, true, "KVMKVMKVM", "KVMKVMKVM", {}},
       "unavailable",
       {}},
      {"vmware", under("VMwareVMware"), "ok", {guest_finding("vmware", 95, "VMwareVMware")}},
      {"empty signature", under(""), "ok", {guest_finding("unknown", 95, "")}},
      {"hyper-v guest", under("Microsoft Hv"), "ok", {guest_finding("hyperv", 50, "Microsoft Hv")}},
      {"hyper-v root partition", under("Microsoft Hv", true), "ok", {host}},
      {"root flag without hyper-v", under("KVMKVMKVM", true), "ok", {guest_finding("kvm", 95, "KVMKVMKVM")}},
      {"hyper-v guest with kvm behind",
       under("Microsoft Hv", false, "KVMKVMKVM"),
       "ok",
       {guest_finding("hyperv", 50, "Microsoft Hv"), kvm_interface}},
      {"root partition with kvm behind",
       under("Microsoft Hv", true, "KVMKVMKVM"),
       "ok",
       {host, kvm_interface}},
      {"second kvm signature behind",
       under("Microsoft Hv", false, "Linux KVM Hv"),
       "ok",
       {guest_finding("hyperv", 50, "Microsoft Hv"), kvm_interface}},
      {"xen behind (viridian)",
       under("Microsoft Hv", false, "XenVMMXenVMM"),
       "ok",
       {guest_finding("hyperv", 50, "Microsoft Hv"),
        {"cpu", "guest", "xen", "Xen interface at 0x40000100", 95}}},
      {"an emulator's bit and signature", under("FEXIFEXIEMU"), "ok", {}},
      {"kvmtool", under("LKVMLKVMLKVM"), "ok", {guest_finding("kvm", 95, "LKVMLKVMLKVM")}},
      {"openbsd vmm", under("OpenBSDVMM58"), "ok", {guest_finding("vmm", 95, "OpenBSDVMM58")}},
      {"vmware behind",
       under("Microsoft Hv", false, "VMwareVMware"),
       "ok",
       {guest_finding("hyperv", 50, "Microsoft Hv")}},
      {"unknown behind",
       under("Microsoft Hv", false, "Other"),
       "ok",
       {guest_finding("hyperv", 50, "Microsoft Hv")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result result;
    detect_cpu(result, c.cpu);
    // Every call records exactly one cpu probe status, whether or not any evidence follows.
    EXPECT_EQ(result.probes, (std::vector<Probe>{{"cpu", std::string(c.status)}}));
    EXPECT_EQ(result.evidence, c.evidence);
  }
}

// The snapshot of a NUL-padded signature names its vendor.
TEST(DetectCpu, FromProcessor) {
  // End to end, read_cpu cuts off the NUL padding, so detect_cpu sees exactly the bytes that
  // SignatureNearMisses shows a match needs.
  test::ScriptedProcessor processor;
  const Cpu cpu = read(guest({{kBase, signature_registers(0x40000001u, "KVMKVMKVM\0\0\0"sv)}}), processor);
  Result result;
  detect_cpu(result, cpu);
  EXPECT_EQ(result.evidence, std::vector<Evidence>{guest_finding("kvm", 95, "KVMKVMKVM")});
}

// --- arm64: MIDR_EL1 as the kernel shows it ---

TEST(ParseMidr, TheKernelsTextAndNothingElse) {
  // parse_midr takes a lowercase "0x" and hex digits in either case, optionally followed by a
  // single newline. A 16-digit text is accepted, but a value above 32 bits or a 26-digit text is
  // refused even when its value fits.
  const struct {
    std::string_view text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"0x00000000410fd0c1\n", 0x410fd0c1u},
      {"0x00000000000f0510\n", 0x000f0510u},
      {"0x00000000610f0000", 0x610f0000u},  // no newline
      {"0x0\n", 0u},
      {"0x00000000FFFFFFFF\n", 0xFFFFFFFFu},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"0x", std::nullopt},
      {"0x\n", std::nullopt},
      {"410fd0c1\n", std::nullopt},
      {"0X410fd0c1\n", std::nullopt},
      {" 0x410fd0c1\n", std::nullopt},
      {"0x410fd0c1 \n", std::nullopt},
      {"0x410fd0c1\n\n", std::nullopt},
      {"0x-410fd0c1", std::nullopt},
      {"0x+410fd0c1", std::nullopt},
      {"0x410fd0g1\n", std::nullopt},
      {"0x0000000100000000\n", std::nullopt},  // a reserved upper bit
      {"0x000000000000000000410fd0c1\n", std::nullopt},
      {"0x410fd0c1\0\n"sv, std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // An empty optional means the text was refused outright, not that it was read as zero.
    EXPECT_EQ(parse_midr(c.text), c.value);
  }
}

// The implementer and part of a mark name its vendor whatever the variant
// and revision; any other part of implementer 0 is a guest of no named
// vendor; real cores' values and near misses name nothing.
TEST(DetectCpu, MidrMarks) {
  // Some cases change only the variant and revision nibbles (bits 23..20 and 3..0). For example,
  // 0x001f0513 differs from 0x000f0510 only there and still names qemu.
  const struct {
    std::uint32_t midr;
    std::vector<Evidence> evidence;
  } cases[] = {
      {0x000f0510u, {{"cpu", "guest", "qemu", "MIDR_EL1 0x000f0510", 90}}},
      {0x001f0513u, {{"cpu", "guest", "qemu", "MIDR_EL1 0x001f0513", 90}}},
      {0x610f0000u, {{"cpu", "guest", "apple", "MIDR_EL1 0x610f0000", 90}}},
      {0x611f000fu, {{"cpu", "guest", "apple", "MIDR_EL1 0x611f000f", 90}}},
      {0x410fd0c1u, {}},  // Arm Neoverse N1 (Graviton2, Ampere Altra)
      {0x413fd0c1u, {}},
      {0x610f0220u, {}},  // Apple M1 Icestorm
      {0x610f0010u, {}},  // Apple Cyclone, part 1
      // Implementer 0 is Arm's for software: made up, by no one we can name.
      {0x000f0520u, {{"cpu", "guest", "unknown", "MIDR_EL1 0x000f0520", 90}}},
      {0x000f0000u, {{"cpu", "guest", "unknown", "MIDR_EL1 0x000f0000", 90}}},
      {0x00000000u, {{"cpu", "guest", "unknown", "MIDR_EL1 0x00000000", 90}}},
      {0x410f0510u, {}},  // 'Q' under Arm's implementer
      {0x010f0000u, {}},
      {0xc00fac30u, {}},  // Ampere-1
  };
  for (const auto& c : cases) {
    // The trace prints the MIDR value in decimal, not hex.
    SCOPED_TRACE(c.midr);
    Cpu cpu;
    // Only available is set, so these findings come from the MIDR alone, with no hypervisor bit or
    // signature.
    cpu.available = true;
    cpu.midr = c.midr;
    Result result;
    detect_cpu(result, cpu);
    // Any available Cpu reports "ok", even when no mark matches and the evidence stays empty.
    EXPECT_EQ(result.probes, (std::vector<Probe>{{"cpu", "ok"}}));
    EXPECT_EQ(result.evidence, c.evidence);
  }
}

}  // namespace
}  // namespace oxa
