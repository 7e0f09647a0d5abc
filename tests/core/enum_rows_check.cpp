// SPDX-License-Identifier: MIT
// Compiled, never run, by the core_enum_rows_* tests: a table indexed by an
// enum builds with a row for each enumerator, and not with one left out.
#include "platform/enum_rows.h"

namespace {

enum class Letter : unsigned char { a, b, count };
struct Row {
  Letter letter;
  int value;
};
constexpr Row kRows[] = {
    {.letter = Letter::a, .value = 1},
#if OXA_ROWS == 2
    {.letter = Letter::b, .value = 2},
#endif
};
static_assert(oxa::rows_in_enum_order(kRows, &Row::letter));

}  // namespace
