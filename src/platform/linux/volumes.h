// SPDX-License-Identifier: Apache-2.0
#pragma once
// Mounted volumes of block devices: where a drive letter would stand, the
// mount point stands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/mount_table.h"
#include "platform/linux/open_objects.h"
#include "platform/linux/udev_handles.h"

namespace qv::platform::linux_backend {

struct Volume {
    std::string root;    // mount point
    std::string fsType;  // as mounted ("vfat", "fuseblk"...)
    std::uint64_t device = 0;
    std::string devnode;
    bool onUsb = false;
};

// One volume per block device (its first mount), USB-attached ones first
// and otherwise in mount order, so the disks under test come before the
// system's own within the 25 roots a lookup tries. Left out: the root file
// system (a root must end without a separator, and "/" cannot) and
// read-only image file systems such as squashfs.
struct MountedVolume {
    Volume volume;
    DeviceTarget target;  // what opening the volume opens
};

// The topmost mount of each mount point that a station may use (a block
// device, neither the root nor a read-only image), in the table's order.
std::vector<MountedVolume> topmostVolumes(const std::vector<MountEntry>& mounts);

// The volumes to list: each device once, those on USB first.
std::vector<Volume> listedVolumes(const std::vector<MountedVolume>& topmost);

}  // namespace qv::platform::linux_backend
