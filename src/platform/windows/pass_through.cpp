// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/pass_through.h"

#include <algorithm>
#include <cstddef>

#include "platform/windows/error_map.h"

namespace qv::platform::windows_backend {
namespace {

// Offsets of the frame's fields (little-endian).
constexpr std::size_t kScsiStatus = 2;
constexpr std::size_t kCdbLength = 6;
constexpr std::size_t kSenseInfoLength = 7;
constexpr std::size_t kDataIn = 8;
constexpr std::size_t kDataTransferLength = 12;
constexpr std::size_t kTimeOutValue = 16;
constexpr std::size_t kSenseInfoOffset = 24;
constexpr std::size_t kCdb = 28;
constexpr std::size_t kMaxCdb = 16;

std::uint32_t le32(const RequestFrame& frame, std::size_t at) {
    return static_cast<std::uint32_t>(frame[at]) | static_cast<std::uint32_t>(frame[at + 1]) << 8 |
           static_cast<std::uint32_t>(frame[at + 2]) << 16 |
           static_cast<std::uint32_t>(frame[at + 3]) << 24;
}

}  // namespace

PlatformError buildPassThrough(const RequestFrame& frame, std::span<std::uint8_t> data,
                               PassThroughRequest& request) {
    const std::uint32_t length = le32(frame, kDataTransferLength);
    const std::size_t cdbLength = frame[kCdbLength];
    if (length > data.size() || cdbLength == 0 || cdbLength > kMaxCdb) {
        return kErrorInvalidParameter;
    }
    request = PassThroughRequest{};
    SCSI_PASS_THROUGH_DIRECT& h = request.header;
    h.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    h.CdbLength = static_cast<UCHAR>(cdbLength);
    h.SenseInfoLength =
        static_cast<UCHAR>(std::min<std::size_t>(frame[kSenseInfoLength], sizeof request.sense));
    h.DataIn = length == 0           ? SCSI_IOCTL_DATA_UNSPECIFIED
               : frame[kDataIn] != 0 ? SCSI_IOCTL_DATA_IN
                                     : SCSI_IOCTL_DATA_OUT;
    h.DataTransferLength = length;
    h.TimeOutValue = le32(frame, kTimeOutValue);
    h.DataBuffer = length != 0 ? data.data() : nullptr;
    h.SenseInfoOffset = offsetof(PassThroughRequest, sense);
    std::copy_n(frame.begin() + kCdb, cdbLength, h.Cdb);
    return kSuccess;
}

void returnPassThrough(const PassThroughRequest& request, RequestFrame& frame) {
    frame[kScsiStatus] = request.header.ScsiStatus;
    const std::size_t senseOffset =
        std::min<std::size_t>(le32(frame, kSenseInfoOffset), frame.size());
    const std::size_t room =
        std::min<std::size_t>(frame[kSenseInfoLength], frame.size() - senseOffset);
    const std::size_t bytes = std::min<std::size_t>(room, request.header.SenseInfoLength);
    std::copy_n(request.sense, bytes, frame.begin() + static_cast<std::ptrdiff_t>(senseOffset));
}

PlatformError passFrameThrough(HANDLE device, RequestFrame& frame, std::span<std::uint8_t> data) {
    PassThroughRequest request;
    if (const PlatformError error = buildPassThrough(frame, data, request); error != kSuccess) {
        return error;
    }
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                           &request, sizeof request, &returned, nullptr)) {
        return errorFromWindows(::GetLastError());
    }
    returnPassThrough(request, frame);
    return kSuccess;
}

}  // namespace qv::platform::windows_backend
