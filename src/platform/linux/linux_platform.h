// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Linux back end: SG_IO on SCSI generic nodes, libudev and sysfs for the
// USB tree, libmount and libblkid for volumes, O_DIRECT transfers, a udev
// monitor for volume notices.
//
// Sharing: an open with data access and share 0 is exclusive (O_EXCL on an
// sg node, which the kernel enforces across processes; within the process
// for every object). An open without data access is a query: it fails while
// an exclusive holder exists but neither holds nor blocks anything, so
// workers looking up volumes at the same time never trip over each other.
// A disk whose volume is mounted is never opened with O_EXCL.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::platform::linux_backend {

class ShareRegistry;
class VolumeMonitor;
class VolumeSnapshots;
class DeviceTargetCache;

class LinuxPlatform final : public Platform {
  public:
    LinuxPlatform();
    ~LinuxPlatform() override;

    // USB-attached SCSI disks; path = /dev/sgN, parentId = the USB device's
    // sysfs name.
    PlatformError listDiskInterfaces(std::vector<DiskInterface>& out) override;
    // hubPath is udev's ID_PATH of the hub (the high-speed twin's for a
    // USB 3 hub).
    bool locateHubPort(const std::string& parentId, std::string& hubPath, int& port) override;
    bool hubPathOpens(const std::string& hubPath) override;
    // The root port: "2-1" for "2-1.4.3" (bus 2, root port 1, then hub ports).
    std::string upstreamLink(const std::string& parentId) override;

    OpenResult open(const std::string& path, const OpenOptions& options) override;

    // Mount points of block devices, USB-attached first.
    std::vector<std::string> volumeRoots() override;
    OpenResult openVolume(const std::string& root, const OpenOptions& options) override;
    PlatformError volumeInformation(const std::string& root, VolumeInformation& out) override;
    PlatformError deleteFile(const std::string& path) override;

    // Flushes the device's mounted volumes and disks, then writes "1" to the
    // USB device's `remove` attribute (what a desktop's "power off" does).
    PlatformError requestEject(const std::string& parentId) override;
    // udev's event queue is empty and every USB disk has been processed by
    // udev; true when no udev daemon runs (nothing can be pending).
    bool noInstallPending() override;

    void setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) override;
    int volumeNoticeDescriptor() override;
    void pollVolumeNotices() override;
    std::optional<std::uint64_t> volumeChangeCount() override;

    std::string backendName() const override { return "linux"; }
    std::string accessDeniedAdvice() const override;
    bool usbPortFacts(const std::string& parentId, UsbPortFacts& out) override;

  private:
    OpenResult openFile(const std::string& path, const OpenOptions& options);

    std::shared_ptr<ShareRegistry> shares_;
    std::unique_ptr<VolumeMonitor> monitor_;
    std::unique_ptr<VolumeSnapshots> volumes_;
    std::unique_ptr<DeviceTargetCache> targets_;
};

}  // namespace qv::platform::linux_backend
