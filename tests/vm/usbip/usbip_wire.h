// SPDX-License-Identifier: Apache-2.0
#pragma once
// The USB/IP URB messages between the kernel's vhci-hcd and a device server:
// a 48-byte big-endian header, then the OUT data of a submit or the IN data
// of its reply.
#include <array>
#include <cstdint>
#include <span>

namespace qv::vmtest {

inline constexpr std::size_t kUsbipHeaderSize = 48;
inline constexpr std::uint32_t kCmdSubmit = 1;
inline constexpr std::uint32_t kCmdUnlink = 2;
inline constexpr std::uint32_t kRetSubmit = 3;
inline constexpr std::uint32_t kRetUnlink = 4;
inline constexpr std::uint32_t kDirOut = 0;
inline constexpr std::uint32_t kDirIn = 1;

// Kernel status values carried in replies.
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusStall = -32;      // -EPIPE
inline constexpr std::int32_t kStatusUnlinked = -104;  // -ECONNRESET

struct UsbipCommand {
    std::uint32_t command = 0;
    std::uint32_t seqnum = 0;
    std::uint32_t devid = 0;
    std::uint32_t direction = 0;
    std::uint32_t endpoint = 0;
    // CMD_SUBMIT
    std::uint32_t transferFlags = 0;
    std::uint32_t transferLength = 0;
    std::uint32_t startFrame = 0;
    std::uint32_t packetCount = 0;
    std::uint32_t interval = 0;
    std::array<std::uint8_t, 8> setup{};
    // CMD_UNLINK
    std::uint32_t unlinkSeqnum = 0;
};

UsbipCommand decodeCommand(std::span<const std::uint8_t, kUsbipHeaderSize> header);
std::array<std::uint8_t, kUsbipHeaderSize> encodeRetSubmit(const UsbipCommand& to,
                                                           std::int32_t status,
                                                           std::uint32_t actualLength);
std::array<std::uint8_t, kUsbipHeaderSize> encodeRetUnlink(const UsbipCommand& to,
                                                           std::int32_t status);

std::uint32_t be32(const std::uint8_t* p);
void putBe32(std::uint8_t* p, std::uint32_t value);

}  // namespace qv::vmtest
