// SPDX-License-Identifier: MIT
#include "identity/smbios_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "evidence_rows.h"
#include "identity/raw_smbios.h"
#include "smbios_structures.h"

namespace oxa {
namespace {

using test::bios;
using test::cloud;
using test::Evidences;
using test::guest;
using test::product;
using test::structure;
using test::vm_bit;

// The End-of-Table structure, type 127 with no fields past its header; the walk stops at it, so
// bytes placed after it are never scanned.
const std::string kEnd = structure(127, {});
// A system structure whose manufacturer field names string 1, "QEMU", and whose product and
// version fields are 0, meaning no string; on its own it yields one QEMU guest finding.
const std::string kQemuSystem = structure(1, {1, 0, 0}, {"QEMU"});

// One table fed to smbios, the findings expected from it in order, and the status the single
// "firmware" probe row must carry.
struct ScanCase {
  const char* name;
  std::string table;
  Evidences expected;
  const char* status;
};

// A fault found partway through keeps whatever structures before it already yielded while the
// status turns to "error": "one byte left" still gives the QEMU finding. A structure whose own
// string set is unclosed gives nothing.
const ScanCase kScanCases[] = {
    // The walk and its faults.
    {"empty table", "", {}, "error"},
    {"End-of-Table alone", kEnd, {}, "ok"},
    {"last structure ends the data, no End-of-Table", kQemuSystem, {guest("qemu", "qemu")}, "ok"},
    {"bytes after End-of-Table are not examined", kEnd + kQemuSystem + "\x01", {}, "ok"},
    {"one byte left", kQemuSystem + std::string(1, '\0'), {guest("qemu", "qemu")}, "error"},
    {"three bytes left", kQemuSystem + std::string(3, '\x7f'), {guest("qemu", "qemu")}, "error"},
    {"four zero bytes left", kQemuSystem + std::string(4, '\0'), {guest("qemu", "qemu")}, "error"},
    {"length byte 3", std::string("\x01\x03\x00\x00\x00\x00", 6), {}, "error"},
    {"length byte 0 after a structure",
     kQemuSystem + std::string("\x00\x00\x00\x00\x00\x00", 6),
     {guest("qemu", "qemu")},
     "error"},
    {"formatted area reaches the last byte", std::string("\x7f\x05\x00\x00\x00", 5), {}, "error"},
    {"formatted area leaves one byte", std::string("\x7f\x04\x00\x00\x00", 5), {}, "error"},
    {"formatted area leaves exactly the NUL pair", std::string("\x7f\x04\x00\x00\x00\x00", 6), {}, "ok"},
    {"string set without its NUL pair", std::string("\x01\x05\x00\x00\x01QEMU\x00", 10), {}, "error"},
    {"End-of-Table without its NUL pair", std::string("\x7f\x04\x00\x00x\x00", 6), {}, "error"},
    {"unclosed set after a good structure",
     kQemuSystem + std::string("\x01\x05\x00\x00\x01VMware\x00", 12),
     {guest("qemu", "qemu")},
     "error"},

    // The strings of each type.
    {"system manufacturer QEMU", kQemuSystem + kEnd, {guest("qemu", "qemu")}, "ok"},
    {"system product Virtual Machine",
     structure(1, {1, 2, 3}, {"Microsoft Corporation", "Virtual Machine", "7.0"}) + kEnd,
     {product()},
     "ok"},
    {"system fields in order manufacturer, product, version",
     structure(1, {3, 2, 1}, {"QEMU", "HVM domU", "Xen"}) + kEnd,
     {guest("xen", "xen"), guest("xen", "hvm domu"), guest("qemu", "qemu")},
     "ok"},
    {"baseboard strings",
     structure(2, {1, 2, 0}, {"Oracle Corporation", "VirtualBox"}) + kEnd,
     {guest("virtualbox", "virtualbox")},
     "ok"},
    // VirtualBox with the host's system strings passed through keeps its
    // Oracle board; Oracle's servers are Oracle's in both.
    {"Oracle board in another maker's system",
     structure(1, {1, 2, 0}, {"LENOVO", "20XW0026US"}) +
         structure(2, {1, 2, 0}, {"Oracle Corporation", "LNV"}) + kEnd,
     {guest("virtualbox", "SMBIOS baseboard by Oracle Corporation in another maker's system")},
     "ok"},
    {"Oracle board in Oracle's server",
     structure(1, {1, 2, 0}, {"Oracle Corporation", "ORACLE SERVER X9-2"}) +
         structure(2, {1, 2, 0}, {"Oracle Corporation", "ASM,MOTHERBOARD,1U"}) + kEnd,
     {},
     "ok"},
    {"Oracle board, no system maker", structure(2, {1, 0, 0}, {"Oracle Corporation"}) + kEnd, {}, "ok"},
    {"same vendor in system and baseboard",
     structure(1, {1, 0, 0}, {"VMware, Inc."}) + structure(2, {1, 0, 0}, {"VMware, Inc."}) + kEnd,
     {guest("vmware", "vmware")},
     "ok"},
    {"BIOS vendor", bios(0x14, 0x00, {"innotek GmbH"}) + kEnd, {guest("virtualbox", "innotek gmbh")}, "ok"},
    {"BIOS vendor also meets the cloud table",
     bios(0x18, 0x04, {"Amazon EC2"}) + kEnd,
     {cloud("aws", "amazon ec2")},
     "ok"},
    {"VM bit after the vendor's findings",
     bios(0x14, 0x14, {"Xen"}) + kEnd,
     {guest("xen", "xen"), vm_bit()},
     "ok"},
    {"VM bit whatever the strings", bios(0x1a, 0x10, {"Dell Inc."}) + kEnd, {vm_bit()}, "ok"},
    {"VM bit clear", bios(0x18, 0xef, {"Dell Inc."}) + kEnd, {}, "ok"},
    {"BIOS of length 0x13: the byte after it is a string", bios(0x13, 0, {"\x10\x10", "x"}) + kEnd, {}, "ok"},
    {"BIOS of length 4 has no vendor field", structure(0, {}, {"QEMU"}) + kEnd, {}, "ok"},
    // Chassis: manufacturer 04h, type 05h, version 06h, serial 07h, asset tag 08h.
    {"chassis asset tag with amazon ec2",
     structure(3, {0, 1, 0, 0, 1}, {"my Amazon EC2 box"}) + kEnd,
     {cloud("aws", "amazon ec2")},
     "ok"},
    {"chassis asset tag VMware", structure(3, {1, 1, 1, 1, 1}, {"VMware"}) + kEnd, {}, "ok"},
    {"chassis manufacturer is not examined",
     structure(3, {1, 1, 0, 0, 2}, {"Amazon EC2", "none"}) + kEnd,
     {},
     "ok"},
    {"chassis asset tag of Azure",
     structure(3, {1, 1, 0, 0, 2}, {"Microsoft Corporation", "7783-7084-3265-9085-8269-3286-77"}) + kEnd,
     {cloud("azure", "7783-7084-3265-9085-8269-3286-77")},
     "ok"},
    // Length 8: the byte at 08h is the first string's, and would name it.
    {"chassis of length 8 has no asset tag",
     structure(3, {0, 1, 0, 0}, {"\x01 Amazon EC2"}) + kEnd,
     {},
     "ok"},

    // The string rule.
    {"string number 0", structure(1, {0, 0, 0}, {"QEMU"}) + kEnd, {}, "ok"},
    {"string number past the set", structure(1, {0, 2, 0}, {"QEMU"}) + kEnd, {}, "ok"},
    {"string number 255", structure(1, {255, 0, 0}, {"a", "b", "QEMU"}) + kEnd, {}, "ok"},
    // Number 3 of a one-string set must not reach into the next structure.
    {"string walk stops at the NUL pair",
     structure(1, {3, 0, 0}, {"Acme"}) + structure(11, {1}, {"QEMU"}) + kEnd,
     {},
     "ok"},
    {"empty string set", structure(1, {1, 1, 1}) + kEnd, {}, "ok"},
    // Length 5: the bytes at 05h and 06h are the first string, whose byte 3
    // would name "QEMU" if read as a string number.
    {"system of length 5 reads only the manufacturer",
     structure(1, {2}, {"\x03\x03", "Acme", "QEMU"}) + kEnd,
     {},
     "ok"},
    {"system of length 5 with a matching manufacturer",
     structure(1, {2}, {"\x03\x03", "QEMU", "VMware"}) + kEnd,
     {guest("qemu", "qemu")},
     "ok"},

    // Other types are stepped over.
    {"OEM strings", structure(11, {1}, {"VMware", "QEMU"}) + kEnd, {}, "ok"},
    {"types 4, 126, 128, 255",
     structure(4, {1, 1, 1, 1}, {"QEMU"}) + structure(126, {1, 1, 1}, {"Xen"}) +
         structure(128, {1, 1, 1}, {"KVM"}) + structure(255, {1, 1, 1, 1, 1}, {"Amazon EC2"}) + kEnd,
     {},
     "ok"},
};

// Each case starts from an empty Result, so the probe list must hold exactly one "firmware" row
// whether or not anything was found.
TEST(SmbiosScan, RecordsFindingsAndOneProbe) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.name);
    Result r;
    smbios(r, c.table);
    EXPECT_EQ(r.evidence, c.expected);
    EXPECT_EQ(r.probes, (std::vector<Probe>{{"firmware", c.status}}));
  }
}

