// SPDX-License-Identifier: Apache-2.0
// The execution page bound to a whole simulated station: START/STOP, the
// keys, the slot tiles, the scan result, the status fields and the bars.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableWidget>

#include "station_window.h"
#include "ui/caption_button.h"
#include "ui/dialog_units.h"
#include "ui/page_tabs.h"
#include "ui/slot_progress_bar.h"
#include "ui/status_field.h"

namespace qv::ui {
namespace {

using testing::StationSetup;

// Drives the execution page through its own widgets and reads the outcome both there and in the
// station behind them. A test opens a station from a StationSetup, acts by click, key, posted
// notification or simulated plug, lets the scan or run settle, and then checks captions, enabled
// states, messages, counters and stored ini values. Widgets are looked up by control number; 301,
// 3001, 1111 and 1211 are the box, result tile, status text and progress bar of the first slot.
// Settling has to come before the checks, because scan and run results reach the page after the
// call that caused them.
class ExecutionPageTest : public testing::StationWindow {
  protected:
    // Takes the position in the combo box, not the number of slots: 0, 1, 2 and 3 give 1, 2, 4 and
    // 8 tiles. The change rebuilds the tiles and starts a scan, so tile pointers fetched before
    // this call must not be used after it.
    void chooseSlotCount(int index) {
        at<QComboBox>(1289)->setCurrentIndex(index);
        settleScan();
    }
    // The controls START disables while a run is in progress.
    std::vector<QWidget*> idleOnlyControls() {
        // Looked up afresh at each call, since box 301 is destroyed whenever the slot count
        // changes. Only the first slot's box is listed, which suits the one-slot station that
        // these tests open.
        return {at(2), at(3), at(1289), at(1318), at(1319), at(1320), at(1321), at(301)};
    }
};

TEST_F(ExecutionPageTest, StartWithoutModeBoxAsksForOneAndStaysIdle) {
    open();
    QTest::mouseClick(at(1), Qt::LeftButton);
    // The refusal is read from the message list, so pending notifications have to be delivered
    // first.
    window_->drainNotifications();
    EXPECT_EQ(lastLine(), QStringLiteral("Choose At Least One Operation"));
    // The stored text carries a colour code as its first character, which lastLine() does not
    // return.
    EXPECT_EQ(page().messageList()->storedText(page().messageList()->count() - 1).at(0),
              QLatin1Char('1'));  // red
    EXPECT_EQ(startCaption(), QStringLiteral("START"));
    for (QWidget* w : idleOnlyControls()) {
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->objectName());
    }
    // The caption alone could not tell a refused START from a run that had already ended; the
    // counter can.
    EXPECT_EQ(station_->engine().runsStarted(), 0u);
}

TEST_F(ExecutionPageTest, StartWithNoSlotTickedSaysSoInRed) {
    StationSetup setup;
    // With a mode chosen, the check for a missing operation passes and the missing slot is what
    // refuses the START.
    setup.mpBox = true;
    open(setup);
    // A click toggles, so this relies on the opening scan having ticked the box.
    at<QCheckBox>(301)->click();  // the only slot, unticked
    QTest::mouseClick(at(1), Qt::LeftButton);
    window_->drainNotifications();
    EXPECT_EQ(lastLine(), QStringLiteral("No device selected"));
    EXPECT_EQ(page().messageList()->storedText(page().messageList()->count() - 1).at(0),
              QLatin1Char('1'));  // red
    EXPECT_EQ(startCaption(), QStringLiteral("START"));
    EXPECT_EQ(station_->engine().runsStarted(), 0u);
}

TEST_F(ExecutionPageTest, StartRunsTheTickedSlotAndReturnsToIdle) {
    open();
    at<QCheckBox>(1318)->click();                      // "MP"
    EXPECT_EQ(at<QCheckBox>(301)->isChecked(), true);  // the scan found slot 1
    QTest::mouseClick(at(1), Qt::LeftButton);
    // Checked before the run is settled: the caption and the locked controls must have changed by
    // the time the click returns.
    EXPECT_EQ(startCaption(), QStringLiteral("STOP"));
    for (QWidget* w : idleOnlyControls()) {
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
    }

    settleRun();
    EXPECT_EQ(startCaption(), QStringLiteral("START"));
    EXPECT_EQ(station_->engine().runsStarted(), 1u);
    EXPECT_EQ(at<QAbstractButton>(3001)->text(), QStringLiteral("PASS"));
    for (QWidget* w : idleOnlyControls()) {
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->objectName());
    }
    EXPECT_EQ(window_->statusPane(0)->text(), QStringLiteral("Pass : 1"));
    EXPECT_EQ(window_->statusPane(2)->text(), QStringLiteral("Record : 1 (100%)"));
    // The total is already stored here, with the window still open, whereas the mode boxes below
    // are read after the close.
    EXPECT_EQ(otherIni("Record", "PASS"), "1");
    // The run's lines came in one burst; the newest is shown.
    MessageList* list = page().messageList();
    // Item views may put off layout and scrolling until the event loop runs, so the item
    // rectangles are not reliable before this.
    QApplication::processEvents();
    EXPECT_TRUE(
        list->viewport()->rect().contains(list->visualItemRect(list->item(list->count() - 1))))
        << list->count();

