// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pages/execution_page_model.h"

namespace qv::pages {
namespace {

// Drives the execution page model without a window or a station. The page sends its requests
// through the outbox, which records them here, and takes its answers as window messages passed to
// handle, so each test plays the station by handling messages in the order a run would bring them.
// Time comes from a manual clock, which lets the stop guard be tested without waiting. A start
// that is accepted keeps the page running until kRunFinished is handled.
struct RecordingOutbox final : ExecutionPageOutbox {
    int scans = 0;
    int cleans = 0;
    int stops = 0;
    std::vector<std::uint32_t> starts;
    std::vector<station::SlotSelection> selections;
    std::vector<std::uint32_t> timers;
    // Runs inside requestStart, before it returns, so a test can let time pass while the page is
    // still waiting for its answer.
    std::function<void()> onStart;
    void requestScan() override { ++scans; }
    void requestCleanPort() override { ++cleans; }
    // The default StartResult counts as a successful start: the page goes to running on it.
    StartResult requestStart(std::uint32_t bits) override {
        starts.push_back(bits);
        if (onStart) {
            onStart();
        }
        return {};
    }
    void requestStop() override { ++stops; }
    void sendSlotSelection(const station::SlotSelection& s) override { selections.push_back(s); }
    void setAutorunTimer(std::uint32_t ms) override { timers.push_back(ms); }
};

class ExecutionPageTest : public ::testing::Test {
  protected:
    RecordingOutbox outbox;
    platform::ManualClock clock;
    // Declared last because it is built on references to the outbox and the clock; members are
    // created in this order and destroyed in reverse.
    ExecutionPageModel page{outbox, clock};
};

TEST_F(ExecutionPageTest, InitialiseBuildsOneTileAndAsksForAScan) {
    page.initialise(true, false, true, false);
    EXPECT_EQ(page.slotCount(), 1);
    EXPECT_EQ(outbox.scans, 1);
    ASSERT_EQ(page.messages().size(), 1u);
    EXPECT_EQ(page.messages()[0].text, "Scan For Devices");
    // The flags map to bits from the first argument up: true, false, true, false sets bits 0 and
    // 2, which is 0x5.
    EXPECT_EQ(page.modeBits(), 0x5u);
}

TEST_F(ExecutionPageTest, InitialiseKeepsTheSlotCountTheWindowClosedWith) {
    page.initialise(true, false, false, false, ExecutionPageModel::slotCountIndexOf(8));
    EXPECT_EQ(page.slotCount(), 8);
    EXPECT_EQ(page.slotCountIndex(), 3);
    // Just the counts the list offers have an index, as 8 has 3. Anything else, zero and negative
    // values included, falls back to index 0, which is one slot.
    for (const int stored : {0, 3, 16, -1}) {
        EXPECT_EQ(ExecutionPageModel::slotCountIndexOf(stored), 0) << stored;
    }
    page.initialise(true, false, false, false, 7);  // out of range: "One"
    EXPECT_EQ(page.slotCount(), 1);
}

TEST_F(ExecutionPageTest, ScanResultShowsFoundSlotsAndSendsSelection) {
    page.initialise(true, false, false, false);
    page.chooseSlotCount(2);  // "Four"
    EXPECT_EQ(page.slotCount(), 4);
    EXPECT_EQ(outbox.scans, 2);
    // Puts an old text on slot 1 so that the mask has something to clear. 0x5 is binary 101: slots
    // 0 and 2 are found, slot 1 is not and loses its text.
    page.handle({station::WindowMessage::kSlotStatus, station::SlotText{1, "old"}});
    page.handle({station::WindowMessage::kSlotMask, station::SlotMask{0x5}});
    EXPECT_EQ(page.tile(0).buttonCaption, "Quorvane");
    EXPECT_EQ(page.tile(1).buttonCaption, "N");
    EXPECT_EQ(page.tile(1).statusText, "");
    EXPECT_EQ(page.tile(2).buttonCaption, "Quorvane");
    EXPECT_EQ(page.tile(3).buttonCaption, "N");
    EXPECT_EQ(page.foundCount(), 2);
    ASSERT_FALSE(outbox.selections.empty());
    const station::SlotSelection& sel = outbox.selections.back();
    EXPECT_EQ(sel.ticked, (std::array<std::uint8_t, 8>{1, 0, 1, 0, 0, 0, 0, 0}));

    page.setSlotBox(2, false);  // unticking leaves the slot out of the next run
    EXPECT_EQ(outbox.selections.back().ticked[2], 0);
}

TEST_F(ExecutionPageTest, StartWithoutModeIsRefusedInRed) {
    page.initialise(false, false, false, false);
    // With no operation chosen the page refuses by itself: the outbox sees no request, and the
    // mode boxes stay open for the operator to correct the choice.
    page.pressStart();
    EXPECT_TRUE(outbox.starts.empty());
    EXPECT_FALSE(page.running());
    EXPECT_TRUE(page.modeBoxesEnabled());
    EXPECT_EQ(page.messages().back().text, "Choose At Least One Operation");
    EXPECT_EQ(page.messages().back().colour, 1u);
}

TEST_F(ExecutionPageTest, StartLocksThePageAndStartAgainIsStop) {
    page.initialise(true, true, false, false);
    page.handle({station::WindowMessage::kSlotMask, station::SlotMask{0x1}});
    page.pressStart();
    ASSERT_EQ(outbox.starts, std::vector<std::uint32_t>{0x3});
    EXPECT_TRUE(page.running());
    EXPECT_STREQ(page.startCaption(), "STOP");
    EXPECT_FALSE(page.tile(0).boxEnabled);
    EXPECT_FALSE(page.modeBoxesEnabled());
    EXPECT_FALSE(page.scanEnabled());
    page.pressScan();
    EXPECT_EQ(outbox.scans, 1);  // only the one from initialise

    // Moves past the guard, since a second press any sooner would be ignored. The press then asks
    // for a stop, but the page stays running until the station reports the end.
    clock.advanceMs(kStopGuardMs);
    page.pressStart();
    EXPECT_EQ(outbox.stops, 1);
    EXPECT_TRUE(page.running());

    page.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    EXPECT_FALSE(page.running());
    EXPECT_STREQ(page.startCaption(), "START");
    EXPECT_TRUE(page.tile(0).boxEnabled);
}

TEST(ExecutionPageStopGuard, StopWithinASecondOfTheStartIsIgnored) {
    // The guard runs from the moment the start request returned: 5 s spent
    // in the barcode dialogs do not count.
    const struct {
        std::uint64_t afterMs;
        int stops;
    } cases[] = {{0, 0}, {150, 0}, {999, 0}, {1000, 1}, {4000, 1}};
    for (const auto& c : cases) {
        RecordingOutbox outbox;
        platform::ManualClock clock;
        ExecutionPageModel page{outbox, clock};
        // If the guard were timed from the press itself, these 5000 ms would already have used it
        // up and the 0 ms row would stop the run. Timed from the return, 999 ms is still ignored
        // and 1000 ms is accepted.
        outbox.onStart = [&clock] { clock.advanceMs(5000); };
        page.initialise(true, false, false, false);
        page.pressStart();
        clock.advanceMs(c.afterMs);
        page.pressStart();
        EXPECT_EQ(outbox.stops, c.stops) << c.afterMs;
        EXPECT_TRUE(page.running()) << c.afterMs;
    }
}

TEST_F(ExecutionPageTest, StoppingForTheCloseAsksStopOnceAndDeadensStart) {
    page.initialise(true, false, false, false);
    page.beginStopping();  // idle: nothing to stop
    EXPECT_FALSE(page.stopping());
    page.pressStart();
    page.beginStopping();  // at once, the guard does not apply to a close
    // The repeated call must not send a second stop request; the count below stays at 1.
    page.beginStopping();
    EXPECT_EQ(outbox.stops, 1);
    EXPECT_STREQ(page.startCaption(), "Stopping...");
    EXPECT_FALSE(page.startEnabled());
    EXPECT_EQ(page.messages().back().text, "Stopping...");
    clock.advanceMs(5000);
    // The guard time has passed by now, so it is the stopping state alone that makes this press do
    // nothing.
    page.pressStart();
    EXPECT_EQ(outbox.stops, 1);
    page.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    EXPECT_FALSE(page.stopping());
    EXPECT_STREQ(page.startCaption(), "START");
}

TEST_F(ExecutionPageTest, ALineOfOneSlotShowsItsSlotInFront) {
    page.initialise(true, false, false, false);
    // Slot numbers count from 0 in messages and from 1 on screen, so slot 2 is shown as "[03]". A
    // line built without a slot gets no prefix.
    page.handle({station::WindowMessage::kMessageLine,
                 station::MessageLine{station::LineKind::kOrdinary,
                                      "QCSATA : Read for 34.72 MB / Sec\n", 2}});
    page.handle({station::WindowMessage::kMessageLine,
                 station::MessageLine{station::LineKind::kAlert, "Station line"}});
    const auto& lines = page.messages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].text, "[03] QCSATA : Read for 34.72 MB / Sec\n");
    EXPECT_EQ(lines.back().text, "Station line");
    EXPECT_EQ(lines.back().colour, 1u);
}

