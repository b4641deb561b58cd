// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/sg_pass_through.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/error_map.h"

namespace qv::platform::linux_backend {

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

PlatformError passFrameThroughSg(int fd, RequestFrame& frame, std::span<std::uint8_t> data) {
    const std::uint32_t length = le32(frame, kDataTransferLength);
    const std::size_t cdbLength = frame[kCdbLength];
    if (length > data.size() || cdbLength == 0 || cdbLength > kMaxCdb) {
        return kErrorInvalidParameter;
    }
    const std::size_t senseOffset =
        std::min<std::size_t>(le32(frame, kSenseInfoOffset), frame.size());
    const std::size_t senseRoom =
        std::min<std::size_t>(frame[kSenseInfoLength], frame.size() - senseOffset);

    std::array<std::uint8_t, kMaxCdb> cdb{};
    std::copy_n(frame.begin() + kCdb, cdbLength, cdb.begin());
    std::array<std::uint8_t, 255> sense{};

    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(cdbLength);
    header.cmdp = cdb.data();
    header.mx_sb_len = static_cast<unsigned char>(senseRoom);
    header.sbp = sense.data();
    header.dxfer_len = length;
    header.dxferp = length != 0 ? data.data() : nullptr;
    if (length == 0) {
        header.dxfer_direction = SG_DXFER_NONE;
    } else {
        header.dxfer_direction = frame[kDataIn] != 0 ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    }
    header.timeout = std::min<std::uint32_t>(le32(frame, kTimeOutValue), 4'000'000u) * 1000u;

    SgOutcome outcome;
    outcome.ioctlResult = ioctl(fd, SG_IO, &header);
    outcome.ioctlErrno = outcome.ioctlResult < 0 ? errno : 0;
    if (outcome.ioctlResult >= 0) {
        outcome.scsiStatus = header.status;
        outcome.hostStatus = header.host_status;
        outcome.driverStatus = header.driver_status;
        frame[kScsiStatus] = header.status;
        const std::size_t senseBytes = std::min<std::size_t>(header.sb_len_wr, senseRoom);
        std::copy_n(sense.begin(), senseBytes,
                    frame.begin() + static_cast<std::ptrdiff_t>(senseOffset));
    }
    return errorFromSgOutcome(outcome);
}

}  // namespace qv::platform::linux_backend