    // The mode boxes are kept when the window closes.
    window_->close();
    EXPECT_EQ(otherIni("GUI", "MP"), "1");
    EXPECT_EQ(otherIni("GUI", "SATA"), "0");
}

TEST_F(ExecutionPageTest, F5AndEnterReachThePageFromItsControlsAndNeverCloseTheWindow) {
    StationSetup setup;
    setup.mpBox = true;
    open(setup);
    // Opening the station may already have logged scans, so F5 is judged by the increase and not
    // by an absolute count.
    const int scans = linesSaying(QStringLiteral("Scan For Devices"));
    QTest::keyClick(page().messageList(), Qt::Key_F5);
    EXPECT_EQ(linesSaying(QStringLiteral("Scan For Devices")), scans + 1);
    settleScan();

    QTest::keyClick(at(1284), Qt::Key_Return);  // the product label
    EXPECT_EQ(startCaption(), QStringLiteral("STOP"));
    settleRun();
    EXPECT_EQ(station_->engine().runsStarted(), 1u);

    // Qt gives the keypad Enter a key code of its own, apart from Key_Return, so it needs its own
    // check.
    QTest::keyClick(at(1288), Qt::Key_Enter);  // the chip table, keypad Enter
    settleRun();
    EXPECT_EQ(station_->engine().runsStarted(), 2u);
    // Here only the window's survival matters; settling covers a run that this key may have
    // started.
    QTest::keyClick(window_.get(), Qt::Key_Return);
    settleRun();
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(ExecutionPageTest, RunningLocksTheTabsAndADoubleEnterDoesNotStopTheRun) {
    // Real time, as the operator's keys come.
    StationSetup setup;
    setup.mpBox = true;
    // The run has to outlast the Enter that comes 150 ms later and the click after it, or neither
    // would meet a running station.
    setup.timeScale = 1.0;
    open(setup);
    int prompts = 0;
    // Stands in for the password prompt and answers as if it were cancelled. The count tells a tab
    // change refused because of the run, with 0 prompts, from one refused for lack of a password.
    window_->passwordOverride = [&prompts]() -> std::optional<std::string> {
        ++prompts;
        return std::nullopt;
    };
    QTest::keyClick(at(1), Qt::Key_Return);
    // Without a run in progress the checks below would prove nothing, so the test ends here.
    ASSERT_TRUE(station_->engine().runInProgress());

    window_->pageTabs()->setCurrentIndex(1);
    EXPECT_EQ(window_->pageTabs()->currentIndex(), 0);
    EXPECT_EQ(prompts, 0);

    // A scanner's trailing Enter 150 ms later, and a quick click: both
    // within a second of the START.
    QTest::keyClick(at(1), Qt::Key_Return, Qt::NoModifier, 150);
    QTest::mouseClick(at(1), Qt::LeftButton);
    // Still 0 after both inputs: neither was taken as STOP, which is why the run can end in PASS
    // below.
    EXPECT_EQ(station_->context().stopRequested.load(), 0);
    EXPECT_EQ(startCaption(), QStringLiteral("STOP"));
    settleRun();
    EXPECT_EQ(startCaption(), QStringLiteral("START"));
    EXPECT_EQ(at<QAbstractButton>(3001)->text(), QStringLiteral("PASS"));
    EXPECT_EQ(window_->statusPane(1)->text(), QStringLiteral("Fail : 0"));
}

TEST_F(ExecutionPageTest, AHeldEnterIsOnePress) {
    // The key's repeats come after the stop guard's second: they must
    // neither stop the run nor start another one.
    StationSetup setup;
    setup.mpBox = true;
    open(setup);
    QTest::keyPress(at(1), Qt::Key_Return);
    ASSERT_EQ(station_->engine().runsStarted(), 1u);
    const std::uint64_t pressedAt = station_->clock().steadyMs();
    while (station_->clock().steadyMs() - pressedAt < 2 * pages::kStopGuardMs) {
        QTest::qWait(5);
    }
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(at(1), &repeat);
    }
    QTest::keyRelease(at(1), Qt::Key_Return);
    settleRun();
    EXPECT_EQ(station_->context().stopRequested.load(), 0);
    EXPECT_EQ(station_->engine().runsStarted(), 1u);
    EXPECT_EQ(at<QAbstractButton>(3001)->text(), QStringLiteral("PASS"));
}