TEST_F(ExecutionPageTest, ProgressMarqueeAndReset) {
    page.initialise(true, false, false, false);
    page.handle({station::WindowMessage::kSlotProgress, station::SlotProgress{0, 40}});
    EXPECT_EQ(page.tile(0).progress, 40);
    // A value of 111 switches the bar to marquee and is not taken as a position. The 0 that
    // follows ends the marquee, and the bar still stands at the earlier 40.
    page.handle({station::WindowMessage::kSlotProgress, station::SlotProgress{0, 111}});
    EXPECT_TRUE(page.tile(0).marquee);
    page.handle({station::WindowMessage::kSlotProgress, station::SlotProgress{0, 0}});
    EXPECT_FALSE(page.tile(0).marquee);
    EXPECT_EQ(page.tile(0).progress, 40);  // position unchanged by a reset
}

TEST_F(ExecutionPageTest, AutoRunStartsOnlyWithExactlyOneDevice) {
    page.initialise(true, false, false, false);
    // 9 & 7 is 1, the value that turns auto run on; the wait of 5 seconds becomes a 5000 ms timer.
    page.autorunSetup(9 & 7, 5);
    page.handle({station::WindowMessage::kSlotMask, station::SlotMask{0x1}});
    page.devicesChanged();
    page.devicesChanged();  // no restart while pending
    EXPECT_EQ(outbox.timers, std::vector<std::uint32_t>{5000});
    EXPECT_TRUE(page.autorunPending());
    page.autorunTimerFired();
    EXPECT_EQ(outbox.starts.size(), 1u);
    EXPECT_EQ(page.messages().back().text, "Start Auto Run");
    EXPECT_FALSE(page.autorunPending());

    page.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    page.chooseSlotCount(1);
    page.handle({station::WindowMessage::kSlotMask, station::SlotMask{0x3}});
    // The device count is judged when the timer fires, not when it is set: mask 0x3 means two
    // devices, so the countdown runs and then ends in a refusal.
    page.devicesChanged();
    page.autorunTimerFired();
    EXPECT_EQ(outbox.starts.size(), 1u);
    EXPECT_EQ(page.messages().back().text, "Wrong Auto Run Condition");
}

