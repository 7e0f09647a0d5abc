// SPDX-License-Identifier: MIT
// The confidential probe: what only a confidential guest is shown, from
// scripted CPUID and a fake root, and the hosts and plain guests that must
// name nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/assessment.h"
#include "core/evidence.h"
#include "platform/linux/signs.h"
#include "platform/posix/sign_files.h"
#include "probes/confidential_probe.h"
#include "support/fake_root.h"
#include "support/rooted_system.h"
#include "support/scripted_processor.h"

namespace oxa {
namespace {

constexpr CpuidRegisters kAmd{.eax = 0x10u, .ebx = 0x68747541u, .ecx = 0x444d4163u, .edx = 0x69746e65u};
constexpr CpuidRegisters kIntel{.eax = 0x23u, .ebx = 0x756e6547u, .ecx = 0x6c65746eu, .edx = 0x49656e69u};
constexpr CpuidRegisters kHypervisorBit{.ecx = 1u << 31};
// "IntelTDX    " in EBX, EDX, ECX.
constexpr CpuidRegisters kTdxLeaf{.ebx = 0x65746e49u, .ecx = 0x20202020u, .edx = 0x5844546cu};
constexpr std::uint32_t kIsolated = 1u << 22;

Evidence finding(const char* technology, std::int32_t weight, std::string detail) {
  return {"confidential", "confidential", technology, std::move(detail), weight};
}
// An AMD guest whose SEV status register gave no answer.
const Evidence kRegisterNotRead{"confidential", "diagnostic", "unknown",
                                "SEV status MSR 0xC0010131 not read: an SEV or SEV-ES guest goes unnamed", 0};

// Hyper-V's leaves up to `max_leaf`, its privileges' high half and
// isolation configuration as given.
void hyperv(test::ScriptedProcessor& p, std::uint32_t max_leaf, std::uint32_t privileges,
            std::uint32_t isolation) {
  p.set(0x40000000u, {.eax = max_leaf, .ebx = 0x7263694du, .ecx = 0x666f736fu, .edx = 0x76482074u});
  p.set(0x40000001u, {.eax = 0x31237648u});
  p.set(0x40000003u, {.ebx = privileges});
  p.set(0x4000000Cu, {.eax = 1u, .ebx = isolation});
}

class ConfidentialProbe : public test::FakeRootTest {
 protected:
  // `msr`: the SEV status register's value, where the msr driver answers.
  Result run(test::ScriptedProcessor& processor, std::optional<std::uint64_t> msr = std::nullopt) {
    const std::string root = root_.string();
    test::RootedSystem system(root.c_str());
    if (msr) {
      system.sev_status.emplace();
      for (int byte = 0; byte < 8; ++byte) system.sev_status->push_back(static_cast<char>(*msr >> 8 * byte));
    }
    Result result;
    detect_confidential(result, read_confidential_signs(processor, read_cpu(processor, system), system));
    EXPECT_EQ(result.probes, (std::vector<Probe>{{"confidential", "ok"}}));
    return result;
  }
};

TEST_F(ConfidentialProbe, NamesWhatOnlyAConfidentialGuestIsShown) {
  struct Case {
    const char* name;
    CpuidRegisters vendor;
    bool hypervisor_bit;
    bool tdx_leaf;
    std::uint32_t hyperv_max_leaf;  // 0: no Hyper-V
    std::uint32_t privileges;
    std::uint32_t isolation;
    std::map<std::string, std::string> files;
    std::vector<Evidence> evidence;
    const char* answer;
    std::optional<std::uint64_t> msr = std::nullopt;  // the SEV status register, where it answers
  };
  const Case cases[] = {
      {"a trust domain",
       kIntel,
       true,
       true,
       0,
       0,
       0,
       {},
       {finding("tdx", 95, "CPUID 0x21: IntelTDX")},
       "tdx"},
      {"an SNP guest's driver",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {{"/dev/sev-guest", "fifo"}},
       {finding("sev-snp", 90, "/dev/sev-guest")},
       "sev-snp"},
      {"Azure's SNP isolation",
       kAmd,
       true,
       false,
       0x4000000Cu,
       kIsolated,
       2u | 1u << 5,
       {},
       {finding("sev-snp", 95, "Hyper-V isolation type 2 (SNP)")},
       "sev-snp",
       0x1u},  // named already: the register is not asked
      {"Azure's TDX isolation",
       kIntel,
       true,
       false,
       0x4000000Cu,
       kIsolated,
       3u,
       {},
       {finding("tdx", 95, "Hyper-V isolation type 3 (TDX)")},
       "tdx"},
      // Look-alikes: VBS keeps nothing from the host; an isolation type
      // without the privilege, or beyond Hyper-V's leaves, is not read.
      {"VBS isolation",
       kIntel,
       true,
       false,
       0x4000000Cu,
       kIsolated,
       1u,
       {},
       {{"confidential", "diagnostic", "unknown",
         "Hyper-V isolation type 1 (VBS): its memory is not kept from the host", 0}},
       ""},
      {"a type without the privilege", kAmd, true, false, 0x4000000Cu, 0, 2u, {}, {kRegisterNotRead}, ""},
      {"a type beyond Hyper-V's leaves",
       kAmd,
       true,
       false,
       0x4000000Bu,
       kIsolated,
       2u,
       {},
       {kRegisterNotRead},
       ""},
      {"an unknown type", kAmd, true, false, 0x4000000Cu, kIsolated, 7u, {}, {kRegisterNotRead}, ""},
      // A host that runs SEV guests shows its security processor's device
      // and no hypervisor bit; an Intel guest is not asked for AMD's device.
      {"an SEV host",
       kAmd,
       false,
       false,
       0,
       0,
       0,
       {{"/dev/sev", "fifo"}, {"/dev/sev-guest", "fifo"}},
       {},
       ""},
      {"an Intel guest", kIntel, true, false, 0, 0, 0, {{"/dev/sev-guest", "fifo"}}, {}, ""},
      {"a file, not the driver's device",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {{"/dev/sev-guest", ""}},
       {kRegisterNotRead},
       ""},
      // A plain guest whose register is not read (a normal user, no msr
      // driver, or a hypervisor that refuses it): "none", and why it may
      // be wrong.
      {"a plain KVM guest", kAmd, true, false, 0, 0, 0, {}, {kRegisterNotRead}, ""},
      // AMD's SEV status register, read where the msr driver answers root:
      // the strongest technology whose bits below it are set too.
      {"an SEV guest's register",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {},
       {finding("sev", 95, "SEV status MSR 0xC0010131: 0x1")},
       "sev",
       0x1u},
      {"an SEV-ES guest's register",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {},
       {finding("sev-es", 95, "SEV status MSR 0xC0010131: 0x3")},
       "sev-es",
       0x3u},
      {"an SNP guest's register, its driver not loaded",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {},
       {finding("sev-snp", 95, "SEV status MSR 0xC0010131: 0x10007")},
       "sev-snp",
       0x10007u},
      {"SNP's bit without SEV-ES's",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {},
       {finding("sev", 95, "SEV status MSR 0xC0010131: 0x5")},
       "sev",
       0x5u},
      // A plain guest's register, and bits no processor sets without SEV's.
      {"a register of no SEV", kAmd, true, false, 0, 0, 0, {}, {}, "", 0x0u},
      {"SEV-ES's bit alone", kAmd, true, false, 0, 0, 0, {}, {}, "", 0x6u},
      // Not asked: the SNP guest's device names the strongest already; a
      // host, an Intel guest.
      {"the SNP guest's device and its register",
       kAmd,
       true,
       false,
       0,
       0,
       0,
       {{"/dev/sev-guest", "fifo"}},
       {finding("sev-snp", 90, "/dev/sev-guest")},
       "sev-snp",
       0x3u},
      {"an SEV host's register", kAmd, false, false, 0, 0, 0, {}, {}, "", 0x7u},
      {"an Intel guest's register", kIntel, true, false, 0, 0, 0, {}, {}, "", 0x7u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    populate(c.files);
    test::ScriptedProcessor p;
    p.set(0x0u, c.vendor);
    p.set(0x1u, c.hypervisor_bit ? kHypervisorBit : CpuidRegisters{});
    if (c.tdx_leaf) p.set(0x21u, kTdxLeaf);
    if (c.hyperv_max_leaf != 0) hyperv(p, c.hyperv_max_leaf, c.privileges, c.isolation);
    const Result result = run(p, c.msr);
    EXPECT_EQ(result.evidence, c.evidence);
    EXPECT_EQ(assess(result).confidential, c.answer);
    EXPECT_EQ(assess(result).score, 0) << "never a score of its own";
  }
}

// Leaf 0x21 is read only where leaf 0x0 reaches it, and counts only as
// TDX's module spells it.
TEST_F(ConfidentialProbe, TheTdxLeafWhereItCanAnswer) {
  test::ScriptedProcessor below;
  below.set(0x0u, {.eax = 0x20u, .ebx = kIntel.ebx, .ecx = kIntel.ecx, .edx = kIntel.edx});
  below.set(0x21u, kTdxLeaf);
  EXPECT_TRUE(run(below).evidence.empty());
  test::ScriptedProcessor other;
  other.set(0x0u, kIntel);
  other.set(0x21u, {.ebx = 0x65746e49u, .ecx = 0x20202020u, .edx = 0x5844546du});
  EXPECT_TRUE(run(other).evidence.empty());
}

// An Arm realm: the kernel's realm device, a folder; nothing else of that
// name counts.
TEST_F(ConfidentialProbe, AnArmRealmByItsDevice) {
  const std::string root = root_.string();
  for (const auto& [files, answer] : std::vector<std::pair<std::map<std::string, std::string>, std::string>>{
           {{{"/sys/devices/platform/arm-cca-dev/", ""}}, "cca"},
           {{{"/sys/devices/platform/arm-cca-dev", ""}}, ""},
           {{}, ""}}) {
    populate(files);
    test::RootedSystem system(root.c_str());
    Arm64Processor arm64;
    Result result;
    detect_confidential(result, read_confidential_signs(arm64, Cpu{}, system));
    EXPECT_EQ(result.probes, (std::vector<Probe>{{"confidential", "ok"}}));
    EXPECT_EQ(assess(result).confidential, answer);
  }
}

// The register through the msr driver's character device alone, its eight
// bytes at the register's number: nothing else in its place is read, none
// blocks, and a short read is no answer.
TEST_F(ConfidentialProbe, TheRegisterOnlyThroughACharacterDevice) {
  const std::string msr = sign_path(Sign::sev_status);
  // /dev/zero reads zeros at any offset; /dev/null ends at once.
  EXPECT_EQ(SignFiles().read_sev_status("/dev/zero"), std::string(kSevStatusBytes, '\0'));
  EXPECT_EQ(SignFiles().read_sev_status("/dev/null"), std::nullopt);
  const std::string root = root_.string();
  const SignFiles below(root.c_str());
  // A sparse file with the register's bytes at its offset.
  file(msr, "");
  {
    std::ofstream out(at(msr), std::ios::binary);
    out.seekp(static_cast<std::streamoff>(kSevStatusMsr));
    out.write("\x07\0\0\0\0\0\0\0", 8);
  }
  ASSERT_EQ(std::filesystem::file_size(at(msr)), kSevStatusMsr + 8);
  EXPECT_EQ(below.read_sev_status(msr.c_str()), std::nullopt) << "a file";
  for (const std::string& other : {std::string("fifo"), std::string("->/dev/zero")}) {
    populate({{msr, other}});
    EXPECT_EQ(below.read_sev_status(msr.c_str()), std::nullopt) << other;
  }
  populate({{msr + "/", ""}});
  EXPECT_EQ(below.read_sev_status(msr.c_str()), std::nullopt) << "a folder";
  populate({});
  EXPECT_EQ(below.read_sev_status(msr.c_str()), std::nullopt) << "nothing";
}

// Without CPUID or the kernel's files nothing was asked.
TEST(ConfidentialSigns, NothingAskedIsUnavailable) {
  Result result;
  detect_confidential(result, ConfidentialSigns{});
  EXPECT_EQ(result.probes, (std::vector<Probe>{{"confidential", "unavailable"}}));
  EXPECT_TRUE(result.evidence.empty());
}

}  // namespace
}  // namespace oxa