TEST_F(ExecutionPageTest, ClosingMidRunKeepsTheWindowLiveUntilTheRunHasStopped) {
    StationSetup setup;
    setup.mpBox = true;
    setup.timeScale = 1.0;
    open(setup);
    QTest::mouseClick(at(1), Qt::LeftButton);
    ASSERT_TRUE(station_->engine().runInProgress());
    window_->close();
    // The close returned at once: the window stands and says it is stopping.
    EXPECT_TRUE(window_->isVisible());
    // The close asks for the same stop that the engine watches for, and the window goes away only
    // once the run has ended.
    EXPECT_EQ(station_->context().stopRequested.load(), 1);
    EXPECT_EQ(startCaption(), QStringLiteral("Stopping..."));
    EXPECT_EQ(lastLine(), QStringLiteral("Stopping..."));

    // Bounds the wait: if the window never closes, the loop ends after 20 s with 99 and the check
    // for 0 fails instead of hanging.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // a hung close
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(station_->engine().runInProgress());
    // A stopped slot counts as failed and gives its reason in the status field. The mode boxes are
    // stored on this delayed close as well.
    EXPECT_EQ(at<QAbstractButton>(3001)->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(at<QLineEdit>(1111)->text(), QStringLiteral("User Stop"));
    EXPECT_EQ(otherIni("GUI", "MP"), "1");
}

TEST_F(ExecutionPageTest, OneScanAtStartAndAnotherOnlyOnceABridgeCameOrWent) {
    open();
    EXPECT_EQ(station_->engine().scansStarted(), 1u);
    EXPECT_EQ(linesSaying(QStringLiteral("Scan For Devices")), 1);
    pages::ExecutionPageModel& model = station_->window().executionPage();
    // The list set to what it shows already.
    at<QComboBox>(1289)->setCurrentIndex(0);
    model.chooseSlotCount(0);

    // A command line's count with nothing changed: the first scan's result.
    model.adoptSlotCount(2);
    settleScan();
    EXPECT_EQ(station_->engine().scansStarted(), 1u);
    EXPECT_EQ(linesSaying(QStringLiteral("Scan For Devices")), 1);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(at<QCheckBox>(300 + n)->isChecked()) << n;  // every slot found
    }

    // A bridge pulled out since: the next count scans, and sees it gone
    // (the slots fill in order, so the last one is left empty).
    ASSERT_TRUE(sim().unplug(1));
    model.adoptSlotCount(3);
    settleScan();
    EXPECT_EQ(station_->engine().scansStarted(), 2u);
    EXPECT_EQ(linesSaying(QStringLiteral("Scan For Devices")), 2);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(at<QCheckBox>(300 + n)->isChecked(), n < 8) << n;
    }

    // The operator's own choice scans whatever changed.
    model.chooseSlotCount(2);
    settleScan();
    EXPECT_EQ(station_->engine().scansStarted(), 3u);
}

