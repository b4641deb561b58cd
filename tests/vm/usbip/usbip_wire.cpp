// SPDX-License-Identifier: Apache-2.0
#include "usbip_wire.h"

#include <algorithm>

namespace qv::vmtest {

// Converts between the fixed 48-byte headers and UsbipCommand one field at a time through be32 and
// putBe32, so host byte order and struct padding play no part. decodeCommand reads a request;
// encodeRetSubmit and encodeRetUnlink take that command back and build its reply on top of
// replyBasics, which copies the seqnum that pairs the two.
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void putBe32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

UsbipCommand decodeCommand(std::span<const std::uint8_t, kUsbipHeaderSize> header) {
    const std::uint8_t* p = header.data();
    UsbipCommand c;
    c.command = be32(p);
    c.seqnum = be32(p + 4);
    c.devid = be32(p + 8);
    c.direction = be32(p + 12);
    c.endpoint = be32(p + 16);
    // Bytes 20 to 47 depend on the command. For a command that is neither of these the fields keep
    // their zero defaults, so the caller must look at command before using them.
    if (c.command == kCmdSubmit) {
        c.transferFlags = be32(p + 20);
        c.transferLength = be32(p + 24);
        c.startFrame = be32(p + 28);
        c.packetCount = be32(p + 32);
        c.interval = be32(p + 36);
        // The setup packet is a byte sequence, copied unswapped; it ends the header at 40 + 8 =
        // 48.
        std::copy_n(p + 40, 8, c.setup.begin());
    } else if (c.command == kCmdUnlink) {
        c.unlinkSeqnum = be32(p + 20);
    }
    return c;
}

namespace {

std::array<std::uint8_t, kUsbipHeaderSize> replyBasics(std::uint32_t command,
                                                       const UsbipCommand& to) {
    std::array<std::uint8_t, kUsbipHeaderSize> out{};
    putBe32(out.data(), command);
    putBe32(out.data() + 4, to.seqnum);
    // devid, direction and ep are zero in replies.
    return out;
}

}  // namespace

std::array<std::uint8_t, kUsbipHeaderSize> encodeRetSubmit(const UsbipCommand& to,
                                                           std::int32_t status,
                                                           std::uint32_t actualLength) {
    auto out = replyBasics(kRetSubmit, to);
    // The cast keeps the two's complement bits, so -32 goes out as ff ff ff e0.
    putBe32(out.data() + 20, static_cast<std::uint32_t>(status));
    putBe32(out.data() + 24, actualLength);
    putBe32(out.data() + 28, to.startFrame);
    putBe32(out.data() + 32, to.packetCount);
    return out;
}

std::array<std::uint8_t, kUsbipHeaderSize> encodeRetUnlink(const UsbipCommand& to,
                                                           std::int32_t status) {
    auto out = replyBasics(kRetUnlink, to);
    putBe32(out.data() + 20, static_cast<std::uint32_t>(status));
    return out;
}

}  // namespace qv::vmtest
