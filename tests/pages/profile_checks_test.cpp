// SPDX-License-Identifier: Apache-2.0
#include "pages/profile_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pages/mp_config_page_model.h"
#include "pages/qc_config_page_model.h"
#include "platform/clock.h"
#include "support/station_folder.h"

namespace qv::pages {
namespace {

using testing::StationFolder;

// Update with firmware and verify, increasing serials; four faults at once.
constexpr const char* kBroken =
    "[Setting]\r\nVID=0BD\r\nPID=9210\r\nReversion=0100\r\nFW_path=\\FW\\250ExFW_A.bin\r\n"
    "[GUI]\r\nLocal_FW=1\r\nSetup=1\r\nSN=3\r\nLogFile=0\r\nLog_Format=2\r\nChipOperation=1\r\n"
    "VerifyChip=1\r\nSN_RANGE=2\r\nBarcode_String_Check=0099\r\n";

TEST(ProfileChecks, EveryProblemIsListedAndStartStopsAtTheFirst) {
    StationFolder station;
    station.writeFile("Profile/Broken.ini", kBroken);
    station.writeFile("Other.ini", "[LastUsed]\r\nUserProfile=Broken\r\n");
    const std::vector<std::string> expected = {
        kReversionPointText, kVidWrongText, kNoVerifyItemText, "No Enough Serial Number Range Left",
        "Fail to open firmware file"};
    EXPECT_EQ(mpProfileProblems(station.workDir(), station.profile("Broken"), 4), expected);
    // Two devices fit the Range.
    EXPECT_EQ(mpProfileProblems(station.workDir(), station.profile("Broken"), 2).size(), 4u);

    MpConfigPageModel page(station.services(), station.sink(), station.workDir());
    page.setChipCode(0xD106);
    page.publish();
    station.alerts();
    EXPECT_FALSE(page.buildRunRequest(station::kModeMp, 4));
    EXPECT_EQ(station.alerts(), std::vector<std::string>{expected.front()});
}

TEST(ProfileChecks, AFieldRefusesWhatStartRefusesWithTheSameText) {
    struct Case {
        CheckedField field;
        const char* text;
        const char* refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {CheckedField::kReversion, "1.00", nullptr},
        {CheckedField::kReversion, "0100", kReversionPointText},
        {CheckedField::kReversion, "1.0", kReversionWrongText},
        {CheckedField::kReversion, "", kReversionWrongText},
        {CheckedField::kReversion, "\xe7\x89\x88.00", nullptr},  // four characters
        {CheckedField::kReversion,
         "1\xe7\x89\x88"
         "00",
         kReversionPointText},
        {CheckedField::kVid, "1D6B", nullptr},
        {CheckedField::kVid, "1D6", kVidWrongText},
        {CheckedField::kPid, "02500", kPidWrongText},
        {CheckedField::kPid, "0250", nullptr},
    };
    for (const Case& c : cases) {
        const char* got = fieldProblem(c.field, c.text);
        EXPECT_STREQ(got == nullptr ? "" : got, c.refusal == nullptr ? "" : c.refusal) << c.text;
    }
}

TEST(ProfileChecks, SaveAsIntoANewStationMakesTheProfileFolders) {
    StationFolder station;
    std::filesystem::remove_all(std::filesystem::path(station.workDir()) / "Profile");
    MpConfigPageModel page(station.services(), station.sink(), station.workDir());
    page.engineeringGesture(20);
    page.values().vid = "1D6B";
    ASSERT_TRUE(page.saveAs("/anywhere/First.ini"));
    EXPECT_TRUE(station.alerts().empty());
    EXPECT_NE(station.readFile("Profile/First.ini").find("VID=1D6B"), std::string::npos);

    QcConfigPageModel qc(station.ini(), station.sink(), station.workDir());
    std::filesystem::remove_all(std::filesystem::path(station.workDir()) / "QC Profile");
    qc.engineeringGesture(20);
    qc.values()[0].label = "QCSATA";
    ASSERT_TRUE(qc.saveAs("/anywhere/Line.ini"));
    EXPECT_NE(station.readFile("QC Profile/Line.ini").find("SATA_LABEL=QCSATA"), std::string::npos);
}

}  // namespace
}  // namespace qv::pages
