// SPDX-License-Identifier: Apache-2.0
#pragma once
// Volume arrival and removal notices: udev's block events (a file system
// appears with its device or leaves with it) and changes of the mount table
// (a volume is mounted or unmounted), behind one descriptor for an event
// loop.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/mount_table.h"
#include "platform/linux/udev_handles.h"
#include "platform/platform.h"
#include "platform/unique_fd.h"

struct libmnt_monitor;

namespace qv::platform::linux_backend {

class VolumeMonitor {
  public:
    VolumeMonitor();
    ~VolumeMonitor();
    VolumeMonitor(const VolumeMonitor&) = delete;
    VolumeMonitor& operator=(const VolumeMonitor&) = delete;

    // -1 when neither source could be set up.
    int descriptor() const { return epoll_.get(); }
    void setHandler(std::function<void(const VolumeNotice&)> handler);
    // Reads what is pending without waiting and hands each notice to the
    // handler, outside the lock. A notice's root is the mount point when one
    // is known, else the device node.
    void poll();
    // The notices poll() has found so far; nullopt without a source.
    std::optional<std::uint64_t> raised();

  private:
    void readUdev(std::vector<VolumeNotice>& out);
    void readMounts(std::vector<VolumeNotice>& out);

    std::mutex mutex_;
    std::function<void(const VolumeNotice&)> handler_;
    UdevPtr udev_;
    UdevMonitorPtr monitor_;
    libmnt_monitor* mounts_ = nullptr;
    UniqueFd epoll_;
    // Block-backed mount points by device, as last seen.
    std::map<std::string, std::uint64_t> mounted_;
    std::uint64_t raised_ = 0;
};

}  // namespace qv::platform::linux_backend
