// SPDX-License-Identifier: MIT
#pragma once

// The Linux system below a folder standing in for "/": the same sign files
// the native system reads, so tests of the Linux probes run on every host.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix/posix_system.h"
#include "platform/posix/sign_files.h"
#include "platform/system.h"

namespace oxa::test {

class RootedSystem : public PosixSystem, public SignFiles, public WithoutKernelFlags {
 public:
  explicit RootedSystem(const char* root) noexcept : SignFiles(root) {}
  static constexpr Platform kPlatform = Platform::linux_os;

  // The release uname gives: this machine's, unless the test stands for
  // another kernel.
  std::optional<std::string> release;
  std::optional<std::string> kernel_release() const {
    return release ? release : SignFiles::kernel_release();
  }

  // The SEV status register's bytes, where the test stands for a guest
  // whose msr driver answers (no test makes the driver's device); else
  // what stands below the root.
  std::optional<std::string> sev_status;
  std::optional<std::string> read_sev_status(const char* path) const {
    return sev_status ? sev_status : SignFiles::read_sev_status(path);
  }
};
static_assert(LinuxSystem<RootedSystem>);

}  // namespace oxa::test
