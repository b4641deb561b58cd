// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/open_objects.h"

#include <winioctl.h>

#include "platform/windows/error_map.h"
#include "platform/windows/pass_through.h"

namespace qv::platform::windows_backend {
namespace {

PlatformError lastError() {
    return errorFromWindows(::GetLastError());
}

// A control request with a fixed-size answer; 0 when answered.
template <typename Answer>
PlatformError ask(HANDLE handle, DWORD code, Answer& answer) {
    DWORD returned = 0;
    if (!::DeviceIoControl(handle, code, nullptr, 0, &answer, sizeof answer, &returned, nullptr)) {
        return lastError();
    }
    return kSuccess;
}

}  // namespace

OpenResult openPath(const std::wstring& path, const OpenOptions& options) {
    DWORD access = 0;
    if ((options.access & kAccessRead) != 0) {
        access |= GENERIC_READ;
    }
    if ((options.access & kAccessWrite) != 0) {
        access |= GENERIC_WRITE;
    }
    DWORD share = 0;
    if ((options.share & kShareRead) != 0) {
        share |= FILE_SHARE_READ;
    }
    if ((options.share & kShareWrite) != 0) {
        share |= FILE_SHARE_WRITE;
    }
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if ((options.flags & kFlagNoBuffering) != 0) {
        flags |= FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH;
    }
    if ((options.flags & kFlagSequentialScan) != 0) {
        flags |= FILE_FLAG_SEQUENTIAL_SCAN;
    }
    const DWORD disposition =
        options.disposition == Disposition::kCreateAlways ? CREATE_ALWAYS : OPEN_EXISTING;
    FileHandle handle(
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
    if (!handle.valid()) {
        return OpenResult{lastError(), nullptr};
    }
    return OpenResult{kSuccess, std::make_unique<HandleObject>(std::move(handle))};
}

PlatformError HandleObject::passThrough(RequestFrame& frame, std::span<std::uint8_t> data) {
    return passFrameThrough(handle_.get(), frame, data);
}

PlatformError HandleObject::deviceNumber(DeviceNumber& out) {
    STORAGE_DEVICE_NUMBER number{};
    if (const PlatformError error = ask(handle_.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, number);
        error != kSuccess) {
        return error;
    }
    out.deviceType = number.DeviceType;
    out.deviceNumber = number.DeviceNumber;
    out.partitionNumber = number.PartitionNumber;
    return kSuccess;
}

PlatformError HandleObject::driveGeometry() {
    DISK_GEOMETRY geometry{};
    return ask(handle_.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, geometry);
}

PlatformError HandleObject::partitionInfo() {
    // Room for the layout header and 16 partitions: only the style is read.
    struct {
        DRIVE_LAYOUT_INFORMATION_EX layout;
        PARTITION_INFORMATION_EX more[15];
    } answer{};
    DWORD returned = 0;
    if (!::DeviceIoControl(handle_.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, &answer,
                           sizeof answer, &returned, nullptr) &&
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return lastError();
    }
    return answer.layout.PartitionStyle == PARTITION_STYLE_RAW ? kErrorNotSupported : kSuccess;
}

PlatformError HandleObject::read(std::span<std::uint8_t> buffer, std::uint32_t& done) {
    DWORD n = 0;
    const BOOL ok =
        ::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr);
    done = n;
    return ok ? kSuccess : lastError();
}

PlatformError HandleObject::write(std::span<const std::uint8_t> buffer, std::uint32_t& done) {
    DWORD n = 0;
    const BOOL ok =
        ::WriteFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr);
    done = n;
    return ok ? kSuccess : lastError();
}

PlatformError HandleObject::seek(std::int64_t offset, bool fromCurrent) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return ::SetFilePointerEx(handle_.get(), distance, nullptr,
                              fromCurrent ? FILE_CURRENT : FILE_BEGIN)
               ? kSuccess
               : lastError();
}

PlatformError HandleObject::flush() {
    return ::FlushFileBuffers(handle_.get()) ? kSuccess : lastError();
}

PlatformError HandleObject::setCompressionOff() {
    USHORT format = COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    return ::DeviceIoControl(handle_.get(), FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr,
                             0, &returned, nullptr)
               ? kSuccess
               : lastError();
}

PlatformError HandleObject::setFileSize(std::uint64_t bytes) {
    // The length is set at `bytes`; the position stays where it was.
    LARGE_INTEGER zero{};
    LARGE_INTEGER here{};
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(bytes);
    if (!::SetFilePointerEx(handle_.get(), zero, &here, FILE_CURRENT) ||
        !::SetFilePointerEx(handle_.get(), size, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handle_.get())) {
        return lastError();
    }
    return ::SetFilePointerEx(handle_.get(), here, nullptr, FILE_BEGIN) ? kSuccess : lastError();
}

}  // namespace qv::platform::windows_backend
