// SPDX-License-Identifier: Apache-2.0
// The window as an operator meets it: on a 1366x768 laptop at scale 1, 1.25
// and 2, on a 1920x1080 screen, by keyboard.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTableWidget>

#include "records/result_table_reader.h"
#include "station_window.h"
#include "ui/advanced_setting_dialog.h"
#include "ui/caption_button.h"
#include "ui/debug_dump_dialog.h"
#include "ui/dialog_units.h"
#include "ui/page_tabs.h"
#include "ui/power_setting_dialog.h"
#include "ui/statistics_dialog.h"

namespace qv::ui {
namespace {

using testing::StationSetup;

// A scale factor keeps every size in logical pixels and shrinks the screen:
// 1366x768 at scale 2 holds 683x384 of them. What is left once the window
// manager's frame and title bar are drawn.
QSize laptopRoom(double scale) {
    return QSize(static_cast<int>(1366 / scale), static_cast<int>(768 / scale)) -
           QSize(kFrameAllowanceX, kFrameAllowanceY);
}

bool fits(const QSize& size, const QSize& room) {
    return size.width() <= room.width() && size.height() <= room.height();
}

class WindowFitTest : public testing::StationWindow {
  protected:
    // Where a control of the page is inside the window's client area.
    QRect inWindow(QWidget* w) { return QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size()); }
    CaptionButton* start() { return page().startButton(); }
};

TEST_F(WindowFitTest, EveryWindowAndDialogFitsALaptopAtEveryScale) {
    open();
    records::LogFolderSource source(dir_.file("Log"));
    StatisticsDialog statistics(source, QDate(2026, 12, 18), window_.get());
    DebugDumpDialog dump([](pages::FlashBlock&, std::uint32_t) {}, QString(), window_.get());
    AdvancedSettingDialog advanced(station_->ini(), station_->context().workDir, "Test", 0xD106,
                                   nullptr, window_.get());
    PowerSettingDialog power(station_->ini(), "", "", nullptr, window_.get());
    // Its frame is taller than a laptop at scale 2: every edit must scroll
    // into view rather than lie below the dialog's edge.
    const auto* powerArea = power.findChild<QScrollArea*>();
    ASSERT_NE(powerArea, nullptr);
    for (const QWidget* edit : power.findChildren<QLineEdit*>()) {
        EXPECT_TRUE(powerArea->widget()->isAncestorOf(edit));
    }
    for (const double scale : {1.0, 1.25, 2.0}) {
        SCOPED_TRACE(scale);
        const QSize room = laptopRoom(scale);
        for (QWidget* w : std::initializer_list<QWidget*>{window_.get(), &statistics, &dump,
                                                          &advanced, &power}) {
            const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
            EXPECT_TRUE(fits(least, room)) << w->metaObject()->className() << " needs "
                                           << least.width() << "x" << least.height();
        }
        // In that room the whole page is in view, START included, and the
        // page zooms out no further than it must.
        window_->resize(room);
        QCoreApplication::processEvents();
        const QRect client = window_->rect();
        EXPECT_TRUE(client.contains(inWindow(start()))) << "START off the window";
        EXPECT_TRUE(client.contains(inWindow(&page()))) << "the page scrolls";
        EXPECT_GE(page().zoom(), ExecutionPage::kMinZoom);
    }
}

TEST_F(WindowFitTest, ThePageGrowsWithTheWindowAndPassStaysReadable) {
    StationSetup setup;
    setup.mpBox = true;
    open(setup);
    at<QComboBox>(1289)->setCurrentIndex(3);  // "Eight"
    settleScan();
    auto* tile = at<CaptionButton>(3001);
    const int smallHeight = tile->captionFont().pixelSize();
    window_->resize(1920 - kFrameAllowanceX, 1080 - kFrameAllowanceY);
    QCoreApplication::processEvents();
    EXPECT_GT(page().zoom(), 1.4);
    EXPECT_EQ(
        tile->geometry().height(),
        static_cast<int>(
            std::lround((page().unzoomedGeometry(tile).bottom() + 1) * page().zoom())) -
            static_cast<int>(std::lround(page().unzoomedGeometry(tile).top() * page().zoom())));
    // A PASS caption is drawn at least 40 % taller than at the page's own
    // size, and the tiles, START and the list are all on the page.
    post({station::WindowMessage::kSlotCaption, station::SlotText{0, "PASS"}});
    EXPECT_EQ(tile->text(), QStringLiteral("PASS"));
    EXPECT_GE(tile->captionFont().pixelSize(), smallHeight * 14 / 10);
    for (QWidget* w : page().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(page().rect().contains(w->geometry())) << qPrintable(w->objectName());
    }
}

TEST_F(WindowFitTest, StartHasTheFocusAtOpenAndAfterEveryRun) {
    StationSetup setup;
    setup.mpBox = true;
    open(setup);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(QApplication::focusWidget(), start());
    // The first Enter starts.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleRun();
    EXPECT_GE(station_->engine().runsStarted(), 1u);
    at<QCheckBox>(1318)->setFocus();
    QTest::mouseClick(start(), Qt::LeftButton);
    settleRun();
    EXPECT_EQ(QApplication::focusWidget(), start());
}

TEST_F(WindowFitTest, AFocusedButtonShowsItsMark) {
    open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    start()->setFocus();
    const QImage focused = start()->grab().toImage();
    at<QCheckBox>(1318)->setFocus();
    const QImage unfocused = start()->grab().toImage();
    EXPECT_NE(focused, unfocused);
}

TEST_F(WindowFitTest, TabFollowsThePageAndTheChipTableIsOneStop) {
    open();
    at<QComboBox>(1289)->setCurrentIndex(1);  // "Two"
    settleScan();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    at(1318)->setFocus();
    QStringList order;
    for (int i = 0; i < 12; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList expected{controlName(1318), controlName(1319), controlName(1320),
                               controlName(1321), controlName(301),  controlName(302),
                               controlName(1),    controlName(3),    controlName(2),
                               controlName(1289), controlName(1201), controlName(1288)};
    EXPECT_EQ(order, expected);
    // Tab leaves the chip table for what follows it, not its next cell.
    EXPECT_NE(QApplication::focusWidget()->objectName(), controlName(1288));
}

}  // namespace
}  // namespace qv::ui
