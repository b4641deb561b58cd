// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/volumes.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv::platform::linux_backend {

namespace {

bool imageFileSystem(const std::string& fsType) {
    return fsType == "squashfs" || fsType == "erofs";
}

bool listable(const MountEntry& mount) {
    return mount.device != 0 && !mount.target.empty() && mount.target != "/" &&
           !imageFileSystem(mount.fsType);
}

}  // namespace

std::vector<MountedVolume> topmostVolumes(udev* context, const std::vector<MountEntry>& mounts) {
    // A later mount on the same mount point hides the earlier one.
    std::map<std::string, std::size_t> topmost;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        topmost[mounts[i].target] = i;
    }
    std::vector<MountedVolume> volumes;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        if (topmost[mount.target] != i || !listable(mount)) {
            continue;
        }
        UdevDevicePtr device(udev_device_new_from_devnum(context, 'b', mount.device));
        if (!device) {
            continue;
        }
        MountedVolume mounted;
        mounted.volume.root = mount.target;
        mounted.volume.fsType = mount.fsType;
        mounted.volume.device = mount.device;
        mounted.volume.devnode = text(udev_device_get_devnode(device.get()));
        mounted.volume.onUsb = udev_device_get_parent_with_subsystem_devtype(
                                   device.get(), "usb", "usb_device") != nullptr;
        mounted.target = volumeTargetOf(device.get(), mount.device);
        volumes.push_back(std::move(mounted));
    }
    return volumes;
}

std::vector<Volume> listedVolumes(const std::vector<MountedVolume>& topmost) {
    // A device mounted twice is listed at its first mount point.
    std::vector<Volume> volumes;
    std::set<std::uint64_t> seen;
    for (const MountedVolume& mounted : topmost) {
        if (seen.insert(mounted.volume.device).second) {
            volumes.push_back(mounted.volume);
        }
    }
    std::stable_partition(volumes.begin(), volumes.end(), [](const Volume& v) { return v.onUsb; });
    return volumes;
}

}  // namespace qv::platform::linux_backend
