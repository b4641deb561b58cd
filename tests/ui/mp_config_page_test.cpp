// SPDX-License-Identifier: Apache-2.0
#include "ui/mp_config_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "config_test_support.h"
#include "pages/engineering_gesture.h"
#include "support/station_folder.h"
#include "ui/advanced_setting_dialog.h"
#include "ui/edit_controls.h"
#include "ui/power_setting_dialog.h"
#include "ui/profile_chooser_box.h"
#include "ui/serial_edit.h"

namespace qv::ui {
namespace {

using testing::choose;
using testing::control;
using testing::whenModal;

// Many tests below depend on these exact values, so a change here means changing their
// expectations too. SN=3 picks the fourth serial type, a decimal counter, which in turn decides
// which characters the serial box takes. The four characters of 0099 give the length label its
// "4". The two READ keys differ, 30 and 300, so a test can tell which one the page shows.
constexpr const char* kLine =
    "[Setting]\r\n"
    "VID=0BDA\r\n"
    "PID=9210\r\n"
    "Use_Vendor_Name=1\r\n"
    "Manu=ACME\r\n"
    "Product=Bridge\r\n"
    "Reversion=1.23\r\n"
    "FW_path=/FW/250ExFW_A.bin\r\n"
    "Product_String=QV-250 Line 3\r\n"
    "[GUI]\r\n"
    "Local_FW=1\r\n"
    "Setup=1\r\n"
    "SN=3\r\n"
    "SPIsize=2\r\n"
    "LogFile=1\r\n"
    "USB_Type=0\r\n"
    "Log_Format=2\r\n"
    "Driver_Power=1\r\n"
    "ChipOperation=1\r\n"
    "VerifyChip=1\r\n"
    "VerifyChip_VID=1\r\n"
    "VerifyChip_SN=1\r\n"
    "SN_RANGE=10\r\n"
    "USB2.0_READ=30\r\n"
    "USB3.0_READ=300\r\n"
    "Disk_Label=QCDISK\r\n"
    "Barcode_String_Check=0099\r\n"
    "[PowerSetting]\r\n"
    "B3_56=7\r\n";

// A station folder with the "Line" profile remembered and one spare.
struct PageFixture : ::testing::Test {
    // Only the files are written here, and the page is not yet built. Other.ini names Line as the
    // last used profile, which is why the page comes up with it rather than Spare.
    PageFixture() {
        station.writeFile("Profile/Line.ini", kLine);
        station.writeFile("Profile/Spare.ini", "[Setting]\r\nVID=1111\r\n");
        station.writeFile("Other.ini", "[LastUsed]\r\nUserProfile=Line\r\n");
    }
    // Kept apart from the constructor so that a test can first rewrite, add or remove station
    // files; the page shows what is on disk when this runs. Call it once per test: a second call
    // would replace the model while the first page, built on it, still exists.
    void open() {
        model = std::make_unique<pages::MpConfigPageModel>(station.services(), station.sink(),
                                                           station.workDir());
        page = std::make_unique<MpConfigPage>(*model, station.ini());
    }
    // The gesture goes straight to the model, not through the page, so the page has to be
    // refreshed by hand before the buttons appear.
    void showEngineeringButtons() {
        model->engineeringGesture(pages::kHitTestCloseBox);
        page->refresh();
    }
    // The default QWidget type is enough for state shared by all widgets, such as enabled, hidden
    // or geometry. Name the real class when a test needs its text, index or tick.
    template <typename T = QWidget>
    T* at(int id) {
        return control<T>(*page, id);
    }
    QString text(int id) { return at<QLineEdit>(id)->text(); }
    bool enabled(int id) { return at(id)->isEnabled(); }
    bool ticked(int id) { return at<QCheckBox>(id)->isChecked(); }

