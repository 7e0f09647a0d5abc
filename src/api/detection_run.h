// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

#include "api/plans/linux.h"
#include "api/plans/macos.h"
#include "api/plans/windows.h"
#include "core/evidence.h"
#include "core/json_report.h"
#include "oxa.h"

namespace oxa {

// The record of one detection run and the time its probes took.
struct Run {
  Result result;
  std::int64_t duration_us = 0;
};

// A run records a handful of findings; more than this grow the vector.
inline constexpr std::size_t kFindingsReserved = 8;

// One detection run over the given processor, operating system and platform
// registry. Allocation failure and whatever a layer throws leave it; the
// exported function and the tool each guard it their own way.
template <Processor P, System S, Registry R>
Run run_detection(P& processor, S& system, R& registry) {
  const std::int64_t start_ns = system.steady_ns();
  Run run;
  // Room for every probe's outcome and a run's findings at once, instead of
  // growing a vector one doubling at a time.
  run.result.probes.reserve(kSources.size());
  run.result.evidence.reserve(kFindingsReserved);
  RunPlan<S::kPlatform>::run(run.result, processor, system, registry);
  run.duration_us = (system.steady_ns() - start_ns) / 1000;
  return run;
}

// One detection run ending in the status code and slot contract of
// oxa_detect_json. The exported function hands in the native layers; tests
// hand in fakes.
template <Processor P, System S, Registry R>
int detect_json(char** out, P& processor, S& system, R& registry) noexcept {
  if (out == nullptr) return OXA_ERROR_NULL_ARGUMENT;
  *out = nullptr;
  try {
    const Run run = run_detection(processor, system, registry);
    // Written straight into the host's block: no copy of the document
    // passes through a string of ours.
    const JsonReport report(run.result, run.duration_us);
    void* block = system.allocate(report.size() + 1);
    if (block == nullptr) return OXA_ERROR_NO_MEMORY;
    char* document = static_cast<char*>(block);
    document[report.write(document)] = '\0';
    *out = document;
    return OXA_OK;
  } catch (const std::bad_alloc&) {
    return OXA_ERROR_NO_MEMORY;
  } catch (...) {
    return OXA_ERROR_INTERNAL;
  }
}

}  // namespace oxa