// A table read up to a limit ends inside a structure; that counts as a cut
// table only after its identity was walked whole, as every real table's
// first structures are: garbage never does, whatever its size.
TEST(SmbiosScan, TellsACutTableFromGarbage) {
  // A memory structure (type 17) names no identity and is stepped over, so it pads or cuts a table
  // without adding findings.
  const std::string memory = structure(17, {0, 0}, {"DIMM"});
  // Repeatable noise: each byte is the high 8 bits of the recurrence state = state * 1103515245 +
  // 12345, seeded with 1.
  std::string noise(4096, '\0');
  std::uint32_t state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  // A cut counts as SmbiosWalk::cut only when a BIOS or system structure was walked whole before
  // it. The same cut after two memory structures, or a length byte of 2 (shorter than the 4-byte
  // header) after the system, is malformed.
  const struct {
    const char* name;
    std::string table;
    // The outcome smbios_markers returns for the table; the Result it fills is not checked here.
    SmbiosWalk walk;
  } cases[] = {
      {"whole", kQemuSystem + memory + kEnd, SmbiosWalk::complete},
      {"cut inside a header after the system", kQemuSystem + memory.substr(0, 3), SmbiosWalk::cut},
      {"cut inside a string set after the BIOS", bios(0x18, 0x10, {"SeaBIOS"}) + memory.substr(0, 7),
       SmbiosWalk::cut},
      {"cut, no BIOS or system before it", memory + memory.substr(0, 7), SmbiosWalk::malformed},
      {"a bad length after the system", kQemuSystem + std::string("\x11\x02\x00\x00", 4),
       SmbiosWalk::malformed},
      {"NUL bytes", std::string(4096, '\0'), SmbiosWalk::malformed},
      {"noise", noise, SmbiosWalk::malformed},
  };
  // The walk outcome alone is compared; the evidence each case records is covered by the other
  // tests.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result result;
    EXPECT_EQ(smbios_markers(result, c.table), c.walk);
  }
}

