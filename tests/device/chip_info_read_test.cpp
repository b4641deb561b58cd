// SPDX-License-Identifier: Apache-2.0
#include "device/chip_info_read.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "chip/setting_image.h"
#include "support/sim_bench.h"

namespace qv::device {
namespace {

using Block = std::array<std::uint8_t, 512>;
using testbench::hubWithBridges;
using testbench::SimBench;

// Copies the characters without a closing zero, as the block marks text lengths in other ways. The
// caller must keep the text inside the 512 bytes.
void putText(Block& block, std::size_t at, const char* text) {
    std::memcpy(block.data() + at, text, std::strlen(text));
}

// Call this after the last change to the summed bytes, or the block reads as blank.
void sealChecksum(Block& block) {
    block[0x5F] = chip::settingChecksum(block);
}

// A chip programmed like the supported model's: IDs 110B/382C.
Block programmedBlock() {
    Block block{};
    // IDs are stored low byte first, so 0B 11 reads as "110B".
    block[0] = 0x0B;
    block[1] = 0x11;
    block[2] = 0x2C;
    block[3] = 0x38;
    // A length byte stands directly before its text, here and at 0x3B and 0x100. The text at 0x33
    // has none.
    block[0x04] = 3;
    putText(block, 0x05, "ABC");
    putText(block, 0x33, "1.00");
    block[0x3B] = 4;
    putText(block, 0x3C, "Prod");
    block[0x100] = 12;
    putText(block, 0x101, "SN0123456789");
    // Bit 0 is clear, which means that no firmware is present; the firmware tests set it.
    block[0xAD] = 0x04;
    sealChecksum(block);
    return block;
}

// Binds slot 0 and sets the chip code by hand, so the reads can be tested without running a scan
// first.
struct ChipBench : SimBench {
    ChipBench() : SimBench(hubWithBridges(4, {1})) {
        bindSlot(0, 1, 1, 1);
        context.chipCode = 0xD106;
    }
    void program(const Block& block) { station->setFlash(1, 0, block); }
    // Firmware version bytes of a region at `base`: 0xFF9/0xFFA and 0xFFE/0xFFF.
    void firmwareTail(std::uint32_t base, std::uint8_t b9, std::uint8_t ba, std::uint8_t be,
                      std::uint8_t bf) {
        // Two writes, because the three bytes between the pairs are left erased.
        const std::vector<std::uint8_t> at9{b9, ba};
        const std::vector<std::uint8_t> ate{be, bf};
        station->setFlash(1, base + 0xFF9, at9);
        station->setFlash(1, base + 0xFFE, ate);
    }
    const std::string path() const { return station::firstDevicePath(context.slots[0]); }
};

TEST(ChipInfoRead, BlankTestFollowsTheChecksum) {
    ChipBench bench;
    const platform::Services& s = bench.context.services;
    EXPECT_TRUE(settingBlockReadsBlank(s, bench.path()));  // erased flash

    bench.program(programmedBlock());
    EXPECT_FALSE(settingBlockReadsBlank(s, bench.path()));

    Block wrong = programmedBlock();
    wrong[0x5F] ^= 1;
    bench.program(wrong);
    EXPECT_TRUE(settingBlockReadsBlank(s, bench.path()));

    bench.program(programmedBlock());
    ASSERT_TRUE(bench.station->unplug(1));
    EXPECT_TRUE(settingBlockReadsBlank(s, bench.path()));  // a failed read is blank
}

TEST(ChipInfoRead, WrongChecksumGivesSevenBlanks) {
    ChipBench bench;
    Block block = programmedBlock();
    block[0x10] ^= 0x40;  // inside the summed bytes
    bench.program(block);

    const station::ChipInfo info = readChipInfo(bench.context, 0);

    EXPECT_EQ(info,
              (station::ChipInfo{"BLANK", "BLANK", "BLANK", "BLANK", "BLANK", "BLANK", "BLANK"}));
}

TEST(ChipInfoRead, FieldsOfTheSupportedModelAndNoFirmware) {
    ChipBench bench;
    bench.program(programmedBlock());
    // A marker that must survive, since the read returns its result without storing it in the
    // context.
    bench.context.chipInfo.vid = "SCAN";

    const station::ChipInfo info = readChipInfo(bench.context, 0);

    EXPECT_EQ(info,
              (station::ChipInfo{"110B", "382C", "Prod", "ABC", "1.00", "SN0123456789", "No FW"}));
    EXPECT_EQ(bench.context.chipInfo.vid, "SCAN");  // only the scan stores it
}

TEST(ChipInfoRead, ZeroLengthSerialIsEmpty) {
    ChipBench bench;
    Block block = programmedBlock();
    // This byte lies outside the checksum, so the block stays valid without being sealed again.
    block[0x100] = 0;
    bench.program(block);

    EXPECT_EQ(readChipInfo(bench.context, 0).serialNumber, "");
}

struct FirmwareCase {
    const char* name;
    std::uint32_t chipCode;
    std::uint8_t flags;                // byte 0xAD
    std::uint8_t legacy;               // byte 0x5E
    std::uint8_t marker;               // byte 0xC3
    std::uint32_t base;                // where the version must be read
    std::array<std::uint8_t, 4> tail;  // 0xFF9, 0xFFA, 0xFFE, 0xFFF
    const char* version;
};

TEST(ChipInfoRead, FirmwareVersionIsReadAtTheModelsBaseAddress) {
    // Bits 1 and 2 of the flags form the selector: 0x03 gives 1, 0x05 gives 2 and 0x07 gives 3.
    // With the same flags 0x05, the three chip codes lead to 0x5000, 0x1000 and 0x3000. A legacy
    // byte of 0xFF counts as not set, so that row ends at the same base as plain selector 1.
    const FirmwareCase cases[] = {
        {"user sector", 0xD106, 0x05, 0x00, 0x00, 0x5000, {8, 0x12, 0, 0}, "0812"},
        {"tail word", 0xD106, 0x01, 0x00, 0x00, 0x2000, {3, 0, 0x01, 0x23}, "0123"},
        {"selector 1", 0xD106, 0x03, 0x00, 0x00, 0x1000, {7, 0x34, 0, 0}, "0734"},
        {"selector 3", 0xD106, 0x07, 0x00, 0x00, 0x3000, {7, 0x35, 0, 0}, "0735"},
        {"legacy 32K auto", 0xD106, 0x01, 0x08, 0x5A, 0x6000, {7, 0x36, 0, 0}, "0736"},
        {"legacy 32K", 0xD106, 0x03, 0x08, 0x00, 0x2000, {7, 0x37, 0, 0}, "0737"},
        {"legacy byte all ones", 0xD106, 0x03, 0xFF, 0x5A, 0x1000, {7, 0x38, 0, 0}, "0738"},
        {"model B135", 0xB135, 0x05, 0x00, 0x00, 0x1000, {8, 0x01, 0, 0}, "0801"},
        {"older model", 0xA400, 0x05, 0x00, 0x00, 0x3000, {8, 0x02, 0, 0}, "0802"},
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench per row, so that no version bytes from an earlier row are left in flash.
        ChipBench bench;
        bench.context.chipCode = c.chipCode;
        Block block = programmedBlock();
        block[0xAD] = c.flags;
        block[0x5E] = c.legacy;
        block[0xC3] = c.marker;
        // Two rows expect the bases 0x5000 and 0x6000, which are these values times 0x1000. No
        // other row uses either base, so a mix-up shows.
        block[0x5B] = 5;
        block[0x5C] = 6;
        sealChecksum(block);
        bench.program(block);
        // The version is put at the expected base alone. The bytes are shown as hex digits: 8 and
        // 0x12 give "0812". In the tail word row the first pair is passed over and 0x01, 0x23 give
        // "0123".
        bench.firmwareTail(c.base, c.tail[0], c.tail[1], c.tail[2], c.tail[3]);

        EXPECT_EQ(readChipInfo(bench.context, 0).firmwareVersion, c.version);
    }
}

TEST(ChipInfoRead, FirmwareBitOverErasedRegionReadsFFFF) {
    ChipBench bench;
    Block block = programmedBlock();
    // Bit 0 promises firmware but none is programmed. Erased flash reads as 0xFF, so the result is
    // "FFFF" and not "No FW".
    block[0xAD] = 0x01;
    sealChecksum(block);
    bench.program(block);

    EXPECT_EQ(readChipInfo(bench.context, 0).firmwareVersion, "FFFF");
}

TEST(ChipInfoRead, OlderModelsKeepProductAndSerialInTheShortLayout) {
    struct Case {
        std::uint32_t chipCode;
        std::uint8_t serialByte;  // byte 0x40: length + 5
        const char* serial;
    };
    // A stored 9 means 9 - 5 = 4 characters, "S123". A stored 3 is below the offset and must give
    // an empty text, not a negative length.
    for (const Case c : {Case{0xA000, 9, "S123"}, Case{0xB000, 3, ""}}) {
        SCOPED_TRACE(c.chipCode);
        ChipBench bench;
        bench.context.chipCode = c.chipCode;
        Block block = programmedBlock();
        // The newer layout's "Prod" and long serial number stay in the block, so reading from the
        // wrong place would show up in the result.
        block[0x22] = 3;
        putText(block, 0x23, "OLD");
        block[0x40] = c.serialByte;
        putText(block, 0x46, "S123");
        sealChecksum(block);
        bench.program(block);

        const station::ChipInfo info = readChipInfo(bench.context, 0);
        EXPECT_EQ(info.product, "OLD");
        EXPECT_EQ(info.serialNumber, c.serial);
        EXPECT_EQ(info.vid, "110B");
    }
}

// The setting block is read once; the firmware's version block once more.
TEST(ChipInfoRead, ReadsTheSettingBlockOnce) {
    struct Case {
        const char* name;
        std::uint8_t flags;  // byte 0xAD
        bool blank;
        std::uint64_t reads;
    };
    for (const Case c : {Case{"no firmware", 0x04, false, 1}, Case{"firmware", 0x05, false, 2},
                         Case{"blank", 0x05, true, 1}}) {
        SCOPED_TRACE(c.name);
        ChipBench bench;
        Block block = programmedBlock();
        block[0xAD] = c.flags;
        sealChecksum(block);
        block[0x5F] ^= c.blank ? 0x01 : 0x00;
        bench.program(block);
        const std::uint64_t before =
            bench.station->requestCount(1, platform::sim::VendorKind::kReadFlash);

        EXPECT_EQ(readChipInfo(bench.context, 0).vid == "BLANK", c.blank);
        EXPECT_EQ(bench.station->requestCount(1, platform::sim::VendorKind::kReadFlash) - before,
                  c.reads);
    }
}

TEST(ChipInfoRead, DeviceThatDoesNotAnswerIsBlank) {
    ChipBench bench;
    bench.program(programmedBlock());
    ASSERT_TRUE(bench.station->unplug(1));

    EXPECT_EQ(readChipInfo(bench.context, 0).vid, "BLANK");
}

}  // namespace
}  // namespace qv::device
