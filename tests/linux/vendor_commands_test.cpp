// SPDX-License-Identifier: Apache-2.0
// The device layer's vendor commands through SG_IO on the fake bridges.
#include <scsi/sg.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "bridge/vendor_command.h"
#include "bridge/vendor_commands.h"
#include "linux/linux_station.h"

namespace qv::tests {
namespace {

using VendorCommands = LinuxStationTest;

// The bridge left at its default model code answers 0xD106 and is accepted; the one set to 0xD107
// is refused although the codes differ by one.
TEST_F(VendorCommands, IdentifyAcceptsOnlyTheSupportedModel) {
    const FakeBridge& good = tree->addBridge({.port = 1});
    const FakeBridge& other = tree->addBridge({.port = 2, .modelCode = 0xD107});
    const platform::Services& s = station();

    const bridge::IdentifyResult accepted = bridge::identifyBridge(s, good.sgNodes[0]);
    EXPECT_TRUE(accepted.accepted);
    EXPECT_EQ(accepted.modelCode, 0xD106);
    EXPECT_FALSE(bridge::identifyBridge(s, other.sgNodes[0]).accepted);

    // What went out: the identify block, 512 bytes in, 2 s.
    const std::vector<RecordedRequest> requests = good.state->sentRequests();
    // A good answer takes a single request, with no probe before it and no second try. The ASSERT
    // also guards requests[0].
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& sent = requests[0];
    // The last four bytes are the signature. The CHECK CONDITION test below puts a wrong one in
    // the same place to make the bridge reject the block.
    const std::vector<std::uint8_t> block{0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x02, 0x00, 0x00, 0x00, 'I',  'N',  'Q',  'U'};
    EXPECT_EQ(sent.cdb, block);
    EXPECT_EQ(sent.direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(sent.length, 512u);
    EXPECT_EQ(sent.timeoutMs, 2000u);
}

TEST_F(VendorCommands, FlashWritesAndReadsBackByAddress) {
    const FakeBridge& bridge = tree->addBridge({});
    const platform::Services& s = station();
    const std::string& path = bridge.sgNodes[0];

    std::vector<std::uint8_t> image(4096);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Steps of 7 modulo 256 give 1, 8, 15 and so on, with no value repeated within 256 bytes,
        // so data shifted by less than that cannot compare equal.
        image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    std::uint32_t lastError = 0;
    ASSERT_EQ(bridge::writeFlash(s, path, 0x2000, image, lastError), 0u);
    std::vector<std::uint8_t> back(4096, 0);
    ASSERT_EQ(bridge::readFlash(s, path, 0x2000, back, lastError), 0u);
    EXPECT_EQ(back, image);
    EXPECT_EQ(bridge::compareFlash(s, image, 0x2000, path), 0);
    EXPECT_EQ(lastError, 0u);

    // Taken before the erase adds more requests. The record follows the order of the calls, so the
    // write is first. The readback being second shows that all 4096 bytes went out in one
    // transfer.
    const std::vector<RecordedRequest> requests = bridge.state->sentRequests();
    const RecordedRequest& write = requests.front();
    EXPECT_EQ(write.direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(write.length, 4096u);
    EXPECT_EQ(write.timeoutMs, 4000u);
    // The slice ends in 0x20 0x00, the flash address 0x2000 with the high byte first. Byte 3 of
    // the block is 0x01 for this write and 0x00 for the read below.
    EXPECT_EQ(std::vector<std::uint8_t>(write.cdb.begin() + 2, write.cdb.begin() + 8),
              (std::vector<std::uint8_t>{0x02, 0x01, 0x00, 0x00, 0x20, 0x00}));
    const RecordedRequest& read = requests[1];
    EXPECT_EQ(read.direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(read.cdb[3], 0x00);

    // Erase, then the status poll and the link read answer like a bridge.
    {
        // The fake bridge's state is changed under its mutex, and the inner scope releases it
        // before the next command is sent.
        std::lock_guard lock(bridge.state->mutex);
        bridge.state->busyPolls = 2;
    }
    EXPECT_EQ(bridge::eraseFlash(s, path, bridge::kEraseAll, lastError), 0u);
    // With the busy count set, a single status read reports 1, while waitFlashIdle keeps polling
    // and returns 0 once the bridge is idle.
    EXPECT_EQ(bridge::readFlashStatus(s, path, lastError), 1);
    EXPECT_EQ(bridge::waitFlashIdle(s, path), 0);
    EXPECT_EQ(bridge::readFlash(s, path, 0x2000, back, lastError), 0u);
    // back still held the image from the first read, so 0xFF in every byte proves both the erase
    // and a fresh read.
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(bridge::readUsbLink(s, path), bridge::kLinkUsb3);
}

// Goes through the platform directly, because the frame with the raw status and sense bytes has to
// be inspected after the call.
TEST_F(VendorCommands, CheckConditionIsDeliveredWithStatusAndSenseInTheFrame) {
    const FakeBridge& bridge = tree->addBridge({});
    platform::Platform& platform = station().platform;
    auto opened = platform.open(bridge.sgNodes[0], kSharedReadWrite);
    ASSERT_TRUE(opened.object) << opened.error;

    // A block with a wrong signature: the bridge answers CHECK CONDITION.
    bridge::VendorCommandBlock block{0xFC, 0x01, 0x04, 0, 0,   0,   0,   0,
                                     0,    0,    0,    0, 'B', 'A', 'D', '!'};
    std::array<std::uint8_t, 2> answer{};
    platform::RequestFrame frame =
        bridge::buildRequestFrame(block, bridge::DataDirection::kIn, 2, 4);
    // The call itself succeeds: a SCSI error is no transport error, so a caller must look at the
    // status in the frame as well as at the return value.
    EXPECT_EQ(opened.object->passThrough(frame, answer), 0u);
    EXPECT_EQ(frame[2], 0x02);   // ScsiStatus
    EXPECT_EQ(frame[48], 0x70);  // sense area at SenseInfoOffset
    // Fixed-format sense data keeps its key in byte 2, hence 48 + 2 = 50.
    EXPECT_EQ(frame[50], 0x05);  // ILLEGAL REQUEST

    // A transfer longer than the buffer is refused before anything is sent.
    const std::size_t sent = bridge.state->sentRequests().size();
    // The frame now asks for 512 bytes while answer holds 2.
    frame = bridge::buildRequestFrame(block, bridge::DataDirection::kIn, 512, 4);
    EXPECT_EQ(opened.object->passThrough(frame, answer), platform::kErrorInvalidParameter);
    EXPECT_EQ(bridge.state->sentRequests().size(), sent);
}

// Separates two failures. While the node still exists the open works and the command fails, giving
// kStatusDeviceGone; once the node is removed the open itself fails, giving kStatusCannotOpen. The
// first read shows that the bridge worked before.
TEST_F(VendorCommands, DeviceGoneMidRunIs55AtOnceAndAnUnpluggedNodeCannotOpen) {
    const FakeBridge& bridge = tree->addBridge({});
    const platform::Services& s = station();
    const std::string& path = bridge.sgNodes[0];
    std::vector<std::uint8_t> buffer(256);
    std::uint32_t lastError = 0;
    ASSERT_EQ(bridge::readFlash(s, path, 0, buffer, lastError), 0u);

    {
        std::lock_guard lock(bridge.state->mutex);
        bridge.state->gone = true;
    }
    EXPECT_EQ(bridge::readFlash(s, path, 0, buffer, lastError), bridge::kStatusDeviceGone);
    EXPECT_EQ(lastError, platform::kErrorDevNotExist);
    EXPECT_EQ(clock.sleptMs(), 0u);  // no retry pause

    tree->removeDevice(bridge.syspath);
    EXPECT_EQ(bridge::readFlash(s, path, 0, buffer, lastError), bridge::kStatusCannotOpen);
    EXPECT_EQ(lastError, platform::kErrorFileNotFound);
}

}  // namespace
}  // namespace qv::tests
