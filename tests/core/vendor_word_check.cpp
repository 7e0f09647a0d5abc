// SPDX-License-Identifier: MIT
// Compiled, never run, by the vendor_word_* tests: a table row naming
// OXA_WORD builds where the vocabulary has the word, and only there.
#include "core/vocabulary.h"

namespace {

struct Row {
  const char* text;
  oxa::VendorWord word;
};
[[maybe_unused]] constexpr Row kRows[] = {{.text = "row", .word = OXA_WORD}};

}  // namespace
