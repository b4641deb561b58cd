// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "pages/main_window_model.h"
#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/password_hash.h"
#include "platform/trace.h"
#include "support/refusing_platform.h"

namespace qv::pages {
namespace {

// Tests the main window model, which sits between the execution page, the two configure pages, the
// station and the view. Each neighbour is a fake that records its calls and gives scripted
// answers, so a test sets the answers, presses or requests a start, and checks who was asked and
// in what order. The end of a run comes back as a kRunFinished message passed to handle; a test
// that starts twice must send it in between. The fakes of station and MP page can write to one
// shared log, which is how the order across both is checked.
struct FakeStation final : StationControl {
    std::vector<bool> scans;  // fromTimer of each request
    int starts = 0;
    int stops = 0;
    int cleans = 0;
    int resets = 0;
    int scanWaits = 0;
    bool mayStart = true;
    bool startAnswer = true;
    bool takesRequest = true;
    std::optional<station::RunRequest> copiedRun;
    std::optional<station::QcRunBlock> copiedQc;
    // One log for the whole start sequence. FakeMpPage adds to it through a pointer, so its serial
    // advance appears in its place among the station's calls.
    std::vector<std::string> order;
    void requestScan(bool fromTimer) override { scans.push_back(fromTimer); }
    void waitForScan() override {
        ++scanWaits;
        order.push_back("scan wait");
    }
    // The request is recorded before the answer is given, so copiedRun is set even when the
    // station does not take it.
    bool copyRunRequest(const station::RunRequest& s) override {
        copiedRun = s;
        order.push_back("run");
        return takesRequest;
    }
    void copyQcRequest(const station::QcRunBlock& b) override {
        copiedQc = b;
        order.push_back("qc");
    }
    bool runMayStart() override {
        order.push_back("may start");
        return mayStart;
    }
    // Counts the attempt, not the success: starts goes up even when startAnswer is false.
    bool startRun(const std::optional<std::string>&) override {
        ++starts;
        order.push_back("start");
        return startAnswer;
    }
    void requestStop() override { ++stops; }
    void cleanPort() override { ++cleans; }
    void eraseAll() override {}
    void relinkAll() override {}
    void safeRemovalAll() override {}
    void debugReadFlash(std::array<std::uint8_t, 4096>&, std::uint32_t) override {}
    void resetRecord() override { ++resets; }
    // Serials the station's records hold as PASS.
    std::set<std::string> passed;
    std::unique_ptr<pages::PassRecords> openPassRecords() override {
        // Refers to the station's set without copying it, so serials added later are seen, and the
        // object must not outlive the FakeStation that made it.
        struct Records final : pages::PassRecords {
            const std::set<std::string>& passed;
            explicit Records(const std::set<std::string>& p) : passed(p) {}
            bool recordedPass(const std::string& serial) override { return passed.count(serial); }
        };
        return std::make_unique<Records>(passed);
    }
};

struct FakeMpPage final : MpConfigPagePort {
    // An empty optional plays a page that refuses to build the request.
    std::optional<station::RunRequest> answer;
    int builds = 0;
    int refreshes = 0;
    int lastReady = -1;
    std::vector<int> advances;  // count of each commitSerialAdvance
    int advanceResult = 0;
    int releaseResult = 0;  // what the line's release check answers
    int releaseChecks = 0;
    // Stays null for a page that a test builds by itself; the advance is then counted but not
    // logged.
    std::vector<std::string>* order = nullptr;
    std::optional<station::RunRequest> buildRunRequest(std::uint32_t, int ready) override {
        ++builds;
        lastReady = ready;
        return answer;
    }
    // Records the count before returning the result, so an advance that fails still shows up as
    // asked for.
    int commitSerialAdvance(int count) override {
        advances.push_back(count);
        if (order) {
            order->push_back("advance");
        }
        return advanceResult;
    }
    int checkRelease() override {
        ++releaseChecks;
        return releaseResult;
    }
    void refreshProfile() override { ++refreshes; }
    void chipCode(std::uint32_t, std::uint32_t) override {}
    void engineeringGesture(int) override {}
};

struct FakeQcPage final : QcConfigPagePort {
    station::QcRunBlock buildQcRequest(std::uint32_t bits) override {
        station::QcRunBlock block;
        block.modeBits = bits;
        return block;
    }
    void engineeringGesture(int) override {}
};

struct FakeView final : MainWindowView {
    // Answers in the order the questions come; nullopt is a dialog given up. A test must queue at
    // least as many as will be asked, because taking the front of an empty deque is undefined. The
    // same holds for passwords and confirmations.
    std::deque<std::optional<std::string>> barcodes;
    std::vector<int> barcodeSlots;
    std::deque<std::optional<std::string>> passwords;
    int prompts = 0;
    bool yes = true;
    int aborts = 0;
    std::vector<std::string> boxes;
    void showMessageBox(const std::string& text, const std::string&) override {
        boxes.push_back(text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return yes; }
    std::optional<std::string> askBarcode(int slot, const std::string&) override {
        barcodeSlots.push_back(slot);
        auto b = barcodes.front();
        barcodes.pop_front();
        return b;
    }
    void abortBarcodeDialog() override { ++aborts; }
    std::vector<std::string> refusals;  // each askBarcodeAgain
    // False plays a front end that has no way to repeat the question; the refusal is recorded
    // either way.
    bool askAgain = true;
    bool askBarcodeAgain(int, const std::string& refusal) override {
        refusals.push_back(refusal);
        return askAgain;
    }
    std::deque<bool> confirmations;
    std::vector<std::string> questions;
    bool confirmReprogram(const std::string& question) override {
        questions.push_back(question);
        const bool yes = confirmations.front();
        confirmations.pop_front();
        return yes;
    }
    std::optional<std::string> askPassword() override {
        ++prompts;
        auto p = passwords.front();
        passwords.pop_front();
        return p;
    }
    int openedErrorLists = 0;
    void openErrorList(const std::string&) override { ++openedErrorLists; }
};

class MainWindowTest : public ::testing::Test {
  protected:
    // The default request updates the chip with counting serials, so a start advances the serials
    // and opens no barcode dialog. Tests about barcodes replace it.
    MainWindowTest() {
        station::RunRequest run;
        run.operations = station::kOperationUpdateChip;
        run.serialType = station::SerialType::kIncreaseDecimal;
        mp.answer = run;
        // Slots 0 and 2 ready, slot 1 selected without a device.
        for (int s : {0, 2}) {
            context.slots[s].paths[0].devicePath = "dev" + std::to_string(s);
            context.slots[s].hubPath = "hub";
        }
        mp.order = &station.order;
    }
    // Empties the queue and keeps just the alert lines; everything else in it is lost. Calling it
    // and dropping the result clears old alerts before the next check.
    std::vector<std::string> alerts() {
        std::vector<std::string> out;
        while (auto n = queue.tryPop()) {
            if (n->id == station::WindowMessage::kMessageLine &&
                std::get<station::MessageLine>(n->payload).kind == station::LineKind::kAlert) {
                out.push_back(std::get<station::MessageLine>(n->payload).text);
            }
        }
        return out;
    }
    // Sends the selection straight to the model, without a page or a scan. Slot 1 is ticked as
    // well but has no device, so two slots are ready.
    void readyAll() {
        station::SlotSelection sel;
        sel.ticked = {1, 1, 1, 0, 0, 0, 0, 0};
        model.sendSlotSelection(sel);
    }