    // The declaration order matters: members are destroyed in reverse, so the page goes before the
    // model it was built on, and the model before the station whose services it was given.
    qv::testing::StationFolder station;
    std::unique_ptr<pages::MpConfigPageModel> model;
    std::unique_ptr<MpConfigPage> page;
};

// Three entries walk through the check. "0100" has no dot after its first digit, "1." has the dot
// but no digits behind it, and "1.00" passes. Each one is finished with Return before its tooltip
// is read, and the good value must also clear the earlier message.
TEST_F(PageFixture, AFieldSaysAtOnceWhatStartWouldRefuse) {
    open();
    auto* reversion = at<QLineEdit>(1172);
    reversion->setFocus();
    // Selecting the whole text makes the typed keys replace it; without this they would be added
    // to the 1.23 from the profile.
    reversion->selectAll();
    QTest::keyClicks(reversion, QStringLiteral("0100"));
    QTest::keyClick(reversion, Qt::Key_Return);
    EXPECT_EQ(reversion->toolTip(), QStringLiteral("Reversion Should Be *.**"));
    reversion->selectAll();
    QTest::keyClicks(reversion, QStringLiteral("1."));
    QTest::keyClick(reversion, Qt::Key_Return);
    EXPECT_EQ(reversion->toolTip(), QStringLiteral("Reversion String Wrong"));
    reversion->selectAll();
    QTest::keyClicks(reversion, QStringLiteral("1.00"));
    QTest::keyClick(reversion, Qt::Key_Return);
    EXPECT_TRUE(reversion->toolTip().isEmpty());
    EXPECT_EQ(model->values().reversion, "1.00");
}

TEST_F(PageFixture, LoadedProfileFillsItsBoxes) {
    open();
    EXPECT_EQ(page->windowTitle(), QStringLiteral(" MP Configure Page "));
    EXPECT_EQ(at<ProfileChooserBox>(107)->currentText(), QStringLiteral("Line"));
    EXPECT_EQ(at<ProfileChooserBox>(107)->count(), 2);

    // Box 1255 expects 30, the USB2.0_READ value, because USB_Type=0 leaves list 1264 on its first
    // entry. The USB3.0_READ value of 300 appears only after that list is changed.
    const std::pair<int, const char*> texts[] = {
        {1227, "0BDA"},          {1228, "9210"},   {1007, "ACME"}, {1229, "Bridge"},
        {1172, "1.23"},          {1253, "0099"},   {1317, "10"},   {1198, "/FW/250ExFW_A.bin"},
        {1279, "QV-250 Line 3"}, {1224, "QCDISK"}, {1255, "30"}};
    for (const auto& [id, expected] : texts) {
        // The id is streamed into the failure message, since a loop would otherwise not tell which
        // control failed.
        EXPECT_EQ(text(id), QString::fromUtf8(expected)) << id;
    }
    const std::pair<int, int> lists[] = {{1200, 1}, {1101, 3}, {1022, 2}, {1254, 1},
                                         {1287, 2}, {1020, 1}, {1264, 0}};
    for (const auto& [id, expected] : lists) {
        EXPECT_EQ(at<QComboBox>(id)->currentIndex(), expected) << id;
    }
    EXPECT_EQ(at<QComboBox>(1254)->itemText(1), QStringLiteral("By SN"));
    for (int id : {1242, 1249, 1251, 1029}) {
        EXPECT_TRUE(ticked(id)) << id;
    }
    // Box 1031 belongs to VerifyChip_REV, a key kLine does not have, so this also checks that a
    // missing key loads as unticked.
    for (int id : {1252, 1031, 1030, 1032, 104, 1238}) {
        EXPECT_FALSE(ticked(id)) << id;
    }
    EXPECT_EQ(at<QLabel>(1286)->text(), QStringLiteral("Decimal"));
    EXPECT_EQ(at<QLabel>(1270)->text(), QStringLiteral("4"));
    // The number in these captions is the length limit, so it must agree with the maxLength
    // checked just below.
    EXPECT_EQ(at<QLabel>(1267)->text(), QStringLiteral("Manufactory (31)"));
    EXPECT_EQ(at<QLabel>(1268)->text(), QStringLiteral("Product (31)"));
    EXPECT_EQ(at<QLineEdit>(1007)->maxLength(), 31);
    EXPECT_EQ(at<QLineEdit>(1227)->maxLength(), 4);
    EXPECT_EQ(at<SerialEdit>(1253)->maxLength(), 31);

    // Place in dialog units and colours.
    const DialogUnits du(page->font());
    // The expected rectangle is worked out from the page's own font, so no pixel numbers tied to
    // one machine's font are written here.
    EXPECT_EQ(at(1227)->geometry(), du.rect(274, 66, 40, 14));
    EXPECT_EQ(at(1198)->palette().color(QPalette::Text), QColor(10, 100, 180));
    EXPECT_EQ(at(1267)->palette().color(QPalette::WindowText), QColor(0, 0, 200));
    EXPECT_EQ(at(1266)->palette().color(QPalette::WindowText), QColor(200, 0, 200));

    // Hidden controls exist and stay hidden; the engineering buttons too.
    for (int id :
         {1028, 1027, 1199, 106,  1290, 110,  120,  1295, 104,  103,  1128, 1127, 1224, 1277, 1201,
          108,  1141, 1142, 1173, 1238, 1264, 1255, 1256, 1265, 1263, 1266, 1269, 1324, 1323}) {
        // isHidden reads the control's own flag. isVisible would also depend on the page being on
        // screen, and open() does not show it.
        EXPECT_TRUE(at(id)->isHidden()) << id;
    }
    showEngineeringButtons();
    for (int id : {1290, 110, 120}) {
        EXPECT_FALSE(at(id)->isHidden()) << id;
        EXPECT_TRUE(enabled(id)) << id;
    }
    // The gesture reveals three buttons but not this one, which opens the power dialog.
    EXPECT_TRUE(at(1295)->isHidden());
}

TEST_F(PageFixture, EnabledStatesFollowEachBoxAndList) {
    open();
    const std::vector<int> chipFields = {1200, 1101, 1022, 1227, 1228, 1172, 1253, 1007, 1229};
    // The profile loads with this box ticked, so the first click unticks it and disables the
    // fields, and the second brings them back. Box 1249 further down works the same way.
    at<QCheckBox>(1242)->click();
    for (int id : chipFields) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    at<QCheckBox>(1242)->click();
    for (int id : chipFields) {
        EXPECT_TRUE(enabled(id)) << id;
    }

    choose(at<QComboBox>(1200), 0);
    EXPECT_FALSE(enabled(105));
    choose(at<QComboBox>(1200), 1);
    EXPECT_TRUE(enabled(105));
    EXPECT_FALSE(enabled(1141));  // no setup type allows a virtual ODD

    // An ASSERT, not an EXPECT, because the steps after it choose serial types by index and would
    // mean nothing with a different list.
    ASSERT_EQ(at<QComboBox>(1101)->count(), 6);
    EXPECT_EQ(at<QComboBox>(1101)->itemText(0), QStringLiteral("Barcode Reader"));
    EXPECT_EQ(at<QComboBox>(1101)->itemText(5),
              QStringLiteral("User Define + Increase (Upper Hexa)"));
    choose(at<QComboBox>(1101), 2);  // "Date (YYYYMMDD)"
    EXPECT_FALSE(enabled(1253));
    EXPECT_FALSE(enabled(1317));
    EXPECT_EQ(at<QLabel>(1286)->text(), QStringLiteral("Not Used"));
    choose(at<QComboBox>(1101), 0);  // "Barcode Reader"
    EXPECT_TRUE(enabled(1253));
    EXPECT_FALSE(enabled(1317));
    EXPECT_EQ(at<QLabel>(1286)->text(), QStringLiteral("Barcode String"));

    const std::vector<int> verifyItems = {1028, 1027, 1251, 1252, 1029, 1031, 1030, 1032};
    at<QCheckBox>(1249)->click();
    for (int id : verifyItems) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    at<QCheckBox>(1249)->click();
    for (int id : verifyItems) {
        EXPECT_TRUE(enabled(id)) << id;
    }

    // These start disabled because box 1238 loads unticked, so here a single click is enough to
    // enable them.
    const std::vector<int> performance = {1264, 1255, 1256, 1265, 1263};
    for (int id : performance) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    at<QCheckBox>(1238)->click();
    for (int id : performance) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    choose(at<QComboBox>(1264), 1);  // the USB3.0 thresholds come from the file
    // The same box showed 30 on loading; moving list 1264 to its second entry swaps in the other
    // threshold from the profile.
    EXPECT_EQ(text(1255), QStringLiteral("300"));

    // The boxes form a chain: 104 enables 103 and 1277, while 1224, 1128 and 1127 wait for 103 as
    // well. The order of clicks matters, since click() does nothing on a disabled button.
    EXPECT_FALSE(enabled(103));
    at<QCheckBox>(104)->click();
    EXPECT_TRUE(enabled(103));
    EXPECT_TRUE(enabled(1277));
    EXPECT_FALSE(enabled(1224));
    EXPECT_FALSE(enabled(1128));
    at<QCheckBox>(103)->click();
    for (int id : {1224, 1128, 1127}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    // These are ticked so that unticking 104 afterwards has something to clear; boxes that were
    // never ticked would pass that check without proving anything.
    at<QCheckBox>(1128)->click();
    at<QCheckBox>(1127)->click();
    at<QCheckBox>(1277)->click();
    EXPECT_TRUE(model->values().gpt && model->values().fat32 && model->values().copyFile);
    at<QCheckBox>(104)->click();  // unticks the four boxes below it
    for (int id : {103, 1128, 1127, 1277}) {
        EXPECT_FALSE(ticked(id)) << id;
        EXPECT_FALSE(enabled(id)) << id;
    }
    EXPECT_FALSE(enabled(1224));
}

TEST_F(PageFixture, UseVendorNameZeroKeepsVendorFieldsDisabled) {
    std::string line = kLine;
    // The 17 is the length of "Use_Vendor_Name=1". If kLine lost that text, find would return npos
    // and replace would throw, so the test cannot quietly run on an unchanged profile.
    line.replace(line.find("Use_Vendor_Name=1"), 17, "Use_Vendor_Name=0");
    station.writeFile("Profile/Line.ini", line);
    open();
    EXPECT_TRUE(ticked(1242));
    EXPECT_FALSE(enabled(1007));
    EXPECT_FALSE(enabled(1229));
    // Manu=ACME and Product=Bridge are still in the file, so the empty boxes come from
    // Use_Vendor_Name=0 and not from missing values. The VID box stays enabled, which shows that
    // only the vendor fields are held back.
    EXPECT_EQ(text(1007), QString());
    EXPECT_EQ(text(1229), QString());
    EXPECT_TRUE(enabled(1227));
}

TEST_F(PageFixture, TypedValuesReachTheProfileOnSave) {
    open();
    at<QLineEdit>(1279)->clear();
    QTest::keyClicks(at<QLineEdit>(1279), "Line 4");
    at<QLineEdit>(1227)->selectAll();
    QTest::keyClicks(at<QLineEdit>(1227), "-");  // a refused character clears the VID box
    // The model is read with no Return or Save in between, so an edit in this box has to reach it
    // at once.
    EXPECT_EQ(model->values().vid, "");
    QTest::keyClicks(at<QLineEdit>(1227), "1A2B");
    at<QLineEdit>(1317)->clear();
    QTest::keyClicks(at<QLineEdit>(1317), "25");
    choose(at<QComboBox>(1020), 3);
    at<QCheckBox>(1031)->click();
    at<QPushButton>(109)->click();

    // The values are read back from the file on disk. Each default, an empty string or 0, differs
    // from the expected value, so a key that was not written fails the test.
    const std::string path = station.profile("Line");
    EXPECT_EQ(station.ini().getString(path, "Setting", "Product_String", "", 64), "Line 4");
    EXPECT_EQ(station.ini().getString(path, "Setting", "VID", "", 8), "1A2B");
    EXPECT_EQ(station.ini().getInt(path, "GUI", "SN_RANGE", 0), 25);
    EXPECT_EQ(station.ini().getInt(path, "GUI", "Driver_Power", 0), 3);
    EXPECT_EQ(station.ini().getInt(path, "GUI", "VerifyChip_REV", 0), 1);
}

TEST_F(PageFixture, EnterOnAFocusedButtonPressesIt) {
    // The keyboard's way to Save: Tab to it, Enter (Space works too).
    open();
    at<QLineEdit>(1279)->clear();
    QTest::keyClicks(at<QLineEdit>(1279), "Line 5");
    // A Qt push button usually reacts to Return only while it is a default or auto-default button,
    // so this behaviour is worth pinning down. The saved text proves that the press went all the
    // way to the file.
    QTest::keyClick(at<QPushButton>(109), Qt::Key_Return);
    EXPECT_EQ(station.ini().getString(station.profile("Line"), "Setting", "Product_String", "", 64),
              "Line 5");
}

TEST_F(PageFixture, SerialBoxFiltersByTypeAndCountsItsLength) {
    open();
    auto* serial = at<SerialEdit>(1253);
    serial->clear();
    // The letters are dropped one by one while the digits around them stay, so "12ab3" leaves
    // "123" and the label counts 3, not the five keys typed.
    QTest::keyClicks(serial, "12ab3");  // decimal counter
    EXPECT_EQ(serial->text(), QStringLiteral("123"));
    EXPECT_EQ(at<QLabel>(1270)->text(), QStringLiteral("3"));
    EXPECT_EQ(model->values().serialText, "123");

    choose(at<QComboBox>(1101), 1);  // "User Define + Random" takes "*" and letters
    QTest::keyClicks(serial, "A*");
    EXPECT_EQ(serial->text(), QStringLiteral("123A*"));
    // No key is pressed after this change: switching the type must itself cut "123A*" down to
    // "123" and bring the label back to 3.
    choose(at<QComboBox>(1101), 3);  // back to decimal: cleaned at once
    EXPECT_EQ(serial->text(), QStringLiteral("123"));
    EXPECT_EQ(at<QLabel>(1270)->text(), QStringLiteral("3"));
}

TEST_F(PageFixture, SaveAsToAnotherFolderLandsInProfile) {
    open();
    showEngineeringButtons();
    const std::filesystem::path elsewhere = station.outside() / "elsewhere";
    std::filesystem::create_directories(elsewhere);

    QString shownFolder;
    QStringList filters;
    // The handler has to be set up before the click, because a modal dialog holds the click until
    // it is closed. The locals captured by reference are still alive at that point.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(QString::fromStdString((elsewhere / "Copy.ini").string()));
        // QFileDialog makes accept() protected, while it is public in QDialog. The cast gets past
        // that, and as the function is virtual, the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    at<QPushButton>(1290)->click();

    EXPECT_EQ(shownFolder, QString::fromStdString(station.workDir() + "/Profile"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Initialization Files (*.ini)")});
    // Only the file name of the choice is used: elsewhere/Copy.ini becomes Copy.ini in the Profile
    // folder, and nothing is written to the folder that was picked.
    EXPECT_TRUE(std::filesystem::exists(station.profile("Copy")));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "Copy.ini"));
    EXPECT_EQ(station.ini().getString(station.profile("Copy"), "Setting", "VID", "", 8), "0BDA");
    auto* chooser = at<ProfileChooserBox>(107);
    // Line and Spare plus the new Copy make three. The copy joins the list but is not selected, so
    // later edits still go to Line.
    EXPECT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Line"));

    // Cancel writes nothing.
    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    at<QPushButton>(1290)->click();
    EXPECT_EQ(chooser->count(), 3);
}

TEST_F(PageFixture, AFailedSaveAsSaysSoOnThePage) {
    open();
    showEngineeringButtons();
    // A folder where the file would go: the write fails whoever runs the
    // test. The dialog is told another name, as the page keeps only the
    // file name (a dialog would open a folder of that name instead).
    std::filesystem::create_directories(station.profile("Taken"));
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString((station.outside() / "Taken.ini").string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    QString said;
    // Both handlers are set before the one click, since the message box opens during the same
    // click, after the file dialog has closed.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        said = box->text();
        box->accept();
    });
    at<QPushButton>(1290)->click();
    // Only the start of the message is fixed here, as the reason after the colon may vary. The
    // model must hold the same full text that the box showed.
    EXPECT_TRUE(said.startsWith(QStringLiteral("Fail to write Profile/Taken.ini: ")))
        << said.toStdString();
    EXPECT_EQ(model->saveFailure(), said.toStdString());
}

TEST_F(PageFixture, FirmwareChooserStoresThePathBelowTheWorkingDirectory) {
    station.writeFile("FW/250ExFW_B.bin", std::string(4096, '\0'));
    open();
    QString shownFolder;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->nameFilters().front(), QStringLiteral("Binary Files (*.bin)"));
        dialog->selectFile(QString::fromStdString(station.workDir() + "/FW/250ExFW_B.bin"));
        static_cast<QDialog*>(dialog)->accept();
    });
    at<QPushButton>(105)->click();
    EXPECT_EQ(shownFolder, QString::fromStdString(station.workDir()));
    // The working directory is cut from the front of the chosen path but the leading slash stays,
    // giving the same form as FW_path in the profile.
    EXPECT_EQ(text(1198), QStringLiteral("/FW/250ExFW_B.bin"));
    EXPECT_EQ(model->values().localFw, 1);
}

