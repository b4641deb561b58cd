// SPDX-License-Identifier: Apache-2.0
// Pure code, shared by every back end, so that each reads a frame alike.
#include "platform/request_frame.h"

#include <algorithm>

namespace qv::platform {
namespace {

std::size_t senseOffsetOf(const RequestFrame& frame) {
    return std::min<std::size_t>(frameLe32(frame, kFrameSenseInfoOffset), frame.size());
}

std::size_t senseRoomOf(const RequestFrame& frame, std::size_t senseOffset) {
    return std::min<std::size_t>(frame[kFrameSenseInfoLength], frame.size() - senseOffset);
}

}  // namespace

std::uint32_t frameLe32(const RequestFrame& frame, std::size_t at) {
    return static_cast<std::uint32_t>(frame[at]) | static_cast<std::uint32_t>(frame[at + 1]) << 8 |
           static_cast<std::uint32_t>(frame[at + 2]) << 16 |
           static_cast<std::uint32_t>(frame[at + 3]) << 24;
}

PlatformError decodeRequestFrame(const RequestFrame& frame, std::size_t dataRoom,
                                 FrameRequest& out) {
    const std::uint32_t length = frameLe32(frame, kFrameDataTransferLength);
    const std::size_t cdbLength = frame[kFrameCdbLength];
    if (length > dataRoom || cdbLength == 0 || cdbLength > kFrameMaxCdb) {
        return kErrorInvalidParameter;
    }
    out.dataLength = length;
    out.dataIn = frame[kFrameDataIn] != 0;
    out.timeOutSeconds = frameLe32(frame, kFrameTimeOutValue);
    out.cdb = std::span<const std::uint8_t>(frame.data() + kFrameCdb, cdbLength);
    out.senseLength = frame[kFrameSenseInfoLength];
    out.senseOffset = senseOffsetOf(frame);
    out.senseRoom = senseRoomOf(frame, out.senseOffset);
    return kSuccess;
}

void answerRequestFrame(RequestFrame& frame, std::uint8_t scsiStatus,
                        std::span<const std::uint8_t> sense) {
    frame[kFrameScsiStatus] = scsiStatus;
    const std::size_t offset = senseOffsetOf(frame);
    const std::size_t bytes = std::min(sense.size(), senseRoomOf(frame, offset));
    std::copy_n(sense.begin(), bytes, frame.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace qv::platform
