// SPDX-License-Identifier: Apache-2.0
#include "chip/setting_image.h"

#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

namespace qv::chip {
namespace {

namespace fs = std::filesystem;

// Owns a temporary directory for the lifetime of one test. The random suffix keeps test processes
// running at the same time from sharing a folder.
class ProfileDir {
  public:
    ProfileDir() {
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("qv_chip_image_" + std::to_string(seed()));
        fs::create_directories(dir_);
    }
    ~ProfileDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test run.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A profile whose [Setting] section holds the given lines.
    std::string write(const std::vector<std::string>& settingLines) {
        // The counter gives each profile its own name (p0.ini, p1.ini and so on), so a second
        // write in one test never replaces a file that an earlier path still points to.
        const std::string path = (dir_ / ("p" + std::to_string(count_++) + ".ini")).string();
        // Binary mode writes the CRLF endings exactly as given on each platform. The stream closes
        // when the function returns, so the file is complete before a reader opens it.
        std::ofstream out(path, std::ios::binary);
        out << "[Setting]\r\n";
        for (const auto& line : settingLines) {
            out << line << "\r\n";
        }
        return path;
    }

  private:
    fs::path dir_;
    int count_ = 0;
};

// Copies count bytes starting at offset. There is no range check: offset + count must not exceed
// the image size.
std::vector<std::uint8_t> bytesAt(const ChipSettingImage& image, std::size_t offset,
                                  std::size_t count) {
    return {image.begin() + static_cast<std::ptrdiff_t>(offset),
            image.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// The bytes a build without advanced keys always sets, by offset.
std::map<std::size_t, std::uint8_t> baseBytes() {
    std::map<std::size_t, std::uint8_t> bytes;
    for (std::size_t i = 0x67; i < 0xA7; ++i) {
        bytes[i] = 0xFF;
    }
    for (std::size_t i = 0x1A4; i < 0x1B7; ++i) {
        bytes[i] = 0xFF;
    }
    return bytes;
}

// GoogleTest creates a new fixture object for each test, so neither the store nor the profile
// files carry over from one test to the next.
class SettingImageTest : public ::testing::Test {
  protected:
    platform::IniStore ini_;
    ProfileDir dir_;
};

struct AdvancedKeyCase {
    const char* name;
    std::vector<std::string> lines;
    // Maps an offset to its byte. Leaving an offset out is itself a check, so a key that also
    // touched a neighbouring byte would fail its case.
    std::map<std::size_t, std::uint8_t> expected;  // every other byte is 0
};

// Byte order differs by key. The motor sleep time is stored in milliseconds, low byte first: 2 min
// 30 s is 150000 = 0x249F0, giving F0 49 02. Register entries put the high byte first: RR1=1F2A
// gives 1F 2A. Entries 1 and 8 fix the strides: three bytes for RR/RD (0xC8 + 7 * 3 = 0xDD) and
// two for SR/SD (0xB3 + 7 * 2 = 0xC1) and UR/UD.
TEST_F(SettingImageTest, EachAdvancedKeyLandsAtItsOffset) {
    // FW_setup_type=1 keeps 0xAD clear: a missing one reads as 0, which sets
    // bit 1 (firmware at 0x1000).
    const std::vector<AdvancedKeyCase> cases = {
        {"FW_setup_type missing", {}, {{0xAD, 0x02}}},
        {"SATA_before hex", {"FW_setup_type=1", "SATA_before=0x3C"}, {{0xB0, 0x3C}}},
        {"SATA_before low byte", {"FW_setup_type=1", "SATA_before=1A5"}, {{0xB0, 0xA5}}},
        {"SATA_after", {"FW_setup_type=1", "SATA_after=7f"}, {{0x62, 0x7F}}},
        {"MAX_U2_P", {"FW_setup_type=1", "MAX_U2_P=FA"}, {{0x1A2, 0xFA}}},
        // buffer 5 keeps four characters: "1234" of "12345"
        {"MAX_U3_P cut by its buffer", {"FW_setup_type=1", "MAX_U3_P=12345"}, {{0x1A3, 0x34}}},
        {"motor sleep 2 min 30 s",
         {"FW_setup_type=1", "Motor_Sleep_Time_min=2", "Motor_Sleep_Time_sec=30"},
         {{0x63, 0xF0}, {0x64, 0x49}, {0x65, 0x02}}},
        {"PowerOn_Delay_Time low 16 bits",
         {"FW_setup_type=1", "PowerOn_Delay_Time=0x12345"},
         {{0xA7, 0x45}, {0xA8, 0x23}}},
        {"LED_blink_mode decimal", {"FW_setup_type=1", "LED_blink_mode=200"}, {{0xA9, 200}}},
        {"LED_blink_timer decimal", {"FW_setup_type=1", "LED_blink_timer=12"}, {{0xAA, 12}}},
        {"counters",
         {"FW_setup_type=1", "RCounter=3", "UCounter=8", "SCounter=2"},
         {{0xC7, 3}, {0xE6, 8}, {0xB2, 2}}},
        {"register entry 1",
         {"FW_setup_type=1", "RR1=1F2A", "RD1=5"},
         {{0xC8, 0x1F}, {0xC9, 0x2A}, {0xCA, 0x05}}},
        {"register entry 8",
         {"FW_setup_type=1", "RR8=ABCD", "RD8=EF"},
         {{0xDD, 0xAB}, {0xDE, 0xCD}, {0xDF, 0xEF}}},
        {"SATA entries 1 and 8",
         {"FW_setup_type=1", "SR1=11", "SD1=22", "SR8=1", "SD8=2"},
         {{0xB3, 0x11}, {0xB4, 0x22}, {0xC1, 0x01}, {0xC2, 0x02}}},
        {"USB entries 1 and 8",
         {"FW_setup_type=1", "UR1=33", "UD1=44", "UR8=5", "UD8=6"},
         {{0xE7, 0x33}, {0xE8, 0x44}, {0xF5, 0x05}, {0xF6, 0x06}}},
        {"FW_setup_type 2 with sector",
         {"FW_setup_type=2", "FW_sector=5"},
         {{0xAD, 0x04}, {0x5B, 0x05}}},
        {"FW_setup_type 1 sets nothing", {"FW_setup_type=1", "FW_sector=5"}, {}},
        {"FW32k auto update",
         {"FW_setup_type=1", "FW32k_auto_update=1", "FW32k_sector=6"},
         {{0xC3, 0x5A}, {0x5C, 0x06}}},
        {"FW32k off keeps its sector out", {"FW_setup_type=1", "FW32k_sector=6"}, {}},
        {"Pata_Parameter low nibble", {"FW_setup_type=1", "Pata_Parameter=21"}, {{0x24, 0x50}}},
        {"XROM_enable", {"FW_setup_type=1", "XROM_enable=1"}, {{0xAD, 0x01}}},
        {"mask 1 bits",
         {"FW_setup_type=1", "InitU2U3=1", "USBreset=1", "CWBR_X_function=2"},
         {{0xAF, 0x89}}},
        {"mask 2 bits",
         {"FW_setup_type=1", "DoATAPI=1", "SCSIRW=1", "SCSI_ReadToc=1"},
         {{0xAE, 0x89}}},
        {"switches",
         {"FW_setup_type=1", "Motor_Sleep=1", "Write_Protection=1", "4k_sector=1"},
         {{0x5E, 0x01}, {0x60, 0x01}, {0xB1, 0x01}}},
        {"Use_Vendor_Name marker", {"FW_setup_type=1", "Use_Vendor_Name=1"}, {{0x04, 0x01}}},
        {"keys that never reach the image",
         {"FW_setup_type=1", "HD_Lock=1", "GPIO_CP=1", "CPUmode=3", "W_MODE=1"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChipSettingImage image;
        // The filler shows that applyAdvancedSettings clears the image itself. Any byte it failed
        // to reset would still read 0xEE instead of the expected 0.
        image.fill(0xEE);
        applyAdvancedSettings(ini_, dir_.write(c.lines), image);
        for (std::size_t i = 0; i < image.size(); ++i) {
            const auto it = c.expected.find(i);
            EXPECT_EQ(image[i], it == c.expected.end() ? 0 : it->second) << "offset " << i;
        }
    }
}

// Bad text must never leave a stray byte behind. Hex and decimal keys both end at 0 unless the
// text begins with a digit of the radix, so "9z" still yields 9.
TEST_F(SettingImageTest, NumberTextsThatAreNotNumbersAreLeftOutOrZero) {
    const std::string path = dir_.write({
        "SATA_before=zz",  // guarded: left out
        "SATA_after=-1",   // a sign is not a digit
        "PowerOn_Delay_Time=x",
        "LED_blink_mode=abc",
        "LED_blink_timer=9z",  // the leading number counts
        "RCounter=garbage",
        "RR1=QQ",
        "RD1=",
        "SR1=g1",
        "MAX_U2_P=0x",  // "0" then an x
        "Motor_Sleep_Time_min=9999999",
        "Motor_Sleep_Time_sec=-5",
    });
    // Needs no initial value, because applyAdvancedSettings zeroes the image before it writes.
    ChipSettingImage image;
    applyAdvancedSettings(ini_, path, image);
    EXPECT_EQ(image[0xB0], 0);
    EXPECT_EQ(image[0x62], 0);
    EXPECT_EQ(bytesAt(image, 0xA7, 2), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(image[0xA9], 0);
    EXPECT_EQ(image[0xAA], 9);
    EXPECT_EQ(image[0xC7], 0);
    EXPECT_EQ(bytesAt(image, 0xC8, 3), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(image[0xB3], 0);
    EXPECT_EQ(image[0x1A2], 0);
    // Huge and negative integers wrap in 32 bits instead of overflowing.
    const std::uint32_t expectedMs = (9999999u * 60u - 5u) * 1000u;
    EXPECT_EQ(bytesAt(image, 0x63, 4),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(expectedMs),
                                         static_cast<std::uint8_t>(expectedMs >> 8),
                                         static_cast<std::uint8_t>(expectedMs >> 16),
                                         static_cast<std::uint8_t>(expectedMs >> 24)}));
}

TEST(ParseUnsignedText, Radixes) {
    struct Case {
        const char* text;
        int radix;
        std::optional<std::uint32_t> expected;
    };
    // Leading blanks are skipped and parsing stops at the first character that is not a digit.
    // With no digit at all the result is nullopt, which callers can tell apart from a real 0. "0x"
    // and "0xG" still give 0 because the leading zero counts, and a value over 32 bits saturates
    // at 0xFFFFFFFF instead of wrapping.
    const Case cases[] = {
        {"0BDA", 16, 0x0BDA},
        {"0x1f", 16, 0x1F},
        {"  12", 10, 12},
        {"12ab", 10, 12},
        {"", 16, std::nullopt},
        {"zz", 16, std::nullopt},
        {"-1", 10, std::nullopt},
        {"FFFFFFFFFF", 16, 0xFFFFFFFFu},
        {"0x", 16, 0},
        {"0xG", 16, 0},
        {"A", 10, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseUnsignedText(c.text, c.radix), c.expected) << c.text << " radix " << c.radix;
    }
}

// A valid baseline from which each test changes just the field it is about. Several expected bytes
// follow from these values, so a change here shifts the results of the tests that use it.
SettingImageInputs plainInputs() {
    SettingImageInputs inputs;
    inputs.vidText = "0BDA";
    inputs.pidText = "1234";
    inputs.manufacturerText = "ABC";
    inputs.productText = "Disk";
    inputs.revisionText = "1.23";
    inputs.driverStrengthIndex = 2;
    inputs.spiSizeIndex = 1;
    inputs.setupType = 1;
    return inputs;
}

TEST_F(SettingImageTest, ProfileWithoutAdvancedKeysGivesOnlyThePageBytes) {
    // "Update Setting": no firmware placement either. The page's own keys in
    // the file play no part; the page values do.
    auto inputs = plainInputs();
    // Setup type 0 is what suppresses the firmware bits. With any other value, the missing
    // FW_setup_type key would set 0xAD to 0x02.
    inputs.setupType = 0;
    const auto build = buildChipSettingImage(ini_, dir_.write({"VID=FFFF"}), inputs);
    auto expected = baseBytes();
    // VID and PID are stored low byte first: "0BDA" becomes DA 0B and "1234" becomes 34 12. The
    // profile's VID=FFFF must not show up here.
    expected[0x00] = 0xDA;
    expected[0x01] = 0x0B;
    expected[0x02] = 0x34;
    expected[0x03] = 0x12;
    // Driver strength index 2 is the bit pair 10 repeated through each byte, which is 0xAA, over
    // the eight bytes 0x25 to 0x2C.
    for (std::size_t i = 0x25; i < 0x2D; ++i) {
        expected[i] = 0xAA;
    }
    // The revision is stored as bare characters from 0x33 on. Unlike the vendor strings it has no
    // length byte.
    const std::string revision = "1.23";
    for (std::size_t i = 0; i < revision.size(); ++i) {
        expected[0x33 + i] = static_cast<std::uint8_t>(revision[i]);
    }
    // These two bytes come from spiSizeIndex 1. No vendor strings are expected, although
    // plainInputs supplies them, because the profile does not turn on Use_Vendor_Name.
    expected[0xAB] = 0xFA;
    expected[0xAC] = 0x03;
    for (std::size_t i = 0; i < build.image.size(); ++i) {
        const auto it = expected.find(i);
        EXPECT_EQ(build.image[i], it == expected.end() ? 0 : it->second) << "offset " << i;
    }
    EXPECT_EQ(build.fwAddress, 0u);

    // With firmware, the missing FW_setup_type reads as 0: firmware at 0x1000.
    inputs.setupType = 1;
    const auto withFirmware = buildChipSettingImage(ini_, dir_.write({}), inputs);
    EXPECT_EQ(withFirmware.image[0xAD], 0x02);
    EXPECT_EQ(withFirmware.fwAddress, 0x1000u);
}

TEST_F(SettingImageTest, DriverStrengthAndSpiSizeSelections) {
    const std::string path = dir_.write({});
    // Each value is the two-bit index repeated four times, that is index * 0x55: 0, 0x55, 0xAA,
    // 0xFF.
    const std::uint8_t strength[] = {0x00, 0x55, 0xAA, 0xFF};
    for (int index = 0; index < 4; ++index) {
        auto inputs = plainInputs();
        inputs.driverStrengthIndex = index;
        const auto image = buildChipSettingImage(ini_, path, inputs).image;
        EXPECT_EQ(bytesAt(image, 0x25, 8), std::vector<std::uint8_t>(8, strength[index]));
    }
    struct Spi {
        int index;
        std::uint8_t ab, ac;
    };
    // Index -1, with nothing selected, must give the same bytes as index 3. Index 4 is the one
    // choice here that changes 0xAB as well as 0xAC.
    const Spi spi[] = {{0, 0xFA, 0x01}, {1, 0xFA, 0x03}, {2, 0xFA, 0x07},
                       {3, 0xFA, 0x00}, {4, 0x00, 0x50}, {-1, 0xFA, 0x00}};
    for (const auto& s : spi) {
        auto inputs = plainInputs();
        inputs.spiSizeIndex = s.index;
        const auto image = buildChipSettingImage(ini_, path, inputs).image;
        EXPECT_EQ(bytesAt(image, 0xAB, 2), (std::vector<std::uint8_t>{s.ab, s.ac})) << s.index;
    }
}

TEST_F(SettingImageTest, VendorStringsFollowUseVendorName) {
    auto inputs = plainInputs();
    auto off = buildChipSettingImage(ini_, dir_.write({"Use_Vendor_Name=0"}), inputs).image;
    // With the key off, both the length bytes and the first text byte stay 0, even though the page
    // texts are filled in.
    EXPECT_EQ(off[0x04], 0);
    EXPECT_EQ(off[0x05], 0);
    EXPECT_EQ(off[0x3B], 0);

    auto on = buildChipSettingImage(ini_, dir_.write({"Use_Vendor_Name=1"}), inputs).image;
    // A length byte comes first, then the text. applyAdvancedSettings alone leaves a marker of 1
    // at 0x04; the finished build holds the manufacturer's length there instead.
    EXPECT_EQ(bytesAt(on, 0x04, 4), (std::vector<std::uint8_t>{3, 'A', 'B', 'C'}));
    EXPECT_EQ(bytesAt(on, 0x3B, 5), (std::vector<std::uint8_t>{4, 'D', 'i', 's', 'k'}));

    // Over-long page texts never spill into the next field.
    inputs.manufacturerText = std::string(40, 'M');
    inputs.productText = std::string(40, 'P');
    inputs.revisionText = "1.2345";
    auto longTexts = buildChipSettingImage(ini_, dir_.write({"Use_Vendor_Name=1"}), inputs).image;
    // 31 characters fill 0x05 to 0x23 exactly. One more would land on 0x24, the Pata_Parameter
    // byte. In the same way the product text ends at 0x5A, just before the firmware sector at
    // 0x5B.
    EXPECT_EQ(longTexts[0x04], 31);
    EXPECT_EQ(longTexts[0x24], 0);
    EXPECT_EQ(longTexts[0x3B], 31);
    EXPECT_EQ(longTexts[0x5B], 0);
    // Only the first four characters of "1.2345" are kept, and the byte after them stays 0.
    EXPECT_EQ(bytesAt(longTexts, 0x33, 5), (std::vector<std::uint8_t>{'1', '.', '2', '3', 0}));
}

TEST_F(SettingImageTest, MultiByteStringsCountCharacters) {
    auto inputs = plainInputs();
    inputs.manufacturerText =
        "\xE4\xB8\xAD"
        "A";  // one CJK character and "A"
    const auto image = buildChipSettingImage(ini_, dir_.write({"Use_Vendor_Name=1"}), inputs).image;
    // Two characters: the length says 2 and the first two bytes of the
    // 8-bit form follow (the reader shows one byte per character).
    EXPECT_EQ(image[0x04], 2);
    EXPECT_NE(image[0x05], 0);
    EXPECT_EQ(image[0x07], 0);
}

TEST_F(SettingImageTest, SetupTypeAndFirmwareAddress) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int setupType;
        std::uint32_t fwAddress;
    };
    // Sector numbers are in units of 0x1000, so FW_sector=5 gives 0x5000. On the page side only
    // setup type 0 drops the placement; -1, with nothing selected, behaves like a normal
    // placement. A FW_setup_type outside 0 to 2, such as 7, falls back to 0x2000.
    const std::vector<Case> cases = {
        {"type 0 places at 0x1000", {"FW_setup_type=0"}, 1, 0x1000},
        {"type 1 places at 0x2000", {"FW_setup_type=1"}, 1, 0x2000},
        {"type 2 at the sector", {"FW_setup_type=2", "FW_sector=5"}, 1, 0x5000},
        {"other type", {"FW_setup_type=7"}, 1, 0x2000},
        {"nothing selected still places", {"FW_setup_type=2", "FW_sector=3"}, -1, 0x3000},
        {"Update Setting has no placement", {"FW_setup_type=2", "FW_sector=5"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = plainInputs();
        inputs.setupType = c.setupType;
        const auto build = buildChipSettingImage(ini_, dir_.write(c.lines), inputs);
        EXPECT_EQ(build.fwAddress, c.fwAddress);
    }

    // Setup type 0 must also erase what the profile asks for. These keys would otherwise leave
    // 0xAD at 0x05 (type 2 plus XROM_enable), non-zero masks in 0xAE and 0xAF, and 0x5A in 0xC3.
    auto inputs = plainInputs();
    inputs.setupType = 0;
    const auto cleared =
        buildChipSettingImage(ini_,
                              dir_.write({"FW_setup_type=2", "XROM_enable=1", "InitU2U3=1",
                                          "DoATAPI=1", "FW32k_auto_update=1", "Motor_Sleep=1"}),
                              inputs)
            .image;
    EXPECT_EQ(bytesAt(cleared, 0xAD, 3), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(cleared[0xC3], 0);
    EXPECT_EQ(cleared[0x5E], 1);  // motor sleep survives; only bit 3 goes
}

TEST(FirmwareAddress, LegacyFlagAndSelectors) {
    struct Case {
        // Each field is named after the hex offset it is written to in the loop below.
        std::uint8_t b5E, bC3, b5C, bAD, b5B;
        std::uint32_t expected;
    };
    // Bit 3 of 0x5E takes priority: the address is then sector 0x5C if 0xC3 holds 0x5A, and 0x2000
    // otherwise. Without that flag, bits 1 and 2 of 0xAD choose. For example 0x05 has selector 2,
    // so sector 9 from 0x5B gives 0x9000, while 0x03 has selector 1 and gives 0x1000.
    const Case cases[] = {
        {0x08, 0x00, 0x07, 0x00, 0x00, 0x2000},  // legacy 32K flag
        {0x08, 0x5A, 0x07, 0x02, 0x00, 0x7000},  // legacy with auto-update sector
        {0xFF, 0x5A, 0x07, 0x02, 0x00, 0x1000},  // erased byte is no flag
        {0x00, 0x00, 0x00, 0x03, 0x00, 0x1000},  // bit 0 does not move the selector
        {0x00, 0x00, 0x00, 0x05, 0x09, 0x9000},
        {0x00, 0x00, 0x00, 0x06, 0x00, 0x3000},  // selector 3
    };
    for (const auto& c : cases) {
        ChipSettingImage image{};
        image[0x5E] = c.b5E;
        image[0xC3] = c.bC3;
        image[0x5C] = c.b5C;
        image[0xAD] = c.bAD;
        image[0x5B] = c.b5B;
        EXPECT_EQ(firmwareAddress(image), c.expected)
            << std::hex << int(c.b5E) << " " << int(c.bAD);
    }
}

TEST_F(SettingImageTest, VirtualOddSizeAndCdAddress) {
    struct Case {
        std::int32_t sizeMb;
        std::vector<std::uint8_t> units;
        std::vector<std::uint8_t> cdAddress;
    };
    // A unit is 32 MB, or 16384 blocks of 2048 bytes, and the count is size / 32 + 1: 650 gives 21
    // (0x15). The CD address is the block count as minutes, seconds and frames at 75 frames a
    // second: 21 * 16384 = 344064 = 76:27:39. Negative sizes count as 0, and large ones are held
    // at 63 units.
    const Case cases[] = {
        {650, {0x15, 0x00}, {76, 27, 39}},        {0, {0x01, 0x00}, {3, 38, 34}},  // 16384 blocks
        {2015, {0x3F, 0x00}, {229, 22, 42}},  // the largest that fits
        {2016, {0x3F, 0x00}, {229, 22, 42}},  // clamped, no overflow
        {INT32_MAX, {0x3F, 0x00}, {229, 22, 42}}, {-100, {0x01, 0x00}, {3, 38, 34}},
    };
    const std::string path = dir_.write({"4k_sector=1"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeMb);
        auto inputs = plainInputs();
        inputs.virtualOdd = true;
        inputs.virtualOddSizeMb = c.sizeMb;
        const auto image = buildChipSettingImage(ini_, path, inputs).image;
        // The virtual disc takes over 0xAB and 0xAC, so the SPI size selection from plainInputs no
        // longer shows there.
        EXPECT_EQ(bytesAt(image, 0xAB, 2), c.units);
        EXPECT_EQ(bytesAt(image, 0x1FC, 3), c.cdAddress);
        // 4k_sector supplies bit 0 and the virtual disc adds bit 4. The build has to combine the
        // two instead of overwriting the byte.
        EXPECT_EQ(image[0xB1], 0x11);
        EXPECT_EQ(image[0x1FB], 1);
    }
}

// This check refuses a size that buildChipSettingImage would quietly clamp, so a caller can report
// it first. The limit is 2015 because 2016 / 32 + 1 would be 64 units. With the virtual disc off,
// the size does not matter.
TEST(VirtualOddSizeFits, RefusesWhatTheImageCannotHold) {
    EXPECT_TRUE(virtualOddSizeFits(true, 2015));
    EXPECT_TRUE(virtualOddSizeFits(true, 0));
    EXPECT_FALSE(virtualOddSizeFits(true, 2016));
    EXPECT_FALSE(virtualOddSizeFits(true, -1));
    EXPECT_TRUE(virtualOddSizeFits(false, 5000));
}

TEST(StampSerialNumber, SerialFieldAndChecksum) {
    ChipSettingImage image{};
    image[0x00] = 0xDA;
    image[0x5E] = 0x10;
    image[0x60] = 0x77;  // outside the sum
    ChipSettingImage copy = image;
    stampSerialNumber(copy, "12345678");
    EXPECT_EQ(copy[0x100], 8);
    EXPECT_EQ(bytesAt(copy, 0x101, 9),
              (std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', 0}));
    // The sum starts from 0x5A and keeps the low byte: 0xDA + 0x10 + 0x5A = 0x144, stored as 0x44.
    // Byte 0x5E counts; 0x60 does not.
    EXPECT_EQ(copy[0x5F], (0xDA + 0x10 + 0x5A) & 0xFF);
    EXPECT_TRUE(settingBlockValid(copy));

    ChipSettingImage other = image;
    stampSerialNumber(other, "X");
    EXPECT_EQ(other[0x5F], copy[0x5F]);  // the serial lies outside the sum

    // A 40-character serial keeps 31; a shorter one stamped over it leaves no tail.
    std::string longSerial;
    for (int i = 0; i < 40; ++i) {
        longSerial += static_cast<char>('A' + i % 26);
    }
    stampSerialNumber(copy, longSerial);
    EXPECT_EQ(copy[0x100], 31);
    EXPECT_EQ(copy[0x101 + 30], static_cast<std::uint8_t>(longSerial[30]));
    EXPECT_EQ(copy[0x101 + 31], 0);
    stampSerialNumber(copy, "99");
    EXPECT_EQ(copy[0x100], 2);
    // Offset 0x103 held the third character of the long serial, so a 0 here shows that the old
    // text was cleared before the new one was written.
    EXPECT_EQ(copy[0x103], 0);
}

TEST(SettingBlockValid, ChecksumTest) {
    ChipSettingImage erased;
    erased.fill(0xFF);
    EXPECT_FALSE(settingBlockValid(erased));

    ChipSettingImage zero{};
    EXPECT_FALSE(settingBlockValid(zero));  // checksum would be 0x5A
    zero[0x5F] = 0x5A;
    EXPECT_TRUE(settingBlockValid(zero));
    // Changing one summed byte raises the expected checksum to 0x5B while 0x5A is still stored, so
    // the block is refused.
    zero[0x5E] = 1;
    EXPECT_FALSE(settingBlockValid(zero));
    EXPECT_FALSE(settingBlockValid(std::span<const std::uint8_t>(zero).first(100)));
}

TEST_F(SettingImageTest, DecodeShowsWhatTheBuildStored) {
    auto inputs = plainInputs();
    // No FW_setup_type is given, so it reads as 0. Together with XROM_enable this makes 0xAD 0x03,
    // which still decodes to 0x1000 because bit 0 is not part of the selector.
    const auto build =
        buildChipSettingImage(ini_, dir_.write({"Use_Vendor_Name=1", "XROM_enable=1"}), inputs);
    ChipSettingImage copy = build.image;
    stampSerialNumber(copy, "SN0042");
    const DecodedSetting decoded = decodeSettingBlock(copy);
    EXPECT_EQ(decoded.vid, "0BDA");
    EXPECT_EQ(decoded.pid, "1234");
    EXPECT_EQ(decoded.revision, "1.23");
    EXPECT_EQ(decoded.manufacturer, "ABC");
    EXPECT_EQ(decoded.product, "Disk");
    EXPECT_EQ(decoded.serialNumber, "SN0042");
    EXPECT_TRUE(decoded.firmwarePresent);
    EXPECT_EQ(decoded.firmwareAddress, 0x1000u);
}

TEST(DecodeSettingBlock, HostileBlocks) {
    // Lengths of 255 read to the block's end and no further; bytes above
    // 0x7F are one character each.
    ChipSettingImage block;
    block.fill(0xFF);
    const DecodedSetting decoded = decodeSettingBlock(block);
    EXPECT_EQ(decoded.vid, "FFFF");
    // The serial text starts at 0x101, so 255 characters end exactly at 0x1FF, the last byte of
    // the block. The count is in characters because a byte above 0x7F takes more than one byte in
    // UTF-8.
    EXPECT_EQ(platform::utf8Length(decoded.serialNumber), 255u);
    EXPECT_EQ(platform::utf8Length(decoded.revision), 4u);

    // Two bytes are enough for the VID, read low byte first. A field that lies beyond the end of
    // the data decodes as empty text.
    const std::vector<std::uint8_t> shortBlock = {0x34, 0x12};
    const DecodedSetting fromShort = decodeSettingBlock(shortBlock);
    EXPECT_EQ(fromShort.vid, "1234");
    EXPECT_EQ(fromShort.serialNumber, "");

    ChipSettingImage revision{};
    revision[0x33] = '1';
    revision[0x34] = '.';
    revision[0x35] = 0;  // a reader stops at the NUL
    revision[0x36] = '9';
    EXPECT_EQ(decodeSettingBlock(revision).revision, "1.");
}

// The byte at 0x1F9 selects the form. With 0x07 or 0x08 the version is the hex digits of 0x1F9 and
// 0x1FA; with 0x09 it comes from 0x1FE and 0x1FF instead. A block too short to hold these bytes
// gives empty text.
TEST(FirmwareVersionFromFlash, NewAndOldForms) {
    std::vector<std::uint8_t> block(512, 0);
    block[0x1F9] = 0x08;
    block[0x1FA] = 0x12;
    block[0x1FE] = 0x07;
    block[0x1FF] = 0x05;
    EXPECT_EQ(firmwareVersionFromFlash(block), "0812");
    block[0x1F9] = 0x07;
    EXPECT_EQ(firmwareVersionFromFlash(block), "0712");
    block[0x1F9] = 0x09;
    EXPECT_EQ(firmwareVersionFromFlash(block), "0705");
    EXPECT_EQ(firmwareVersionFromFlash(std::span<const std::uint8_t>(block).first(10)), "");
}

}  // namespace
}  // namespace qv::chip