    qv::test_support::RefusingPlatform platform_;
    platform::ManualClock clock_;
    platform::NullTraceSink trace_;
    platform::IniStore ini_;
    station::NotificationQueue queue;
    station::StationContext context{platform::Services{platform_, clock_, trace_, ini_}, queue};
    FakeStation station;
    FakeMpPage mp;
    FakeQcPage qc;
    FakeView view;
    // Comes last since it is built on references to everything above; the context likewise needs
    // the platform, clock, trace, ini store and queue before it.
    MainWindowModel model{context, station, mp, qc, view};
};

TEST_F(MainWindowTest, StartWithNoReadySlotIsRefusedWithoutAskingThePages) {
    model.executionPage().initialise(true, false, false, false);
    // Slots 0 and 2 hold devices, but no scan result has reached the page, so none of them is
    // selected and the start ends before the MP page is asked.
    model.executionPage().pressStart();
    EXPECT_EQ(mp.builds, 0);
    EXPECT_FALSE(model.executionPage().running());
    EXPECT_EQ(station.starts, 0);
    EXPECT_EQ(alerts(), std::vector<std::string>{kNoDeviceSelectedText});
}

TEST_F(MainWindowTest, StartCopiesQcThenRunAndLocksTabs) {
    model.executionPage().initialise(true, true, false, false);
    model.executionPage().handle({station::WindowMessage::kSlotMask, station::SlotMask{0x5}});
    // Changing the count asks for a new scan, so the mask is handled once more as that scan's
    // result. Without eight tiles, slot 2 would have no tile to be ticked in.
    model.executionPage().chooseSlotCount(3);
    model.executionPage().handle({station::WindowMessage::kSlotMask, station::SlotMask{0x5}});
    model.executionPage().pressStart();
    EXPECT_EQ(mp.lastReady, 2);
    // The scan has ended before any slot is read; every refusal comes before
    // the serial advance, and the advance is the last step before the run.
    EXPECT_EQ(station.order, (std::vector<std::string>{"scan wait", "qc", "run", "may start",
                                                       "advance", "start"}));
    EXPECT_EQ(mp.advances, std::vector<int>{2});
    EXPECT_EQ(station.copiedQc->modeBits, 0x3u);
    EXPECT_EQ(station.starts, 1);
    EXPECT_TRUE(model.tabLock());
    // changePage returns the page that is shown afterwards, so a refused change gives back the
    // current one.
    EXPECT_EQ(model.changePage(kMpConfigPage), kExecutionPage);
    EXPECT_EQ(view.prompts, 0);  // no password asked while locked

    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    EXPECT_FALSE(model.tabLock());
    EXPECT_FALSE(model.runArmed());
    EXPECT_FALSE(model.executionPage().running());
}

TEST_F(MainWindowTest, AStartedRunEndsWithItsSummaryAndTheNextSerialShown) {
    readyAll();
    model.executionPage().initialise(true, false, false, false);
    model.executionPage().handle({station::WindowMessage::kSlotMask, station::SlotMask{0x5}});
    model.executionPage().pressStart();
    ASSERT_EQ(station.starts, 1);
    clock_.advanceMs(12345);
    const int refreshesBefore = mp.refreshes;
    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    EXPECT_EQ(mp.refreshes, refreshesBefore + 1);  // "Update Value" follows the used serials
    // The summary waits for the counters that follow the end of the run. It takes its 1 PASS and 1
    // FAIL from the last two numbers, not from the totals 10 and 4, and 12345 ms is shown as 12.3
    // s.
    model.handle({station::WindowMessage::kCounters, station::Counters{10, 4, 1, 1}});
    EXPECT_EQ(model.executionPage().messages().back().text,
              "Run finished: 1 PASS, 1 FAIL in 12.3 s");
    const std::size_t lines = model.executionPage().messages().size();
    // The same counters again add no line: a summary is owed once for each started run.
    model.handle({station::WindowMessage::kCounters,
                  station::Counters{10, 4, 1, 1}});  // a counter load later
    EXPECT_EQ(model.executionPage().messages().size(), lines);

    // A start the engine refused: its UM_RUN_FINISHED brings no summary.
    station.startAnswer = false;
    // This attempt is counted by the fake although it is refused. The end message that follows
    // must neither refresh the profile nor bring a summary, since no serial was used.
    model.executionPage().pressStart();
    ASSERT_EQ(station.starts, 2);
    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    model.handle({station::WindowMessage::kCounters, station::Counters{10, 4, 0, 0}});
    EXPECT_EQ(model.executionPage().messages().size(), lines);
    EXPECT_EQ(mp.refreshes, refreshesBefore + 1);
}

TEST_F(MainWindowTest, CloseDuringARunStopsItAndWaitsForItsEnd) {
    EXPECT_TRUE(model.requestClose());  // idle: close at once
    readyAll();
    model.executionPage().initialise(true, false, false, false);
    model.executionPage().handle({station::WindowMessage::kSlotMask, station::SlotMask{0x5}});
    model.executionPage().pressStart();
    // A close during a run is answered with false and turned into a stop request. The window can
    // close once closeReady is true, which takes the kRunFinished below.
    EXPECT_FALSE(model.requestClose());
    EXPECT_EQ(station.stops, 1);
    EXPECT_FALSE(model.closeReady());
    EXPECT_STREQ(model.executionPage().startCaption(), "Stopping...");
    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    EXPECT_TRUE(model.closeReady());
}

TEST_F(MainWindowTest, AStationThatDiffersFromItsReleaseBuildsNoRequestAndReturnsToIdle) {
    readyAll();
    mp.releaseResult = 1;
    // The release check comes before the configure pages are asked for anything, so a failed check
    // leaves no QC block, no request and no serial advance behind.
    model.requestStart(1);
    EXPECT_EQ(mp.releaseChecks, 1);
    EXPECT_EQ(mp.builds, 0);
    EXPECT_FALSE(station.copiedQc);
    EXPECT_TRUE(mp.advances.empty());
    EXPECT_EQ(station.starts, 0);
    EXPECT_FALSE(model.runArmed());
    mp.releaseResult = 0;
    // Starting again with the check passing shows that the refused start left nothing armed that
    // would block the next one.
    model.requestStart(1);
    EXPECT_EQ(station.starts, 1);
}

TEST_F(MainWindowTest, StartTellsWhetherItStartedAndWhyNot) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        pages::StartRefusal refusal;
    };
    // Every row but the first breaks one condition and leaves the others good, so the refusal
    // returned can come from that condition alone.
    const Case cases[] = {
        {"started", [] {}, pages::StartRefusal::kNone},
        {"no device", [this] { model.sendSlotSelection({}); },
         pages::StartRefusal::kNoDeviceSelected},
        {"not released", [this] { mp.releaseResult = 1; }, pages::StartRefusal::kNotReleased},
        {"no request", [this] { mp.answer.reset(); }, pages::StartRefusal::kRequestRefused},
        {"station busy", [this] { station.mayStart = false; },
         pages::StartRefusal::kStationRefused},
        {"request not taken", [this] { station.takesRequest = false; },
         pages::StartRefusal::kRequestRefused},
        {"run did not start", [this] { station.startAnswer = false; },
         pages::StartRefusal::kRunNotStarted},
    };
    // Kept aside because the "no request" row empties the page's answer, and the later rows need
    // it again.
    const std::optional<station::RunRequest> answer = mp.answer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readyAll();
        const int startsBefore = station.starts;
        c.arrange();
        const pages::StartResult result = model.requestStart(1);
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_EQ(result.started(), c.refusal == pages::StartRefusal::kNone);
        // In the excluded row the fake has counted the attempt before answering false, so the
        // difference is 1 although nothing started.
        if (c.refusal != pages::StartRefusal::kRunNotStarted) {
            EXPECT_EQ(station.starts - startsBefore, result.started() ? 1 : 0);
        }
        // Brings the model back to idle, which the started row needs before the next start. The
        // answers are then set back to good ones, and readyAll restores the selection at the top
        // of the loop.
        model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
        mp.releaseResult = 0;
        mp.answer = answer;
        station.mayStart = true;
        station.takesRequest = true;
        station.startAnswer = true;
    }
}

