// SPDX-License-Identifier: Apache-2.0
#pragma once
// What each /dev path a scan hands out stands for, kept while the node's
// sysfs link is the one it had: a scan opens every bridge's node several
// times, and resolving it through udev reads a dozen sysfs files each time.
// A device replaced at the same port may get the freed SCSI host number and
// sg name back, so the disk beside it is checked too: its own link names
// the disk's place and name.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/open_objects.h"
#include "platform/linux/udev_handles.h"

namespace qv::platform::linux_backend {

class DeviceTargetCache {
  public:
    std::optional<DeviceTarget> resolve(udev* context, const std::string& path);

  private:
    struct Entry {
        std::string link;
        std::string diskLink;  // "" for a target without a disk
        DeviceTarget target;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace qv::platform::linux_backend
