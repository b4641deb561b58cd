// SPDX-License-Identifier: Apache-2.0
// The three output forms of the headless front end, fed by hand.
#include "app/headless_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "app/human_output.h"

namespace qv::app {
namespace {

using station::Notification;
using station::WindowMessage;
using namespace std::chrono_literals;

// 2026-12-18 17:35:03.042 UTC
const std::chrono::system_clock::time_point kNoon =
    std::chrono::system_clock::time_point(std::chrono::milliseconds(1797615303042));

// The helpers take slots from 1, as the output shows them, and store them from 0, as notifications
// carry them.
Notification status(int slot, std::string text) {
    return {WindowMessage::kSlotStatus, station::SlotText{slot - 1, std::move(text)}};
}
Notification caption(int slot, std::string text) {
    return {WindowMessage::kSlotCaption, station::SlotText{slot - 1, std::move(text)}};
}
// Slot 0 stands for "no slot" here and becomes kNoSlot; subtracting 1 from it would produce a
// wrong index instead.
Notification message(station::LineKind kind, std::string text, int slot = 0) {
    return {WindowMessage::kMessageLine,
            station::MessageLine{kind, std::move(text), slot == 0 ? station::kNoSlot : slot - 1}};
}

// The values are chosen to show formatting: 41.26 s has to come out as 41.3, and slot 2 carries
// two different codes, 150 as the error code and 31 as the system error code. The counts agree
// with each other, one pass and one failure on two slots.
CommandSummary failedRun() {
    CommandSummary s;
    s.command = "run";
    s.isRun = true;
    s.exitStatus = 3;
    s.slots = 2;
    s.passed = 1;
    s.failed = 1;
    s.seconds = 41.26;
    s.failedSlots = {{2, "Verify Fail", 150, 31}};
    s.recordFiles = {"/st/Log/20261218.log"};
    s.resultTables = true;
    return s;
}

TEST(JsonOutput, OneObjectPerNotificationAndASummary) {
    std::string out;
    auto json =
        makeJsonOutput([&out](std::string_view t) { out += t; }, [] { return kNoon; }, false);
    json->notification(message(station::LineKind::kAlert, "Choose At Least One Operation"));
    json->notification(status(3, "Erase Done"));
    json->notification(
        message(station::LineKind::kOrdinary, "QCSATA : Read for 272.93 MB / Sec", 5));
    json->notification({WindowMessage::kCounters, station::Counters{9, 1, 8, 1}});
    json->notification(
        {WindowMessage::kSlotProgress, station::SlotProgress{0, 40}});  // no --progress
    // A device's text that is not UTF-8 must not end the output.
    json->notification(caption(1, "P\xFFS"));
    json->summary(failedRun());

    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // parse() throws on anything but one complete JSON value, so this also proves that no
        // object is spread over several lines.
        objects.push_back(nlohmann::json::parse(line));
    }
    // Six notifications and a summary go in and six objects come out, because the progress one is
    // dropped. The check has to be an ASSERT, since the lines below index into the vector.
    ASSERT_EQ(objects.size(), 6u) << out;
    // The first line is compared as text, not as parsed JSON, which also fixes the order of the
    // members and shows that a message without a slot has null rather than no member.
    EXPECT_EQ(out.substr(0, out.find('\n')),
              R"({"type":"message","slot":null,"kind":"alert","text":"Choose At Least One )"
              R"(Operation","time":"2026-12-18T17:35:03.042Z"})");
    EXPECT_EQ(objects[1]["slot"], 3);
    EXPECT_EQ(objects[1]["text"], "Erase Done");
    EXPECT_EQ(objects[2]["slot"], 5);
    EXPECT_EQ(objects[2]["kind"], "ordinary");
    EXPECT_EQ(objects[3]["type"], "counters");
    EXPECT_EQ(objects[3]["lastFail"], 1);
    // The bad byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD, and the letters around it
    // survive.
    EXPECT_EQ(objects[4]["text"], "P\xEF\xBF\xBDS");
    const nlohmann::json& summary = objects[5];
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["exit"], 3);
    EXPECT_EQ(summary["pass"], 1);
    EXPECT_DOUBLE_EQ(summary["seconds"].get<double>(), 41.3);
    EXPECT_EQ(summary["failed"][0]["slot"], 2);
    EXPECT_EQ(summary["failed"][0]["reason"], "Verify Fail");
    EXPECT_EQ(summary["failed"][0]["errorCode"], 150);
    EXPECT_EQ(summary["records"][0], "/st/Log/20261218.log");
    EXPECT_EQ(summary["recordKind"], "result table");
}