TEST_F(MainWindowTest, RefusedRunRequestReturnsToIdle) {
    mp.answer.reset();
    readyAll();
    model.requestStart(1);
    EXPECT_FALSE(station.copiedRun);
    EXPECT_EQ(station.starts, 0);
}

TEST_F(MainWindowTest, RefusedStartUsesUpNoSerialAndReturnsToIdle) {
    struct Case {
        const char* what;
        bool pageAnswers;
        bool stationMayStart;
        int advanceResult;
        std::size_t advances;
    };
    // The first two rows fail before the advance, so it is not called. In the last one it is
    // called once and returns 28; any nonzero result must keep the run from starting.
    const Case cases[] = {
        {"page refuses", false, true, 0, 0},
        {"station refuses (Erase All running)", true, false, 0, 0},
        {"advance cannot be saved", true, true, 28, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeStation fakeStation;
        fakeStation.mayStart = c.stationMayStart;
        FakeMpPage page;
        if (c.pageAnswers) {
            page.answer = mp.answer;
        }
        page.advanceResult = c.advanceResult;
        // A model of its own for each row, on fresh fakes, so the counts start at zero. It shares
        // the fixture's context, QC page and view.
        MainWindowModel m{context, fakeStation, page, qc, view};
        m.executionPage().initialise(true, false, false, false);
        m.executionPage().handle({station::WindowMessage::kSlotMask, station::SlotMask{0x1}});
        m.executionPage().pressStart();
        EXPECT_EQ(page.advances.size(), c.advances);
        EXPECT_EQ(fakeStation.starts, 0);
        EXPECT_FALSE(m.tabLock());
        EXPECT_FALSE(m.executionPage().running());
    }
}

TEST_F(MainWindowTest, AdvanceCoversEverySlotTakingPart) {
    // Slot 1 is bound to its port by the fixed map but holds no device: it
    // takes part (and ends "Device DC") and still gets a serial.
    context.slots[1].hubPath = "hub";
    readyAll();
    model.requestStart(1);
    // The two numbers differ on purpose: slots 0 and 2 are ready, but with slot 1 taking part
    // three serials are used up. Advancing by the ready count would leave one serial to be handed
    // out twice.
    EXPECT_EQ(mp.lastReady, 2);
    EXPECT_EQ(mp.advances, std::vector<int>{3});
    EXPECT_EQ(station.starts, 1);
}

TEST_F(MainWindowTest, StartFromAConfigurePageIsRefused) {
    readyAll();
    model.start(0, 0, "", "", {});
    // With an empty password hash the page opens without a prompt, which leaves the configure page
    // as the reason for the refusal below.
    ASSERT_EQ(model.changePage(kQcConfigPage), kQcConfigPage);  // no password set
    model.requestStart(1);
    EXPECT_EQ(mp.builds, 0);
}

TEST_F(MainWindowTest, BarcodesAreAskedPerReadySlotAndAnAbortStopsTheRun) {
    station::RunRequest run;
    run.operations = station::kOperationUpdateChip;
    run.serialType = station::SerialType::kBarcode;
    // The serial start serves as the pattern for the barcodes; AB12 and AB34 both fit it.
    run.serialStart = "AB**";
    mp.answer = run;
    readyAll();
    view.barcodes = {std::string("AB12"), std::string("AB34")};
    model.requestStart(1);
    // Slot 1 is ticked but has no device, so the operator is not asked for a barcode for it.
    EXPECT_EQ(view.barcodeSlots, (std::vector<int>{0, 2}));
    EXPECT_EQ(context.slotSerial[0], "AB12");
    EXPECT_EQ(context.slotSerial[2], "AB34");
    EXPECT_EQ(station.starts, 1);

    // Ends the first run so that a second start is possible; the next line throws away its alerts.
    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    alerts();
    // The first device gets its barcode and the second dialog is given up. One missing barcode
    // cancels the whole start, so the run count stays at 1.
    view.barcodes = {std::string("AB56"), std::nullopt};
    model.requestStart(1);
    EXPECT_EQ(station.starts, 1);
    EXPECT_FALSE(model.runArmed());
    // A START given up at a barcode says so.
    EXPECT_EQ(alerts(),
              std::vector<std::string>{"The run did not start: no barcode taken for device 03"});
}

TEST_F(MainWindowTest, ABarcodeIsOneDevicesAndARecordedPassIsConfirmed) {
    station::RunRequest run;
    run.operations = station::kOperationUpdateChip;
    run.serialType = station::SerialType::kBarcode;
    run.serialStart = "AB**";
    mp.answer = run;
    readyAll();
    station.passed = {"AB99", "AB77"};
    // Device 03 is given device 01's barcode, then one recorded PASS that
    // the operator does not confirm, then one that they do.
    view.barcodes = {std::string("AB12"), std::string("AB12"), std::string("AB99"),
                     std::string("AB77")};
    view.confirmations = {false, true};
    model.requestStart(1);
    // Slot 0 takes AB12 at once. Slot 2 is asked three times: AB12 is a duplicate, AB99 is
    // declined by the first confirmation, and AB77 is accepted by the second.
    EXPECT_EQ(view.barcodeSlots, (std::vector<int>{0, 2, 2, 2}));
    EXPECT_EQ(view.refusals,
              (std::vector<std::string>{"Barcode AB12 is already given to device 01",
                                        "Barcode AB99 is recorded PASS and is not programmed "
                                        "again"}));
    EXPECT_EQ(view.questions,
              (std::vector<std::string>{
                  "Barcode AB99 is already recorded PASS. Program device 03 again?",
                  "Barcode AB77 is already recorded PASS. Program device 03 again?"}));
    EXPECT_EQ(context.slotSerial[2], "AB77");
    EXPECT_EQ(station.starts, 1);
    std::vector<std::string> lines;
    // Reads the queue directly because alerts() would drop lines of any other kind.
    while (auto n = queue.tryPop()) {
        if (n->id == station::WindowMessage::kMessageLine) {
            lines.push_back(std::get<station::MessageLine>(n->payload).text);
        }
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Device 03: barcode AB77 was recorded PASS before; the operator "
                        "confirmed programming it again"),
              lines.end());

    // A front end that cannot ask again gives the START up.
    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    // With no second question possible, the duplicate is reported and followed by the line that
    // the run did not start, and the start count does not move.
    view.askAgain = false;
    view.barcodes = {std::string("AB12"), std::string("AB12")};
    model.requestStart(1);
    EXPECT_EQ(station.starts, 1);
    EXPECT_EQ(alerts(),
              (std::vector<std::string>{"Barcode AB12 is already given to device 01",
                                        "The run did not start: no barcode taken for device 03"}));
}

