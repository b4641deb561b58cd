// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/volume_snapshot.h"

#include "platform/linux/mount_table.h"
#include "platform/linux/sysfs_files.h"

namespace qv::platform::linux_backend {

namespace {

std::string deviceLink(std::uint64_t device) {
    return liveLink(blockDevicePath(device));
}

std::map<std::uint64_t, std::string> deviceLinks(const std::vector<MountEntry>& mounts) {
    std::map<std::uint64_t, std::string> links;
    for (const MountEntry& mount : mounts) {
        if (mount.device != 0 && links.count(mount.device) == 0) {
            links.emplace(mount.device, deviceLink(mount.device));
        }
    }
    return links;
}

bool linksUnchanged(const VolumeView& view) {
    for (const auto& [device, link] : view.deviceLinks) {
        if (deviceLink(device) != link) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<const VolumeView> buildView(std::string mountInfo,
                                            std::optional<std::uint64_t> generation) {
    auto view = std::make_shared<VolumeView>();
    const std::vector<MountEntry> mounts = parseMountInfo(mountInfo);
    view->mountInfo = std::move(mountInfo);
    view->generation = generation;
    // Links first: a device that changes while it is looked up shows next time.
    view->deviceLinks = deviceLinks(mounts);
    std::vector<MountedVolume> topmost = topmostVolumes(mounts);
    view->listed = listedVolumes(topmost);
    for (MountedVolume& mounted : topmost) {
        std::string root = mounted.volume.root;
        view->byRoot.emplace(std::move(root), std::move(mounted));
    }
    return view;
}

}  // namespace

std::shared_ptr<const VolumeView> VolumeSnapshots::last() {
    std::lock_guard lock(mutex_);
    return last_;
}

bool VolumeSnapshots::tableAsBuilt(const VolumeView& view,
                                   std::optional<std::uint64_t> generation) {
    if (generation && view.generation) {
        return *generation == *view.generation;
    }
    return view.mountInfo == readMountInfoText();
}

std::optional<MountedVolume> VolumeSnapshots::mountedAt(const std::string& root) {
    if (const std::shared_ptr<const VolumeView> view = last();
        view && tableAsBuilt(*view, watch_.generation())) {
        const auto mounted = view->byRoot.find(root);
        if (mounted != view->byRoot.end()) {
            const auto link = view->deviceLinks.find(mounted->second.volume.device);
            if (link != view->deviceLinks.end() &&
                link->second == deviceLink(mounted->second.volume.device)) {
                return mounted->second;
            }
        }
    }
    const std::shared_ptr<const VolumeView> view = current();
    const auto mounted = view->byRoot.find(root);
    return mounted != view->byRoot.end() ? std::optional<MountedVolume>(mounted->second)
                                         : std::nullopt;
}

std::shared_ptr<const VolumeView> VolumeSnapshots::current() {
    const std::optional<std::uint64_t> generation = watch_.generation();
    std::shared_ptr<const VolumeView> last = this->last();
    // Checked outside the lock: a scan's callers all ask at once.
    if (last && tableAsBuilt(*last, generation) && linksUnchanged(*last)) {
        return last;
    }
    std::lock_guard lock(building_);
    {
        std::lock_guard lock2(mutex_);
        // Another caller may have built it meanwhile.
        if (last_ != last && tableAsBuilt(*last_, generation)) {
            return last_;
        }
    }
    std::shared_ptr<const VolumeView> built = buildView(readMountInfoText(), generation);
    std::lock_guard lock2(mutex_);
    last_ = built;
    return built;
}

}  // namespace qv::platform::linux_backend
