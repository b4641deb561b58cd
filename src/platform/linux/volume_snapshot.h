// SPDX-License-Identifier: Apache-2.0
#pragma once
// The mounted volumes as the mount table and sysfs describe them, built once
// and reused while nothing they were built from has changed: a scan asks
// for every bridge's volume, and building the list reads several sysfs
// files for every mount each time.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/mount_table.h"
#include "platform/linux/open_objects.h"
#include "platform/linux/volumes.h"

namespace qv::platform::linux_backend {

struct VolumeView {
    std::string mountInfo;                    // the text it was built from
    std::optional<std::uint64_t> generation;  // the mount table's, asked before the text
    // Each block device mounted, with its /sys/dev/block link ("" when none):
    // a disk replaced under an unchanged mount line links elsewhere.
    std::map<std::uint64_t, std::string> deviceLinks;
    std::vector<Volume> listed;                   // as listedVolumes gives them
    std::map<std::string, MountedVolume> byRoot;  // the topmost mount of each mount point
};

class VolumeSnapshots {
  public:
    // The current view: the last one when the mount table reads the same and
    // every mounted device links where it did, else a new one.
    std::shared_ptr<const VolumeView> current();
    // The volume mounted at `root` as current() would give it, checking
    // only that volume's device when the mount table reads the same: a
    // scan asks this for every root of every bridge.
    std::optional<MountedVolume> mountedAt(const std::string& root);

  private:
    std::shared_ptr<const VolumeView> last();
    // The mount table as `view` was built from it, by the kernel's count of
    // changes where it can tell, else by the text.
    static bool tableAsBuilt(const VolumeView& view, std::optional<std::uint64_t> generation);
    MountTableWatch watch_;
    std::mutex building_;  // one build at a time; its callers wait for it
    std::mutex mutex_;     // guards last_
    std::shared_ptr<const VolumeView> last_;
};

}  // namespace qv::platform::linux_backend
