// SPDX-License-Identifier: Apache-2.0
#include "chip/firmware_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace qv::chip {
namespace {

namespace fs = std::filesystem;

// A firmware whose tail holds the given bytes at 0xFF9..0xFFF.
std::vector<std::uint8_t> firmware(std::array<std::uint8_t, 7> tail) {
    // Index times 7, cut to a byte, runs through all 256 values before it repeats, so data shifted
    // by a few bytes would not compare equal. The seven tail bytes from 0xFF9 end exactly at
    // 0x1000.
    std::vector<std::uint8_t> bytes(kFirmwareSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::copy(tail.begin(), tail.end(), bytes.begin() + 0xFF9);
    return bytes;
}

// Tail with a good checksum: masks 01 02, family 07, version 10.
std::vector<std::uint8_t> goodFirmware() {
    // Byte 0xFFB is the low byte of the sum of 0xFFC to 0xFFF, here in hex 01 + 02 + 07 + 10 = 1A.
    return firmware({0, 0, 0x1A, 0x01, 0x02, 0x07, 0x10});
}

std::vector<std::string> alertLines(station::NotificationQueue& queue) {
    std::vector<std::string> lines;
    for (auto& n : queue.drain()) {
        if (const auto* line = std::get_if<station::MessageLine>(&n.payload)) {
            EXPECT_EQ(n.id, station::WindowMessage::kMessageLine);
            EXPECT_EQ(line->kind, station::LineKind::kAlert);
            lines.push_back(line->text);
        }
    }
    return lines;
}

class FirmwareFileTest : public ::testing::Test {
  protected:
    FirmwareFileTest() {
        // A random number in the name keeps test processes that run at the same time out of each
        // other's directory.
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("qv_chip_fw_" + std::to_string(seed()));
        fs::create_directories(dir_ / "FW");
        fs::create_directories(dir_ / "Profile");
        request_.workDir = dir_.string();
        request_.localFw = true;
        request_.reportFailures = true;
        request_.settings.setupType = 1;
        request_.settings.vidText = "0BDA";
        request_.chipCode = kSupportedChipCode;
        request_.updateChip = true;
    }
    ~FirmwareFileTest() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes FW/<name> and points the request at it the way a profile
    // stores it.
    void useFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Opening truncates, so a second call with the same name replaces the file. The stream
        // closes on return, before check reads the bytes.
        std::ofstream out(dir_ / "FW" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        request_.fwPathText = "\\FW\\" + name;
    }
    std::string makeProfile() {
        const std::string path = (dir_ / "Profile" / "Job.ini").string();
        // InitU2U3 and SCSIRW start at 1 so that a rewrite to 0 is visible. The temporary stream
        // closes at the end of its statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << "[Setting]\r\nVID=0BDA\r\nInitU2U3=1\r\n"
                                                 "SCSIRW=1\r\n[GUI]\r\nSetup=1\r\n";
        return path;
    }
    int check() { return checkFirmwareFile(request_, data_, ini_, queue_); }

    fs::path dir_;
    platform::IniStore ini_;
    station::NotificationQueue queue_;
    ChipCheckRequest request_;
    ChipData data_;
};

TEST_F(FirmwareFileTest, GoodFileGivesDataVersionAndMasks) {
    useFile("250ExFW_A.bin", goodFirmware());
    // A bit set beforehand shows that the check only adds bit 0: 0x04 becomes 0x05.
    data_.image[0xAD] = 0x04;
    ASSERT_EQ(check(), 0);
    EXPECT_TRUE(alertLines(queue_).empty());
    EXPECT_EQ(data_.fwPath, dir_.string() + "/FW/250ExFW_A.bin");
    ASSERT_TRUE(data_.fwData);
    EXPECT_EQ(*data_.fwData, goodFirmware());
    EXPECT_EQ(data_.fwLength, 4096u);
    EXPECT_EQ(data_.fwVersionText, "0710");
    EXPECT_EQ(data_.image[0xAD], 0x05);
    EXPECT_EQ(data_.image[0xAE], 0x01);
    EXPECT_EQ(data_.image[0xAF], 0x02);
}

TEST_F(FirmwareFileTest, RefusalsAndTheirLines) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::uint8_t> bytes;
        const char* line;
    };
    auto badChecksum = goodFirmware();
    badChecksum[0xFFB] = 0x1B;
    auto oversized = goodFirmware();
    oversized.resize(1 << 20, 0xAB);
    auto truncated = goodFirmware();
    truncated.resize(4095);
    std::vector<std::uint8_t> dual = goodFirmware();
    dual.insert(dual.end(), dual.begin(), dual.end());
    // A wrong name or length gives one line, a bad sum the other. The file name must begin with
    // the signature in its exact case, and a valid length does not make up for a missing one. In
    // the garbage row the last four bytes add up to 0x3FC, whose low byte FC is not the stored FF.
    const std::vector<Case> cases = {
        {"checksum", "250ExFW_A.bin", badChecksum, kFirmwareChecksumFailText},
        {"signature not at the start", "A_250ExFW.bin", goodFirmware(), kWrongFirmwareText},
        {"signature case counts", "250exfw.bin", goodFirmware(), kWrongFirmwareText},
        {"4097 bytes", "250ExFW_A.bin",
         [] {
             auto b = goodFirmware();
             b.push_back(0);
             return b;
         }(),
         kWrongFirmwareText},
        {"truncated", "250ExFW_A.bin", truncated, kWrongFirmwareText},
        {"empty", "250ExFW_A.bin", {}, kWrongFirmwareText},
        {"oversized", "250ExFW_A.bin", oversized, kWrongFirmwareText},
        {"8192 without signature", "fw.bin", dual, kWrongFirmwareText},
        {"garbage", "250ExFW_G.bin", std::vector<std::uint8_t>(4096, 0xFF),
         kFirmwareChecksumFailText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useFile(c.file, c.bytes);
        EXPECT_EQ(check(), 1);
        EXPECT_EQ(alertLines(queue_), std::vector<std::string>{c.line});
        // Bit 0 marks firmware as present, so a refusal must leave it clear.
        EXPECT_EQ(data_.image[0xAD] & 1, 0);
    }
}

TEST_F(FirmwareFileTest, OpenFailures) {
    // A FIFO with no writer would block a plain open() for ever: refused at
    // once like any other file that is not a regular one.
    ASSERT_EQ(::mkfifo((dir_ / "FW" / "250ExFW_pipe.bin").c_str(), 0600), 0);
    for (const char* path : {"\\FW\\250ExFW_missing.bin", "\\FW", "\\FW\\250ExFW_pipe.bin"}) {
        request_.fwPathText = path;
        EXPECT_EQ(check(), 1) << path;
    }
    request_.fwPathText = "/dev/null";  // a character device
    // With localFw off the path is taken as it stands, not joined to the work directory.
    request_.localFw = false;
    EXPECT_EQ(check(), 1);
    request_.fwPathText = "";
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(alertLines(queue_), std::vector<std::string>(5, kFailToOpenFirmwareText));
}

TEST_F(FirmwareFileTest, SilentWhileTheReportFlagIsOff) {
    request_.reportFailures = false;
    useFile("250ExFW_A.bin", {1, 2, 3});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(queue_.size(), 0u);
}

// The check passes without looking at the path: an empty one would be refused with type 1. The old
// fwPath value shows that nothing was written.
TEST_F(FirmwareFileTest, SetupTypeOtherThanOneOpensNothing) {
    for (int setupType : {0, -1}) {
        request_.settings.setupType = setupType;
        request_.fwPathText = "";
        data_.fwPath = "before";
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(data_.fwPath, "before");
        EXPECT_FALSE(data_.fwData);
    }
    EXPECT_EQ(queue_.size(), 0u);
}

TEST_F(FirmwareFileTest, DualFileHalfSelection) {
    struct Case {
        std::uint8_t lowFamily, highFamily, highMask1;
        std::size_t half;
    };
    // In these rows the second half wins when its family is 7 and either the first half's is not,
    // or its own byte at 0xFFD is 7 or more. So 7/7 with 7 gives half 1, 7/7 with 6 gives half 0,
    // and 8/8 gives half 0 despite the 9.
    const Case cases[] = {
        {8, 7, 0, 1}, {7, 8, 9, 0}, {8, 8, 9, 0},
        {7, 7, 7, 1}, {7, 7, 6, 0}, {7, 7, 0xFF, 1},  // unsigned: 0xFF is 7 or more
        {0, 7, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.lowFamily) << "/" << int(c.highFamily) << "/" << int(c.highMask1));
        auto first = firmware({0, 0, 0, 0x00, 0x00, c.lowFamily, 0x01});
        first[0xFFB] = static_cast<std::uint8_t>(first[0xFFE] + first[0xFFF]);
        auto second = firmware({0, 0, 0, 0x00, c.highMask1, c.highFamily, 0x02});
        // The cast drops the carry: FF + 07 + 02 is 0x108, stored as 08.
        second[0xFFB] = static_cast<std::uint8_t>(second[0xFFD] + second[0xFFE] + second[0xFFF]);
        second[0] = 0x5E;  // tells the halves apart
        std::vector<std::uint8_t> file = first;
        file.insert(file.end(), second.begin(), second.end());

        // The result is a byte offset, 0 or kFirmwareSize, not a half number.
        EXPECT_EQ(selectFirmwareHalf(file), c.half * kFirmwareSize);
        useFile("260ExFW_dual.bin", file);
        ASSERT_EQ(check(), 0);
        EXPECT_EQ(*data_.fwData, c.half == 0 ? first : second);
        EXPECT_EQ(data_.fwLength, 4096u);
    }
}

