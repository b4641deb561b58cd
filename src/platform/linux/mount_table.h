// SPDX-License-Identifier: Apache-2.0
#pragma once
// The mounted file systems, from /proc/self/mountinfo through libmount.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace qv::platform::linux_backend {

struct MountEntry {
    std::string target;  // mount point
    std::string source;
    std::string fsType;
    std::uint64_t device = 0;  // dev_t of the block device, 0 when none
};

// In mount order; empty when the table cannot be read.
// /proc/self/mountinfo as it reads now, and the entries of such a text.
std::string readMountInfoText();
std::vector<MountEntry> parseMountInfo(const std::string& info);
std::vector<MountEntry> readMountTable();

// Counts changes of this process's mount table. The kernel marks an open
// mountinfo file when a mount, unmount or remount follows, so asking costs
// one poll() where reading and comparing the table costs the kernel a line
// for every mount.
class MountTableWatch {
  public:
    MountTableWatch();
    // Ask before reading the table: a change after this shows next time.
    // nullopt when the kernel cannot be asked; compare the text then.
    std::optional<std::uint64_t> generation();

  private:
    std::mutex mutex_;
    UniqueFd file_;
    std::uint64_t generation_ = 0;
};

}  // namespace qv::platform::linux_backend
