// SPDX-License-Identifier: MIT
#pragma once

// Tables of constant rows indexed by an enum: the row of each enumerator
// stands at the enumerator's value, so that looking one up is an index.
// Each such table states it with a static_assert on rows_in_enum_order, and
// a row left out, doubled or moved, or an enumerator added without its
// row, fails the build.

#include <cstddef>

namespace oxa {

// How many enumerators Enum has: its last enumerator, `count`, which names
// none; an enum generated from a list says it by specializing this.
template <class Enum>
inline constexpr std::size_t enum_count = static_cast<std::size_t>(Enum::count);

// Row i names enumerator i, and every enumerator has its row.
template <class Row, class Enum, std::size_t N>
constexpr bool rows_in_enum_order(const Row (&rows)[N], Enum Row::*key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].*key) != i) return false;
  }
  return N == enum_count<Enum>;
}

}  // namespace oxa