// The last byte of kQemuSystem is the second NUL of its string set's closing pair. Dropping it
// from the view leaves the set unclosed, even though the buffer behind the view still holds that
// NUL.
TEST(SmbiosScan, ReadsNothingPastTheView) {
  // The caller's buffer goes on with a NUL that would close the set; the view
  // stops one byte short of it.
  const std::string buffer = kQemuSystem;
  Result r;
  // An empty result and an "error" status show the scan stops at the view's size and does not read
  // up to the string's terminator.
  smbios(r, std::string_view(buffer).substr(0, buffer.size() - 1));
  EXPECT_TRUE(r.evidence.empty());
  // As in "string set without its NUL pair", the unclosed structure yields no finding, even though
  // its manufacturer string is whole.
  EXPECT_EQ(r.probes, (std::vector<Probe>{{"firmware", "error"}}));
}

// Evidence and probes already in the Result stay in place, and the scan adds its own after them.
TEST(SmbiosScan, AppendsToEvidenceAlreadyPresent) {
  Result r;
  r.add("firmware", "guest", "qemu", 85, "qemu");
  r.probe("cpu", "ok");
  // The table yields QEMU and then Xen. The QEMU finding equals the row already present and is not
  // added again, so only Xen is appended.
  smbios(r, kQemuSystem + structure(1, {1, 0, 0}, {"Xen"}) + kEnd);
  EXPECT_EQ(r.evidence, (Evidences{guest("qemu", "qemu"), guest("xen", "xen")}));
  // The earlier "cpu" row stays first and the "firmware" row follows it.
  EXPECT_EQ(r.probes, (std::vector<Probe>{{"cpu", "ok"}, {"firmware", "ok"}}));
}

