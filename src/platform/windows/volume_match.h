// SPDX-License-Identifier: Apache-2.0
#pragma once
// Volumes and disks by their storage device numbers, and drive letters as
// the set of mounted roots: pure functions over what the system answered.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::platform::windows_backend {

// "A:" .. "Z:" for the bits of a GetLogicalDrives() mask, in letter order.
std::vector<std::string> rootsOfDriveMask(std::uint32_t mask);

// The roots that came and went between two masks, arrivals first.
std::vector<VolumeNotice> driveMaskChanges(std::uint32_t before, std::uint32_t after);

struct VolumeNumber {
    std::string root;
    DeviceNumber number;
};

// The roots whose volume lies on the disk `disk` (a disk's number has
// partition 0; a volume on it has the same type and device number).
std::vector<std::string> rootsOnDisk(const std::vector<VolumeNumber>& volumes,
                                     const DeviceNumber& disk);

}  // namespace qv::platform::windows_backend
