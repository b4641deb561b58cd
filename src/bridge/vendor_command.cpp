// SPDX-License-Identifier: Apache-2.0
#include "bridge/vendor_command.h"

#include "platform/clock.h"
#include "platform/trace.h"

namespace qv::bridge {
namespace {

// Lays a vendor command out as a pass-through request frame and sends it to a device. The caller
// builds the frame first, then passes it on with the data buffer; sending opens the device path
// for that one command and retries a failed transfer on the same handle.
constexpr std::uint32_t kAttempts = 3;
constexpr std::uint32_t kRetryPauseMs = 50;

// Low byte first whatever the host's byte order: 44 (0x002C) is stored as 2C 00.
void putLe16(platform::RequestFrame& f, std::size_t at, std::uint16_t v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(platform::RequestFrame& f, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace

platform::RequestFrame buildRequestFrame(const VendorCommandBlock& block, DataDirection direction,
                                         std::uint32_t transferLength,
                                         std::uint32_t timeoutSeconds) {
    platform::RequestFrame frame{};
    putLe16(frame, 0, 44);  // Length
    frame[6] = 16;          // CdbLength
    frame[7] = 32;          // SenseInfoLength
    frame[8] = static_cast<std::uint8_t>(direction);
    putLe32(frame, 12, transferLength);
    putLe32(frame, 16, timeoutSeconds);
    // DataBuffer (offset 20) stays 0: a 32-bit field cannot carry a 64-bit
    // address, so the buffer travels beside the frame as a span and the back
    // end never reads this field.
    putLe32(frame, 24, 48);  // SenseInfoOffset
    // The command bytes start at offset 28; with the CdbLength of 16 they end at 44, the Length
    // above.
    for (std::size_t i = 0; i < block.size(); ++i) {
        frame[28 + i] = block[i];
    }
    return frame;
}

// Returns a kStatus value, or the platform error of the third failed attempt. `lastError` is
// written only on failure, so a success after a retry still leaves the earlier error in it.
std::uint32_t sendVendorCommand(const platform::Services& services, const std::string& devicePath,
                                platform::RequestFrame& frame, std::span<std::uint8_t> data,
                                std::uint32_t& lastError) {
    const platform::OpenOptions options{
        .access = platform::kAccessRead | platform::kAccessWrite,
        .share = platform::kShareRead | platform::kShareWrite,
        .flags = platform::kFlagNone,
        .disposition = platform::Disposition::kOpenExisting,
    };
    platform::OpenResult opened = services.platform.open(devicePath, options);
    if (!opened.object) {
        services.trace.write("Create handle fail, wrong device path\n");
        // A failed open that carries no error code is still reported as a failure.
        lastError = opened.error != platform::kSuccess ? opened.error : platform::kErrorGenFailure;
        return kStatusCannotOpen;
    }
    std::uint32_t error = platform::kSuccess;
    for (std::uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        error = opened.object->passThrough(frame, data);
        if (error == platform::kSuccess) {
            return kStatusOk;
        }
        lastError = error;
        // A device that has gone ends the loop at once, without pause or retry.
        if (error == platform::kErrorDevNotExist) {
            return kStatusDeviceGone;
        }
        // Three failures add 3 x 50 = 150 ms of pauses.
        services.clock.sleepMs(kRetryPauseMs);
    }
    return error;
}

}  // namespace qv::bridge