TEST_F(ExecutionPageTest, AutoRunStartsAfterAPlugInWithOneDeviceFound) {
    StationSetup setup;
    setup.mpBox = true;
    setup.control = "AutoRun=1\r\n";  // no AutoRunWaitTime: no wait
    open(setup);
    ASSERT_TRUE(sim().unplug(8));
    // The tick is what notices the changed devices; calling it by hand spares the test a wait for
    // the timer.
    window_->timerTick();
    settleScan();
    EXPECT_EQ(linesSaying(QStringLiteral("Preparing Auto Run")), 0);  // a removal
    ASSERT_TRUE(sim().plug(8));
    window_->timerTick();
    settleScan();
    EXPECT_EQ(linesSaying(QStringLiteral("Preparing Auto Run")), 1);
    // One tile, so exactly one device is shown as found.
    EXPECT_TRUE(QTest::qWaitFor([this] { return station_->engine().runsStarted() == 1; }, 2000));
    settleRun();
    EXPECT_EQ(linesSaying(QStringLiteral("Start Auto Run")), 1);
    EXPECT_EQ(at<QAbstractButton>(3001)->text(), QStringLiteral("PASS"));
}

TEST_F(ExecutionPageTest, SlotCountChangeRebuildsTheTilesInPixels) {
    open();
    // The layout is in pixels of the unzoomed page (the window zooms it).
    const auto base = [this](const QWidget* w) { return page().unzoomedGeometry(w); };
    const QPointer<QWidget> oldBox = at(301);
    struct Case {
        int index;
        int count;
        QRect firstBox;
        int h;
        int e;
    };
    const Case cases[] = {{1, 2, QRect(30, 120, 200, 15), 200, 15},
                          {2, 4, QRect(50, 105, 130, 15), 130, 15},
                          {3, 8, QRect(30, 140, 100, 15), 100, 15},
                          {0, 1, QRect(80, 100, 300, 20), 300, 20}};
    auto* poolBox = page().findChild<QGroupBox*>(QStringLiteral("devicePool"));
    const QRect pool = base(poolBox);
    // Where the style draws the frame's top line and the title.
    QStyleOptionGroupBox option;
    option.initFrom(poolBox);
    option.fontMetrics = QFontMetrics(dialogFont());
    option.rect = QRect(QPoint(0, 0), pool.size());
    option.text = poolBox->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const int frameLine = pool.top() + poolBox->style()
                                           ->subControlRect(QStyle::CC_GroupBox, &option,
                                                            QStyle::SC_GroupBoxFrame, poolBox)
                                           .top();
    const QRect title =
        poolBox->style()
            ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, poolBox)
            .translated(pool.topLeft());
    for (const Case& c : cases) {
        const int scans = linesSaying(QStringLiteral("Scan For Devices"));
        chooseSlotCount(c.index);
        EXPECT_EQ(linesSaying(QStringLiteral("Scan For Devices")), scans + 1);
        // The layout's pixels, moved down as a whole only as far as the
        // frame line and the title need.
        const int shift = base(at(301)).top() - c.firstBox.top();
        EXPECT_GE(shift, 0) << c.count;
        EXPECT_LE(shift, 24) << c.count;
        if (c.firstBox.top() > title.bottom() + 4) {
            EXPECT_EQ(shift, 0) << c.count;
        }
        EXPECT_EQ(base(at(301)), c.firstBox.translated(0, shift)) << c.count;
        const QRect b = c.firstBox.translated(0, shift);
        EXPECT_EQ(base(at(3001)), QRect(b.left(), b.bottom() + 1, b.width(), c.h));
        EXPECT_EQ(base(at(1111)), QRect(b.left(), b.bottom() + 1 + c.h, b.width(), c.e));
        EXPECT_EQ(base(at(1211)), QRect(b.left(), b.bottom() + 1 + c.h + c.e, b.width(), c.e));
        for (int n = 1; n <= 8; ++n) {
            QWidget* progress = page().findChild<QWidget*>(controlName(1210 + n));
            EXPECT_EQ(progress != nullptr, n <= c.count) << c.count << " slot " << n;
            if (progress) {
                EXPECT_TRUE(pool.contains(base(progress))) << c.count << " slot " << n;
                const QRect box = base(at(300 + n));
                EXPECT_GT(box.top(), frameLine) << c.count << " slot " << n;
                EXPECT_FALSE(box.intersects(title)) << c.count << " slot " << n;
                // The scan of the default station finds every slot.
                EXPECT_EQ(at<QAbstractButton>(3000 + n)->text(), QStringLiteral("Quorvane"));
                EXPECT_TRUE(at<QCheckBox>(300 + n)->isChecked());
                EXPECT_EQ(at<QCheckBox>(300 + n)->text(),
                          QStringLiteral("Device%1").arg(n, 2, 10, QLatin1Char('0')));
            }
        }
    }
    EXPECT_TRUE(oldBox.isNull());
}

