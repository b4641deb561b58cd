// SPDX-License-Identifier: Apache-2.0
// START pressed while a scan is running: the window's START sequence on the
// real engine and simulated station. The scan clears and refills the slots'
// paths, so START must not read a slot before the scan has ended; the TSan
// build of this test sees any read that does.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "pages/main_window_model.h"
#include "support/run_station.h"

namespace qv::run {
namespace {

using qv::testing::Station;

// The window's station operations over the real engine.
class EngineControl final : public pages::StationControl {
  public:
    explicit EngineControl(StationEngine& engine) : engine_(engine) {}
    void requestScan(bool fromTimer) override { engine_.requestScan(fromTimer); }
    void waitForScan() override { engine_.waitForScan(); }
    bool copyRunRequest(const station::RunRequest& s) override { return engine_.copyRunRequest(s); }
    void copyQcRequest(const station::QcRunBlock& b) override { engine_.copyQcRequest(b); }
    bool runMayStart() override { return engine_.runMayStart(); }
    bool startRun(const std::optional<std::string>& lineSerialStart) override {
        return engine_.startRun(lineSerialStart);
    }
    void requestStop() override { engine_.requestStop(); }
    void cleanPort() override { engine_.cleanPort(); }
    void eraseAll() override { engine_.eraseAll(); }
    void relinkAll() override { engine_.relinkAll(); }
    void safeRemovalAll() override { engine_.safeRemovalAll(); }
    void debugReadFlash(std::array<std::uint8_t, 4096>&, std::uint32_t) override {}
    void resetRecord() override {}

  private:
    StationEngine& engine_;
};

// A barcode run that updates the chip: START asks one barcode per ready slot.
class BarcodeRunPage final : public pages::MpConfigPagePort {
  public:
    std::optional<station::RunRequest> buildRunRequest(std::uint32_t, int) override {
        station::RunRequest run;
        run.operations = station::kOperationUpdateChip;
        run.serialType = station::SerialType::kBarcode;
        run.serialStart = "AB**";
        return run;
    }
    int commitSerialAdvance(int) override { return 0; }
    void refreshProfile() override {}
    void chipCode(std::uint32_t, std::uint32_t) override {}
    void engineeringGesture(int) override {}
};

class MpOnlyQcPage final : public pages::QcConfigPagePort {
  public:
    station::QcRunBlock buildQcRequest(std::uint32_t bits) override {
        station::QcRunBlock block;
        block.modeBits = bits;
        return block;
    }
    void engineeringGesture(int) override {}
};

class BarcodeView final : public pages::MainWindowView {
  public:
    std::vector<int> asked;
    void showMessageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> askBarcode(int slot, const std::string&) override {
        asked.push_back(slot);
        return "AB" + std::to_string(10 + slot);
    }
    void abortBarcodeDialog() override {}
    std::optional<std::string> askPassword() override { return {}; }
    void openErrorList(const std::string&) override {}
};

// The chip jobs pass at once; the scan is the station's own, and its thread
// stays a moment longer, so a START pressed with it always meets it running.
RunJobs quickJobs() {
    RunJobs jobs = stationJobs();
    jobs.updateChip = [](station::StationContext&, int, station::SetupType) { return 0; };
    const auto realScan = jobs.scanDevices;
    jobs.scanDevices = [realScan](station::StationContext& context) {
        realScan(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    return jobs;
}

TEST(StartDuringScan, WaitsForTheScanAndThenSeesEveryReadySlot) {
    Station s(platform::sim::defaultStationDescription(), quickJobs());
    EngineControl control(*s.engine);
    BarcodeRunPage mp;
    MpOnlyQcPage qc;
    BarcodeView view;
    pages::MainWindowModel model(s.context, control, mp, qc, view);
    std::size_t delivered = 0;
    const auto deliver = [&] {
        const std::vector<station::Notification> items = s.sink.items();
        for (; delivered < items.size(); ++delivered) {
            model.handle(items[delivered]);
        }
    };
    pages::ExecutionPageModel& page = model.executionPage();
    page.initialise(true, false, false, false);
    page.chooseSlotCount(3);  // eight slots, and a scan
    s.engine->waitForScan();
    deliver();
    ASSERT_EQ(page.foundCount(), 8);

    const std::vector<int> everySlot{0, 1, 2, 3, 4, 5, 6, 7};
    for (int round = 1; round <= 40; ++round) {
        SCOPED_TRACE(round);
        view.asked.clear();
        page.pressScan();
        page.pressStart();
        EXPECT_EQ(view.asked, everySlot);
        EXPECT_EQ(s.engine->runsStarted(), static_cast<std::uint64_t>(round));
        s.engine->waitForRun();
        deliver();
        ASSERT_FALSE(page.running());
        ASSERT_EQ(page.foundCount(), 8);
    }
}

}  // namespace
}  // namespace qv::run