TEST_F(MainWindowTest, VolumeChangeRescansOnTheNextTickAndGatesTheDevicesNotice) {
    model.start(1, 5, "", "", {});
    // Drops whatever start has asked for, so that the checks below see just the scans caused by
    // the timer.
    station.scans.clear();
    model.timerTick();
    EXPECT_TRUE(station.scans.empty());
    model.volumeArrived();
    // The notice itself asks for no scan; it is the next tick that does, and the recorded true
    // says the request came from the timer.
    model.timerTick();
    EXPECT_EQ(station.scans, std::vector<bool>{true});

    // An arrival lets one devices notice through, and that notice sets the auto run timer. The
    // notice uses the permission up, which is why the second one below has no effect.
    model.handle({station::WindowMessage::kDevicesChanged, std::monostate{}});
    EXPECT_TRUE(model.executionPage().autorunPending());
    model.executionPage().autorunTimerFired();
    // A second notice without a removal in between is dropped.
    model.handle({station::WindowMessage::kDevicesChanged, std::monostate{}});
    EXPECT_FALSE(model.executionPage().autorunPending());

    model.volumeRemoved();
    model.handle({station::WindowMessage::kDevicesChanged, std::monostate{}});
    EXPECT_FALSE(model.executionPage().autorunPending());  // a removal never starts one
}