TEST(JsonOutput, TimeIsUtcWithMilliseconds) {
    EXPECT_EQ(isoTimeUtc(kNoon), "2026-12-18T17:35:03.042Z");
    // A time on a full second still gets three digits, so the text has the same length for both
    // times.
    EXPECT_EQ(isoTimeUtc(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

class HumanView : public ::testing::Test {
  protected:
    // Both lambdas read the fixture's members at each call, so a test moves time by changing
    // `now_` and nothing depends on the real clock. Calling this again replaces the view with a
    // fresh one.
    void make(TerminalTraits traits) {
        view_ = makeHumanOutput([this](std::string_view t) { out_ += t; }, traits,
                                [this] { return now_; });
    }
    // The collected text is emptied as it is handed over, so each check sees only what was written
    // since the last one.
    std::string take() { return std::exchange(out_, {}); }

    std::unique_ptr<HeadlessOutput> view_;
    std::string out_;
    std::chrono::steady_clock::time_point now_{};
};

// The test walks through one board's life: first drawing, a redraw held back by pacing, a redraw
// in place, and an alert that breaks in. The steps build on each other, so their order matters.
TEST_F(HumanView, RedrawsTheSlotLinesInPlaceAndPrintsAlertsAboveThem) {
    make({.canRedraw = true, .colour = false, .width = 72});
    view_->slotCount(2);
    view_->notification(caption(1, "Quorvane"));
    view_->notification(status(1, "Update Setting and a very long status text"));
    // 55 fills ten of the bar's twenty cells, so the full scale is 110, not 100.
    view_->notification({WindowMessage::kSlotProgress, station::SlotProgress{0, 55}});
    view_->notification(message(station::LineKind::kOrdinary, std::string(200, 'x')));
    view_->flush();
    const std::string first = take();
    // Slot line: number, caption, status cut to its column, half a bar; every
    // line shorter than the terminal so none wraps.
    EXPECT_NE(first.find("\x1b[2K 1 Quorvane   Update Setting and a ver [##########..........]\n"),
              std::string::npos)
        << first;
    std::istringstream lines(first);
    for (std::string line; std::getline(lines, line);) {
        // At a width of 72, 71 characters may show, and the four bytes of the clear-line sequence
        // come on top. The message of 200 characters is what puts this limit to the test.
        EXPECT_LE(line.size(), 71u + 4u) << line;  // "\x1b[2K" is not shown
    }

    view_->notification(status(2, "Waiting"));
    view_->notification(message(station::LineKind::kOrdinary, "QC next", 2));
    view_->flush();
    // The clock has not moved since the first drawing, so nothing is written, but the changes are
    // kept: they appear once 150 ms have passed.
    EXPECT_EQ(take(), "") << "redraws are paced";
    now_ += 150ms;
    view_->flush();
    const std::string second = take();
    EXPECT_EQ(second.rfind("\x1b[3F", 0), 0u) << second;  // two slots and the footer
    EXPECT_NE(second.find(" 2            Waiting                  [....................] QC next"),
              std::string::npos)
        << second;

    view_->notification(
        message(station::LineKind::kAlert, "Erase All refused: a run is in progress"));
    // An alert does not wait for flush() or the pacing. The cursor goes up to the top of the
    // board, everything below is cleared, and the alert takes its place as lasting text.
    EXPECT_EQ(take(), "\x1b[3F\x1b[JErase All refused: a run is in progress\n");
    // The board is gone from the screen now, so this flush draws it again although the clock still
    // stands where it did.
    view_->flush();
    EXPECT_NE(take().find(" 2            Waiting"), std::string::npos) << "board drawn again";
}

// Without redrawing, each change of status or caption appends the slot's line as it now stands, so
// "Verify Fail" appears twice, the second time with its caption. Progress adds no line, and no
// escape sequence may appear at all.
TEST_F(HumanView, PlainTerminalGetsAppendedLinesAndTheSummary) {
    make({.canRedraw = false, .colour = false, .width = 80});
    view_->slotCount(2);
    view_->notification(status(2, "Verify Fail"));
    view_->notification(caption(2, "FAIL"));
    view_->notification({WindowMessage::kSlotProgress, station::SlotProgress{1, 30}});
    view_->notification(message(station::LineKind::kOrdinary, "Item : Verify"));
    view_->notification(message(station::LineKind::kOrdinary, "Verify SN", 2));
    view_->flush();
    view_->summary(failedRun());
    const std::string out = take();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out,
              " 2            Verify Fail\n"
              " 2 FAIL       Verify Fail\n"
              "Item : Verify\n"
              " 2 Verify SN\n"
              "1 PASS, 1 FAIL in 41.3 s\n"
              "  Slot 2 FAIL: Verify Fail (error code 150, system error code 31)\n"
              "Result table: /st/Log/20261218.log\n");
}

TEST_F(HumanView, ColourOnlyWhereAllowed) {
    // Comparing with `colour` checks both directions at once: the sequence must be there when
    // allowed and absent when not.
    for (bool colour : {true, false}) {
        make({.canRedraw = true, .colour = colour, .width = 80});
        view_->notification(caption(1, "PASS"));
        view_->flush();
        const std::string out = take();
        EXPECT_EQ(out.find("\x1b[32mPASS\x1b[0m") != std::string::npos, colour) << out;
        // "\x1b[3" is also how a cursor move up three lines begins, so this holds only because
        // each fresh view is flushed once and a first drawing has nothing to move over.
        EXPECT_EQ(out.find("\x1b[3") != std::string::npos, colour) << out;
    }
}

TEST(SummaryHeadline, PerCommand) {
    CommandSummary run = failedRun();
    EXPECT_EQ(summaryHeadline(run), "1 PASS, 1 FAIL in 41.3 s");
    // The pass and fail counts are still set, which shows that a run that did not start outranks
    // them.
    run.started = false;
    EXPECT_EQ(summaryHeadline(run), "The run did not start");
    CommandSummary erase;
    erase.command = "erase-all";
    erase.slots = 8;
    erase.failed = 1;
    erase.seconds = 2.04;
    EXPECT_EQ(summaryHeadline(erase), "erase-all: 8 slots, 1 failed in 2.0 s");
    CommandSummary dump;
    // A command without a slot count gets no numbers or time, just "done" or "failed" according to
    // its exit status.
    dump.command = "dump";
    EXPECT_EQ(summaryHeadline(dump), "dump: done");
    dump.exitStatus = 2;
    EXPECT_EQ(summaryHeadline(dump), "dump: failed");
}

TEST(OutputFormat, HumanOnATerminalLinesOtherwiseUnlessChosen) {
    CliOptions options;
    EXPECT_EQ(chosenFormat(options, true), OutputFormat::kHuman);
    EXPECT_EQ(chosenFormat(options, false), OutputFormat::kLines);
    // A chosen format wins over the terminal: JSON is kept even where the human form would be the
    // default.
    options.format = OutputFormat::kJson;
    EXPECT_EQ(chosenFormat(options, true), OutputFormat::kJson);
}

}  // namespace
}  // namespace qv::app
