// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/evidence.h"

namespace oxa {

// Walks a raw SMBIOS structure table (the first structure starts at byte 0;
// no entry point) and hands the identity strings of the BIOS, system,
// baseboard and chassis structures to the marker matchers with source
// "firmware". Records the BIOS "virtual machine" characteristic as guest
// evidence, then exactly one "firmware" probe: "ok" when the walk reached the
// end of the data or an End-of-Table structure, "error" at the first
// malformed structure (evidence found before it stays). Strings are passed on
// as views into `table`, which must stay valid for the call.
void smbios(Result& result, std::string_view table);

// How far a walk of a structure table got.
enum class SmbiosWalk : unsigned char {
  // A structure that cannot be one (a formatted area shorter than its
  // header), or data that ends before any BIOS or system structure was
  // whole: nothing of it counts as a table.
  malformed,
  // Whole structures, among them the BIOS or the system information, then
  // data that ends inside a structure: a table read only in part.
  cut,
  // To the end of the data or an End-of-Table structure.
  complete,
};

// VirtualBox's baseboard is Oracle's ("Oracle Corporation", DevSmBios),
// and an owner who passes the host's system strings through (DmiSystem*)
// seldom replaces it: an Oracle board in another maker's system is
// VirtualBox's. Oracle's own servers name Oracle in both, and stay bare
// metal; a board whose system names no maker says nothing.
inline constexpr std::string_view kOracleMaker = "Oracle Corporation";
// Whether the maker of the board can tell anything beside the system's.
constexpr bool board_may_tell(std::string_view system_maker) {
  return !system_maker.empty() && system_maker != kOracleMaker;
}
// Records "virtualbox" for an Oracle board in another maker's system,
// unless the firmware named VirtualBox already; `detail` says where the
// board was read.
void oracle_board_finding(Result& result, std::string_view system_maker, std::string_view board_maker,
                          std::string_view detail);

// The same walk without the probe: the findings, and how far the walk got.
// For a run whose "firmware" probe reads the table beside other sources.
SmbiosWalk smbios_markers(Result& result, std::string_view table);

}  // namespace oxa
