// SPDX-License-Identifier: Apache-2.0
#include "pages/qc_config_page_model.h"

#include <gtest/gtest.h>

#include "config/qc_profile.h"
#include "support/station_folder.h"

namespace qv::pages {
namespace {

using testing::StationFolder;

std::string qcProfile(const StationFolder& s, const std::string& name) {
    return s.workDir() + "/QC Profile/" + name + ".ini";
}

// All twelve numbers differ, so a swapped field or slot shows up in a comparison. Slot 0 is stored
// under SATA, 1 under PATA and 2 under mPATA; the numbers run read minimum, read size, write
// minimum, write size.
station::QcSettings sample() {
    station::QcSettings s;
    s[0] = {"SATA1", 100, 64, 80, 32};
    s[1] = {"PATA1", 30, 16, 20, 8};
    s[2] = {"MPATA", 25, 12, 15, 6};
    return s;
}

TEST(QcProfileFile, SaveWritesFifteenKeysInStoredOrderAndLoadsThemBack) {
    StationFolder station;
    std::filesystem::create_directory(station.workDir() + "/QC Profile");
    const std::string path = qcProfile(station, "Q");
    ASSERT_EQ(config::saveQcSettings(station.ini(), path, sample()), 0);

    EXPECT_EQ(
        station.ini().getSection(path, "QC_SETTING"),
        (std::vector<std::string>{
            "PATA_LABEL=PATA1", "SATA_LABEL=SATA1", "mPATA_LABEL=MPATA", "PATA_Read_Min=30",
            "PATA_Read_Size=16", "PATA_Write_Min=20", "PATA_Write_Size=8", "SATA_Read_Min=100",
            "SATA_Read_Size=64", "SATA_Write_Min=80", "SATA_Write_Size=32", "mPATA_Read_Min=25",
            "mPATA_Read_Size=12", "mPATA_Write_Min=15", "mPATA_Write_Size=6"}));
    EXPECT_EQ(config::loadQcSettings(station.ini(), path), sample());
    EXPECT_EQ(config::loadQcSettings(station.ini(), qcProfile(station, "none")),
              station::QcSettings{});
}

TEST(QcConfigPage, OpeningMakesTheFolderAndRestoresLastUsed) {
    StationFolder station;
    station.writeFile("QC Profile/Alpha.ini", "[QC_SETTING]\r\nSATA_LABEL=A\r\n");
    station.writeFile("QC Profile/beta.ini", "[QC_SETTING]\r\nSATA_LABEL=B\r\nSATA_Read_Min=x\r\n");
    // BETA must find beta.ini whatever the case, and the page then shows the file's own spelling.
    // QCWork=1 is the disk size check.
    station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=BETA\r\nQCWork=1\r\n");

    QcConfigPageModel page(station.ini(), station.sink(), station.workDir());
    EXPECT_EQ(page.currentProfileName(), "beta");
    EXPECT_EQ(page.values()[0].label, "B");
    // "x" has no digits, so the number reads as 0 while the label still loads.
    EXPECT_EQ(page.values()[0].readMin, 0);
    EXPECT_EQ(page.qcType(), station::kQcTypeCheckDiskSize);
    EXPECT_FALSE(page.numbersEnabled());
    page.chooseQcType(station::kQcTypeTestDiskSpeed);
    EXPECT_TRUE(page.numbersEnabled());

    // A remembered profile that was deleted selects the first; no QC Profile
    // folder yet is made.
    StationFolder fresh;
    // 5 is not accepted as a QC type, so the page opens with -1, none chosen.
    fresh.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=gone\r\nQCWork=5\r\n");
    QcConfigPageModel empty(fresh.ini(), fresh.sink(), fresh.workDir());
    EXPECT_TRUE(std::filesystem::is_directory(fresh.workDir() + "/QC Profile"));
    EXPECT_EQ(empty.chooser().selection(), -1);
    EXPECT_EQ(empty.qcType(), -1);
    EXPECT_FALSE(empty.numbersEnabled());

    station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=gone\r\n");
    QcConfigPageModel restarted(station.ini(), station.sink(), station.workDir());
    EXPECT_EQ(restarted.currentProfileName(), "Alpha");
}

TEST(QcConfigPage, RunStartHandsOverTheBlockThenSavesLastUsedAndProfile) {
    StationFolder station;
    station.writeFile("QC Profile/Q.ini", "");
    QcConfigPageModel page(station.ini(), station.sink(), station.workDir());
    page.values() = sample();
    page.chooseQcType(station::kQcTypeCheckDiskSize);

    // Building the request also saves: the checks below find the profile and LastUsed written
    // although save() is not called.
    const station::QcRunBlock block = page.buildQcRequest(station::kModeMp | station::kModeSata);
    EXPECT_EQ(block.modeBits, 3u);
    EXPECT_EQ(block.qcType, 1);
    EXPECT_EQ(block.settings, sample());
    EXPECT_EQ(config::loadQcSettings(station.ini(), qcProfile(station, "Q")), sample());
    EXPECT_EQ(station.ini().getString(station.otherIni(), "LastUsed", "QCProfile", "", 48), "Q");
    EXPECT_EQ(station.ini().getInt(station.otherIni(), "LastUsed", "QCWork", 0), 1);
}

TEST(QcConfigPage, SaveAsLandsInQcProfileAndDeleteLoadsTheFirstRemaining) {
    StationFolder station;
    station.writeFile("QC Profile/A.ini", "[QC_SETTING]\r\nSATA_LABEL=first\r\n");
    station.writeFile("QC Profile/B.ini", "[QC_SETTING]\r\nSATA_LABEL=second\r\n");
    station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=B\r\n");
    QcConfigPageModel page(station.ini(), station.sink(), station.workDir());

    EXPECT_FALSE(page.saveAs("/elsewhere/C.ini"));  // engineering buttons hidden
    // 20 shows the engineering buttons; after the 9 further down, deleting is refused again.
    page.engineeringGesture(20);
    ASSERT_TRUE(page.engineeringButtons());
    page.values()[1].label = "copied";
    // Just the file name of the path counts: C.ini lands in QC Profile, and B stays the current
    // profile.
    ASSERT_TRUE(page.saveAs(station.outside().string() + "/C.ini"));
    EXPECT_EQ(config::loadQcSettings(station.ini(), qcProfile(station, "C"))[1].label, "copied");
    EXPECT_FALSE(std::filesystem::exists(station.outside() / "C.ini"));
    EXPECT_EQ(page.chooser().entries(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(page.currentProfileName(), "B");

    ASSERT_TRUE(page.deleteProfile());
    EXPECT_FALSE(std::filesystem::exists(qcProfile(station, "B")));
    EXPECT_EQ(page.currentProfileName(), "A");
    // Had B's values stayed in memory, the save below would write "second" into A.
    EXPECT_EQ(page.values()[0].label, "first");
    // A save now keeps A's own values.
    ASSERT_TRUE(page.save());
    EXPECT_EQ(config::loadQcSettings(station.ini(), qcProfile(station, "A"))[0].label, "first");

    page.engineeringGesture(9);
    EXPECT_FALSE(page.deleteProfile());
    EXPECT_TRUE(std::filesystem::exists(qcProfile(station, "A")));
}

TEST(QcConfigPage, HostileNamesAreRefusedAndNothingIsWrittenOutside) {
    StationFolder station;
    station.writeFile("QC Profile/ok.ini", "");
    station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=../../evil\r\n");
    QcConfigPageModel page(station.ini(), station.sink(), station.workDir());
    EXPECT_EQ(station.alerts(), (std::vector<std::string>{"Profile name not allowed: ../../evil"}));
    EXPECT_EQ(page.currentProfileName(), "ok");

    page.engineeringGesture(20);
    // The last part of this path is "..", which names a folder and not a profile.
    EXPECT_FALSE(page.saveAs("/somewhere/.."));
    EXPECT_FALSE(page.saveAs("/somewhere/bad\x01name.ini"));
    // Opening raised one alert, so just one of the two refusals above adds another.
    EXPECT_EQ(station.alerts().size(), 2u);
    page.close();
    // The listing starts above the work folder, so a file written beside it would appear here.
    EXPECT_EQ(station.allFiles(),
              (std::vector<std::string>{"station/Other.ini", "station/QC Profile/ok.ini"}));
}

}  // namespace
}  // namespace qv::pages
