// SPDX-License-Identifier: Apache-2.0
#include "ui/advanced_setting_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "config_test_support.h"
#include "support/station_folder.h"

namespace qv::ui {
namespace {

using testing::choose;
using testing::control;
using testing::whenModal;

// Drives the advanced setting dialog through its real controls against a profile file, P.ini, in a
// temporary station folder. A test first writes the [Setting] section with write(), then calls
// open(), because the dialog is built from what the file holds by then. Controls are found by
// number; button 126 saves and 1002 cancels. Results are read from the widgets, from the raw file
// text where nothing may change, or with stored(), which uses the same ini store as the dialog.
struct AdvancedSettingDialogTest : ::testing::Test {
    void write(const std::string& setting) {
        station.writeFile("Profile/P.ini", "[Setting]\r\n" + setting);
    }
    std::unique_ptr<AdvancedSettingDialog> open(std::uint32_t chipCode = 0) {
        auto dialog = std::make_unique<AdvancedSettingDialog>(station.ini(), station.workDir(), "P",
                                                              chipCode, nullptr);
        dialog->show();
        return dialog;
    }
    std::string stored(const char* key) {
        return station.ini().getString(station.profile("P"), "Setting", key, "<none>", 32);
    }
    qv::testing::StationFolder station;
};

void rightDoubleClick(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so a caller can check the new width on its
    // next line.
    QApplication::sendEvent(widget, &event);
}

TEST_F(AdvancedSettingDialogTest, LoadedKeysFillTheirControls) {
    write(
        "FW_setup_type=2\r\nFW_sector=40\r\nAI-Shield=1\r\nRR2=C0DE\r\nMotor_Sleep=1\r\n"
        "Pata_Parameter=9\r\nMotor_Sleep_Time_sec=45\r\n");
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Advanced Setting"));
    EXPECT_EQ(control<QLineEdit>(*dialog, 1006)->text(), QStringLiteral("Current Profile : P"));
    EXPECT_EQ(control<QLineEdit>(*dialog, 1005)->text(), QStringLiteral("No Chip"));
    EXPECT_EQ(control<QComboBox>(*dialog, 1194)->currentText(), QStringLiteral("User Define"));
    // FW_setup_type=2 selects "User Define", and with that choice the sector field is open and
    // shows the 40 from the file.
    EXPECT_TRUE(control(*dialog, 1008)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(*dialog, 1008)->text(), QStringLiteral("40"));
    EXPECT_EQ(control<QLineEdit>(*dialog, 1232)->text(), QStringLiteral("C0DE"));  // RR2
    EXPECT_EQ(control<QLineEdit>(*dialog, 1010)->text(), QStringLiteral("45"));
    EXPECT_EQ(control<QLineEdit>(*dialog, 1007)->text(), QStringLiteral("0"));
    EXPECT_TRUE(control<QCheckBox>(*dialog, 1044)->isChecked());
    // The profile says AI-Shield=1, yet the box must come up both unticked and disabled.
    EXPECT_FALSE(control<QCheckBox>(*dialog, 1104)->isChecked());  // AI-Shield cleared
    EXPECT_FALSE(control(*dialog, 1104)->isEnabled());
    EXPECT_EQ(control<QCheckBox>(*dialog, 1177)->text(), QStringLiteral("HDD Buff"));
    EXPECT_FALSE(control(*dialog, 1011)->isEnabled());  // PATA needs chip D106
    // A disabled field still shows its loaded value; with chip code 0 it can be seen but not
    // edited.
    EXPECT_EQ(control<QLineEdit>(*dialog, 1011)->text(), QStringLiteral("9"));
    for (int id : {1049, 1043, 1045, 1050, 1051, 1041, 1025, 1040}) {
        EXPECT_FALSE(control(*dialog, id)->isEnabled()) << id;
    }
    for (int id : {1044, 1322, 1046, 1047, 1176, 1048, 1042, 1179}) {
        EXPECT_TRUE(control(*dialog, id)->isEnabled()) << id;
    }

    // Leaving "User Define" closes the sector field and drops its 40. It also gives the Cancel
    // below an unsaved change to throw away.
    choose(control<QComboBox>(*dialog, 1194), 0);
    EXPECT_FALSE(control(*dialog, 1008)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(*dialog, 1008)->text(), QString());

    // Cancel writes nothing.
    const std::string before = station.readFile("Profile/P.ini");
    control<QPushButton>(*dialog, 1002)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(station.readFile("Profile/P.ini"), before);

    // Same profile, but now with the chip code that opens the PATA field.
    auto withChip = open(0xD106);
    EXPECT_TRUE(control(*withChip, 1011)->isEnabled());
}

TEST_F(AdvancedSettingDialogTest, EnterPressesTheFocusedButtonAndNotSaveFromAField) {
    write("FW_sector=40\r\n");
    const std::string before = station.readFile("Profile/P.ini");
    auto dialog = open();
    // In a QDialog, Return in a line edit can press an auto-default button, which here could save
    // or close by accident.
    QTest::keyClick(control<QLineEdit>(*dialog, 1008), Qt::Key_Return);  // a field: stays open
    EXPECT_TRUE(dialog->isVisible());
    auto* cancel = control<QPushButton>(*dialog, 1002);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(station.readFile("Profile/P.ini"), before);

    auto again = open();
    auto* save = control<QPushButton>(*again, 126);
    save->setFocus();
    // Key_Enter is the keypad key and differs from Key_Return used above; both must press the
    // focused button.
    QTest::keyClick(save, Qt::Key_Enter);
    EXPECT_EQ(again->result(), QDialog::Accepted);
}

TEST_F(AdvancedSettingDialogTest, RightDoubleClickInTheCornerWidens) {
    write("");
    auto dialog = open();
    const int narrow = dialog->narrowWidth();
    EXPECT_GE(narrow, 450);
    EXPECT_GE(dialog->wideWidth(), 1000);
    EXPECT_EQ(dialog->width(), narrow);
    // Widening may change the width alone, so the height is kept for comparison.
    const int height = dialog->height();
    rightDoubleClick(dialog.get(), QPoint(5, 5));
    EXPECT_EQ(dialog->width(), dialog->wideWidth());
    EXPECT_EQ(dialog->height(), height);
    rightDoubleClick(dialog.get(), QPoint(50, 5));
    EXPECT_EQ(dialog->width(), narrow);
    // Widen once more, so that the double click at (5, 10) starts from the wide state and its
    // narrowing shows.
    rightDoubleClick(dialog.get(), QPoint(5, 5));
    rightDoubleClick(dialog.get(), QPoint(5, 10));
    EXPECT_EQ(dialog->width(), narrow);
}

// The controls of the right part, shown only when widened.
bool inRightPart(const QWidget* w) {
    // Built on the first call and kept, as the function runs for many widgets at three font
    // scales.
    static const QStringList ids = [] {
        QStringList out;
        for (int id : {1041, 1194, 1008, 1176, 1180, 1104, 1048, 1042, 1185, 1105, 1107, 1124, 1052,
                       1177, 1178, 1179, 1005, 1009}) {
            out << controlName(id);
        }
        // Both ends count: 1025 to 1040 are sixteen controls.
        for (int id = 1025; id <= 1040; ++id) {
            out << controlName(id);
        }
        return out;
    }();
    if (ids.contains(w->objectName())) {
        return true;
    }
    // These two labels and the group box are recognised by their text, so a new wording in the
    // dialog must be repeated here, or they are judged as part of the narrow side.
    const auto* label = qobject_cast<const QLabel*>(w);
    const auto* group = qobject_cast<const QGroupBox*>(w);
    return (label && (label->text() == QStringLiteral("FW write address") ||
                      label->text() == QStringLiteral("Write Sector"))) ||
           (group && group->title() == QStringLiteral("XROM"));
}

TEST_F(AdvancedSettingDialogTest, NarrowWidthShowsTheLeftAndMiddlePartsWholeInTheFontInUse) {
    write("");
    // The font belongs to the whole application. It is put back at the end, which is reached even
    // after a failed EXPECT, so later tests do not run with the doubled size.
    const QFont original = QApplication::font();
    // Scale 1, 1.25 and 2 of the desktop's font.
    for (const double scale : {1.0, 1.25, 2.0}) {
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * scale);
        QApplication::setFont(font);
        // Opened after setFont, so each dialog is laid out with the scaled font.
        auto dialog = open();
        const QFontMetrics metrics(dialog->font());
        std::vector<QWidget*> shown;
        // Direct children share one coordinate system, which the comparisons of their rectangles
        // rely on; a nested widget's geometry is relative to its own parent.
        for (QWidget* w : dialog->content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) {
                continue;
            }
            const QRect r = w->geometry();
            if (inRightPart(w)) {
                // A control of the right part must begin at or beyond the narrow width, so none of
                // it peeks in before widening.
                EXPECT_GE(r.left(), dialog->narrowWidth()) << scale << qPrintable(w->objectName());
                continue;
            }
            EXPECT_LE(r.right(), dialog->narrowWidth()) << scale << qPrintable(w->objectName());
            if (const auto* label = qobject_cast<QLabel*>(w)) {
                // The label's text must fit in the width it was given, or its end would be cut off
                // at larger fonts.
                EXPECT_GE(r.width(), metrics.horizontalAdvance(label->text()))
                    << scale << qPrintable(label->text());
            } else if (qobject_cast<QAbstractButton*>(w)) {
                EXPECT_GE(r.width(), w->sizeHint().width())
                    << scale << qPrintable(qobject_cast<QAbstractButton*>(w)->text());
            }
            // A group box may frame other controls, which would count as an overlap, so it stays
            // out of the pairwise check.
            if (!qobject_cast<QGroupBox*>(w)) {
                shown.push_back(w);
            }
        }
        // Guards against an empty pass: with few or no widgets collected, the overlap loop below
        // would prove nothing.
        EXPECT_GT(shown.size(), 20u) << scale;
        // Nothing lies over anything else.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Starting at i + 1 compares each pair once and no widget with itself.
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << scale << " " << qPrintable(shown[i]->objectName()) << " "
                    << qPrintable(shown[j]->objectName());
            }
        }
    }
    QApplication::setFont(original);
}

