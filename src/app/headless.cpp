#include "app/headless.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/notification_printer.h"
#include "app/station_assembly.h"
#include "platform/format.h"
#include "records/barcode_check.h"
#include "records/debug_dump.h"

namespace qv::app {
namespace {

std::atomic<int> g_signals{0};

extern "C" void onStopSignal(int) {
    // A second signal ends the process at once; the first is STOP.
    if (g_signals.fetch_add(1) >= 1) {
        std::_Exit(130);
    }
}

class HeadlessView final : public engine::MainWindowView {
  public:
    explicit HeadlessView(const CliOptions& options) : options_(options) {}

    void showMessageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> askBarcode(int slot, const std::string& pattern) override {
        const auto it = options_.barcodes.find(slot + 1);
        if (it == options_.barcodes.end()) {
            print(platform::formatText("BOX No barcode given for device %02d", slot + 1));
            return std::nullopt;
        }
        const records::BarcodeVerdict verdict =
            records::checkBarcode(it->second, pattern, pattern.size());
        if (verdict != records::BarcodeVerdict::kAccepted) {
            print("BOX " + escapeText(records::barcodeVerdictText(verdict)));
            return std::nullopt;
        }
        return it->second;
    }
    void abortBarcodeDialog() override {}
    std::optional<std::string> askPassword() override { return std::nullopt; }
    void openErrorList(const std::string&) override {}

    static void print(const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

  private:
    const CliOptions& options_;
};

// Volume notices can arrive on a back-end thread; the main loop hands them
// to the window model.
class VolumeNoticeInbox {
  public:
    void push(const platform::VolumeNotice& notice) {
        std::lock_guard lock(mutex_);
        notices_.push_back(notice);
    }
    std::deque<platform::VolumeNotice> take() {
        std::lock_guard lock(mutex_);
        std::deque<platform::VolumeNotice> out;
        out.swap(notices_);
        return out;
    }

  private:
    std::mutex mutex_;
    std::deque<platform::VolumeNotice> notices_;
};

class HeadlessSession {
  public:
    HeadlessSession(StationAssembly& station, const CliOptions& options)
        : station_(station), options_(options) {}

    // Prints and hands on every queued notification.
    void pump() {
        for (auto& notice : inbox_.take()) {
            if (notice.arrival) {
                station_.window().volumeArrived();
            } else {
                station_.window().volumeRemoved();
            }
        }
        while (auto n = station_.queue().tryPop()) {
            const std::string line = notificationLine(*n, options_.progress);
            if (!line.empty()) {
                HeadlessView::print(line);
            }
            if (n->id == engine::NotificationId::kCounters) {
                lastCounters_ = std::get<engine::Counters>(n->payload);
            }
            station_.window().handle(*n);
        }
    }

    void settleScan() {
        station_.engine().waitForScan();
        pump();
    }

    // Pumps while the run goes on; turns signals into STOP.
    void followRun() {
        bool stopSent = false;
        const auto tick = std::chrono::milliseconds(1000);
        auto nextTick = std::chrono::steady_clock::now() + tick;
        while (station_.engine().runInProgress()) {
            if (g_signals.load() > 0 && !stopSent) {
                station_.window().requestStop();
                stopSent = true;
            }
            if (station_.queue().size() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            pump();
            if (std::chrono::steady_clock::now() >= nextTick) {
                station_.window().timerTick();
                nextTick += tick;
            }
        }
        station_.engine().waitForRun();
        pump();
    }

    void installNoticeHandler() {
        station_.platform().setVolumeNoticeHandler(
            [this](const platform::VolumeNotice& notice) { inbox_.push(notice); });
    }

    const engine::Counters& lastCounters() const { return lastCounters_; }

  private:
    StationAssembly& station_;
    const CliOptions& options_;
    VolumeNoticeInbox inbox_;
    engine::Counters lastCounters_;
};

int slotCountIndex(int slots) {
    switch (slots) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        default:
            return 3;
    }
}

int runCommand(StationAssembly& station, HeadlessSession& session, const CliOptions& options) {
    engine::ExecutionPageModel& page = station.window().executionPage();
    if (page.slotCountIndex() != slotCountIndex(options.slots)) {
        page.chooseSlotCount(slotCountIndex(options.slots));  // asks for a scan
        session.settleScan();
    }
    for (int slot : options.deselect) {
        if (slot <= page.slotCount()) {
            page.setSlotBox(slot - 1, false);
        }
    }
    if (options.modes) {
        for (int i = 0; i < 4; ++i) {
            page.setModeBox(i, (*options.modes & (1u << i)) != 0);
        }
    }
    const std::uint64_t runsBefore = station.engine().runsStarted();
    const std::size_t linesBefore = page.messages().size();
    page.pressStart();
    // Lines the page adds itself (no notification carries them), such as
    // "Choose At Least One Operation", are printed like message lines.
    for (std::size_t i = linesBefore; i < page.messages().size(); ++i) {
        const engine::ListLine& line = page.messages()[i];
        HeadlessView::print(platform::formatText("MSG %u ", line.colour) + escapeText(line.text));
    }
    session.pump();
    if (station.engine().runsStarted() == runsBefore) {
        // Refused by the page, the main window or the configure page.
        return kExitRunNotStarted;
    }
    session.followRun();
    const engine::Counters& c = session.lastCounters();
    if (c.lastFail > 0) {
        return kExitSlotFailed;
    }
    return c.lastPass > 0 ? kExitOk : kExitRunNotStarted;
}

}  // namespace

int runHeadless(const CliOptions& options) {
    std::string error;
    std::unique_ptr<StationAssembly> station = StationAssembly::create(options, error);
    if (!station) {
        std::fprintf(stderr, "qv250-mp: %s\n", error.c_str());
        return kExitStartupRefused;
    }
    // STOP from the first moment: a signal before the run starts stops it
    // as soon as it has started.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    HeadlessView view(options);
    HeadlessSession session(*station, options);
    session.installNoticeHandler();
    station->startPages(view);
    session.settleScan();

    int status = kExitOk;
    switch (options.command) {
        case Command::kScan:
            break;
        case Command::kRun:
            status = runCommand(*station, session, options);
            break;
        case Command::kEraseAll:
            station->window().eraseAll();
            station->engine().waitForErase();
            session.pump();
            break;
        case Command::kRelinkAll:
            station->window().relinkAll();
            session.pump();
            break;
        case Command::kSafeRemovalAll:
            station->window().safeRemovalAll();
            session.pump();
            break;
        case Command::kCleanPort:
            station->window().executionPage().pressCleanPort();
            session.pump();
            break;
        case Command::kDump: {
            records::DebugDumpModel dump(
                [&station](records::FlashBlock& block, std::uint32_t address) {
                    station->window().debugRead(block, address);
                },
                "compare.temp");
            dump.setAddressText(platform::formatText("%X", options.dumpAddress));
            dump.scan();
            for (const std::string& line : dump.lines()) {
                HeadlessView::print(line);
            }
            break;
        }
        case Command::kResetRecord:
            station->window().resetRecord();
            HeadlessView::print("COUNTERS 0 0 0 0");
            break;
        default:
            break;
    }
    station->close(!options.modes.has_value());
    session.pump();
    if (!station->simStateError().empty()) {
        std::fprintf(stderr, "qv250-mp: %s\n", station->simStateError().c_str());
        status = status == kExitOk ? kExitStartupRefused : status;
    }
    return status;
}

}  // namespace qv::app
