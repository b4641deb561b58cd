// SPDX-License-Identifier: Apache-2.0
#pragma once
// Sequential read and write speed of a disk, in 1 MiB blocks with the
// operating system's cache bypassed. Speeds are MB/s of 10^6 bytes.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "station/station_context.h"

namespace qv::volume {

inline constexpr std::uint32_t kBlockBytes = 1024 * 1024;
inline constexpr const char* kScratchFileName = "test.temp";

// measureRead results.
inline constexpr int kReadMeasured = 0;
inline constexpr int kReadCannotOpen = 1;
inline constexpr int kReadFailed = 2;
inline constexpr int kReadStopped = 3;

// measureWrite results.
inline constexpr int kWriteMeasured = 0;
inline constexpr int kWriteNoVolume = 1;
inline constexpr int kWriteNoFileSystem = 2;
inline constexpr int kWriteNoScratchFile = 3;
inline constexpr int kWriteFailed = 4;
inline constexpr int kWriteStopped = 5;

// Reads the raw disk: `skip` blocks each followed by a 1 MiB gap, then
// `count` timed blocks laid out the same way, so the timed reads start at
// 2 * skip MiB. Only the reads are timed.
// 0: speed set. 1: cannot open (speed untouched, error = the open's error).
// 2: a timed read failed (speed 0.0, error = its error).
// A count of 0 or below reads nothing and gives 0 with speed 0.0.
// 3: `stop` was seen between two blocks (speed 0.0): a STOP waits for one
// block, never for the whole transfer.
int measureRead(const platform::Services& services, const std::string& devicePath,
                std::int32_t count, std::int32_t skip, float& speed, platform::PlatformError& error,
                const station::Flag* stop = nullptr);

// Writes `size` blocks to "test.temp" on the disk's volume in three
// timed passes (flush included) and keeps the best of them and of the speed
// passed in. 0: measured. 1: no volume that answers. 2: no file system.
// 3: the scratch file cannot be created or opened (error = the open's
// error). 4: the last write of the last pass failed (speed 0.0, error = its
// error). The scratch file is deleted once the passes have run.
// 5: `stop` was seen between two blocks (speed 0.0, the file deleted).
// A size of 0 or below writes nothing: every pass measures 0.0.
// The blocks hold a pseudo-random pattern stamped with the block number, not
// zeros: layers that detect zeros or compress (virtual disks, some SSDs)
// would time a write that never reaches the medium.
int measureWrite(const platform::Services& services, const std::string& devicePath,
                 std::int32_t size, float& speed, platform::PlatformError& error,
                 const station::Flag* stop = nullptr);

}  // namespace qv::volume
