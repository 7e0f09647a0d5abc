// SPDX-License-Identifier: MIT
// Every Linux sign the probes read is weighed: in at least one checked-in
// dump, taking its answer away (the path absent, the text unread) changes
// the findings. A sign read but turned into no finding, or one that no dump
// shows, fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/dump_replay.h"
#include "dump_format.h"
#include "platform/linux/signs.h"
#include "support/run_tool.h"

namespace oxa::test {
namespace {

const std::string kDumps = std::string(OXA_TEST_DATA_DIR) + "/dumps/";

std::vector<Evidence> findings(const capture::Dump& dump) {
  const capture::Replay replayed = capture::replay_dump(dump);
  if (!replayed.run) return {};
  return replayed.run->result.evidence;
}

// The signs a question asks at `path`, by the sign table: two signs may
// read one answer (the PID namespace and the mounts, for a marker and for
// the LXD socket), which a dump holds once.
std::vector<std::string_view> signs_at(const std::string& path, PathQuestion question) {
  std::vector<std::string_view> signs;
  for (const SignRow& row : kSigns) {
    if (row.question == question && path == row.path) signs.push_back(row.name);
  }
  return signs;
}

void nothing_there(PathKind& answer) { answer = PathKind::absent; }
void nothing_there(std::optional<std::string>& answer) { answer.reset(); }

// The signs whose answer, taken away, changes the findings of `dump`.
std::set<std::string_view> weighed_in(const capture::Dump& dump, const std::string& name) {
  std::set<std::string_view> weighed;
  const capture::Replay replayed = capture::replay_dump(dump);
  EXPECT_TRUE(replayed.run) << name << " does not replay: " << replayed.error;
  if (!replayed.run) return weighed;
  const std::vector<Evidence>& whole = replayed.run->result.evidence;
#define OXA_ABLATE_(method, Answer, answers, ...)                                                           \
  for (std::size_t i = 0; i < dump.linux_signs->answers.size(); ++i) {                                      \
    capture::Dump without = dump;                                                                           \
    nothing_there(without.linux_signs->answers[i].answer);                                                  \
    if (findings(without) != whole) {                                                                       \
      for (const std::string_view sign : signs_at(dump.linux_signs->answers[i].path, PathQuestion::method)) \
        weighed.insert(sign);                                                                               \
    }                                                                                                       \
  }
  OXA_LINUX_PATH_QUESTIONS(OXA_ABLATE_)
#undef OXA_ABLATE_
  return weighed;
}

TEST(EverySign, ChangesAFindingInSomeDump) {
  std::map<std::string_view, std::string> weighed;  // sign: a dump where it is
  for (const auto& entry : std::filesystem::directory_iterator(kDumps)) {
    const tool::DumpRead read = tool::read_dump(slurp(entry.path().string()));
    ASSERT_TRUE(read.dump) << entry.path() << ": " << read.error;
    if (!read.dump->linux_signs) continue;
    for (const std::string_view sign : weighed_in(*read.dump, entry.path().filename().string())) {
      weighed.emplace(sign, entry.path().filename().string());
    }
  }
  for (const SignRow& row : kSigns) {
    EXPECT_TRUE(weighed.contains(row.name)) << row.name << " (" << row.path
                                            << ") changes no finding in any dump: read and never weighed, "
                                               "or no dump shows it";
  }
}

}  // namespace
}  // namespace oxa::test