TEST_F(AdvancedSettingDialogTest, DataCheckRefusesALongRegisterAddress) {
    write("RR3=12\r\n");
    const std::string before = station.readFile("Profile/P.ini");
    auto dialog = open();
    auto* rr3 = control<QLineEdit>(*dialog, 1233);
    // With the old 12 selected, the typed digits replace it instead of being added to it.
    rr3->selectAll();
    QTest::keyClicks(rr3, "12345");

    QString prompt;
    // Must be queued before the click: the message box runs its own event loop inside click(), and
    // the handler is what closes it.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        prompt = box->text();
        box->accept();
    });
    control<QPushButton>(*dialog, 126)->click();
    EXPECT_TRUE(prompt.contains(QStringLiteral("RR3"))) << prompt.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(rr3->selectedText(), QStringLiteral("12345"));
    EXPECT_EQ(station.readFile("Profile/P.ini"), before);

    rr3->end(false);  // the refusal selected the field
    // With the selection gone, Backspace removes just the last digit: 12345 becomes 1234, which is
    // short enough to save.
    QTest::keyClick(rr3, Qt::Key_Backspace);
    control<QPushButton>(*dialog, 126)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(stored("RR3"), "1234");
}

TEST_F(AdvancedSettingDialogTest, UntickingFw32kUnticksTheAutoUpdateBox) {
    write("FW32k=1\r\nFW32k_auto_update=1\r\nFW32k_sector=6\r\n");
    auto dialog = open();
    auto* autoUpdate = control<QCheckBox>(*dialog, 1180);
    auto* sector = control<QLineEdit>(*dialog, 1009);
    EXPECT_TRUE(autoUpdate->isChecked());
    EXPECT_TRUE(autoUpdate->isEnabled());
    EXPECT_EQ(sector->text(), QStringLiteral("6"));

    // First of three clicks on this box: loaded ticked, it goes off, on again, and off once more
    // before saving.
    control<QCheckBox>(*dialog, 1176)->click();
    EXPECT_FALSE(autoUpdate->isChecked());
    EXPECT_FALSE(autoUpdate->isEnabled());
    EXPECT_FALSE(sector->isEnabled());
    EXPECT_EQ(sector->text(), QString());

    control<QCheckBox>(*dialog, 1176)->click();
    autoUpdate->click();
    EXPECT_TRUE(sector->isEnabled());
    // The 7 is accepted, then the refused x empties the whole field, so not even the 7 is left.
    QTest::keyClicks(sector, "7x");  // a decimal-only box
    EXPECT_EQ(sector->text(), QString());
    control<QCheckBox>(*dialog, 1176)->click();

    control<QPushButton>(*dialog, 126)->click();
    EXPECT_EQ(stored("FW32k"), "0");
    EXPECT_EQ(stored("FW32k_auto_update"), "0");
    // The sector is saved as empty text; the 6 from the loaded profile must not survive.
    EXPECT_EQ(stored("FW32k_sector"), "");
}

}  // namespace
}  // namespace qv::ui
