// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace oxa::bench {

// How many times this program's operator new has run (allocation_count.cpp
// replaces it, in a file of its own so that no caller sees it inlined): a
// benchmark counts a run's heap allocations as the difference. The shared
// library's own copy of the C++ runtime is not counted, only the run built
// into the benchmark.
std::size_t allocations_so_far() noexcept;

}  // namespace oxa::bench
