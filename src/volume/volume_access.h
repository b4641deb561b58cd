// SPDX-License-Identifier: Apache-2.0
#pragma once
// From a slot's device path to its disk's volume. A volume is known by its
// root (the mount point), which stands where a drive letter would: the roots
// the platform reports, in order, are tried like the letters A to Y.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "station/station_context.h"

namespace qv::volume {

// Results of findVolumeRoot (known as the drive-letter search).
inline constexpr std::int32_t kVolumeFound = 0;
inline constexpr std::int32_t kVolumeNoGeometry = 2030;
inline constexpr std::int32_t kVolumeNotFound = 2029;
inline constexpr std::int32_t kDeviceCannotAsk = 1;

// Only the first 25 roots are tried, as many as the drive letters A to Y.
inline constexpr std::size_t kMaxVolumeRoots = 25;

// Finds the volume of the disk at devicePath. `root` is written when a
// volume of the device was matched (results 0 and 2030) and left as it was
// otherwise.
std::int32_t findVolumeRoot(platform::Platform& platform, const std::string& devicePath,
                            std::string& root);

// Results of partitionInfoStatus: 0 is the good answer, as with the other
// status codes.
inline constexpr int kPartitionInfoPresent = 0;
inline constexpr int kPartitionInfoMissing = 1;

// kPartitionInfoPresent when the disk answers the partition information
// query, kPartitionInfoMissing otherwise (or when it cannot be opened).
int partitionInfoStatus(platform::Platform& platform, const std::string& devicePath);

// File system name of the volume at root (at most 19 characters); "" when
// the volume has no recognised file system or cannot be read.
std::string fileSystemName(platform::Platform& platform, const std::string& root);

struct VolumeMatch {
    std::string devicePath;  // "" when no volume carries the label
    // The label as it was last compared: upper case once a volume that is
    // not case-sensitive was read.
    std::string comparedLabel;
    bool stopped = false;  // `stop` was seen before the label was found
};

// Looks for the label on the volumes of the slot's entries 0 to 2, in at
// most waitSeconds + 1 attempts with a one-second pause between two of them
// (none after a match, none after the last). Updates the entries' volume
// roots on the way. A `stop` seen during a pause ends the search within a
// tenth of a second; a search that ends unmatched under `stop` is `stopped`.
VolumeMatch findVolumeByLabel(const platform::Services& services, station::DeviceSlot& slot,
                              const std::string& label, std::int32_t waitSeconds,
                              const station::Flag* stop = nullptr);

}  // namespace qv::volume