// A back end that counts its volume notices; nullopt when it cannot tell.
struct CountingPlatform final : qv::test_support::RefusingPlatform {
    // Stands for the back end's running count. Setting it by hand plays a change that the window
    // has not been told about.
    std::optional<std::uint64_t> changes = 0;
    std::optional<std::uint64_t> volumeChangeCount() override { return changes; }
};

TEST(ScanOnce, AnotherScanOnlyAfterAVolumeChangeARunOrAnOperatorsPress) {
    CountingPlatform platform;
    platform::ManualClock clock;
    platform::NullTraceSink trace;
    platform::IniStore ini;
    station::NotificationQueue queue;
    station::StationContext context{platform::Services{platform, clock, trace, ini}, queue};
    FakeStation station;
    FakeMpPage mp;
    FakeQcPage qc;
    FakeView view;
    MainWindowModel model{context, station, mp, qc, view};
    ExecutionPageModel& page = model.executionPage();

    page.initialise(true, false, false, false, 0);
    model.start(0, 0, "", "", {});
    EXPECT_EQ(station.scans.size(), 1u);  // the tiles' scan; start adds none
    model.handle({station::WindowMessage::kSlotStatus, station::SlotText{5, "(1) USB3.0"}});
    // Bits 0 and 5 are set while the page shows a single tile. The model has to remember the
    // result for the hidden slot, because the change to eight tiles fills tile 5 from it without a
    // new scan.
    model.handle({station::WindowMessage::kSlotMask, station::SlotMask{0b100001}});
    page.adoptSlotCount(3);
    EXPECT_EQ(station.scans.size(), 1u);
    EXPECT_TRUE(page.tile(0).ticked);
    EXPECT_TRUE(page.tile(5).ticked);
    EXPECT_EQ(page.tile(5).statusText, "(1) USB3.0");
    EXPECT_FALSE(page.tile(4).ticked);

    // A notice the back end counted, though none reached the window yet.
    platform.changes = 1;
    // The count has moved from 0 to 1 since the last scan, so the remembered result can no longer
    // be used.
    page.adoptSlotCount(2);
    EXPECT_EQ(station.scans.size(), 2u);
    // A run changes the chips: the next count scans.
    model.handle({station::WindowMessage::kRunFinished, std::monostate{}});
    page.adoptSlotCount(1);
    EXPECT_EQ(station.scans.size(), 3u);
    // The operator's Scan always scans.
    page.pressScan();
    EXPECT_EQ(station.scans.size(), 4u);
    // A back end that cannot tell scans every time.
    platform.changes = std::nullopt;
    page.adoptSlotCount(0);
    EXPECT_EQ(station.scans.size(), 5u);
    // Five requests in all, none of them from the timer.
    EXPECT_EQ(station.scans, std::vector<bool>(5, false));
}

