// SPDX-License-Identifier: MIT
#include "identity/raw_smbios.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/vocabulary.h"
#include "identity/smbios_scan.h"

namespace oxa {
namespace {

// RawSMBIOSData: Used20CallingMethod, SMBIOSMajorVersion,
// SMBIOSMinorVersion, DmiRevision (a byte each), then Length, a 32-bit
// little-endian count of the table's bytes, which follow.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kLengthOffset = 4;

}  // namespace

std::optional<std::string_view> raw_smbios_table(std::string_view data) {
  if (data.size() < kHeaderSize) return std::nullopt;
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < 4; ++i)
    length |= std::uint32_t{static_cast<unsigned char>(data[kLengthOffset + i])} << (8 * i);
  if (length > data.size() - kHeaderSize) return std::nullopt;
  return data.substr(kHeaderSize, length);
}

void detect_firmware(Result& result, const std::optional<std::string>& raw_smbios, bool identity_read) {
  const std::optional<std::string_view> found = raw_smbios ? raw_smbios_table(*raw_smbios) : std::nullopt;
  const bool table = found && smbios_markers(result, *found) == SmbiosWalk::complete;
  result.probe(sources::firmware, identity_read || table ? statuses::ok
                                  : raw_smbios           ? statuses::error
                                                         : statuses::unavailable);
}

}  // namespace oxa
