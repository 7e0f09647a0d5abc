// SPDX-License-Identifier: MIT
#include "identity/smbios_scan.h"

#include <cstddef>
#include <cstdint>

#include "core/vocabulary.h"
#include "identity/firmware_markers.h"

namespace oxa {
namespace {

constexpr std::string_view kSource = sources::firmware;
constexpr std::size_t kHeaderSize = 4;
constexpr unsigned kBiosInformation = 0;
constexpr unsigned kSystemInformation = 1;
constexpr unsigned kEndOfTable = 127;

// BIOS Characteristics Extension Byte 2 and its "virtual machine" bit.
constexpr std::size_t kBiosExtension2 = 0x13;
constexpr unsigned kVirtualMachineBit = 0x10;

unsigned byte_at(std::string_view table, std::size_t at) { return static_cast<std::uint8_t>(table[at]); }

// One structure whose closing NUL pair has been found: its formatted area is
// table[start, start + length), its string set runs from start + length to
// end, the position of the first byte of the NUL pair.
struct Structure {
  std::string_view table;
  std::size_t start;
  std::size_t length;
  std::size_t end;

  [[nodiscard]] unsigned type() const { return byte_at(table, start); }

  // The string whose number sits at `field` of the formatted area; empty for
  // number 0, a field beyond the formatted area, or a number past the last
  // string. Every search stops at `end`, so nothing past the set is read.
  [[nodiscard]] std::string_view string(std::size_t field) const {
    if (field >= length) return {};
    const unsigned number = byte_at(table, start + field);
    if (number == 0) return {};
    std::size_t cursor = start + length;
    for (unsigned skip = 1; skip < number && cursor < end; ++skip) {
      cursor = next_nul(cursor) + 1;
    }
    if (cursor >= end) return {};
    return table.substr(cursor, next_nul(cursor) - cursor);
  }

  // The first NUL at or after `from` (< end); `end` itself holds one.
  [[nodiscard]] std::size_t next_nul(std::size_t from) const {
    const std::size_t at = table.substr(from, end - from).find('\0');
    return at == std::string_view::npos ? end : from + at;
  }
};

// The makers the system and baseboard structures name, the first of each.
struct Makers {
  std::string_view system;
  std::string_view board;
};

void examine(Result& result, const Structure& s, Makers& makers) {
  switch (s.type()) {
    case kBiosInformation:
      firmware_marker(result, kSource, s.string(0x04));
      // Read like any field: only when inside the formatted area (length >= 0x14).
      if (kBiosExtension2 < s.length &&
          (byte_at(s.table, s.start + kBiosExtension2) & kVirtualMachineBit) != 0) {
        result.add(kSource, categories::guest, kNoVendor, weights::marked,
                   "SMBIOS virtual-machine characteristic");
      }
      break;
    case kSystemInformation:
    case 2: {
      // Manufacturer, product name, version.
      constexpr std::size_t fields[] = {0x04, 0x05, 0x06};
      for (const std::size_t field : fields) {
        firmware_marker(result, kSource, s.string(field));
      }
      std::string_view& maker = s.type() == kSystemInformation ? makers.system : makers.board;
      if (maker.empty()) maker = s.string(0x04);
      break;
    }
    case 3:
      // Chassis strings carry asset tags, not product names.
      firmware_cloud_marker(result, kSource, s.string(0x08));
      break;
    default:
      break;
  }
}

SmbiosWalk walk(Result& result, std::string_view table, Makers& makers) {
  const std::size_t size = table.size();
  if (size == 0) return SmbiosWalk::malformed;
  bool identity = false;  // a BIOS or system structure was walked whole
  // Where the data ends inside a structure: a table cut short, if what came
  // before it was one.
  const auto cut = [&] { return identity ? SmbiosWalk::cut : SmbiosWalk::malformed; };
  std::size_t offset = 0;  // never beyond size: it only moves past a found NUL pair
  while (offset != size) {
    const std::size_t left = size - offset;
    if (left < kHeaderSize) return cut();
    const std::size_t length = byte_at(table, offset + 1);
    if (length < kHeaderSize) return SmbiosWalk::malformed;
    // The formatted area must leave at least the two bytes of a NUL pair.
    if (length + 1 >= left) return cut();
    const std::size_t strings = offset + length;
    const std::size_t end = table.find(std::string_view("\0\0", 2), strings);
    if (end == std::string_view::npos) return cut();
    const Structure s{table, offset, length, end};
    examine(result, s, makers);
    identity = identity || s.type() == kBiosInformation || s.type() == kSystemInformation;
    offset = end + 2;
    if (s.type() == kEndOfTable) break;
  }
  return SmbiosWalk::complete;
}

}  // namespace

void oracle_board_finding(Result& result, std::string_view system_maker, std::string_view board_maker,
                          std::string_view detail) {
  constexpr VendorWord kVirtualBox = "virtualbox";
  if (board_maker != kOracleMaker || !board_may_tell(system_maker)) return;
  // VirtualBox's own strings named it already.
  for (const Evidence& e : result.evidence) {
    if (e.source == kSource && e.vendor == kVirtualBox.word()) return;
  }
  result.add(kSource, categories::guest, kVirtualBox, weights::named, detail);
}

SmbiosWalk smbios_markers(Result& result, std::string_view table) {
  Makers makers;
  const SmbiosWalk walked = walk(result, table, makers);
  oracle_board_finding(result, makers.system, makers.board,
                       "SMBIOS baseboard by Oracle Corporation in another maker's system");
  return walked;
}

void smbios(Result& result, std::string_view table) {
  result.probe(kSource,
               smbios_markers(result, table) == SmbiosWalk::complete ? statuses::ok : statuses::error);
}

}  // namespace oxa
