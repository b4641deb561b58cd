// SPDX-License-Identifier: Apache-2.0
#pragma once
// Native outcomes in the platform's Windows numbering. The two tables in
// error_map.cpp are the only place where errno values and SG_IO statuses
// become platform codes.
#include <cstdint>

#include "platform/errors.h"

namespace qv::platform::linux_backend {

// errno of a failed call; an errno the table does not name gives 31.
PlatformError errorFromErrno(int error);

// What one SG_IO came back with: the ioctl's result and errno, then the
// header's SCSI status, host status and driver status.
struct SgOutcome {
    int ioctlResult = 0;
    int ioctlErrno = 0;
    std::uint8_t scsiStatus = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
};

// 0 when the request reached the device, whatever its SCSI status (a CHECK
// CONDITION is an answer); 55 when the device is gone; 121 on a time-out.
PlatformError errorFromSgOutcome(const SgOutcome& outcome);

}  // namespace qv::platform::linux_backend