// Windows hands the table over behind the 8 bytes of RawSMBIOSData: four
// version bytes and the table's length, little-endian.
std::string raw_smbios(const std::string& table, std::uint32_t length) {
  // The four version bytes come first, then the length one byte at a time, low byte first: a
  // length of 4096 (0x1000) becomes 00 10 00 00.
  std::string raw("\x00\x03\x04\x00", 4);
  for (int i = 0; i < 4; ++i) raw += static_cast<char>((length >> (8 * i)) & 0xff);
  return raw + table;
}
// Gives the header the table's true size, so the whole table is walked and nothing more.
std::string raw_smbios(const std::string& table) {
  return raw_smbios(table, static_cast<std::uint32_t>(table.size()));
}

// detect_firmware takes the raw data as an optional. nullopt stands for a failed call and reports
// "unavailable"; any data that is present reports "ok" or "error".
TEST(RawSmbios, WalksTheTableBehindItsHeaderOnly) {
  const std::string physical = structure(1, {1, 2, 0}, {"LENOVO", "20XW0026US"}) + kEnd;
  const struct {
    const char* name;
    std::optional<std::string> raw;
    Evidences expected;
    const char* status;
  } cases[] = {
      {"no data: the call failed", std::nullopt, {}, "unavailable"},
      {"a physical board", raw_smbios(physical), {}, "ok"},
      {"QEMU's strings", raw_smbios(kQemuSystem + kEnd), {guest("qemu", "qemu")}, "ok"},
      {"the virtual machine characteristic under copied strings",
       raw_smbios(bios(0x18, 0x10, {"LENOVO"}) + physical),
       {vm_bit()},
       "ok"},
      {"shorter than its header", std::string("\x00\x03\x04\x00\x10\x00", 6), {}, "error"},
      {"shorter than the length its header gives", raw_smbios(physical, 4096), {}, "error"},
      {"a length of 2^32 - 1", raw_smbios(physical, 0xffffffff), {}, "error"},
      // What follows the table is not the table's.
      {"bytes after the table",
       raw_smbios(physical, static_cast<std::uint32_t>(physical.size())) + kQemuSystem,
       {},
       "ok"},
      {"an empty table", raw_smbios(""), {}, "error"},
      {"a table that is no table", raw_smbios(std::string(64, '\xff')), {}, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r;
    // Each case gets a fresh Result, so exactly one "firmware" probe row is expected.
    detect_firmware(r, c.raw, false);
    EXPECT_EQ(r.evidence, c.expected);
    EXPECT_EQ(r.probes, (std::vector<Probe>{{"firmware", c.status}}));
  }
}

}  // namespace
}  // namespace oxa
