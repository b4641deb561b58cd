// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/device_target_cache.h"

#include "platform/linux/sysfs_files.h"

namespace qv::platform::linux_backend {

namespace {

// The class link of the node's device, the way udev finds it by name.
std::string classLink(const std::string& path) {
    const std::string name = baseName(path);
    std::string link = liveLink("/sys/class/scsi_generic/" + name);
    return link.empty() ? liveLink("/sys/class/block/" + name) : link;
}

std::string diskLinkOf(const DeviceTarget& target) {
    return target.disk != 0 ? liveLink(blockDevicePath(target.disk)) : std::string();
}

}  // namespace

std::optional<DeviceTarget> DeviceTargetCache::resolve(udev* context, const std::string& path) {
    const std::string link = classLink(path);
    if (!link.empty()) {
        std::optional<Entry> kept;
        {
            std::lock_guard lock(mutex_);
            const auto it = entries_.find(path);
            if (it != entries_.end() && it->second.link == link) {
                kept = it->second;
            }
        }
        if (kept && diskLinkOf(kept->target) == kept->diskLink) {
            return kept->target;
        }
    }
    std::optional<DeviceTarget> target = resolveDeviceTarget(context, path);
    // A generic node whose disk has not appeared yet is asked again.
    const bool complete = target && (target->controlNode.empty() || !target->dataNode.empty());
    const std::string diskLink = complete ? diskLinkOf(*target) : std::string();
    std::lock_guard lock(mutex_);
    if (complete && !link.empty()) {
        entries_[path] = Entry{link, diskLink, *target};
    } else {
        entries_.erase(path);
    }
    return target;
}

}  // namespace qv::platform::linux_backend
