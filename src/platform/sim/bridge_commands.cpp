// SPDX-License-Identifier: Apache-2.0
// The bridge's side of the vendor commands: what it accepts and answers.
#include <algorithm>
#include <cstring>

#include "platform/request_frame.h"
#include "platform/sim/station_state.h"

namespace qv::platform::sim {
namespace {

constexpr std::size_t kSense = 48;
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kInvalidOpcode = 0x20;
constexpr std::uint8_t kInvalidField = 0x24;

std::uint8_t cdb(const RequestFrame& frame, std::size_t i) {
    return frame[kFrameCdb + i];
}

// Highest byte first, unlike the frame's length field: CDB bytes 4 to 7 of 00 01 20 00 give
// 0x00012000.
std::uint32_t cdbAddress(const RequestFrame& frame) {
    return (static_cast<std::uint32_t>(cdb(frame, 4)) << 24) | (cdb(frame, 5) << 16) |
           (cdb(frame, 6) << 8) | cdb(frame, 7);
}

bool signatureIs(const RequestFrame& frame, const char (&signature)[5]) {
    return std::memcmp(frame.data() + kFrameCdb + 12, signature, 4) == 0;
}

// Both ends are included, so zero(frame, 4, 7) tests four bytes.
bool zero(const RequestFrame& frame, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i) {
        if (cdb(frame, i) != 0) {
            return false;
        }
    }
    return true;
}

// A delivered request the bridge does not accept: CHECK CONDITION with fixed
// format sense data, and no data moved.
void refuse(RequestFrame& frame, std::uint8_t asc) {
    frame[2] = kCheckCondition;
    std::fill(frame.begin() + kSense, frame.end(), 0);
    frame[kSense] = 0x70;
    frame[kSense + 2] = kIllegalRequest;
    // Counts the bytes after this one: 8 + 10 makes 18 bytes of sense data, enough to include the
    // code at byte 12.
    frame[kSense + 7] = 10;
    frame[kSense + 12] = asc;
}

// Any other direction value, no data included, counts as not inbound.
bool dataIn(const RequestFrame& frame) {
    return frame[8] == 1;
}

// Each command's answer: it checks the command's own fields (refusing a
// request it does not accept) and then does what the command asks.
void answerIdentifyBridge(const SimBridge& bridge, RequestFrame& frame,
                          std::span<std::uint8_t> transfer) {
    if (!dataIn(frame) || cdb(frame, 3) != 0 || !zero(frame, 4, 7) || cdb(frame, 8) != 0x02 ||
        !zero(frame, 9, 11)) {
        refuse(frame, kInvalidField);
        return;
    }
    std::array<std::uint8_t, 512> answer{};
    answer[0] = static_cast<std::uint8_t>(bridge.setup.modelCode >> 8);
    answer[1] = static_cast<std::uint8_t>(bridge.setup.modelCode);
    std::fill(answer.begin() + 18, answer.begin() + 26, ' ');
    std::copy_n(bridge.setup.name.begin(), std::min<std::size_t>(8, bridge.setup.name.size()),
                answer.begin() + 18);
    std::copy_n(answer.begin(), std::min<std::size_t>(answer.size(), transfer.size()),
                transfer.begin());
}

void answerFlashTransfer(SimBridge& bridge, bool write, RequestFrame& frame,
                         std::span<std::uint8_t> transfer, std::uint64_t now) {
    if (dataIn(frame) == write || !zero(frame, 8, 11)) {
        refuse(frame, kInvalidField);
        return;
    }
    if (write) {
        bridge.flash.program(cdbAddress(frame), transfer, now, bridge.setup.faults.corruptFirst,
                             bridge.setup.faults.corruptLast);
    } else {
        bridge.flash.read(cdbAddress(frame), transfer);
    }
}

void answerEraseFlash(SimBridge& bridge, RequestFrame& frame, std::uint32_t length,
                      std::uint64_t now) {
    const std::uint8_t mode = cdb(frame, 3);
    if (length != 0 || !zero(frame, 4, 11) || (mode != 0xFF && mode != 0x01)) {
        refuse(frame, kInvalidField);
        return;
    }
    if (mode == 0xFF) {
        bridge.flash.eraseAll(now, bridge.setup.eraseAllMs);
    } else {
        bridge.flash.eraseSector(0, now, bridge.setup.eraseSectorMs);
    }
}

void answerReadFlashStatus(const SimBridge& bridge, RequestFrame& frame,
                           std::span<std::uint8_t> transfer, std::uint64_t now) {
    if (!dataIn(frame) || cdb(frame, 3) != 0 || !zero(frame, 4, 11)) {
        refuse(frame, kInvalidField);
        return;
    }
    std::fill(transfer.begin(), transfer.end(), 0);
    if (!transfer.empty()) {
        transfer[0] = bridge.flash.busy(now) ? 1 : 0;
    }
}

void answerReadUsbLink(const SimBridge& bridge, RequestFrame& frame,
                       std::span<std::uint8_t> transfer) {
    if (!dataIn(frame) || cdb(frame, 3) != 0 || !zero(frame, 4, 5) || cdb(frame, 6) != 0x01 ||
        !zero(frame, 7, 11)) {
        refuse(frame, kInvalidField);
        return;
    }
    std::fill(transfer.begin(), transfer.end(), 0);
    if (!transfer.empty()) {
        transfer[0] = bridge.setup.link == UsbLink::kUsb3 ? 0x80 : 0x00;
    }
}

void answerPrepareFlash(RequestFrame& frame, std::uint32_t length) {
    if (length != 0 || cdb(frame, 3) != 0x01 || !zero(frame, 4, 11)) {
        refuse(frame, kInvalidField);
    }
}

void answerRelink(StationState& state, SimBridge& bridge, RequestFrame& frame, std::uint32_t length,
                  std::uint64_t now, std::vector<VolumeNotice>& notices) {
    if (length != 0 || cdb(frame, 3) != 0 || !zero(frame, 4, 5) || cdb(frame, 6) != 0x01 ||
        !zero(frame, 7, 11)) {
        refuse(frame, kInvalidField);
        return;
    }
    // Answered first, then the link drops and comes back later.
    state.pullOut(bridge, notices);
    bridge.returnAtMs = now + bridge.setup.relinkMs;
}

}  // namespace

