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

// The same walk without the probe: the findings, and how far the walk got.
// For a run whose "firmware" probe reads the table beside other sources.
SmbiosWalk smbios_markers(Result& result, std::string_view table);

}  // namespace oxa
