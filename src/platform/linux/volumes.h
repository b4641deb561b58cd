// SPDX-License-Identifier: Apache-2.0
#pragma once
// Mounted volumes of block devices: where a drive letter would stand, the
// mount point stands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/mount_table.h"
#include "platform/linux/udev_handles.h"

namespace qv::platform::linux_backend {

struct Volume {
    std::string root;    // mount point
    std::string fsType;  // as mounted ("vfat", "fuseblk"...)
    std::uint64_t device = 0;
    std::string devnode;
    bool onUsb = false;  // set by mountedVolumes only
};

// One volume per block device (its first mount), USB-attached ones first
// and otherwise in mount order, so the disks under test come before the
// system's own within the 25 roots a lookup tries. Left out: the root file
// system (a root must end without a separator, and "/" cannot) and
// read-only image file systems such as squashfs.
std::vector<Volume> mountedVolumes(udev* context, const std::vector<MountEntry>& mounts);

// The volume mounted at root (any of its mounts).
std::optional<Volume> volumeAt(udev* context, const std::vector<MountEntry>& mounts,
                               const std::string& root);

}  // namespace qv::platform::linux_backend
