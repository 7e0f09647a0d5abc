// SPDX-License-Identifier: MIT
#pragma once

// The checked-in regression dumps, replayed in process as oxa-detect
// --replay replays them. Tests that ask something of every dump ask it here
// and run the tool itself over a few: a process per dump costs a quarter of
// a second under Wine, and the tool's replay is these same calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/detection_run.h"
#include "capture/dump_replay.h"
#include "core/assessment.h"
#include "dump_format.h"
#include "support/run_tool.h"

namespace oxa::test {

inline const std::filesystem::path kRegressionDumps = OXA_REGRESSION_DUMPS_DIR;

// The dumps, in name order.
inline std::vector<std::filesystem::path> regression_dumps() {
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(kRegressionDumps)) {
    if (entry.path().extension() == ".json") dumps.push_back(entry.path());
  }
  std::sort(dumps.begin(), dumps.end());
  return dumps;
}

struct ReplayedDump {
  Run run;
  Assessment assessment;
};

// The dump's run and verdict; nothing, with a test failure, where it cannot
// be read or replayed.
inline std::optional<ReplayedDump> replay_in_process(const std::filesystem::path& dump) {
  const tool::DumpRead read = tool::read_dump(slurp(dump.string()));
  if (!read.dump) {
    ADD_FAILURE() << dump << ": " << read.error;
    return std::nullopt;
  }
  capture::Replay replay = capture::replay_dump(*read.dump);
  if (!replay.run) {
    ADD_FAILURE() << dump << ": " << replay.error;
    return std::nullopt;
  }
  Assessment assessment = assess(replay.run->result);
  return ReplayedDump{std::move(*replay.run), std::move(assessment)};
}

}  // namespace oxa::test