TEST_F(ExecutionPageTest, AutoRunWithoutWaitStillCountsDown) {
    page.initialise(true, false, false, false);
    page.autorunSetup(1, 0);
    page.devicesChanged();
    // A wait of zero is raised to the shortest timer, so the start still goes through the pending
    // state and does not happen inside devicesChanged.
    EXPECT_EQ(outbox.timers, std::vector<std::uint32_t>{kShortestTimerMs});
    EXPECT_TRUE(page.autorunPending());
}

TEST_F(ExecutionPageTest, AutoRunOffUnlessValueIsOne) {
    page.initialise(true, false, false, false);
    page.autorunSetup(2, 5);
    page.devicesChanged();
    EXPECT_TRUE(outbox.timers.empty());
}

TEST_F(ExecutionPageTest, ChipTableColumns) {
    page.initialise(true, false, false, false);
    page.handle({station::WindowMessage::kChipInfo,
                 station::ChipInfo{"0BDA", "9210", "Prod", "Maker", "0001", "SN1", "0812"}});
    station::ProfileSummary summary;
    // The texts are not in row order. Entry 0 is the product label and has no row; maker and
    // product change places, so entry 4 lands in row 2 and entry 3 in row 3. Entry 7 goes to row
    // 6.
    summary.texts = {"Label", "VIDu", "PIDu", "PRODu", "MANu", "REVu", "SNu", "FWu", "x", "y"};
    page.handle({station::WindowMessage::kProfileSummary, summary});
    EXPECT_EQ(page.productLabel(), "Label");
    const auto& table = page.chipTable();
    EXPECT_EQ(table[2][0], "Maker");  // Vendor row
    EXPECT_EQ(table[3][0], "Prod");
    EXPECT_EQ(table[2][1], "MANu");
    EXPECT_EQ(table[3][1], "PRODu");
    EXPECT_EQ(table[6][1], "FWu");
}

TEST(StatusColour, ByText) {
    EXPECT_EQ(statusFieldColour("(1) USB2.0"), StatusColour::kRed);
    EXPECT_EQ(statusFieldColour("(1) USB3.0"), StatusColour::kBlue);
    // When both speeds appear in the text, USB3.0 decides the colour.
    EXPECT_EQ(statusFieldColour("USB2.0 USB3.0"), StatusColour::kBlue);
    EXPECT_EQ(statusFieldColour("Format"), StatusColour::kBlue);
    EXPECT_EQ(statusFieldColour("Initialize"), StatusColour::kDarkRed);
    EXPECT_EQ(statusFieldColour("Soft Reset"), StatusColour::kGreen);
    // One extra letter is enough to lose the colour, so "Format" is not matched as a prefix.
    EXPECT_EQ(statusFieldColour("Formats"), StatusColour::kDefault);
}

}  // namespace
}  // namespace qv::pages
