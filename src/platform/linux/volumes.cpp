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

// `placed`: whether the volume is on USB, which only the order of the list
// needs; finding it walks the device's parents, a cost every lookup would pay.
std::optional<Volume> volumeOf(udev* context, const MountEntry& mount, bool placed) {
    if (mount.device == 0 || mount.target.empty() || mount.target == "/" ||
        imageFileSystem(mount.fsType)) {
        return std::nullopt;
    }
    UdevDevicePtr device(udev_device_new_from_devnum(context, 'b', mount.device));
    if (!device) {
        return std::nullopt;
    }
    Volume volume;
    volume.root = mount.target;
    volume.fsType = mount.fsType;
    volume.device = mount.device;
    volume.devnode = text(udev_device_get_devnode(device.get()));
    volume.onUsb = placed && udev_device_get_parent_with_subsystem_devtype(device.get(), "usb",
                                                                           "usb_device") != nullptr;
    return volume;
}

}  // namespace

std::vector<Volume> mountedVolumes(udev* context, const std::vector<MountEntry>& mounts) {
    // A later mount on the same mount point hides the earlier one.
    std::map<std::string, std::size_t> topmost;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        topmost[mounts[i].target] = i;
    }
    std::vector<Volume> volumes;
    std::set<std::uint64_t> seen;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        if (topmost[mount.target] != i || seen.count(mount.device) != 0) {
            continue;
        }
        if (auto volume = volumeOf(context, mount, true)) {
            seen.insert(mount.device);
            volumes.push_back(std::move(*volume));
        }
    }
    std::stable_partition(volumes.begin(), volumes.end(), [](const Volume& v) { return v.onUsb; });
    return volumes;
}

std::optional<Volume> volumeAt(udev* context, const std::vector<MountEntry>& mounts,
                               const std::string& root) {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (it->target == root) {
            return volumeOf(context, *it, false);
        }
    }
    return std::nullopt;
}

}  // namespace qv::platform::linux_backend
