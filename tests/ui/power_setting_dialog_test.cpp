/*
 * Tests the power setting dialog without the page that opens it: how [PowerSetting] values load
 * into boxes of two bits, how the wheel steps them, and what Save and Esc do to the profile. Each
 * test has its own station folder, and the last two check that nothing is written.
 */
#include "ui/power_setting_dialog.h"

#include <gtest/gtest.h>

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

// Sends one wheel notch; 120 is Qt's angle delta for a single step. sendEvent() delivers the event
// before it returns, so the new value can be read at once.
void wheel(QWidget* widget, bool up) {
    QWheelEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), QPoint(),
                      QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

// Finds the button by its caption. ADD_FAILURE() is used because the ASSERT macros only work in
// functions that return void.
QPushButton* saveButton(QWidget& dialog) {
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Save")) {
            return button;
        }
    }
    ADD_FAILURE() << "no Save button";
    return nullptr;
}

TEST(PowerSettingDialog, LoadsTwoLowBitsAndSaveWritesEveryKey) {
    qv::testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[PowerSetting]\r\nB3_56=7\r\nB3_78=4\r\nB8_78=2\r\n");
    PowerSettingDialog dialog(station.ini(), station.profile("P"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Power Setting"));
    // Only the two low bits are shown: 7 (111) gives 3, 4 (100) gives 0, and 2 (10) stays 2.
    EXPECT_EQ(control<QLineEdit>(dialog, 2021)->text(), QStringLiteral("3"));  // B3_56
    EXPECT_EQ(control<QLineEdit>(dialog, 2022)->text(), QStringLiteral("0"));  // B3_78
    EXPECT_EQ(control<QLineEdit>(dialog, 2042)->text(), QStringLiteral("2"));  // B8_78
    EXPECT_NE(control<TwoBitEdit>(dialog, 2001), nullptr);

    QStringList labels;
    for (auto* label : dialog.findChildren<QLabel*>()) {
        // Labels without text are left out, so the count of 14 below covers captions only.
        if (!label->text().isEmpty()) {
            labels << label->text();
        }
    }
    for (const char* expected : {"37 [7:6]", "37 [1:0]", "38 [5:4]", "39 [7:6]", "44 [7:6]"}) {
        EXPECT_TRUE(labels.contains(QString::fromLatin1(expected))) << expected;
    }
    EXPECT_FALSE(labels.contains(QStringLiteral("39 [5:4]")));
    EXPECT_EQ(labels.size(), 14);

    const DialogUnits du(dialog.font());
    EXPECT_EQ(control(dialog, 2001)->geometry(), du.rect(45, 26, 30, 14));
    EXPECT_EQ(control(dialog, 2027)->geometry(), du.rect(135, 26, 30, 14));  // B5_12
    EXPECT_EQ(control(dialog, 2042)->geometry(), du.rect(135, 278, 30, 14));

    auto* first = control<QLineEdit>(dialog, 2001);
    // B1_12 is not in the file and starts at 0, so two notches give 2.
    wheel(first, true);
    wheel(first, true);
    EXPECT_EQ(first->text(), QStringLiteral("2"));
    // 3 is the most two bits can hold, so the step must neither wrap to 0 nor go on to 4.
    wheel(control<QLineEdit>(dialog, 2021), true);  // stays at 3
    saveButton(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const std::string path = station.profile("P");
    // Save writes the full set of 32 keys although the file had three. The default of -1 below
    // cannot be mistaken for a stored 0.
    EXPECT_EQ(station.ini().getSection(path, "PowerSetting").size(), 32u);
    EXPECT_EQ(station.ini().getInt(path, "PowerSetting", "B1_12", -1), 2);
    EXPECT_EQ(station.ini().getInt(path, "PowerSetting", "B3_56", -1), 3);
    EXPECT_EQ(station.ini().getInt(path, "PowerSetting", "B3_78", -1), 0);
    EXPECT_EQ(station.ini().getInt(path, "PowerSetting", "B8_78", -1), 2);
}

TEST(PowerSettingDialog, EscapeLeavesTheProfileUnchanged) {
    qv::testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nVID=0BDA\r\n");
    const std::string before = station.readFile("Profile/P.ini");
    PowerSettingDialog dialog(station.ini(), station.profile("P"));
    dialog.show();
    // Makes an unsaved change, so that Esc has something to discard.
    wheel(control<QLineEdit>(dialog, 2010), true);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(station.readFile("Profile/P.ini"), before);
}

TEST(PowerSettingDialog, NoProfileShowsZerosAndStoresNothing) {
    qv::testing::StationFolder station;
    // An empty path means no profile. Save still closes the dialog as accepted, but must not
    // create a file anywhere in the station folder.
    PowerSettingDialog dialog(station.ini(), "");
    EXPECT_EQ(control<QLineEdit>(dialog, 2005)->text(), QStringLiteral("0"));
    saveButton(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(station.allFiles().empty());
}

}  // namespace
}  // namespace qv::ui