TEST(FirmwareVersionText, NewAndOldForms) {
    // With 0x08 or 0x07 at 0xFF9 the text comes from 0xFF9 and 0xFFA; with 0 there it comes from
    // 0xFFE and 0xFFF, even if 0xFFA is set. A buffer too short to hold the tail gives an empty
    // text.
    EXPECT_EQ(firmwareVersionText(firmware({0x08, 0x12, 0, 0, 0, 0x07, 0x05})), "0812");
    EXPECT_EQ(firmwareVersionText(firmware({0x07, 0xAB, 0, 0, 0, 0x07, 0x05})), "07AB");
    EXPECT_EQ(firmwareVersionText(firmware({0x00, 0x12, 0, 0, 0, 0x07, 0x05})), "0705");
    EXPECT_EQ(firmwareVersionText(std::vector<std::uint8_t>(10)), "");
}

TEST_F(FirmwareFileTest, RewritesTheSeventeenFunctionKeysOfTheProfile) {
    request_.profilePath = makeProfile();
    // mask 2 (0xFFC) = 0x81: DoATAPI, SCSI_ReadToc; mask 1 (0xFFD) = 0x06:
    // SetFeature, StorageInit.
    useFile("250ExFW_B.bin", firmware({0, 0, 0x8E, 0x81, 0x06, 0x07, 0x00}));
    ASSERT_EQ(check(), 0);
    // After XROM_enable the keys follow the bits of mask 1, then those of mask 2, lowest first.
    // 0x06 is bits 1 and 2, the second and third key of its eight; 0x81 is bits 0 and 7, the first
    // and last. XROM_enable is 1 here and 0 further down, where both masks are 0.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"XROM_enable", "1"},     {"InitU2U3", "0"}, {"SetFeature", "1"},    {"StorageInit", "1"},
        {"USBreset", "0"},        {"Suspend", "0"},  {"Quit_Suspend", "0"},  {"Setup_CMD", "0"},
        {"CWBR_X_function", "0"}, {"DoATAPI", "1"},  {"SCSIMD_sense6", "0"}, {"Idle_Loop", "0"},
        {"SCSIRW", "0"},          {"U3config", "0"}, {"GetDescBos", "0"},    {"SetU1U2at", "0"},
        {"SCSI_ReadToc", "1"},
    };
    for (const auto& [key, value] : expected) {
        // The default ? tells a key that was never written from one written as 0.
        EXPECT_EQ(ini_.getString(request_.profilePath, "Setting", key, "?", 8), value) << key;
    }
    EXPECT_EQ(ini_.getString(request_.profilePath, "Setting", "VID", "", 8), "0BDA");
    EXPECT_EQ(ini_.getInt(request_.profilePath, "GUI", "Setup", 0), 1);

    useFile("250ExFW_C.bin", firmware({0, 0, 0x07, 0x00, 0x00, 0x07, 0x00}));
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(ini_.getString(request_.profilePath, "Setting", "XROM_enable", "?", 8), "0");
}

