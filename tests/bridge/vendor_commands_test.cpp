// SPDX-License-Identifier: Apache-2.0
#include "bridge/vendor_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "vendor_fake_platform.h"

namespace qv::bridge {
namespace {

using testing::answered;
using testing::cdbOf;
using testing::failed;
using testing::le32;
using testing::Reply;
using testing::ScriptedStation;

using Bytes = std::vector<std::uint8_t>;

// Checks the vendor commands one level above the raw sender: the exact block, direction, length
// and timeout each one sends, and how each reads its answer. The tests queue replies in a
// ScriptedStation, call the command, and inspect its result together with the recorded requests
// and the manual clock. Request counts include the sender's retries, so one failing read can
// appear as three frames. The later tests cover the commands built from several reads, waiting for
// idle flash and comparing flash contents.
const Bytes kQv8x{'Q', 'V', '8', 'X'};

// The first part must hold 12 bytes and the signature 4, to make up the 16 that cdbOf returns.
// Most commands here end in QV8X; identifyBridge passes its own signature.
Bytes block(Bytes first12, const Bytes& signature = kQv8x) {
    first12.insert(first12.end(), signature.begin(), signature.end());
    return first12;
}

// One command call with the request it must produce. The direction byte is 1 even for commands
// that move no data, such as eraseFlash.
struct CommandCase {
    const char* name;
    std::function<void(const platform::Services&)> call;
    Bytes cdb;
    std::uint8_t dataIn;
    std::uint32_t length;
    std::uint32_t timeout;
};

TEST(VendorCommands, SendTheirBlocksDirectionsLengthsAndTimeouts) {
    // The lambdas capture these locals by reference, so they must outlive the loop that calls
    // them.
    std::uint32_t e = 0;
    std::array<std::uint8_t, 256> readBuffer{};
    const Bytes payload{1, 2, 3, 4};
    // Flash addresses go into bytes 4 to 7 of the block with the high byte first: 0x12345678
    // becomes 12 34 56 78, and 0x2000 becomes 00 00 20 00. The length and timeout fields of the
    // frame around it are low byte first.
    const CommandCase cases[] = {
        {"identifyBridge", [](auto& s) { identifyBridge(s, "dev"); },
         block({0xFC, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0}, {'I', 'N', 'Q', 'U'}), 1, 512, 2},
        {"readFlash", [&](auto& s) { readFlash(s, "dev", 0x2000, readBuffer, e); },
         block({0xFC, 1, 2, 0, 0x00, 0x00, 0x20, 0x00, 0, 0, 0, 0}), 1, 256, 4},
        {"writeFlash", [&](auto& s) { writeFlash(s, "dev", 0x12345678, payload, e); },
         block({0xFC, 1, 2, 1, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}), 0, 4, 4},
        {"eraseFlash all", [&](auto& s) { eraseFlash(s, "dev", kEraseAll, e); },
         block({0xFC, 1, 3, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 0, 4},
        {"eraseFlash setting", [&](auto& s) { eraseFlash(s, "dev", kEraseSettingBlock, e); },
         block({0xFC, 1, 3, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 0, 4},
        {"readFlashStatus", [&](auto& s) { readFlashStatus(s, "dev", e); },
         block({0xFC, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 2, 4},
        {"readUsbLink", [](auto& s) { readUsbLink(s, "dev"); },
         block({0xFC, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 1, 512, 4},
        {"prepareFlash", [](auto& s) { prepareFlash(s, "dev"); },
         block({0xFC, 1, 0x16, 1, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 0, 5},
        {"relink", [](auto& s) { relink(s, "dev"); },
         block({0xFC, 1, 0x0D, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 1, 0, 4},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStation station;
        c.call(station.services);
        // With no script the station answers with success, so no retry adds a second frame.
        ASSERT_EQ(station.platform.sent.size(), 1u);
        const auto& sent = station.platform.sent[0];
        EXPECT_EQ(cdbOf(sent.frame), c.cdb);
        EXPECT_EQ(sent.frame[8], c.dataIn);
        EXPECT_EQ(le32(sent.frame, 12), c.length);
        // The buffer handed to the device must be as long as the length announced in the frame.
        EXPECT_EQ(sent.data.size(), c.length);
        EXPECT_EQ(le32(sent.frame, 16), c.timeout);
        EXPECT_EQ(sent.path, "dev");
    }
}

TEST(VendorCommands, FlashReadAndWriteCarryTheData) {
    ScriptedStation station;
    // The second reply is an empty success and serves the write, which expects no data back.
    station.platform.script({answered({9, 8, 7}), {}});
    std::array<std::uint8_t, 3> in{};
    std::uint32_t e = 0;
    EXPECT_EQ(readFlash(station.services, "dev", 0, in, e), 0u);
    EXPECT_EQ(in, (std::array<std::uint8_t, 3>{9, 8, 7}));
    const Bytes out{0xDE, 0xAD};
    EXPECT_EQ(writeFlash(station.services, "dev", 0, out, e), 0u);
    EXPECT_EQ(station.platform.sent[1].data, out);
}

TEST(VendorCommands, FlashCommandsHandBackStatusAndError) {
    ScriptedStation station;
    // This reply is used for every request, so the retries fail as well and the read ends with 31.
    station.platform.whenEmpty = failed(31);
    std::array<std::uint8_t, 4> buffer{};
    std::uint32_t e = 0;
    EXPECT_EQ(readFlash(station.services, "dev", 0, buffer, e), 31u);
    EXPECT_EQ(e, 31u);
    station.platform.whenEmpty = failed(55);
    EXPECT_EQ(eraseFlash(station.services, "dev", kEraseAll, e), 55u);
    EXPECT_EQ(e, 55u);
    // Cleared so that the error checked below can only come from the write to the missing path.
    e = 0;
    EXPECT_EQ(writeFlash(station.services, "missing", 0, buffer, e), 9999u);
    EXPECT_EQ(e, platform::kErrorFileNotFound);
    EXPECT_EQ(prepareFlash(station.services, "missing"), 9999u);
    // The station still answers with 55, and relink passes it on as its status.
    EXPECT_EQ(relink(station.services, "dev"), 55u);
}

// Builds a 512-byte answer with the model bytes at the front and the name at offset 18, where
// identifyBridge looks for it.
Bytes identifyAnswer(std::uint8_t b0, std::uint8_t b1, const std::string& name) {
    Bytes answer(512, 0);
    answer[0] = b0;
    answer[1] = b1;
    std::copy(name.begin(), name.end(), answer.begin() + 18);
    return answer;
}

TEST(IdentifyBridge, AcceptsOnlyTheFamilyNameAndModelD106) {
    struct Case {
        const char* name;
        Reply reply;
        bool accepted;
        std::uint16_t modelCode;
        // The trace depends on the name alone: a device with the right name but another model is
        // traced and still not accepted.
        bool traced;
    };
    // The first byte is the high half of the model code, so D1 06 reads as 0xD106 and the swapped
    // bytes as 0x06D1. The failed request carries a perfectly good answer, yet must give model
    // code 0 and no trace: the error counts before the data.
    const Case cases[] = {
        {"supported", answered(identifyAnswer(0xD1, 0x06, "Quorvane")), true, 0xD106, true},
        {"bytes swapped", answered(identifyAnswer(0x06, 0xD1, "Quorvane")), false, 0x06D1, true},
        {"other model", answered(identifyAnswer(0xD1, 0x07, "Quorvane")), false, 0xD107, true},
        {"other name", answered(identifyAnswer(0xD1, 0x06, "Quorvana")), false, 0xD106, false},
        {"name one byte off", answered(identifyAnswer(0xD1, 0x06, " Quorvane")), false, 0xD106,
         false},
        {"request failed", failed(31, identifyAnswer(0xD1, 0x06, "Quorvane")), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStation station;
        station.platform.whenEmpty = c.reply;
        const IdentifyResult r = identifyBridge(station.services, "dev");
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.modelCode, c.modelCode);
        EXPECT_EQ(station.trace.all(), c.traced ? "\n-->Find Quorvane Device<--\n" : "");
        EXPECT_EQ(r.lastError, c.reply.error);
    }
}

TEST(ReadUsbLink, ReadsBitSevenOfTheFirstByte) {
    struct Case {
        Reply reply;
        int link;
    };
    // 0x7F has every bit except bit 7 set and still means USB 2, so the other bits play no part.
    // The failed case has bit 7 set in its data and must not be read as a link speed.
    const Case cases[] = {
        {answered({0x80}), kLinkUsb3},
        {answered({0xFF}), kLinkUsb3},
        {answered({0x7F}), kLinkUsb2},
        {failed(1167, {0x80}), kLinkFailed},
    };
    for (const Case& c : cases) {
        ScriptedStation station;
        station.platform.whenEmpty = c.reply;
        EXPECT_EQ(readUsbLink(station.services, "dev"), c.link);
    }
    // A path that does not open gives the same result as a failed request.
    ScriptedStation station;
    EXPECT_EQ(readUsbLink(station.services, "missing"), kLinkFailed);
}

TEST(ReadFlashStatus, GivesByteZeroAndAFailedRequestReadsIdle) {
    ScriptedStation station;
    std::uint32_t e = 0;
    // The second answer has a 1 in its second byte, which must not count as busy.
    station.platform.script({answered({1, 0}), answered({0, 1})});
    EXPECT_EQ(readFlashStatus(station.services, "dev", e), 1);
    EXPECT_EQ(readFlashStatus(station.services, "dev", e), 0);
    station.platform.whenEmpty = failed(31);
    // The return value 0 is the same as for idle flash; only the error tells the two apart.
    EXPECT_EQ(readFlashStatus(station.services, "dev", e), 0);
    EXPECT_EQ(e, 31u);
}

TEST(WaitFlashIdle, AsksAtOnceThenOnceASecondForTwentyOneSeconds) {
    const Reply busy = answered({1});
    const Reply idle = answered({0});
    const Reply broken = failed(31);
    // A request fails after three attempts, each followed by 50 ms.
    const std::vector<Reply> failedRead(3, broken);
    // Flattens several reply lists into one script, keeping their order.
    const auto join = [](std::vector<std::vector<Reply>> parts) {
        std::vector<Reply> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        Reply then;
        int result;
        // Counts requests, not status reads: a read that fails takes three of them.
        std::size_t frames;
        std::uint64_t sleptMs;
    };
    // Reads happen at 0, 1, 2 seconds and so on up to 21, which makes 22 reads; the busy value
    // 0x40 shows that a status other than 1 counts too. A first read that fails is not taken as
    // idle: 150 ms of retries, 1000 ms of waiting and another 150 ms give the 1300 ms and six
    // frames of the endless failure. With a busy read in between it is seven frames and 2300 ms.
    const Case cases[] = {
        {"idle already: no pause", {}, idle, 0, 1, 0},
        {"idle at the third read", {busy, answered({0x40})}, idle, 0, 3, 2000},
        {"idle at the last read, after 21 s", std::vector<Reply>(21, busy), idle, 0, 22, 21000},
        {"still busy after 21 s", std::vector<Reply>(22, busy), idle, 1, 22, 21000},
        // A failed request reads as idle, once a second has passed.
        {"failed at once, then idle", failedRead, idle, 0, 4, 1150},
        {"failing for ever", {}, broken, 0, 6, 1300},
        {"failed, then busy, then failing", join({failedRead, {busy}}), broken, 0, 7, 2300},
    };
    for (const Case& c : cases) {
        ScriptedStation station;
        station.platform.replies.insert(station.platform.replies.end(), c.replies.begin(),
                                        c.replies.end());
        station.platform.whenEmpty = c.then;
        EXPECT_EQ(waitFlashIdle(station.services, "dev"), c.result) << c.name;
        EXPECT_EQ(station.platform.sent.size(), c.frames) << c.name;
        EXPECT_EQ(station.clock.sleptMs(), c.sleptMs) << c.name;
    }
}

TEST(CompareFlash, ReadsChunksOf256AndStopsAtTheFirstDifference) {
    Bytes expected(512);
    // The values wrap after 255, so both halves of 256 bytes hold the same sequence.
    std::iota(expected.begin(), expected.end(), 0);
    {
        ScriptedStation station;
        Bytes second(expected.begin() + 256, expected.end());
        // Flips one bit of byte 300 of the expected data, which is byte 44 of the second chunk.
        second[300 - 256] ^= 0x01;
        station.platform.script(
            {answered(Bytes(expected.begin(), expected.begin() + 256)), answered(second)});
        EXPECT_EQ(compareFlash(station.services, expected, 0x1000, "dev"), 1);
        ASSERT_EQ(station.platform.sent.size(), 2u);
        // The second chunk starts at 0x1000 + 256 = 0x1100, sent as 00 00 11 00 in bytes 4 to 7,
        // so byte 6 is 0x11.
        EXPECT_EQ(cdbOf(station.platform.sent[1].frame)[6], 0x11);
        EXPECT_EQ(station.clock.sleptMs(), 20u);
    }
    {
        ScriptedStation station;
        // Nothing to compare counts as equal, and no request is sent.
        EXPECT_EQ(compareFlash(station.services, {}, 0, "dev"), 0);
        EXPECT_TRUE(station.platform.sent.empty());
    }
    {
        // A short last chunk is still read as 256 bytes but compared only to
        // the end of the expected bytes.
        ScriptedStation station;
        const Bytes shortExpected(expected.begin(), expected.begin() + 300);
        Bytes tail(expected.begin() + 256, expected.end());
        // This is byte 356 of the whole, past the 300 expected bytes. Only the first 44 bytes of
        // the second chunk are compared, so the difference goes unnoticed.
        tail[100] = 0xEE;
        station.platform.script(
            {answered(Bytes(expected.begin(), expected.begin() + 256)), answered(tail)});
        EXPECT_EQ(compareFlash(station.services, shortExpected, 0, "dev"), 0);
        ASSERT_EQ(station.platform.sent.size(), 2u);
        EXPECT_EQ(station.platform.sent[1].data.size(), 256u);
        EXPECT_EQ(le32(station.platform.sent[1].frame, 12), 256u);
    }
    {
        // A failed read leaves zeros: a difference unless zeros are expected.
        ScriptedStation station;
        station.platform.whenEmpty = failed(55);
        // The expected bytes are 0, 1, 2 and so on, so the zeros in the buffer already differ at
        // the second byte.
        EXPECT_EQ(compareFlash(station.services, expected, 0, "dev"), 1);
        EXPECT_EQ(compareFlash(station.services, Bytes(256, 0), 0, "dev"), 0);
    }
}

}  // namespace
}  // namespace qv::bridge
