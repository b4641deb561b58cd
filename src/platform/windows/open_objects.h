// SPDX-License-Identifier: Apache-2.0
#pragma once
// Open devices, volumes and files as the seam's OpenObject, over one handle
// each. The system enforces the sharing itself: a handle opened with share
// 0 fails while another exists and makes later opens fail.
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/windows/file_handle.h"

namespace qv::platform::windows_backend {

// CreateFileW with the seam's access, sharing, flags and disposition. A
// no-buffering open writes through as well: the QC test times the medium,
// not the cache.
OpenResult openPath(const std::wstring& path, const OpenOptions& options);

class HandleObject final : public OpenObject {
  public:
    explicit HandleObject(FileHandle handle) : handle_(std::move(handle)) {}
    PlatformError passThrough(RequestFrame& frame, std::span<std::uint8_t> data) override;
    PlatformError deviceNumber(DeviceNumber& out) override;
    PlatformError driveGeometry() override;
    PlatformError partitionInfo() override;
    PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override;
    PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override;
    PlatformError seek(std::int64_t offset, bool fromCurrent) override;
    PlatformError flush() override;
    PlatformError setCompressionOff() override;
    PlatformError setFileSize(std::uint64_t bytes) override;

  private:
    FileHandle handle_;
};

}  // namespace qv::platform::windows_backend
