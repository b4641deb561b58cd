// SPDX-License-Identifier: Apache-2.0
#pragma once
// The handles LinuxPlatform::open and openVolume give out.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/share_registry.h"
#include "platform/linux/udev_handles.h"
#include "platform/platform.h"
#include "platform/unique_fd.h"

namespace qv::platform::linux_backend {

// A disk interface (its sg node, or a disk node) or a volume's block device.
struct DeviceTarget {
    std::string controlNode;  // sg node for pass-through; "" when SG_IO goes to dataNode
    std::string dataNode;     // block node that transfers go to; "" when none
    std::uint64_t disk = 0;   // dev_t of the whole disk; 0 when none
    std::uint32_t partition = 0;
    std::string shareKey;
};

// Resolves a /dev path of a SCSI generic node or a block device through
// udev; nullopt when udev knows no such disk node.
std::optional<DeviceTarget> resolveDeviceTarget(udev* context, const std::string& path);
// The block device mounted at a volume root.
DeviceTarget volumeTarget(udev* context, std::uint64_t device);
// A block device's target from facts read elsewhere (sysfs).
DeviceTarget blockTarget(std::string dataNode, std::uint64_t device, std::uint64_t disk,
                         std::uint32_t partition);
// The same of a block device already looked up; `block` may be null.
DeviceTarget volumeTargetOf(udev_device* block, std::uint64_t device);

// A device's "device number" is the whole disk's dev_t (major << 20 | minor),
// so a disk and the volumes of its partitions compare equal.
std::uint32_t encodeDeviceNumber(std::uint64_t device);

class DeviceObject final : public OpenObject {
  public:
    DeviceObject(DeviceTarget target, OpenOptions options, UniqueFd control, ShareClaim claim);

    PlatformError passThrough(RequestFrame& frame, std::span<std::uint8_t> data) override;
    PlatformError deviceNumber(DeviceNumber& out) override;
    PlatformError driveGeometry() override;
    PlatformError partitionInfo() override;
    PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override;
    PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override;
    PlatformError seek(std::int64_t offset, bool fromCurrent) override;
    PlatformError flush() override;
    PlatformError setCompressionOff() override { return kErrorNotSupported; }

  private:
    // Opens the data node once, for a handle that holds `right`.
    PlatformError openData(Access right);

    DeviceTarget target_;
    OpenOptions options_;
    UniqueFd control_;
    UniqueFd data_;
    ShareClaim claim_;
    std::int64_t position_ = 0;
};

class FileObject final : public OpenObject {
  public:
    FileObject(std::string path, UniqueFd fd, ShareClaim claim);

    PlatformError passThrough(RequestFrame&, std::span<std::uint8_t>) override {
        return kErrorNotSupported;
    }
    PlatformError deviceNumber(DeviceNumber&) override { return kErrorNotSupported; }
    PlatformError driveGeometry() override { return kErrorNotSupported; }
    PlatformError partitionInfo() override { return kErrorNotSupported; }
    PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override;
    PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override;
    PlatformError seek(std::int64_t offset, bool fromCurrent) override;
    PlatformError flush() override;
    PlatformError setCompressionOff() override;
    // FAT and exFAT get their length written as zeros (they buffer direct
    // writes beyond the initialised length); others get it allocated.
    PlatformError setFileSize(std::uint64_t bytes) override;

  private:
    std::string path_;
    UniqueFd fd_;
    ShareClaim claim_;
    std::int64_t position_ = 0;
};

// Transfers at a position, repeated until done, the end, or an error.
PlatformError readAt(int fd, std::int64_t position, std::span<std::uint8_t> buffer,
                     std::uint32_t& done);
PlatformError writeAt(int fd, std::int64_t position, std::span<const std::uint8_t> buffer,
                      std::uint32_t& done);

}  // namespace qv::platform::linux_backend
