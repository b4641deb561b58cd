// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a block device holds, read with libblkid, with udev's database (the
// same probe, run by udev as root) as the fallback when this process may
// not read the device.
#include <string>

#include "platform/errors.h"
#include "platform/linux/udev_handles.h"

namespace qv::platform::linux_backend {

struct FileSystemFacts {
    std::string type;     // blkid TYPE ("vfat", "exfat", "ext4"...); "" for none
    std::string version;  // blkid VERSION ("FAT32"...)
    std::string label;
};

// 0 and the facts; non-zero when neither the device nor udev can tell.
PlatformError probeFileSystem(udev_device* device, FileSystemFacts& out);

// The name the station's records use: "FAT32", "FAT", "exFAT", "NTFS",
// otherwise blkid's type as it is ("ext4").
std::string fileSystemDisplayName(const FileSystemFacts& facts);

// Does the file system at root tell names apart by case? FAT and exFAT never
// do; for any other type one existing name of the root directory is looked
// up in the other case (ext4 and f2fs can fold case per directory).
bool searchesCaseSensitively(const std::string& root, const std::string& type);

// 0 when the disk carries a partition table (MBR, GPT...), else 50 (no
// table) or the error of reading it.
PlatformError probePartitionTable(udev_device* disk);

}  // namespace qv::platform::linux_backend
