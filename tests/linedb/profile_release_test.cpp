// SPDX-License-Identifier: Apache-2.0
// A release's content without a database: what is compared, how the red
// line reads, and what writing a release back into a station keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "linedb/profile_release.h"
#include "platform/sha256.h"

namespace qv::linedb {
namespace {

namespace fs = std::filesystem;

// Compares releases built in memory first, then reads and writes real files in a temporary folder.
// The first tests fix the order of the differences, the text made from them and the JSON form of
// the keys. The file tests read a release from one set of files, change the files to look like
// another station and write the release back. A second read must then compare equal, which ties
// reading, writing and comparing together.
ReleaseContent content(std::vector<IniKey> mp, std::string qc = "", std::vector<IniKey> qcKeys = {},
                       std::string sum = "") {
    ReleaseContent c;
    c.profile = "Line3";
    c.mpSettings = std::move(mp);
    c.qcProfile = std::move(qc);
    c.qcSettings = std::move(qcKeys);
    c.firmwareSha256 = std::move(sum);
    return c;
}

TEST(ProfileRelease, DifferencesInReleaseOrderThenTheStationsOwn) {
    const ReleaseContent released =
        content({{"Setting", "VID", "1D6B"}, {"Setting", "PID", "0250"}, {"GUI", "Setup", "0"}},
                "Fast", {{"QC_SETTING", "SATA_Read_Min", "30"}}, "aaaaaaaaaaaaaaaa");
    EXPECT_TRUE(compareRelease(released, released).empty());

    // The keys stand in another order, and "pid" is in lower case, to show that neither position
    // nor case counts as a difference. Setup is missing here and Extra is missing in the release,
    // so both kinds of one-sided key occur.
    const ReleaseContent local =
        content({{"Setting", "pid", "0251"}, {"Setting", "VID", "1D6C"}, {"GUI", "Extra", "1"}},
                "Fast", {{"QC_SETTING", "SATA_Read_Min", "40"}}, "bbbbbbbbbbbbbbbb");
    const std::vector<ReleaseDifference> d = compareRelease(local, released);
    // Four differences come from the profile (VID, PID, Setup, Extra), one from the QC limit and
    // one from the firmware checksum.
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].name, "VID");
    // The name is spelled as in the release, although the station wrote it in lower case.
    EXPECT_EQ(d[1].name, "PID");  // keys compare without regard to case
    EXPECT_EQ(d[2].name, "Setup");
    EXPECT_EQ(d[2].local, "(none)");
    EXPECT_EQ(d[3].name, "Extra");
    EXPECT_EQ(d[3].released, "(none)");
    EXPECT_EQ(d[4].name, "QC SATA_Read_Min");
    EXPECT_EQ(d[5].name, "firmware SHA-256");
    // The line spells out the first three differences and counts the others: six found, three
    // shown, "and 3 more". With a single difference, as in the next check, the tail is left out.
    EXPECT_EQ(differenceLine("Line3", 7, d),
              "Profile Line3 differs from release 7: VID 1D6C, release 1D6B; PID 0251, "
              "release 0250; Setup (none), release 0; and 3 more");
    EXPECT_EQ(differenceLine("Line3", 7, {d[0]}),
              "Profile Line3 differs from release 7: VID 1D6C, release 1D6B");

    // Another QC profile is one difference, not one per key.
    const std::vector<ReleaseDifference> qc =
        compareRelease(content(released.mpSettings, "Slow", {}, released.firmwareSha256), released);
    // The station side has no QC keys at all while the release has one. Since the profile names
    // already differ, the missing key is not reported as well.
    ASSERT_EQ(qc.size(), 1u);
    EXPECT_EQ(qc[0].name + " " + qc[0].local + ", release " + qc[0].released,
              "QC profile Slow, release Fast");
}

TEST(ProfileRelease, KeysSurviveTheirJsonAndRefuseAnythingElse) {
    // The value holds a quote, a backslash and a three-byte UTF-8 character, the parts that JSON
    // escaping could spoil. Comparing the whole vector also checks that the order is kept.
    const std::vector<IniKey> keys = {{"Setting", "Manu", "Qu\"or\\vane \xe5\x93\x81"},
                                      {"GUI", "SN", "3"}};
    std::vector<IniKey> back;
    ASSERT_TRUE(keysFromJson(keysToJson(keys), back));
    EXPECT_EQ(back, keys);
    // The form is an array of arrays with three strings each. An object, a pair, a triple of
    // numbers and a bare string inside the array all have to be refused.
    for (const char* bad : {"", "{}", "[[\"a\",\"b\"]]", "[[1,2,3]]", "[\"x\"]"}) {
        EXPECT_FALSE(keysFromJson(bad, back)) << bad;
    }
}