VendorKind classifyCommand(const RequestFrame& frame) {
    if (cdb(frame, 0) != 0xFC) {
        return VendorKind::kUnknown;
    }
    if (cdb(frame, 1) == 0x00) {
        return cdb(frame, 2) == 0x00 ? VendorKind::kIdentifyBridge : VendorKind::kUnknown;
    }
    if (cdb(frame, 1) != 0x01) {
        return VendorKind::kUnknown;
    }
    switch (cdb(frame, 2)) {
        case 0x01:
            return VendorKind::kReadUsbLink;
        case 0x02:
            if (cdb(frame, 3) == 0x00) {
                return VendorKind::kReadFlash;
            }
            if (cdb(frame, 3) == 0x01) {
                return VendorKind::kWriteFlash;
            }
            return VendorKind::kUnknown;
        case 0x03:
            return VendorKind::kEraseFlash;
        case 0x04:
            return VendorKind::kReadFlashStatus;
        case 0x0D:
            return VendorKind::kRelink;
        case 0x16:
            return VendorKind::kPrepareFlash;
        default:
            return VendorKind::kUnknown;
    }
}

void answerVendorCommand(StationState& state, SimBridge& bridge, VendorKind kind,
                         RequestFrame& frame, std::span<std::uint8_t> data,
                         std::vector<VolumeNotice>& notices) {
    const std::uint32_t length = frameLe32(frame, kFrameDataTransferLength);
    std::span<std::uint8_t> transfer = data.first(length);
    const bool quoted = kind == VendorKind::kIdentifyBridge ? signatureIs(frame, "INQU")
                                                            : signatureIs(frame, "QV8X");
    if (kind == VendorKind::kUnknown) {
        refuse(frame, kInvalidOpcode);
        return;
    }
    if (!quoted) {
        refuse(frame, kInvalidField);
        return;
    }
    const std::uint64_t now = state.nowMs();
    switch (kind) {
        case VendorKind::kIdentifyBridge:
            answerIdentifyBridge(bridge, frame, transfer);
            return;
        case VendorKind::kReadFlash:
        case VendorKind::kWriteFlash:
            answerFlashTransfer(bridge, kind == VendorKind::kWriteFlash, frame, transfer, now);
            return;
        case VendorKind::kEraseFlash:
            answerEraseFlash(bridge, frame, length, now);
            return;
        case VendorKind::kReadFlashStatus:
            answerReadFlashStatus(bridge, frame, transfer, now);
            return;
        case VendorKind::kReadUsbLink:
            answerReadUsbLink(bridge, frame, transfer);
            return;
        case VendorKind::kPrepareFlash:
            answerPrepareFlash(frame, length);
            return;
        case VendorKind::kRelink:
            answerRelink(state, bridge, frame, length, now, notices);
            return;
        case VendorKind::kUnknown:
            return;
    }
}

}  // namespace qv::platform::sim
