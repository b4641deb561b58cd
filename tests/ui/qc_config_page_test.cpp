// SPDX-License-Identifier: Apache-2.0
#include "ui/qc_config_page.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config_test_support.h"
#include "pages/engineering_gesture.h"
#include "support/station_folder.h"
#include "ui/profile_chooser_box.h"

namespace qv::ui {
namespace {

using testing::choose;
using testing::control;
using testing::whenModal;

// Checks the QC configure page against a real profile folder. The fixture writes the profiles and
// Other.ini, builds the model over them and the page over the model; the tests then work the
// page's controls by id and look for the outcome in the edits or in the ini files. A gesture made
// directly on the model is followed by page->refresh() to bring it to the controls. The numbers
// below encode their place, tens digit for the disk type and units digit for the column, so a
// swapped field shows.
constexpr const char* kQc =
    "[QC_SETTING]\r\n"
    "PATA_LABEL=PATA35\r\nSATA_LABEL=SATADISK\r\nmPATA_LABEL=PATA25\r\n"
    "PATA_Read_Min=11\r\nPATA_Read_Size=12\r\nPATA_Write_Min=13\r\nPATA_Write_Size=14\r\n"
    "SATA_Read_Min=21\r\nSATA_Read_Size=22\r\nSATA_Write_Min=23\r\nSATA_Write_Size=24\r\n"
    "mPATA_Read_Min=31\r\nmPATA_Read_Size=32\r\nmPATA_Write_Min=33\r\nmPATA_Write_Size=34\r\n";

// Label box, minimum read, read size, minimum write, write size per row.
constexpr int kSataIds[] = {1006, 1009, 1013, 1016, 1019};
constexpr int kPata35Ids[] = {1005, 1008, 1012, 1015, 1018};
constexpr int kPata25Ids[] = {1007, 1010, 1014, 1017, 1020};

struct QcPageFixture : ::testing::Test {
    // Order matters: QCProfile in Other.ini picks the profile the page opens with, so the files
    // have to be on disk before the model and the page are built.
    QcPageFixture() {
        station.writeFile("QC Profile/Line.ini", kQc);
        station.writeFile("QC Profile/Other.ini", "[QC_SETTING]\r\nSATA_LABEL=X\r\n");
        station.writeFile("Other.ini", "[LastUsed]\r\nQCProfile=Line\r\n");
        model = std::make_unique<pages::QcConfigPageModel>(station.ini(), station.sink(),
                                                           station.workDir());
        page = std::make_unique<QcConfigPage>(*model);
    }
    QLineEdit* box(int id) { return control<QLineEdit>(*page, id); }

    // Declaration order is the lifetime rule: members die in reverse, so the page goes before the
    // model it was built on, and the model before the station whose ini and sink it was given.
    qv::testing::StationFolder station;
    std::unique_ptr<pages::QcConfigPageModel> model;
    std::unique_ptr<QcConfigPage> page;
};

TEST_F(QcPageFixture, LoadedProfileFillsTheTargetGroup) {
    EXPECT_EQ(page->windowTitle(), QStringLiteral(" QC Configure Page "));
    EXPECT_EQ(control<ProfileChooserBox>(*page, 1321)->currentText(), QStringLiteral("Line"));
    EXPECT_EQ(control<QComboBox>(*page, 1322)->currentText(), QStringLiteral("Test Disk Speed"));
    const std::pair<const int*, std::array<const char*, 5>> rows[] = {
        {kSataIds, {"SATADISK", "21", "22", "23", "24"}},
        {kPata35Ids, {"PATA35", "11", "12", "13", "14"}},
        {kPata25Ids, {"PATA25", "31", "32", "33", "34"}},
    };
    for (const auto& [ids, texts] : rows) {
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(box(ids[c])->text(), QString::fromLatin1(texts[c])) << ids[c];
        }
    }
    // isHidden(), not isVisible(): the page itself is not shown in this test, so isVisible() would
    // be false for its children whatever the gesture does.
    EXPECT_TRUE(control(*page, 1291)->isHidden());
    EXPECT_TRUE(control(*page, 1292)->isHidden());
    model->engineeringGesture(pages::kHitTestCloseBox);
    page->refresh();
    EXPECT_FALSE(control(*page, 1291)->isHidden());
    EXPECT_FALSE(control(*page, 1292)->isHidden());
}

TEST_F(QcPageFixture, CheckDiskSizeDisablesOnlyTheNumbers) {
    choose(control<QComboBox>(*page, 1322), 1);
    for (const int* ids : {kSataIds, kPata35Ids, kPata25Ids}) {
        EXPECT_TRUE(box(ids[0])->isEnabled()) << ids[0];
        // Starts at 1 because column 0 is the label, which stays editable in this mode.
        for (int c = 1; c < 5; ++c) {
            EXPECT_FALSE(box(ids[c])->isEnabled()) << ids[c];
        }
    }
    choose(control<QComboBox>(*page, 1322), 0);
    EXPECT_TRUE(box(kPata25Ids[4])->isEnabled());
}

TEST_F(QcPageFixture, EnterOnTheFocusedSavePressesIt) {
    // Emptied first, since the box holds 21 from the profile and the typed digits would join it.
    box(1009)->clear();
    QTest::keyClicks(box(1009), "42");
    QTest::keyClick(control<QPushButton>(*page, 1306), Qt::Key_Enter);
    EXPECT_EQ(station.ini().getInt(station.workDir() + "/QC Profile/Line.ini", "QC_SETTING",
                                   "SATA_Read_Min", 0),
              42);
}

TEST_F(QcPageFixture, TypedValuesAreSavedAndSaveAsLandsInQcProfile) {
    box(1009)->clear();
    QTest::keyClicks(box(1009), "7a7");  // digits only
    box(1007)->clear();
    QTest::keyClicks(box(1007), "NEWLABEL");
    control<QPushButton>(*page, 1306)->click();
    const std::string line = station.workDir() + "/QC Profile/Line.ini";
    EXPECT_EQ(station.ini().getInt(line, "QC_SETTING", "SATA_Read_Min", 0), 77);
    EXPECT_EQ(station.ini().getString(line, "QC_SETTING", "mPATA_LABEL", "", 32), "NEWLABEL");

    model->engineeringGesture(pages::kHitTestCloseBox);
    page->refresh();
    const std::filesystem::path elsewhere = station.outside() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    QString shownFolder;
    // Set up before the click on 1291, because that click runs the file dialog modally and returns
    // only once it is closed.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString((elsewhere / "Copy").string()));
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
        // QFileDialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    control<QPushButton>(*page, 1291)->click();
    EXPECT_EQ(shownFolder, QString::fromStdString(station.workDir() + "/QC Profile"));
    const std::string copy = station.workDir() + "/QC Profile/Copy.ini";
    EXPECT_EQ(station.ini().getInt(copy, "QC_SETTING", "SATA_Read_Min", 0), 77);
    // The file was picked in this folder, yet only its name is used: the copy goes to QC Profile
    // with .ini added.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // Line, Other and the new Copy.
    EXPECT_EQ(control<ProfileChooserBox>(*page, 1321)->count(), 3);

    control<QPushButton>(*page, 1292)->click();  // deletes "Line", shows the first left
    EXPECT_FALSE(std::filesystem::exists(line));
    EXPECT_EQ(control<ProfileChooserBox>(*page, 1321)->currentText(), QStringLiteral("Copy"));
    EXPECT_EQ(box(1009)->text(), QStringLiteral("77"));
}

}  // namespace
}  // namespace qv::ui
