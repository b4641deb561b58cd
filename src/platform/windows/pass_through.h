// SPDX-License-Identifier: Apache-2.0
#pragma once
// One pass-through request frame as one IOCTL_SCSI_PASS_THROUGH_DIRECT. The
// frame has the 32-bit layout of the request; the system wants its own
// (64-bit here, with a pointer-sized data buffer), so the request is built
// anew from the frame and the answer copied back.
#include <windows.h>
// After windows.h, which they need.
#include <winioctl.h>
// After winioctl.h (CTL_CODE).
#include <ntddscsi.h>

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace qv::platform::windows_backend {

// The request and the sense area it names by offset.
struct PassThroughRequest {
    SCSI_PASS_THROUGH_DIRECT header;
    std::uint8_t sense[32];
};

// Reads direction, CDB, transfer length and time-out (seconds) from the
// frame; the data travels in `data`. 87 for a transfer longer than `data`
// or a CDB of no or more than 16 bytes: nothing is sent then.
PlatformError buildPassThrough(const RequestFrame& frame, std::span<std::uint8_t> data,
                               PassThroughRequest& request);

// The SCSI status and the sense bytes back into the frame, where its own
// sense offset and length say.
void returnPassThrough(const PassThroughRequest& request, RequestFrame& frame);

// Sends the request on an open disk interface. 0 when it reached the
// device, whatever its SCSI status.
PlatformError passFrameThrough(HANDLE device, RequestFrame& frame, std::span<std::uint8_t> data);

}  // namespace qv::platform::windows_backend