TEST_F(MainWindowTest, CounterPanesRoundTheShareDown) {
    const auto panes = counterPaneTexts({2, 1, 1, 0});
    EXPECT_EQ(panes[0], "Pass : 2");
    // 2 of 3 is 66.6 percent and is cut to 66, not rounded up.
    EXPECT_EQ(panes[2], "Record : 3 (66%)");
    // With no records there is no share to work out, so the percentage is left off and nothing is
    // divided by zero.
    EXPECT_EQ(counterPaneTexts({0, 0, 0, 0})[2], "Record : 0");
    // The sum of 4000000000 is beyond a signed 32-bit integer, so the total and the share have to
    // be worked out in a wider type.
    EXPECT_EQ(counterPaneTexts({2000000000, 2000000000, 0, 0})[2], "Record : 4000000000 (50%)");
}

TEST_F(MainWindowTest, ResetRecordAsksFirst) {
    view.yes = false;
    // Answering no leaves the station's records alone; the count goes to 1 just after the yes
    // below.
    model.resetRecord();
    EXPECT_EQ(station.resets, 0);
    view.yes = true;
    model.resetRecord();
    EXPECT_EQ(station.resets, 1);
    EXPECT_EQ(model.statusPanes()[2], "Record : 0");
}

TEST_F(MainWindowTest, PasswordGuardsConfigurePages) {
    const auto hash = platform::hashPassword("Secret1");
    ASSERT_TRUE(hash);
    // The fourth argument is checked against the hash at start. Case matters, so "secret1" does
    // not open the pages.
    model.start(0, 0, *hash, "secret1", {});  // case differs: prompt stays on
    EXPECT_TRUE(model.passwordRequired());
    // One answer for each page change below. The first two leave the execution page in view, and
    // just the exact password opens the configure page.
    view.passwords = {std::nullopt, std::string("secret1"), std::string("Secret1")};
    EXPECT_EQ(model.changePage(kMpConfigPage), kExecutionPage);  // Esc
    EXPECT_EQ(model.changePage(kMpConfigPage), kExecutionPage);  // wrong case
    EXPECT_EQ(model.changePage(kQcConfigPage), kQcConfigPage);
    EXPECT_EQ(view.prompts, 3);
    // Only the wrong password says so; Esc is the operator's own choice.
    const auto& lines = model.executionPage().messages();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const ListLine& l) { return l.colour == 1 && l.text == kWrongPasswordText; }),
              1);
}

