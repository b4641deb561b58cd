// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/pass_through.h"

#include <algorithm>
#include <cstddef>

#include "platform/request_frame.h"
#include "platform/windows/error_map.h"

namespace qv::platform::windows_backend {

PlatformError buildPassThrough(const RequestFrame& frame, std::span<std::uint8_t> data,
                               PassThroughRequest& request) {
    FrameRequest decoded;
    if (const PlatformError error = decodeRequestFrame(frame, data.size(), decoded);
        error != kSuccess) {
        return error;
    }
    const std::uint32_t length = decoded.dataLength;
    request = PassThroughRequest{};
    SCSI_PASS_THROUGH_DIRECT& h = request.header;
    h.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    h.CdbLength = static_cast<UCHAR>(decoded.cdb.size());
    h.SenseInfoLength =
        static_cast<UCHAR>(std::min<std::size_t>(decoded.senseLength, sizeof request.sense));
    h.DataIn = length == 0      ? SCSI_IOCTL_DATA_UNSPECIFIED
               : decoded.dataIn ? SCSI_IOCTL_DATA_IN
                                : SCSI_IOCTL_DATA_OUT;
    h.DataTransferLength = length;
    h.TimeOutValue = decoded.timeOutSeconds;
    h.DataBuffer = length != 0 ? data.data() : nullptr;
    h.SenseInfoOffset = offsetof(PassThroughRequest, sense);
    std::copy(decoded.cdb.begin(), decoded.cdb.end(), h.Cdb);
    return kSuccess;
}

void returnPassThrough(const PassThroughRequest& request, RequestFrame& frame) {
    const std::size_t written =
        std::min<std::size_t>(request.header.SenseInfoLength, sizeof request.sense);
    answerRequestFrame(frame, request.header.ScsiStatus, std::span(request.sense, written));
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
