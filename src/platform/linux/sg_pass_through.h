// SPDX-License-Identifier: Apache-2.0
#pragma once
// One pass-through request frame as one SG_IO on an open SCSI generic (or
// block) node.
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace qv::platform::linux_backend {

// Reads direction, CDB, transfer length and time-out (seconds) from the
// frame; the data travels in `data`, never through the frame's 32-bit
// buffer field. Writes the SCSI status byte and the sense bytes back into the
// frame. A transfer longer than `data` is refused (87) before anything is
// sent.
PlatformError passFrameThroughSg(int fd, RequestFrame& frame, std::span<std::uint8_t> data);

}  // namespace qv::platform::linux_backend
