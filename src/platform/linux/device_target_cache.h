// SPDX-License-Identifier: Apache-2.0
#pragma once
// What each /dev path a scan hands out stands for, kept while the node's
// sysfs link is the one it had: a scan opens every bridge's node several
// times, and resolving it through udev reads a dozen sysfs files each time.
// A device that is replaced comes back under a new SCSI host, so its link
// differs.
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
        DeviceTarget target;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace qv::platform::linux_backend
