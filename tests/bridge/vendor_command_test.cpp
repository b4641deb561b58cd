// SPDX-License-Identifier: Apache-2.0
#include "bridge/vendor_command.h"

#include <gtest/gtest.h>

#include "vendor_fake_platform.h"

namespace qv::bridge {
namespace {

using testing::answered;
using testing::failed;
using testing::Reply;
using testing::ScriptedStation;

// Checks how a vendor command is packed into a request frame and how sendVendorCommand delivers
// it. Each sending test builds a frame with buildRequestFrame, hands it to sendVendorCommand with
// a ScriptedStation, and then looks at the status, the last error and what the station recorded.
// The station's scripted replies stand for the device, and its manual clock adds up the pauses
// without real waiting. The block below is the sample payload of the frames.
const VendorCommandBlock kBlock{0xFC, 0x01, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00,
                                0x00, 0x00, 0x00, 0x00, 'Q',  'V',  '8',  'X'};

TEST(RequestFrame, LaysOutEveryFieldLittleEndian) {
    const platform::RequestFrame frame = buildRequestFrame(kBlock, DataDirection::kIn, 0x0201, 4);
    // Starts as all zeros, so the comparison of whole frames also requires zero in every byte that
    // is not set below.
    platform::RequestFrame expected{};
    expected[0] = 44;
    expected[6] = 16;
    expected[7] = 32;
    expected[8] = 1;
    // The length 0x0201 is stored low byte first: 0x01 at offset 12 and 0x02 at offset 13.
    expected[12] = 0x01;
    expected[13] = 0x02;
    expected[16] = 4;
    expected[24] = 48;
    // The 16 bytes of the block fill offsets 28 to 43, so they end at 44, the value in byte 0.
    std::copy(kBlock.begin(), kBlock.end(), expected.begin() + 28);
    EXPECT_EQ(frame, expected);

    const platform::RequestFrame out = buildRequestFrame(kBlock, DataDirection::kOut, 0, 5);
    // Byte 8 carries the direction: 0 for kOut, and 1 for kIn as in the frame above.
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(testing::le32(out, 12), 0u);
    EXPECT_EQ(testing::le32(out, 16), 5u);
}

// One script of replies with the outcome expected after it: the returned status, the attempts
// made, the total pause and the value left in lastError.
struct SendCase {
    const char* name;
    std::vector<Reply> replies;
    std::uint32_t status;
    std::size_t requests;
    std::uint64_t pausedMs;
    std::uint32_t lastError;
};

TEST(SendVendorCommand, RetriesPausesAndReportsTheLastError) {
    // A value that no case uses as an error, so a success at the first attempt can be seen to
    // leave lastError alone.
    constexpr std::uint32_t kUntouched = 777;
    // Up to three attempts are made, and 50 ms follow each failed one, the last included: three
    // failures give 150 ms. Error 55 ends the command at once without a pause, so 31 then 55 gives
    // two requests and 50 ms. A later success returns 0 but leaves the earlier error in lastError.
    // The fourth reply of the final case is never taken.
    const SendCase cases[] = {
        {"delivered at once", {{}}, 0, 1, 0, kUntouched},
        {"bad SCSI status still delivered", {answered({}, 2)}, 0, 1, 0, kUntouched},
        {"device gone at once", {failed(55)}, 55, 1, 0, 55},
        {"gone on the second attempt", {failed(31), failed(55)}, 55, 2, 50, 55},
        {"third attempt succeeds", {failed(31), failed(31), {}}, 0, 3, 100, 31},
        {"three failures", {failed(1167), failed(1167), failed(1167)}, 1167, 3, 150, 1167},
        {"last failure decides", {failed(31), failed(21), failed(1167), {}}, 1167, 3, 150, 1167},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStation station;
        station.platform.replies.assign(c.replies.begin(), c.replies.end());
        platform::RequestFrame frame = buildRequestFrame(kBlock, DataDirection::kIn, 0, 4);
        std::uint32_t lastError = kUntouched;
        EXPECT_EQ(sendVendorCommand(station.services, "dev", frame, {}, lastError), c.status);
        EXPECT_EQ(station.platform.sent.size(), c.requests);
        EXPECT_EQ(station.clock.sleptMs(), c.pausedMs);
        // Every pause is a single sleep of 50 ms, so 150 ms must come from exactly three calls.
        EXPECT_EQ(station.clock.sleepCalls(), c.pausedMs / 50);
        EXPECT_EQ(lastError, c.lastError);
        // The handle is closed on success and on failure alike, and the single open below shows
        // that retries reuse it.
        EXPECT_EQ(station.platform.openHandles, 0);
        EXPECT_EQ(station.platform.openOptions.size(), 1u);
        EXPECT_EQ(station.trace.all(), "");
    }
}

TEST(SendVendorCommand, OpensSharedForReadAndWrite) {
    ScriptedStation station;
    platform::RequestFrame frame = buildRequestFrame(kBlock, DataDirection::kIn, 0, 4);
    std::uint32_t lastError = 0;
    sendVendorCommand(station.services, "dev", frame, {}, lastError);
    ASSERT_EQ(station.platform.openOptions.size(), 1u);
    const platform::OpenOptions& o = station.platform.openOptions[0];
    EXPECT_EQ(o.access, platform::kAccessRead | platform::kAccessWrite);
    EXPECT_EQ(o.share, platform::kShareRead | platform::kShareWrite);
    EXPECT_EQ(o.disposition, platform::Disposition::kOpenExisting);
}

TEST(SendVendorCommand, PathThatDoesNotOpen) {
    ScriptedStation station;
    station.platform.openError = platform::kErrorPathNotFound;
    platform::RequestFrame frame = buildRequestFrame(kBlock, DataDirection::kIn, 0, 4);
    std::uint32_t lastError = 0;
    // A path that does not open gives 9999 in place of a device status, with the open error in
    // lastError. There is no retry and no pause.
    EXPECT_EQ(sendVendorCommand(station.services, "gone", frame, {}, lastError), 9999u);
    EXPECT_EQ(lastError, platform::kErrorPathNotFound);
    EXPECT_TRUE(station.platform.sent.empty());
    EXPECT_EQ(station.clock.sleptMs(), 0u);
    EXPECT_EQ(station.trace.all(), "Create handle fail, wrong device path\n");
}

TEST(SendVendorCommand, FrameComesBackWithWhatTheDeviceWrote) {
    ScriptedStation station;
    station.platform.script({answered({0xAB, 0xCD}, 2)});
    platform::RequestFrame frame = buildRequestFrame(kBlock, DataDirection::kIn, 2, 4);
    std::array<std::uint8_t, 2> data{};
    std::uint32_t lastError = 0;
    EXPECT_EQ(sendVendorCommand(station.services, "dev", frame, data, lastError), 0u);
    // The SCSI status comes back in byte 2 of the caller's frame while the function returns 0, so
    // a caller who cares about it must look there.
    EXPECT_EQ(frame[2], 2);
    EXPECT_EQ(data[0], 0xAB);
    EXPECT_EQ(data[1], 0xCD);
}

}  // namespace
}  // namespace qv::bridge