// Gives each test a folder of its own with the two profile subfolders of a station, plus file
// helpers that do not alter the bytes. The same ini_ serves all reads and writes of a test, so it
// must also notice files that the test rewrites directly.
class StationFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qv-release-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reaches TearDown, so leftovers under the same name are
        // cleared before the folders are made.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Profile");
        fs::create_directories(dir_ / "QC Profile");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the CRLF endings and the firmware bytes as given. The temporary stream
        // closes at the end of the statement, so the content is on disk before the code under test
        // reads it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    platform::IniStore ini_;
};

TEST_F(StationFiles, ReadLeavesTheSerialCounterOutAndWriteKeepsTheStations) {
    write("Profile/Line3.ini",
          "[Setting]\r\nVID=1D6B\r\nFW_path=\\fw.bin\r\n[GUI]\r\nSetup=1\r\nLocal_FW=1\r\n"
          "SN_RANGE=500\r\nBarcode_String_Check=0042\r\n");
    write("QC Profile/Fast.ini", "[QC_SETTING]\r\nSATA_Read_Min=30\r\n");
    // The length is given because the third byte is zero; without it the string would end after
    // two bytes.
    write("fw.bin", std::string("\x01\x02\x00\x03", 4));
    ReleaseContent release;
    std::string failure;
    ASSERT_EQ(readReleaseContent(ini_, dir_.string(), "Line3", "Fast", release, failure), 0)
        << failure;
    // These keys belong to the single station. If they travelled with a release, writing it
    // elsewhere would overwrite that station's serial counter.
    for (const IniKey& k : release.mpSettings) {
        EXPECT_NE(k.key, "SN_RANGE");
        EXPECT_NE(k.key, "Barcode_String_Check");
        EXPECT_NE(k.key, "UserPofile");
    }
    ASSERT_TRUE(release.firmware);
    EXPECT_EQ(*release.firmware, std::string("\x01\x02\x00\x03", 4));
    EXPECT_EQ(release.firmwareSha256, platform::sha256Hex(std::string("\x01\x02\x00\x03", 4)));
    ASSERT_EQ(release.qcSettings.size(), 1u);

    // Another station: its own serial counter, an old VID and firmware.
    write("Profile/Line3.ini",
          "[Setting]\r\nVID=1D6C\r\n[GUI]\r\nSN_RANGE=77\r\nBarcode_String_Check=9000\r\n");
    write("fw.bin", "old");
    // The QC file is removed so that the write has to create it, while the profile and firmware
    // files are there to be changed.
    fs::remove(dir_ / "QC Profile/Fast.ini");
    ASSERT_EQ(writeReleaseContent(ini_, dir_.string(), release, failure), 0) << failure;
    const std::string profile = read("Profile/Line3.ini");
    // The profile is merged and not replaced: VID comes from the release, while SN_RANGE=77 and
    // the barcode text stay as this station had them.
    EXPECT_NE(profile.find("VID=1D6B"), std::string::npos) << profile;
    EXPECT_NE(profile.find("SN_RANGE=77"), std::string::npos) << profile;
    EXPECT_NE(profile.find("Barcode_String_Check=9000"), std::string::npos) << profile;
    EXPECT_EQ(read("fw.bin"), std::string("\x01\x02\x00\x03", 4));
    EXPECT_NE(read("QC Profile/Fast.ini").find("SATA_Read_Min=30"), std::string::npos);

    ReleaseContent again;
    ASSERT_EQ(readReleaseContent(ini_, dir_.string(), "Line3", "Fast", again, failure), 0);
    // The two stations' counters still differ, 500 against 77, yet the comparison is empty because
    // the read leaves those keys out.
    EXPECT_TRUE(compareRelease(again, release).empty());
}

TEST_F(StationFiles, MissingFilesAreNamed) {
    ReleaseContent release;
    std::string failure;
    // A missing profile gives 1, and the failure text names the file, so the operator can see what
    // to look for.
    EXPECT_EQ(readReleaseContent(ini_, dir_.string(), "None", "", release, failure), 1);
    EXPECT_NE(failure.find("None.ini"), std::string::npos) << failure;
    // Setup=1 with a firmware path makes the firmware part of the content, so a file that cannot
    // be read fails the whole read.
    write("Profile/Line3.ini", "[Setting]\r\nFW_path=/nowhere/fw.bin\r\n[GUI]\r\nSetup=1\r\n");
    EXPECT_EQ(readReleaseContent(ini_, dir_.string(), "Line3", "", release, failure), 1);
    EXPECT_NE(failure.find("/nowhere/fw.bin"), std::string::npos) << failure;
    EXPECT_EQ(readReleaseContent(ini_, dir_.string(), "Line3", "Gone", release, failure), 1);
}

}  // namespace
}  // namespace qv::linedb
