// SPDX-License-Identifier: Apache-2.0
// The emulated bridge's endpoints without a kernel: the control requests
// vhci-hcd forwards, and the bulk-only transport around disk and vendor
// commands.
#include "emulated_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "usbip_wire.h"

namespace qv::vmtest {
namespace {

// Drives an emulated bridge by direct calls, the way a host would through its endpoints, and
// checks the bytes that come back. The helpers build setup packets and command wrappers, and
// command() runs a whole exchange so that a test can look at data, status and tag together. Disk
// tests use a temporary file as the image, and the vendor test swaps the model's answer between
// commands. A bridge keeps its phase and sense from one call to the next, so the order of calls
// within a test matters. The last test covers the USB/IP header encoding alone.
BridgeIdentity identity(bool superSpeed) {
    return {superSpeed, 0xD106, "QVTEST", "Quorvane bridge", "QVB00000001"};
}

// Lays out the 8 setup bytes with value and length little-endian and the index fixed at 0. A
// descriptor read puts the type in the high byte of value, so 0x0200 asks for configuration 0.
std::array<std::uint8_t, 8> setup(std::uint8_t type, std::uint8_t request, std::uint16_t value,
                                  std::uint16_t length) {
    return {
        type, request, static_cast<std::uint8_t>(value),  static_cast<std::uint8_t>(value >> 8),
        0,    0,       static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
}

// Builds the 31-byte wrapper with tag and length little-endian and the LUN left at 0. The command
// block starts at byte 15 and must not exceed 16 bytes, or the copy would run past the end.
std::vector<std::uint8_t> cbw(std::uint32_t tag, std::uint32_t length, bool in,
                              std::vector<std::uint8_t> cb) {
    std::vector<std::uint8_t> w(31, 0);
    std::memcpy(w.data(), "USBC", 4);
    for (int i = 0; i < 4; ++i) {
        w[4 + i] = static_cast<std::uint8_t>(tag >> (8 * i));
        w[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    w[12] = in ? 0x80 : 0x00;
    w[14] = static_cast<std::uint8_t>(cb.size());
    std::copy(cb.begin(), cb.end(), w.begin() + 15);
    return w;
}

// A whole command: CBW, its data phase, CSW. Returns the CSW status byte.
struct Exchange {
    std::vector<std::uint8_t> in;
    // Stays -1 when no valid status wrapper arrives, so a comparison with 0 or 1 then fails.
    int cswStatus = -1;
    std::uint32_t cswTag = 0;
};
// A nonzero inLength selects an IN command, in which case out is ignored. With neither, the length
// is 0 and the status follows the wrapper directly.
Exchange command(EmulatedBridge& bridge, std::uint32_t tag, std::vector<std::uint8_t> cb,
                 std::uint32_t inLength, const std::vector<std::uint8_t>& out = {}) {
    Exchange e;
    const bool in = inLength != 0;
    const UrbAnswer sent =
        bridge.bulkOut(cbw(tag, in ? inLength : static_cast<std::uint32_t>(out.size()), in, cb));
    EXPECT_EQ(sent.status, kStatusOk);
    if (in) {
        // One read of the full length empties the data phase. A smaller read would leave the
        // bridge there, and the status read below would get data instead.
        e.in = bridge.bulkIn(inLength).data;
    } else if (!out.empty()) {
        EXPECT_EQ(bridge.bulkOut(out).actualLength, out.size());
    }
    const UrbAnswer csw = bridge.bulkIn(13);
    // The size is tested first, because a stalled read carries no bytes to compare.
    if (csw.data.size() == 13 && std::memcmp(csw.data.data(), "USBS", 4) == 0) {
        e.cswStatus = csw.data[12];
        e.cswTag = static_cast<std::uint32_t>(csw.data[4] | csw.data[5] << 8 | csw.data[6] << 16 |
                                              csw.data[7] << 24);
    }
    return e;
}

// For tests that send no 0xFC command: a call is recorded as a test failure, yet the exchange
// still completes with a good answer.
VendorHandler noVendor() {
    return [](std::span<const std::uint8_t>, bool, std::vector<std::uint8_t>&) {
        ADD_FAILURE() << "vendor handler called";
        return VendorAnswer{};
    };
}

TEST(EmulatedBridgeControl, DescriptorsFollowTheLinkSpeed) {
    struct Case {
        const char* name;
        bool super;
        bool full;
        std::uint16_t bulkPacket;
    };
    for (const Case& c :
         {Case{"SuperSpeed", true, false, 1024}, Case{"high speed", false, false, 512},
          Case{"full speed", false, true, 64}}) {
        SCOPED_TRACE(c.name);
        // Full and high speed share the non-SuperSpeed expectations and differ only in the bulk
        // packet size.
        const bool super = c.super;
        BridgeIdentity id = identity(super);
        id.fullSpeed = c.full;
        EmulatedBridge bridge(id, {}, noVendor());
        const UrbAnswer device = bridge.control(setup(0x80, 6, 0x0100, 18), {}, 18);
        ASSERT_EQ(device.actualLength, 18u);
        EXPECT_EQ(device.data[3], super ? 0x03 : 0x02);  // bcdUSB high byte
        // SuperSpeed gives this size as a power of two, 2^9 = 512, while the slower speeds give it
        // in bytes.
        EXPECT_EQ(device.data[7], super ? 9 : 64);       // endpoint 0 packet size

        // The short read the kernel starts with, then the whole configuration.
        const UrbAnswer head = bridge.control(setup(0x80, 6, 0x0200, 9), {}, 9);
        ASSERT_EQ(head.actualLength, 9u);
        // Bytes 2 and 3 hold the total length even in the cut reply, which is how the host learns
        // how much to ask for next.
        const std::uint16_t total = static_cast<std::uint16_t>(head.data[2] | head.data[3] << 8);
        // Configuration, interface and two endpoints make 9 + 9 + 14 = 32 bytes. SuperSpeed adds a
        // 6-byte companion to each endpoint, which makes 44.
        EXPECT_EQ(total, super ? 9 + 9 + 2 * (7 + 6) : 9 + 9 + 2 * 7);
        const UrbAnswer config = bridge.control(setup(0x80, 6, 0x0200, 255), {}, 255);
        ASSERT_EQ(config.actualLength, total);
        EXPECT_EQ(config.data[9 + 5], 0x08);  // mass storage
        EXPECT_EQ(config.data[9 + 7], 0x50);  // bulk-only
        // The first endpoint descriptor starts at 18, behind two 9-byte descriptors, and its
        // packet size is at offset 4.
        EXPECT_EQ(config.data[18 + 4] | config.data[18 + 5] << 8, c.bulkPacket);

        const UrbAnswer bos = bridge.control(setup(0x80, 6, 0x0F00, 255), {}, 255);
        EXPECT_EQ(bos.status, super ? kStatusOk : kStatusStall);
        if (super) {
            // The reply is shorter than the 255 bytes asked for, so it arrives whole and must
            // match its own length field.
            EXPECT_EQ(bos.actualLength, static_cast<std::uint32_t>(bos.data[2]));
        }
    }
}

TEST(EmulatedBridgeControl, StandardAndClassRequests) {
    EmulatedBridge bridge(identity(true), {}, noVendor());
    struct Case {
        std::uint8_t type, request;
        std::int32_t status;
        std::vector<std::uint8_t> reply;
    };
    const Case cases[] = {
        {0x00, 9, kStatusOk, {}},        // SET_CONFIGURATION
        {0x01, 11, kStatusOk, {}},       // SET_INTERFACE
        {0x02, 1, kStatusOk, {}},        // CLEAR_FEATURE(ENDPOINT_HALT)
        {0x00, 48, kStatusOk, {}},       // SET_SEL
        {0x00, 49, kStatusOk, {}},       // SET_ISOCH_DELAY
        {0xA1, 0xFE, kStatusOk, {0}},    // GET_MAX_LUN: one LUN
        {0x21, 0xFF, kStatusOk, {}},     // bulk-only reset
        {0x80, 0, kStatusOk, {0, 0}},    // GET_STATUS
        {0x40, 0x01, kStatusStall, {}},  // a vendor request
        {0x80, 6, kStatusStall, {}},     // descriptor type 0 (value 0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.request));
        // Every case is sent with value 0 and length 8. Replies stay at their own size, as
        // control() cuts but does not pad.
        const UrbAnswer a = bridge.control(setup(c.type, c.request, 0, 8), {}, 8);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.data, c.reply);
    }
}

TEST(EmulatedBridgeStorage, InquiryAndCapacityThroughTheTransport) {
    std::FILE* image = std::tmpfile();
    ASSERT_NE(image, nullptr);
    // Extends the empty file to 1 MiB of zeros, which makes 2048 blocks of 512 bytes.
    ASSERT_EQ(ftruncate(fileno(image), 1 << 20), 0);
    EmulatedBridge bridge(identity(true), {fileno(image), 1 << 20, false}, noVendor());

    // Asks for 96 bytes although the standard answer has 36, so the zero padding of the data phase
    // is covered as well.
    const Exchange inquiry = command(bridge, 7, {0x12, 0, 0, 0, 96, 0}, 96);
    EXPECT_EQ(inquiry.cswStatus, 0);
    EXPECT_EQ(inquiry.cswTag, 7u);
    ASSERT_EQ(inquiry.in.size(), 96u);  // the full length, padded
    EXPECT_EQ(std::string(inquiry.in.begin() + 8, inquiry.in.begin() + 14), "QVTEST");

    const Exchange capacity = command(bridge, 8, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(capacity.cswStatus, 0);
    ASSERT_EQ(capacity.in.size(), 8u);
    // The address takes 4 big-endian bytes, and 2047 = 0x07FF fits in the lower two.
    EXPECT_EQ(capacity.in[2] << 8 | capacity.in[3], 2047);  // last of 2048 blocks
    EXPECT_EQ(capacity.in[6] << 8 | capacity.in[7], 512);
    std::fclose(image);
}

TEST(EmulatedBridgeStorage, WrittenBlocksReadBackAndOutOfRangeFailsWithSense) {
    std::FILE* image = std::tmpfile();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(ftruncate(fileno(image), 1 << 20), 0);
    EmulatedBridge bridge(identity(false), {fileno(image), 1 << 20, false}, noVendor());

    std::vector<std::uint8_t> data(1024);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13);
    }
    // WRITE (10) of 2 blocks at LBA 5, sent in two OUT transfers.
    ASSERT_EQ(bridge.bulkOut(cbw(1, 1024, false, {0x2A, 0, 0, 0, 0, 5, 0, 0, 2, 0})).status, 0);
    // The first half only fills the buffer. The second completes the 1024 bytes, which triggers
    // the write at offset 5 * 512 = 2560, and only then is a status ready to read.
    bridge.bulkOut(std::span(data).first(512));
    bridge.bulkOut(std::span(data).subspan(512));
    EXPECT_EQ(bridge.bulkIn(13).data[12], 0);

    // Reading with the 16-byte command checks that its 8-byte address and 4-byte count reach the
    // same blocks as the 10-byte write.
    const Exchange read = command(bridge, 2, {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0},
                                  1024);  // READ (16)
    EXPECT_EQ(read.cswStatus, 0);
    EXPECT_EQ(read.in, data);

    // Address 0x07FF is the last block, so two blocks would end at 2049 * 512 = 1049088, past the
    // 1048576 bytes of the image. The data phase still runs, with zeros, before the failed status.
    const Exchange beyond = command(bridge, 3, {0x28, 0, 0, 0, 0x07, 0xFF, 0, 0, 2, 0}, 1024);
    EXPECT_EQ(beyond.cswStatus, 1);
    // This must come straight after the failure, because any other command clears the sense first.
    const Exchange sense = command(bridge, 4, {0x03, 0, 0, 0, 18, 0}, 18);
    EXPECT_EQ(sense.in[2], 0x05);   // ILLEGAL REQUEST
    EXPECT_EQ(sense.in[12], 0x21);  // LBA out of range
    std::fclose(image);
}

TEST(EmulatedBridgeVendor, BlocksGoToTheModelWithItsAnswer) {
    std::vector<std::uint8_t> seenCdb;
    bool seenIn = false;
    VendorAnswer next;
    // The handler captures the locals by reference, so assigning next changes what the model
    // answers to the following command.
    EmulatedBridge bridge(
        identity(true), {},
        [&](std::span<const std::uint8_t> cdb, bool in, std::vector<std::uint8_t>& data) {
            seenCdb.assign(cdb.begin(), cdb.end());
            seenIn = in;
            if (in && !data.empty()) {
                data[0] = 0xAB;
            }
            return next;
        });
    std::vector<std::uint8_t> cb(16, 0);
    cb[0] = 0xFC;
    cb[1] = 0x01;
    cb[2] = 0x04;
    const Exchange ok = command(bridge, 1, cb, 16);
    EXPECT_EQ(ok.cswStatus, 0);
    EXPECT_TRUE(seenIn);
    EXPECT_EQ(seenCdb, cb);
    EXPECT_EQ(ok.in[0], 0xAB);

    next.scsiStatus = 0x02;
    // Only 13 bytes are given, just enough to reach the code at byte 12. The bridge pads them to
    // the 18 that the REQUEST SENSE below reads.
    next.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24};
    const Exchange refused = command(bridge, 2, cb, 16);
    EXPECT_EQ(refused.cswStatus, 1);
    // The handler did write 0xAB here, and the bridge wipes it when the model reports CHECK
    // CONDITION.
    EXPECT_EQ(refused.in[0], 0);  // no data from a refused block
    const Exchange sense = command(bridge, 3, {0x03, 0, 0, 0, 18, 0}, 18);
    EXPECT_EQ(sense.in[12], 0x24);

    // A block without data (relink) is not over until its status is read:
    // the server drops a relinked bridge only then.
    next = {};
    ASSERT_EQ(bridge.bulkOut(cbw(5, 0, false, cb)).status, kStatusOk);
    EXPECT_FALSE(bridge.betweenCommands());
    EXPECT_EQ(bridge.bulkIn(13).data[12], 0);
    EXPECT_TRUE(bridge.betweenCommands());

    next = {VendorAnswer::Kind::kUnplugged, 0, {}};
    // An IN command runs as soon as its wrapper arrives, so the unplug shows in the answer to
    // bulkOut itself.
    EXPECT_TRUE(bridge.bulkOut(cbw(4, 16, true, cb)).unplug);
}

TEST(UsbipWire, SubmitHeaderDecodesAndRepliesEncodeBigEndian) {
    std::array<std::uint8_t, kUsbipHeaderSize> raw{};
    putBe32(raw.data(), kCmdSubmit);
    // Four different bytes make a wrong byte order visible.
    putBe32(raw.data() + 4, 0x01020304);
    putBe32(raw.data() + 12, kDirIn);
    putBe32(raw.data() + 16, 1);
    putBe32(raw.data() + 24, 4096);
    // The setup packet sits at bytes 40 to 47 of the header and is copied as raw bytes, with no
    // swapping.
    raw[40] = 0x80;
    raw[41] = 6;
    const UsbipCommand c = decodeCommand(raw);
    EXPECT_EQ(c.seqnum, 0x01020304u);
    EXPECT_EQ(c.direction, kDirIn);
    EXPECT_EQ(c.endpoint, 1u);
    EXPECT_EQ(c.transferLength, 4096u);
    EXPECT_EQ(c.setup[1], 6);

    const auto reply = encodeRetSubmit(c, kStatusStall, 13);
    EXPECT_EQ(be32(reply.data()), kRetSubmit);
    EXPECT_EQ(be32(reply.data() + 4), 0x01020304u);
    // be32 returns an unsigned number, while the status is a signed field, hence the cast.
    EXPECT_EQ(static_cast<std::int32_t>(be32(reply.data() + 20)), kStatusStall);
    EXPECT_EQ(be32(reply.data() + 24), 13u);
}

}  // namespace
}  // namespace qv::vmtest
