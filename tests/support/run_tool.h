// SPDX-License-Identifier: MIT
#pragma once

// Runs oxa-detect as a user does and captures what it prints: through the
// shell, or on Windows through cmd.exe, with the tool's standard error in a
// file of its own. A Windows program ends its lines with CR LF: those are
// read as LF, so that the expected output is one for every platform.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace oxa::test {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
  bool out_had_cr = false;  // before CR LF was read as LF
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file of its own for this test process (cases run as parallel processes).
inline std::string temp_file(const std::string& stem) {
  static int files = 0;
#if defined(_WIN32)
  const int process = _getpid();
#else
  const int process = getpid();
#endif
  return ::testing::TempDir() + "oxa_tool_" + stem + "_" + std::to_string(process) + "_" +
         std::to_string(++files);
}

// Everything a stream gives until its end.
inline std::string read_all(FILE* stream) {
  std::string text;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) text.append(buffer.data(), n);
  return text;
}

// `environment` is prefixed to the command line ("NAME=value ..."); not on
// Windows, whose shell has no such prefix.
inline Outcome run_tool(const std::string& args, const std::string& environment = "") {
  const std::string err_file = temp_file("stderr");
  Outcome o;
#if defined(_WIN32)
  if (!environment.empty()) {
    ADD_FAILURE() << "no environment prefix on Windows: " << environment;
    return o;
  }
  // cmd.exe drops the first and the last quote of a line: the outer pair.
  const std::string command = "\"\"" OXA_DETECT_PATH "\" " + args + " 2>\"" + err_file + "\"\"";
  // Wine now and then fails to start cmd.exe or to wait for it while
  // another test starts many processes, and now and then its cmd.exe fails
  // to start the tool ("Can't recognize ...", exit 9009, which the tool
  // never exits with): that, not the tool, is tried again.
  constexpr int kCommandNotStarted = 9009;
  for (int attempt = 0; attempt < 3 && (o.exit_code == -1 || o.exit_code == kCommandNotStarted); ++attempt) {
    FILE* pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) continue;
    o.out = read_all(pipe);
    o.exit_code = _pclose(pipe);
  }
#else
  const std::string command =
      environment + " " + std::string(OXA_DETECT_PATH) + " " + args + " 2>" + err_file;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return o;
  o.out = read_all(pipe);
  const int status = pclose(pipe);
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  o.err = slurp(err_file);
  std::remove(err_file.c_str());
  o.out_had_cr = o.out.find('\r') != std::string::npos;
#if defined(_WIN32)
  for (std::string* text : {&o.out, &o.err})
    for (std::size_t at = 0; (at = text->find("\r\n", at)) != std::string::npos;) text->erase(at, 1);
#endif
  return o;
}

}  // namespace oxa::test
