// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/volumes.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>

#include "platform/linux/sysfs_files.h"

namespace qv::platform::linux_backend {

namespace {

bool imageFileSystem(const std::string& fsType) {
    return fsType == "squashfs" || fsType == "erofs";
}

bool listable(const MountEntry& mount) {
    return mount.device != 0 && !mount.target.empty() && mount.target != "/" &&
           !imageFileSystem(mount.fsType);
}

unsigned parseNumber(const std::string& text) {
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "MAJOR:MINOR" as a dev_t; 0 when it is not one.
std::uint64_t parseDevNumber(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return 0;
    }
    return makedev(parseNumber(text.substr(0, colon)), parseNumber(text.substr(colon + 1)));
}

// Below a root hub (a "usbN" folder): what udev's walk to a usb_device parent finds.
bool belowUsb(const std::string& folder) {
    for (std::size_t at = folder.find("/usb"); at != std::string::npos;
         at = folder.find("/usb", at + 1)) {
        std::size_t end = at + 4;
        while (end < folder.size() && folder[end] >= '0' && folder[end] <= '9') {
            ++end;
        }
        if (end > at + 4 && end < folder.size() && folder[end] == '/') {
            return true;
        }
    }
    return false;
}

// A mounted block device from its sysfs folder alone: the lookups udev would
// make, without the dozen files udev reads for each device.
std::optional<MountedVolume> volumeFromSysfs(const MountEntry& mount) {
    const std::string folder = realPath(blockDevicePath(mount.device));
    if (folder.empty()) {
        return std::nullopt;
    }
    std::string name;
    std::string type;
    std::ifstream uevent(folder + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.rfind("DEVNAME=", 0) == 0) {
            name = line.substr(8);
        } else if (line.rfind("DEVTYPE=", 0) == 0) {
            type = line.substr(8);
        }
    }
    if (name.empty()) {
        return std::nullopt;
    }
    std::uint64_t disk = mount.device;
    if (type == "partition") {
        disk = parseDevNumber(firstLine(dirName(folder) + "/dev"));
    }
    MountedVolume mounted;
    mounted.volume.root = mount.target;
    mounted.volume.fsType = mount.fsType;
    mounted.volume.device = mount.device;
    mounted.volume.devnode = "/dev/" + name;
    mounted.volume.onUsb = belowUsb(folder);
    mounted.target = blockTarget(mounted.volume.devnode, mount.device, disk,
                                 parseNumber(firstLine(folder + "/partition")));
    return mounted;
}

}  // namespace

std::vector<MountedVolume> topmostVolumes(const std::vector<MountEntry>& mounts) {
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
        std::optional<MountedVolume> mounted = volumeFromSysfs(mount);
        if (!mounted) {
            continue;
        }
        volumes.push_back(std::move(*mounted));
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
