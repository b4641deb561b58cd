// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/sg_pass_through.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/error_map.h"
#include "platform/request_frame.h"

namespace qv::platform::linux_backend {

PlatformError passFrameThroughSg(int fd, RequestFrame& frame, std::span<std::uint8_t> data) {
    FrameRequest request;
    if (const PlatformError error = decodeRequestFrame(frame, data.size(), request);
        error != kSuccess) {
        return error;
    }
    const std::uint32_t length = request.dataLength;
    std::array<std::uint8_t, kFrameMaxCdb> cdb{};
    std::copy(request.cdb.begin(), request.cdb.end(), cdb.begin());
    std::array<std::uint8_t, 255> sense{};

    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(request.cdb.size());
    header.cmdp = cdb.data();
    header.mx_sb_len = static_cast<unsigned char>(request.senseRoom);
    header.sbp = sense.data();
    header.dxfer_len = length;
    header.dxferp = length != 0 ? data.data() : nullptr;
    if (length == 0) {
        header.dxfer_direction = SG_DXFER_NONE;
    } else {
        header.dxfer_direction = request.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    }
    header.timeout = std::min<std::uint32_t>(request.timeOutSeconds, 4'000'000u) * 1000u;

    SgOutcome outcome;
    outcome.ioctlResult = ioctl(fd, SG_IO, &header);
    outcome.ioctlErrno = outcome.ioctlResult < 0 ? errno : 0;
    if (outcome.ioctlResult >= 0) {
        outcome.scsiStatus = header.status;
        outcome.hostStatus = header.host_status;
        outcome.driverStatus = header.driver_status;
        answerRequestFrame(frame, header.status, std::span(sense.data(), header.sb_len_wr));
    }
    return errorFromSgOutcome(outcome);
}

}  // namespace qv::platform::linux_backend
