// SPDX-License-Identifier: MIT
// Reading a regular file in chunks: whatever its length, against the chunk
// size, the reads return all of it and nothing more, including where the
// reader stops at the length the file's status gave without a last empty
// read; and the sysfs attributes of this machine read whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/regular_file.h"

namespace oxa {
namespace {

std::string read_all(const char* path, std::size_t chunk) {
  RegularFile file(AT_FDCWD, path, /*follow_symlink=*/false);
  EXPECT_EQ(file.status(), RegularFile::Status::ok) << path;
  std::string bytes;
  std::string buffer(chunk, '\0');
  for (;;) {
    const long got = file.read(buffer.data(), buffer.size());
    EXPECT_GE(got, 0);
    if (got <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}

TEST(RegularFile, ReadsEveryLengthWholeInChunks) {
  std::string pattern = (std::filesystem::temp_directory_path() / "oxa-regular-file-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  for (const std::size_t length : {0, 1, 100, 4095, 4096, 4097, 9000}) {
    for (const std::size_t chunk : {1, 100, 4096, 16384}) {
      SCOPED_TRACE(std::to_string(length) + " bytes in chunks of " + std::to_string(chunk));
      std::string text(length, '\0');
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
      std::ofstream(pattern, std::ios::binary | std::ios::trunc) << text;
      EXPECT_EQ(read_all(pattern.c_str(), chunk), text);
    }
  }
  std::remove(pattern.c_str());
}

// A sysfs attribute gives the size of a page and its text at the first read.
TEST(RegularFile, ReadsASysfsAttributeWhole) {
  const char* attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (!std::filesystem::exists(attribute)) attribute = "/sys/devices/system/cpu/online";
  if (!std::filesystem::exists(attribute)) GTEST_SKIP() << "no sysfs here";
  const std::string text = read_all(attribute, 4096);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(read_all(attribute, 1), text);
}

}  // namespace
}  // namespace oxa
