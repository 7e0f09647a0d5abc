// SPDX-License-Identifier: MIT
// What reading a dump costs by the entries of one list: linear, so that a
// dump as large as the tool reads (hostile or not) replays in moments.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "dump_format.h"

namespace {

// A dump whose Linux path list holds `entries` distinct paths.
std::string dump_with_paths(std::int64_t entries) {
  std::string text = "{\"dump_version\": 1, \"linux\": {\"paths\": [";
  for (std::int64_t i = 0; i < entries; ++i) {
    if (i != 0) text += ", ";
    text += "{\"path\": \"/sys/devices/platform/" + std::to_string(i) + "\", \"kind\": \"file\"}";
  }
  return text + "]}}";
}

void BM_ReadDumpPaths(benchmark::State& state) {
  const std::string text = dump_with_paths(state.range(0));
  for (auto _ : state) {
    const oxa::tool::DumpRead read = oxa::tool::read_dump(text);
    if (!read.dump) state.SkipWithError(read.error.c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetComplexityN(state.range(0));
}
// Up to the most entries a dump's JSON values allow.
BENCHMARK(BM_ReadDumpPaths)->Arg(8'250)->Arg(33'000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
