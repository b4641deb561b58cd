// SPDX-License-Identifier: Apache-2.0
#pragma once
// The fields of a pass-through request frame (the 32-bit layout of the
// request, little-endian), read the same way by every back end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace qv::platform {

// Offsets of the frame's fields.
inline constexpr std::size_t kFrameScsiStatus = 2;
inline constexpr std::size_t kFrameCdbLength = 6;
inline constexpr std::size_t kFrameSenseInfoLength = 7;
inline constexpr std::size_t kFrameDataIn = 8;
inline constexpr std::size_t kFrameDataTransferLength = 12;
inline constexpr std::size_t kFrameTimeOutValue = 16;
inline constexpr std::size_t kFrameSenseInfoOffset = 24;
inline constexpr std::size_t kFrameCdb = 28;
inline constexpr std::size_t kFrameMaxCdb = 16;

std::uint32_t frameLe32(const RequestFrame& frame, std::size_t at);

struct FrameRequest {
    std::uint32_t dataLength = 0;
    bool dataIn = false;
    std::uint32_t timeOutSeconds = 0;
    std::span<const std::uint8_t> cdb;
    std::uint8_t senseLength = 0;  // as the frame asks
    std::size_t senseOffset = 0;   // clamped into the frame
    std::size_t senseRoom = 0;     // what of the sense area lies in the frame
};

// 87 for a transfer longer than `dataRoom` bytes or a CDB of no or more
// than 16 bytes.
PlatformError decodeRequestFrame(const RequestFrame& frame, std::size_t dataRoom,
                                 FrameRequest& out);

// The SCSI status and as much of `sense` as the frame's sense area holds
// back into the frame.
void answerRequestFrame(RequestFrame& frame, std::uint8_t scsiStatus,
                        std::span<const std::uint8_t> sense);

}  // namespace qv::platform
