// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Windows back end: SetupAPI and the configuration manager for the USB
// tree, IOCTL_SCSI_PASS_THROUGH_DIRECT for vendor commands, drive letters
// and storage device numbers for volumes, unbuffered written-through file
// transfers, CM_Request_Device_EjectW for safe removal and
// CM_Register_Notification for volume notices. Written from the system's
// documentation; what it has been run against is in docs/windows.md.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::platform::windows_backend {

class VolumeNotices;

class WindowsPlatform final : public Platform {
  public:
    WindowsPlatform();
    ~WindowsPlatform() override;

    // Disk interfaces below a USB device; path = the interface path,
    // parentId = the USB device's instance ID.
    PlatformError listDiskInterfaces(std::vector<DiskInterface>& out) override;
    // hubPath is the hub's location path ("PCIROOT(0)#...#USB(2)"), the
    // high-speed twin's for a USB 3 hub.
    bool locateHubPort(const std::string& parentId, std::string& hubPath, int& port) override;
    bool hubPathOpens(const std::string& hubPath) override;

    OpenResult open(const std::string& path, const OpenOptions& options) override;

    // Drive letters "C:" .. in letter order, network drives left out.
    std::vector<std::string> volumeRoots() override;
    OpenResult openVolume(const std::string& root, const OpenOptions& options) override;
    PlatformError volumeInformation(const std::string& root, VolumeInformation& out) override;
    PlatformError deleteFile(const std::string& path) override;

    // Flushes the volumes on the device's disks, then asks the system to
    // eject it; an open handle elsewhere vetoes the eject (5).
    PlatformError requestEject(const std::string& parentId) override;
    bool noInstallPending() override;

    void setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) override;

    std::string backendName() const override { return "windows"; }

  private:
    std::unique_ptr<VolumeNotices> notices_;
};

}  // namespace qv::platform::windows_backend