// The alert about the profile does not depend on reportFailures, unlike the firmware alerts. Its
// text names the profile relative to the work directory.
TEST_F(FirmwareFileTest, FailedRewriteIsShownEvenWhileReportsAreOff) {
    request_.profilePath = makeProfile();
    request_.reportFailures = false;
    useFile("250ExFW_B.bin", goodFirmware());
    // The write fails at its last step, as on a full or read-only disk.
    ini_.setBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_EQ(check(), 0);  // the firmware itself is good
    EXPECT_EQ(alertLines(queue_),
              std::vector<std::string>{"Fail to write Profile/Job.ini: Operation canceled"});
}

TEST_F(FirmwareFileTest, NoProfileNoRewriteAndFailedCheckNoRewrite) {
    const std::string path = makeProfile();
    useFile("250ExFW_B.bin", goodFirmware());
    ASSERT_EQ(check(), 0);  // profilePath empty: nothing written
    EXPECT_EQ(ini_.getString(path, "Setting", "XROM_enable", "missing", 16), "missing");

    request_.profilePath = path;
    auto bad = goodFirmware();
    // Flipping bit 0 turns 0x1A into 0x1B, so the check fails and the profile must stay as it was.
    bad[0xFFB] ^= 1;
    useFile("250ExFW_B.bin", bad);
    ASSERT_EQ(check(), 1);
    EXPECT_EQ(ini_.getString(path, "Setting", "XROM_enable", "missing", 16), "missing");
}

