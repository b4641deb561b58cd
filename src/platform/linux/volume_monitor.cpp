// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/volume_monitor.h"

#include <libmount.h>
#include <sys/epoll.h>

namespace qv::platform::linux_backend {

namespace {

bool addToEpoll(int epoll, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

// Entries with device 0 are left out. When a target appears more than once, the last entry read
// replaces the earlier ones.
std::map<std::string, std::uint64_t> blockMounts() {
    std::map<std::string, std::uint64_t> mounts;
    for (const MountEntry& entry : readMountTable()) {
        if (entry.device != 0) {
            mounts[entry.target] = entry.device;
        }
    }
    return mounts;
}

// A device mounted in several places gives the target that sorts first, since the map is ordered
// by path.
std::string mountPointOf(const std::map<std::string, std::uint64_t>& mounts, std::uint64_t device) {
    for (const auto& [target, number] : mounts) {
        if (number == device) {
            return target;
        }
    }
    return "";
}

}  // namespace

// Either source can fail to start without stopping the other.
VolumeMonitor::VolumeMonitor() : udev_(newUdev()), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (!epoll_.valid()) {
        return;
    }
    bool any = false;
    if (udev_) {
        monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
        if (monitor_ &&
            udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "block", nullptr) ==
                0 &&
            udev_monitor_enable_receiving(monitor_.get()) == 0 &&
            addToEpoll(epoll_.get(), udev_monitor_get_fd(monitor_.get()))) {
            any = true;
        } else {
            monitor_.reset();
        }
    }
    mounts_ = mnt_new_monitor();
    if (mounts_ != nullptr && mnt_monitor_enable_kernel(mounts_, 1) == 0) {
        const int fd = mnt_monitor_get_fd(mounts_);
        if (fd >= 0 && addToEpoll(epoll_.get(), fd)) {
            any = true;
        }
    }
    // The baseline is read after the mount monitor is enabled; a mount made between the two in the
    // opposite order would go unnoticed until a later change.
    mounted_ = blockMounts();
    // With no source working, the invalid descriptor makes poll return at once.
    if (!any) {
        epoll_.reset();
    }
}

VolumeMonitor::~VolumeMonitor() {
    if (mounts_ != nullptr) {
        mnt_unref_monitor(mounts_);
    }
}

void VolumeMonitor::setHandler(std::function<void(const VolumeNotice&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void VolumeMonitor::readUdev(std::vector<VolumeNotice>& out) {
    if (!monitor_) {
        return;
    }
    while (UdevDevicePtr device{udev_monitor_receive_device(monitor_.get())}) {
        const std::string action = text(udev_device_get_action(device.get()));
        const bool arrival = action == "add";
        // Other actions, such as "change", give no notice.
        if (!arrival && action != "remove") {
            continue;
        }
        if (property(device.get(), "ID_FS_USAGE") != "filesystem") {
            continue;  // not a volume: a partition table, swap, a raw disk
        }
        // mounted_ still holds the table from before this poll, so a device already unmounted and
        // removed can be reported by its old mount point. Without one, the device node is used.
        std::string root = mountPointOf(mounted_, udev_device_get_devnum(device.get()));
        if (root.empty()) {
            root = text(udev_device_get_devnode(device.get()));
        }
        out.push_back({arrival, root});
    }
}

void VolumeMonitor::readMounts(std::vector<VolumeNotice>& out) {
    if (mounts_ == nullptr) {
        return;
    }
    bool changed = false;
    const char* file = nullptr;
    int type = 0;
    // Drains all pending changes, however many there are, into a single comparison of the tables.
    while (mnt_monitor_next_change(mounts_, &file, &type) == 0) {
        changed = true;
    }
    if (!changed) {
        return;
    }
    std::map<std::string, std::uint64_t> now = blockMounts();
    for (const auto& [target, device] : mounted_) {
        // A target that now holds another device counts as gone here and as arrived in the next
        // loop, so a swap gives a removal followed by an arrival.
        auto it = now.find(target);
        if (it == now.end() || it->second != device) {
            out.push_back({false, target});
        }
    }
    for (const auto& [target, device] : now) {
        auto it = mounted_.find(target);
        if (it == mounted_.end() || it->second != device) {
            out.push_back({true, target});
        }
    }
    mounted_ = std::move(now);
}

void VolumeMonitor::poll() {
    std::vector<VolumeNotice> notices;
    std::function<void(const VolumeNotice&)> handler;
    {
        std::lock_guard lock(mutex_);
        if (!epoll_.valid()) {
            return;
        }
        // Level-triggered: reading each source empty clears the descriptor.
        readUdev(notices);
        readMounts(notices);
        raised_ += notices.size();
        handler = handler_;
    }
    if (handler) {
        for (const VolumeNotice& notice : notices) {
            handler(notice);
        }
    }
}

std::optional<std::uint64_t> VolumeMonitor::raised() {
    poll();
    std::lock_guard lock(mutex_);
    return epoll_.valid() ? std::optional<std::uint64_t>(raised_) : std::nullopt;
}

}  // namespace qv::platform::linux_backend