TEST_F(ExecutionPageTest, ScanMaskTicksTheFoundSlotsAndBoxesSelect) {
    open();
    chooseSlotCount(2);  // "Four"
    post({station::WindowMessage::kSlotMask, station::SlotMask{0x05}});
    const char* captions[4] = {"Quorvane", "N", "Quorvane", "N"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(at<QAbstractButton>(3001 + n)->text(), QString::fromLatin1(captions[n]));
        EXPECT_EQ(at<QCheckBox>(301 + n)->isChecked(), n % 2 == 0) << n;
        EXPECT_EQ(station_->context().slots[n].selected.load(), n % 2 == 0 ? 1 : 0) << n;
    }
    at<QCheckBox>(301)->click();
    EXPECT_EQ(station_->context().slots[0].selected.load(), 0);
    at<QCheckBox>(302)->click();
    EXPECT_EQ(station_->context().slots[1].selected.load(), 1);
}

TEST_F(ExecutionPageTest, ALongStatusShowsItsBeginningAndElidesTheEnd) {
    open();
    chooseSlotCount(3);  // "Eight": the narrowest fields
    const QString longText =
        QStringLiteral("Fail: Chip Disconnect while writing the setting block");
    post({station::WindowMessage::kSlotStatus, station::SlotText{0, longText.toStdString()}});
    auto* field = at<StatusField>(1111);
    EXPECT_EQ(field->status(), longText);
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("Fail:"))) << qPrintable(field->text());
    EXPECT_TRUE(field->text().endsWith(QChar(0x2026))) << qPrintable(field->text());
    EXPECT_LT(field->fontMetrics().horizontalAdvance(field->text()), field->width());
    EXPECT_EQ(field->toolTip(), longText);

    post({station::WindowMessage::kSlotStatus, station::SlotText{0, "Disk Done"}});
    EXPECT_EQ(field->text(), QStringLiteral("Disk Done"));
    EXPECT_EQ(field->toolTip(), QString());
}

TEST_F(ExecutionPageTest, ChipTableFillsItsWidthAndCutTextsHaveTooltips) {
    open();
    auto* table = at<QTableWidget>(1288);
    const QFontMetrics metrics(table->font());
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString name = table->item(row, 0)->text();
        EXPECT_LT(metrics.horizontalAdvance(name), table->columnWidth(0)) << qPrintable(name);
    }
    EXPECT_EQ(table->columnWidth(0) + table->columnWidth(1) + table->columnWidth(2),
              table->viewport()->width());
    EXPECT_EQ(table->item(3, 2)->toolTip(), QStringLiteral("Window Test"));  // Product

    post({station::WindowMessage::kMessageLine,
          station::MessageLine{station::LineKind::kOrdinary,
                               "A station line far too long for the message list to show whole",
                               4}});
    MessageList* list = page().messageList();
    EXPECT_EQ(
        list->item(list->count() - 1)->toolTip(),
        QStringLiteral("[05] A station line far too long for the message list to show whole"));
}

TEST_F(ExecutionPageTest, AfterARunTheSummaryLineAndTheNextSerialShow) {
    StationSetup setup;
    setup.mpBox = true;
    open(setup);
    auto* table = at<QTableWidget>(1288);
    // Row 5 is the serial number and column 2 the profile's value. It is read before the run
    // because the run moves it on.
    const QString serialBefore = table->item(5, 2)->text();
    QTest::mouseClick(at(1), Qt::LeftButton);
    settleRun();
    // The elapsed time differs from run to run, so only the text around it is compared.
    EXPECT_TRUE(lastLine().startsWith(QStringLiteral("Run finished: 1 PASS, 0 FAIL in ")))
        << qPrintable(lastLine());
    EXPECT_TRUE(lastLine().endsWith(QStringLiteral(" s")));
    const QString serialAfter = table->item(5, 2)->text();
    EXPECT_NE(serialAfter, serialBefore);
    EXPECT_EQ(serialAfter, QString::fromStdString(station_->mpPage().values().serialText));
}

