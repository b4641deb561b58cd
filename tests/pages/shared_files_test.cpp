// SPDX-License-Identifier: Apache-2.0
// Files that other programs change while the station runs: the pages write
// only the keys they changed since they read a file, never go back behind
// a serial counter another program moved on, never replace a file locked
// read-only, and name every file they could not write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pages/mp_config_page_model.h"
#include "pages/qc_config_page_model.h"
#include "support/station_folder.h"

namespace qv::pages {
namespace {

using testing::StationFolder;

// Settings-only update with increasing decimal serials from 0099.
constexpr const char* kProfile =
    "[Setting]\r\nVID=0BDA\r\nPID=9210\r\nReversion=1.23\r\nUse_Vendor_Name=1\r\n"
    "Product=Bridge\r\nProduct_String=Line 3\r\n"
    "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=1\r\nUSB_Type=0\r\nLog_Format=2\r\n"
    "Driver_Power=0\r\nChipOperation=1\r\nSN_RANGE=10\r\nBarcode_String_Check=0099\r\n";

struct Station : StationFolder {
    Station() {
        writeFile("Profile/Line.ini", kProfile);
        writeFile("Other.ini", "[LastUsed]\r\nUserProfile=Line\r\n");
    }
    std::unique_ptr<MpConfigPageModel> page() {
        auto p = std::make_unique<MpConfigPageModel>(services(), sink(), workDir());
        p->setChipCode(0xD106);
        p->publish();
        alerts();
        return p;
    }
    // One START of `count` devices up to its serial advance.
    int start(MpConfigPageModel& page, int count) {
        if (!page.buildRunRequest(station::kModeMp, count)) {
            return -1;
        }
        return page.commitSerialAdvance(count);
    }
    // Replaces one "KEY=old" line of the profile, as an editor would.
    void edit(const std::string& from, const std::string& to) {
        std::string text = readFile("Profile/Line.ini");
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        writeFile("Profile/Line.ini", text);
    }
    bool has(const std::string& line) {
        return readFile("Profile/Line.ini").find(line + "\r\n") != std::string::npos;
    }
};

TEST(SharedProfile, AHandEditDuringARunSurvivesTheExitAndTheNextRun) {
    Station station;
    auto page = station.page();
    ASSERT_EQ(station.start(*page, 3), 0);
    ASSERT_TRUE(station.has("Barcode_String_Check=0102"));

    // During the run an engineer gives the profile a new product and moves
    // the counter past serials another station used.
    station.edit("Product=Bridge", "Product=Bridge II");
    station.edit("Barcode_String_Check=0102", "Barcode_String_Check=0150");
    // The exit writes neither back, and says what it found.
    page->close();
    EXPECT_TRUE(station.has("Product=Bridge II"));
    EXPECT_TRUE(station.has("Barcode_String_Check=0150"));
    EXPECT_EQ(station.alerts(),
              std::vector<std::string>{"Profile/Line.ini: another program changed "
                                       "Barcode_String_Check to 0150 (the station has 0102): "
                                       "serials go on from 0150"});

    // The next START goes on from the larger counter, with the new product.
    const auto request = page->buildRunRequest(station::kModeMp, 2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->productText, "Bridge II");
    EXPECT_EQ(request->serialStart, "0150");
    ASSERT_EQ(page->commitSerialAdvance(2), 0);
    EXPECT_TRUE(station.has("Barcode_String_Check=0152"));
    EXPECT_TRUE(station.has("Product=Bridge II"));
}

TEST(SharedProfile, ACounterMovedBehindThePageIsReconciledToTheLarger) {
    struct Case {
        const char* name;
        const char* fileSerial;  // what another program writes before the commit
        const char* runStart;    // where this run's serials start
        const char* stored;      // the counter after this run of 3
    };
    const Case cases[] = {
        {"moved on", "Barcode_String_Check=0200", "0200", "Barcode_String_Check=0203"},
        {"moved back", "Barcode_String_Check=0050", "0099", "Barcode_String_Check=0102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station station;
        auto page = station.page();
        // Between the request and its commit (the barcode dialogs), another
        // program writes the counter.
        ASSERT_TRUE(page->buildRunRequest(station::kModeMp, 3));
        station.edit("Barcode_String_Check=0099", c.fileSerial);
        ASSERT_EQ(page->commitSerialAdvance(3), 0);
        const std::string fileValue = std::string(c.fileSerial).substr(21);
        EXPECT_EQ(station.alerts(),
                  std::vector<std::string>{
                      "Profile/Line.ini: another program changed Barcode_String_Check to " +
                      fileValue + " (the station has 0099): serials go on from " + c.runStart});
        EXPECT_EQ(page->lineSerialStart().value_or("0099"), c.runStart);
        EXPECT_TRUE(station.has(c.stored));
    }
}

TEST(SharedProfile, ARangeCutByAnotherProgramKeepsTheSmallerAndMayRefuse) {
    Station station;
    auto page = station.page();
    ASSERT_TRUE(page->buildRunRequest(station::kModeMp, 3));
    station.edit("SN_RANGE=10", "SN_RANGE=2");
    EXPECT_EQ(page->commitSerialAdvance(3), ERANGE);
    EXPECT_EQ(station.alerts(),
              (std::vector<std::string>{"Profile/Line.ini: another program changed SN_RANGE to 2 "
                                        "(the station has 10): the smaller, 2, is kept",
                                        "No Enough Serial Number Range Left"}));
    EXPECT_TRUE(station.has("SN_RANGE=2"));
    EXPECT_TRUE(station.has("Barcode_String_Check=0099"));
}

TEST(SharedProfile, OnlyTheSerialAdvanceIsWrittenAndAReadOnlyProfileRefusesIt) {
    Station station;
    auto page = station.page();
    ASSERT_EQ(station.start(*page, 1), 0);  // the first START may normalise the file
    int replaces = 0;
    station.ini().setBeforeRenameHook([&](const std::string&) {
        ++replaces;
        return true;
    });
    ASSERT_EQ(station.start(*page, 1), 0);
    EXPECT_EQ(replaces, 1);
    page->close();
    EXPECT_EQ(replaces, 1);  // nothing changed since

    // Locked by an engineer: the run that needs its serials saved may not
    // start, and the file stays as it was.
    const std::string before = station.readFile("Profile/Line.ini");
    ::chmod(station.profile("Line").c_str(), 0444);
    EXPECT_EQ(station.start(*page, 1), EACCES);
    EXPECT_EQ(station.alerts(),
              (std::vector<std::string>{"Fail to write Profile/Line.ini: Permission denied",
                                        kSerialsNotSavedText}));
    EXPECT_EQ(station.readFile("Profile/Line.ini"), before);
    EXPECT_EQ(replaces, 1);
}

TEST(SharedProfile, FailedQcAndOtherIniSavesNameTheirFile) {
    StationFolder station;
    station.writeFile("QC Profile/Q.ini", "[QC_SETTING]\r\nSATA_LABEL=A\r\n");
    station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=Q\r\nQCWork=1\r\n");
    QcConfigPageModel page(station.ini(), station.sink(), station.workDir());
    page.values()[0].readMin = 50;
    page.chooseQcType(station::kQcTypeTestDiskSpeed);
    ::chmod((station.workDir() + "/QC Profile/Q.ini").c_str(), 0444);
    ::chmod(station.otherIni().c_str(), 0444);
    EXPECT_FALSE(page.save());
    page.close();
    EXPECT_EQ(station.alerts(),
              (std::vector<std::string>{"Fail to write QC Profile/Q.ini: Permission denied",
                                        "Fail to write Other.ini: Permission denied"}));
    EXPECT_EQ(station.readFile("QC Profile/Q.ini"), "[QC_SETTING]\r\nSATA_LABEL=A\r\n");
}

TEST(SharedProfile, AQcSaveKeepsWhatAnotherProgramChanged) {
    StationFolder station;
    station.writeFile("QC Profile/Q.ini", "[QC_SETTING]\r\nSATA_LABEL=A\r\nPATA_Read_Min=5\r\n");
    station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=Q\r\n");
    QcConfigPageModel page(station.ini(), station.sink(), station.workDir());
    station.writeFile("QC Profile/Q.ini", "[QC_SETTING]\r\nSATA_LABEL=B\r\nPATA_Read_Min=5\r\n");
    page.values()[1].readMin = 7;  // PATA
    ASSERT_TRUE(page.save());
    EXPECT_EQ(station.readFile("QC Profile/Q.ini"),
              "[QC_SETTING]\r\nSATA_LABEL=B\r\nPATA_Read_Min=7\r\n");
    EXPECT_EQ(page.values()[0].label, "B");
}

}  // namespace
}  // namespace qv::pages