TEST_F(FirmwareFileTest, RunKeepsItsBufferWhenTheCheckRunsAgain) {
    useFile("250ExFW_A.bin", goodFirmware());
    ASSERT_EQ(check(), 0);
    // Copying the pointer shares the buffer. A later check must therefore allocate a new one, or a
    // run holding this copy would see its firmware change.
    const station::FirmwareData runBuffer = data_.fwData;  // what a run request copies

    auto other = goodFirmware();
    other[0] = 0x42;
    useFile("250ExFW_A.bin", other);
    ASSERT_EQ(check(), 0);
    EXPECT_NE(data_.fwData, runBuffer);
    EXPECT_EQ(*runBuffer, goodFirmware());
    EXPECT_EQ(data_.fwData->at(0), 0x42);
}

TEST(ResolveFirmwarePath, RelativeAndFull) {
    // The leading backslash is optional, and backslashes become slashes. With the last argument
    // false the path comes back unchanged.
    EXPECT_EQ(resolveFirmwarePath("/st", "\\FW\\250ExFW_A.bin", true), "/st/FW/250ExFW_A.bin");
    EXPECT_EQ(resolveFirmwarePath("/st", "FW\\250ExFW_A.bin", true), "/st/FW/250ExFW_A.bin");
    EXPECT_EQ(resolveFirmwarePath("/st", "/opt/fw/250ExFW_A.bin", false), "/opt/fw/250ExFW_A.bin");
    // Only the last path component counts, with either separator; a directory named 250ExFW does
    // not help.
    EXPECT_TRUE(hasFirmwareSignature("C:\\FW\\260ExFW.bin"));
    EXPECT_FALSE(hasFirmwareSignature("/250ExFW/fw.bin"));
}

TEST_F(FirmwareFileTest, PrepareChipProgramming) {
    useFile("250ExFW_A.bin", goodFirmware());

    // No supported bridge found: refused without a line, nothing built.
    request_.chipCode = 0xD105;
    data_.image[0] = 0x99;
    EXPECT_EQ(prepareChipProgramming(request_, data_, ini_, queue_), 1);
    EXPECT_EQ(data_.image[0], 0x99);
    EXPECT_EQ(queue_.size(), 0u);

    // Virtual ODD too large for the image: refused with its line.
    request_.chipCode = kSupportedChipCode;
    request_.settings.virtualOdd = true;
    // 2016 is refused and 2015 passes below, which pins the limit between them.
    request_.settings.virtualOddSizeMb = 2016;
    EXPECT_EQ(prepareChipProgramming(request_, data_, ini_, queue_), 1);
    EXPECT_EQ(alertLines(queue_), std::vector<std::string>{kVirtualOddTooLargeText});
    request_.settings.virtualOddSizeMb = 2015;

    ASSERT_EQ(prepareChipProgramming(request_, data_, ini_, queue_), 0);
    // The low byte of VID 0x0BDA, which also shows that the 0x99 set above was overwritten.
    EXPECT_EQ(data_.image[0x00], 0xDA);
    EXPECT_EQ(data_.image[0xAD], 0x03);  // FW_setup_type 0 + firmware present
    EXPECT_EQ(data_.image[0xAE], 0x01);
    EXPECT_EQ(data_.fwAddress, 0x1000u);
    EXPECT_TRUE(data_.fwData);

    // Neither Update nor Verify: the firmware is not checked.
    request_.updateChip = false;
    request_.fwPathText = "\\FW\\gone.bin";
    // A new object, since data_ still holds firmware from the accepted call.
    ChipData fresh;
    EXPECT_EQ(prepareChipProgramming(request_, fresh, ini_, queue_), 0);
    EXPECT_FALSE(fresh.fwData);
    EXPECT_EQ(fresh.image[0xAD], 0x02);

    // Verify alone checks it.
    request_.verifyChip = true;
    EXPECT_EQ(prepareChipProgramming(request_, fresh, ini_, queue_), 1);
    EXPECT_EQ(alertLines(queue_), std::vector<std::string>{kFailToOpenFirmwareText});
}

}  // namespace
}  // namespace qv::chip