TEST_F(ExecutionPageTest, StatusFieldColourFollowsItsText) {
    open();
    const QColor normal = QApplication::palette(at(1111)).color(QPalette::Text);
    const struct {
        const char* text;
        QColor colour;
    } cases[] = {{"(1) USB3.0", QColor(0, 0, 255)},
                 {"(1) USB2.0", QColor(255, 0, 0)},
                 {"USB2.0 USB3.0", QColor(0, 0, 255)},
                 {"Format", QColor(0, 0, 255)},
                 {"Initialize", QColor(200, 0, 0)},
                 {"Soft Reset", QColor(0, 200, 0)},
                 {"Formatting", normal},
                 {"", normal}};
    for (const auto& c : cases) {
        post({station::WindowMessage::kSlotStatus, station::SlotText{0, c.text}});
        auto* field = at<QLineEdit>(1111);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(field->palette().color(QPalette::Text), c.colour) << c.text;
    }
}

TEST_F(ExecutionPageTest, ProgressAbove110RunsTheMarqueeAndZeroStopsIt) {
    open();
    auto progress = [this](int value) {
        post({station::WindowMessage::kSlotProgress,
              station::SlotProgress{0, static_cast<std::uint8_t>(value)}});
        return at<SlotProgressBar>(1211);
    };
    EXPECT_EQ(progress(40)->value(), 40);
    EXPECT_FALSE(progress(110)->marquee());
    EXPECT_EQ(at<SlotProgressBar>(1211)->value(), 100);
    EXPECT_TRUE(progress(111)->marquee());
    EXPECT_TRUE(progress(255)->marquee());
    SlotProgressBar* bar = progress(0);
    EXPECT_FALSE(bar->marquee());
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);  // position unchanged
}

TEST_F(ExecutionPageTest, ChipTableAndProductLabelShowTheirNotices) {
    open();
    station::ChipInfo info;
    info.vid = "1D6B";
    info.pid = "0250";
    info.product = "Bridge";
    info.manufacturer = "Maker";
    info.revision = "1.00";
    info.serialNumber = "0007";
    info.firmwareVersion = "0802";
    post({station::WindowMessage::kChipInfo, info});
    auto* table = at<QTableWidget>(1288);
    const char* rows[7] = {"VID",       "PID",           "Vendor",  "Product",
                           "Reversion", "Serial Number", "Firmware"};
    const char* chip[7] = {"1D6B", "0250", "Maker", "Bridge", "1.00", "0007", "0802"};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(table->item(r, 0)->text(), QString::fromLatin1(rows[r]));
        EXPECT_EQ(table->item(r, 1)->text(), QString::fromLatin1(chip[r])) << rows[r];
    }
    // The MP configure page published the profile at start-up.
    EXPECT_EQ(at<QLineEdit>(1284)->text(), QStringLiteral("WINDOW TEST"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("1D6B"));
    EXPECT_EQ(table->item(3, 2)->text(), QStringLiteral("Window Test"));
}

TEST_F(ExecutionPageTest, TemplateControlsSitAtTheirDialogUnits) {
    open();
    const DialogUnits du(dialogFont());
    const auto base = [this](const QWidget* w) { return page().unzoomedGeometry(w); };
    EXPECT_EQ(page().windowTitle(), QStringLiteral("  Execution Page  "));
    EXPECT_EQ(base(at(3)), du.rect(319, 23, 50, 60));
    EXPECT_EQ(base(at(1)), du.rect(369, 3, 100, 80));
    EXPECT_EQ(base(at(1201)), du.rect(319, 83, 210, 140));
    EXPECT_EQ(base(at(1288)).topLeft(), du.rect(319, 223, 210, 90).topLeft());
    // Every control of the page is visible inside the tabs.
    for (QWidget* w : page().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(page().rect().contains(w->geometry())) << qPrintable(w->objectName());
    }
}

}  // namespace
}  // namespace qv::ui
