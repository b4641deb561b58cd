// SPDX-License-Identifier: Apache-2.0
#include "ui/power_setting_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "config_test_support.h"
#include "support/station_folder.h"
#include "ui/edit_controls.h"

namespace qv::ui {
namespace {

using testing::control;

// Drives the power setting dialog from profile text on disk to the bytes it writes back. The tests
// fill a StationFolder, open the dialog on its profile, turn the wheel over edits found by id and
// leave through Save, Return or Escape; one runs with no profile at all. The proof is the file
// read back afterwards, together with the dialog result and the alerts the folder collected.
// wheel() sends its event synchronously, so the new text can be read on the next line.
void wheel(QWidget* widget, bool up) {
    QWheelEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), QPoint(),
                      QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

// ADD_FAILURE rather than an ASSERT macro, because those return void and this function has to
// return a pointer.
QPushButton* saveButton(QWidget& dialog) {
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Save")) {
            return button;
        }
    }
    ADD_FAILURE() << "no Save button";
    return nullptr;
}

TEST(PowerSettingDialog, LoadsTwoLowBitsAndSaveWritesTheChangedKeys) {
    qv::testing::StationFolder station;
    // The values carry bits above the two that are shown: 7 is binary 111 and shows 3, 4 is 100
    // and shows 0, 2 is 10 and shows 2.
    station.writeFile("Profile/P.ini", "[PowerSetting]\r\nB3_56=7\r\nB3_78=4\r\nB8_78=2\r\n");
    PowerSettingDialog dialog(station.ini(), station.profile("P"), "Profile/P.ini",
                              &station.sink());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Power Setting"));
    EXPECT_EQ(control<QLineEdit>(dialog, 2021)->text(), QStringLiteral("3"));  // B3_56
    EXPECT_EQ(control<QLineEdit>(dialog, 2022)->text(), QStringLiteral("0"));  // B3_78
    EXPECT_EQ(control<QLineEdit>(dialog, 2042)->text(), QStringLiteral("2"));  // B8_78
    EXPECT_NE(control<TwoBitEdit>(dialog, 2001), nullptr);

    QStringList labels;
    for (auto* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            labels << label->text();
        }
    }
    for (const char* expected : {"37 [7:6]", "37 [1:0]", "38 [5:4]", "39 [7:6]", "44 [7:6]"}) {
        EXPECT_TRUE(labels.contains(QString::fromLatin1(expected))) << expected;
    }
    EXPECT_FALSE(labels.contains(QStringLiteral("39 [5:4]")));
    EXPECT_EQ(labels.size(), 14);

    // The expected rectangles are computed from the dialog's own font, so these checks do not rest
    // on fixed pixel sizes.
    const DialogUnits du(dialog.font());
    EXPECT_EQ(control(dialog, 2001)->geometry(), du.rect(45, 26, 30, 14));
    EXPECT_EQ(control(dialog, 2027)->geometry(), du.rect(135, 26, 30, 14));  // B5_12
    EXPECT_EQ(control(dialog, 2042)->geometry(), du.rect(135, 278, 30, 14));

    auto* first = control<QLineEdit>(dialog, 2001);
    // B1_12 is absent from the file, so this edit starts at 0 and two notches of 120 bring it to
    // 2.
    wheel(first, true);
    wheel(first, true);
    EXPECT_EQ(first->text(), QStringLiteral("2"));
    // 3 is the most two bits can hold. The refused step must not count as a change either, or Save
    // would replace B3_56=7 with 3.
    wheel(control<QLineEdit>(dialog, 2021), true);  // stays at 3
    saveButton(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Only the value the operator changed is written; the others stay as
    // the file has them, high bits and all.
    EXPECT_EQ(station.readFile("Profile/P.ini"),
              "[PowerSetting]\r\nB3_56=7\r\nB3_78=4\r\nB8_78=2\r\nB1_12=2\r\n");
    EXPECT_TRUE(station.alerts().empty());
}

TEST(PowerSettingDialog, AFailedSaveNamesTheFile) {
    qv::testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[PowerSetting]\r\nB1_12=1\r\n");
    const std::string before = station.readFile("Profile/P.ini");
    ::chmod(station.profile("P").c_str(), 0444);
    PowerSettingDialog dialog(station.ini(), station.profile("P"), "Profile/P.ini",
                              &station.sink());
    dialog.show();
    // From 1 to 2. Without a changed value Save would have nothing to write, and the read-only
    // file would go unnoticed.
    wheel(control<QLineEdit>(dialog, 2001), true);
    saveButton(dialog)->click();
    EXPECT_EQ(station.readFile("Profile/P.ini"), before);
    // The alert names the file by the third constructor argument, not by the full path, and ends
    // with the system's error text.
    EXPECT_EQ(station.alerts(),
              std::vector<std::string>{"Fail to write Profile/P.ini: Permission denied"});
}

TEST(PowerSettingDialog, EnterOnTheFocusedSaveSaves) {
    qv::testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nVID=0BDA\r\n");
    const std::string before = station.readFile("Profile/P.ini");
    PowerSettingDialog dialog(station.ini(), station.profile("P"), "Profile/P.ini",
                              &station.sink());
    dialog.show();
    wheel(control<QLineEdit>(dialog, 2010), true);
    saveButton(dialog)->setFocus();
    QTest::keyClick(saveButton(dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NE(station.readFile("Profile/P.ini"), before);
}

TEST(PowerSettingDialog, EscapeLeavesTheProfileUnchanged) {
    qv::testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nVID=0BDA\r\n");
    const std::string before = station.readFile("Profile/P.ini");
    PowerSettingDialog dialog(station.ini(), station.profile("P"), "Profile/P.ini",
                              &station.sink());
    dialog.show();
    // Gives Escape something to discard: with no pending edit, an unchanged file would prove
    // nothing.
    wheel(control<QLineEdit>(dialog, 2010), true);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // A dialog's result is Rejected before it closes too, so visibility is what shows that Escape
    // closed it.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(station.readFile("Profile/P.ini"), before);
}

TEST(PowerSettingDialog, NoProfileShowsZerosAndStoresNothing) {
    qv::testing::StationFolder station;
    PowerSettingDialog dialog(station.ini(), "", "", &station.sink());
    EXPECT_EQ(control<QLineEdit>(dialog, 2005)->text(), QStringLiteral("0"));
    saveButton(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The test wrote no file itself, so one found here would come from Save with an empty profile
    // path.
    EXPECT_TRUE(station.allFiles().empty());
}

}  // namespace
}  // namespace qv::ui
