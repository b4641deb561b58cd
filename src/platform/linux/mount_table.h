// SPDX-License-Identifier: Apache-2.0
#pragma once
// The mounted file systems, from /proc/self/mountinfo through libmount.
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace qv::platform::linux_backend