TEST(ErrorList, TheWorkingDirectorysCopyElseTheInstalledOne) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qv-errorlist-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path work = root / "work";
    const std::filesystem::path installed = root / "share";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(installed / kErrorListFileName);  // a folder is no list
    // The first directory does not exist, so the search has to go on past it to the second.
    const std::vector<std::string> dirs{(root / "missing").string(), installed.string()};
    // The second directory holds a folder with the list's name. It must not count as a file, so
    // the result is empty.
    EXPECT_EQ(errorListToOpen(work.string(), dirs), "");
    std::filesystem::remove(installed / kErrorListFileName);
    std::ofstream(installed / kErrorListFileName) << "<html></html>";
    EXPECT_EQ(errorListToOpen(work.string(), dirs), (installed / kErrorListFileName).string());
    std::ofstream(work / kErrorListFileName) << "<html></html>";
    // Both copies exist now, and the one in the working directory wins.
    EXPECT_EQ(errorListToOpen(work.string(), dirs), (work / kErrorListFileName).string());
    std::filesystem::remove_all(root);
}

TEST_F(MainWindowTest, NoErrorListAnywhereIsSaidInTheMessageList) {
    context.workDir = "/nonexistent/work";
    model.setInstalledDataDirs({"/nonexistent/share"});
    model.openErrorList();
    // With no file found the view is not asked to open anything. The operator gets a coloured line
    // that names the working directory that was searched.
    ASSERT_FALSE(model.executionPage().messages().empty());
    const ListLine& line = model.executionPage().messages().back();
    EXPECT_EQ(line.colour, 1u);
    EXPECT_NE(line.text.find("/nonexistent/work"), std::string::npos);
    EXPECT_EQ(view.openedErrorLists, 0);
}

TEST_F(MainWindowTest, PasswordCheckMatchingOpensPagesWithoutPrompt) {
    const auto hash = platform::hashPassword("Secret1");
    ASSERT_TRUE(hash);
    // The password given at start matches the hash, so the guard is already off and no prompt is
    // queued; a prompt would read from an empty deque.
    model.start(0, 0, *hash, "Secret1", {});
    EXPECT_FALSE(model.passwordRequired());
    EXPECT_EQ(model.changePage(kMpConfigPage), kMpConfigPage);
    EXPECT_EQ(view.prompts, 0);
}

TEST_F(MainWindowTest, EngineeringGestures) {
    // The three calls act on the same model in turn. The first turns on the operation menu alone,
    // the second adds the debug dialog, and the last turns the menu off again.
    model.engineeringGesture(20, 0, 100);
    EXPECT_TRUE(model.operationMenuEnabled());
    EXPECT_FALSE(model.debugDialogEnabled());
    model.engineeringGesture(2, 400, -10);
    EXPECT_TRUE(model.debugDialogEnabled());
    model.engineeringGesture(9, 0, 0);
    EXPECT_FALSE(model.operationMenuEnabled());
}

}  // namespace
}  // namespace qv::pages