TEST_F(PageFixture, DeletingTheOnlyProfileLeavesNothingToSave) {
    // Spare has to go before open(), otherwise the chooser would still have a profile left after
    // the delete.
    std::filesystem::remove(station.profile("Spare"));
    open();
    showEngineeringButtons();
    at<QPushButton>(110)->click();
    EXPECT_EQ(at<ProfileChooserBox>(107)->count(), 0);
    EXPECT_FALSE(std::filesystem::exists(station.profile("Line")));
    // The result is dropped on purpose: this call takes away messages left from earlier steps, so
    // the exact comparison below sees just the one caused by Save.
    station.messageBoxes();
    at<QPushButton>(109)->click();
    EXPECT_EQ(station.messageBoxes(), std::vector<std::string>{"Please enter a profile name"});
}

TEST_F(PageFixture, SettingSavesOpensTheEditorAndReloads) {
    open();
    showEngineeringButtons();
    at<QLineEdit>(1279)->clear();
    QTest::keyClicks(at<QLineEdit>(1279), "Saved first");
    // Set before the editor opens, because its chip line shows this code in hex, 0xD106 as "D106".
    model->setChipCode(0xD106);

    QString profileLine;
    QString chipLine;
    whenModal<AdvancedSettingDialog>([&](AdvancedSettingDialog* dialog) {
        profileLine = control<QLineEdit>(*dialog, 1006)->text();
        chipLine = control<QLineEdit>(*dialog, 1005)->text();
        control<QCheckBox>(*dialog, 1047)->click();  // "Use Vendor Name" off
        control<QPushButton>(*dialog, 126)->click();
    });
    // This one click saves the page, runs the editor and then reloads. Save was never pressed, so
    // finding "Saved first" in the file shows that the typed text was written without it, and the
    // reload cannot lose it.
    at<QPushButton>(120)->click();

    EXPECT_EQ(profileLine, QStringLiteral("Current Profile : Line"));
    EXPECT_EQ(chipLine, QStringLiteral("Chip Version : D106"));
    EXPECT_EQ(station.ini().getString(station.profile("Line"), "Setting", "Product_String", "", 64),
              "Saved first");
    // The reload took the editor's Use_Vendor_Name.
    EXPECT_FALSE(enabled(1007));
    EXPECT_FALSE(enabled(1229));
}

TEST_F(PageFixture, PowerOpensOnTheCurrentProfileAndEscWritesNothing) {
    open();
    // The whole file is kept, so that a change to any key or line ending would show up, not just
    // one to the power values.
    const std::string before = station.readFile("Profile/Line.ini");
    QString shown;
    whenModal<PowerSettingDialog>([&](PowerSettingDialog* dialog) {
        shown = control<QLineEdit>(*dialog, 2021)->text();  // B3_56
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // The button is hidden on the page, but click() needs it only to be enabled.
    at<QPushButton>(1295)->click();
    // The profile stores 7 and the box shows 3, so the dialog does not display the raw number. Esc
    // must leave the stored 7 as it was.
    EXPECT_EQ(shown, QStringLiteral("3"));
    EXPECT_EQ(station.readFile("Profile/Line.ini"), before);
}

}  // namespace
}  // namespace qv::ui
