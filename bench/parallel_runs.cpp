// SPDX-License-Identifier: Apache-2.0
// An MP run (setting and firmware update, then verify) on eight simulated
// slots against the same run on one slot, driven the way START drives it:
// the QC and MP configure pages build their requests from a full profile,
// the engine copies them and starts the run. Prints
//  - the wall-time ratio 8 slots / 1 slot (goal <= 1.05),
//  - one slot's time against the pauses and device time it slept through
//    (engine overhead, goal < 2 %),
//  - START to the first worker start (goal < 100 ms).
// Usage: bench_parallel_runs [--time-scale X] [--command-ms N] [--erase-ms N]
// (--erase-ms: every erase keeps the flash busy N ms instead of the
// modeled sector and whole-chip times)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

#include "pages/mp_config_page_model.h"
#include "pages/qc_config_page_model.h"
#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "run/station_engine.h"
#include "station/run_request.h"
#include "station/station_context.h"

namespace {

using Steady = std::chrono::steady_clock;

// Sums what every sleep asked for, so a run's pauses and device time are
// known exactly.
class CountingClock final : public qv::platform::Clock {
  public:
    explicit CountingClock(qv::platform::Clock& inner) : inner_(inner) {}
    qv::platform::CalendarTime localTime() override { return inner_.localTime(); }
    qv::platform::CalendarTime utcTime() override { return inner_.utcTime(); }
    std::uint64_t ticks() override { return inner_.ticks(); }
    std::uint64_t tickFrequency() override { return inner_.tickFrequency(); }
    void sleepMs(std::uint32_t ms) override {
        // Counts the unscaled milliseconds asked for, before the inner clock shortens or stretches
        // the wait. The report therefore divides the sum by the time scale before comparing it
        // with real time.
        sleptMs_.fetch_add(ms);
        inner_.sleepMs(ms);
    }
    std::uint64_t sleptMs() const { return sleptMs_.load(); }

  private:
    qv::platform::Clock& inner_;
    // Atomic so that sleeps on several threads add up without a lock. It only grows, so a run's
    // share is the difference between two readings.
    std::atomic<std::uint64_t> sleptMs_{0};
};

// Notes when the first worker started and when the last slot ended.
class TimingSink final : public qv::station::NotificationSink {
  public:
    // Slot captions drive the timing. Alert lines are passed on to stderr so that a failing run
    // shows its reason, and everything else is dropped before the lock is taken.
    void post(qv::station::Notification n) override {
        if (n.id != qv::station::WindowMessage::kSlotCaption) {
            if (n.id == qv::station::WindowMessage::kMessageLine) {
                const auto& line = std::get<qv::station::MessageLine>(n.payload);
                if (line.kind == qv::station::LineKind::kAlert) {
                    std::fprintf(stderr, "alert: %s\n", line.text.c_str());
                }
            }
            return;
        }
        // std::get throws if a caption carries another payload type, so a kSlotCaption
        // notification must hold a SlotText.
        const auto& t = std::get<qv::station::SlotText>(n.payload);
        std::lock_guard lock(mutex_);
        // The "Quorvane" caption is taken as the sign that a worker has started. Only the first
        // one after reset() is kept; those of the other slots fall through and change nothing.
        if (t.text == "Quorvane" && !firstWorker_) {
            firstWorker_ = Steady::now();
        } else if (t.text == "PASS" || t.text == "FAIL") {
            // Each ending slot overwrites this time, so once the run is over it holds the last
            // slot's end.
            lastEnd_ = Steady::now();
            (t.text == "PASS" ? passed_ : failed_)++;
        }
    }
    // Needed before each run: a first-worker time left over from the one-slot run would block the
    // new one and put the eight-slot start before its own START.
    void reset() {
        std::lock_guard lock(mutex_);
        firstWorker_.reset();
        lastEnd_ = {};
        passed_ = failed_ = 0;
    }
    // Empty when no worker has started since reset().
    std::optional<Steady::time_point> firstWorker() {
        std::lock_guard lock(mutex_);
        return firstWorker_;
    }
    Steady::time_point lastEnd() {
        std::lock_guard lock(mutex_);
        return lastEnd_;
    }
    int passed() {
        std::lock_guard lock(mutex_);
        return passed_;
    }

  private:
    std::mutex mutex_;
    std::optional<Steady::time_point> firstWorker_;
    Steady::time_point lastEnd_{};
    int passed_ = 0;
    int failed_ = 0;
};

// Writes every newline as CR LF. Binary mode keeps the stream from translating line ends a second
// time.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    for (char c : text) {
        if (c == '\n') {
            out << '\r';
        }
        out << c;
    }
}

// The names have to agree with each other: Other.ini selects the profiles called Bench, which are
// the two Bench.ini files, and FW_path names the image written at the end.
void writeWorkDir(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "Profile");
    std::filesystem::create_directories(dir / "QC Profile");
    std::filesystem::create_directories(dir / "FW");
    writeText(dir / "Other.ini",
              "[Control]\nInterface=0\nQCWaitTime=0\nLocatePort=0\nAutoRun=0\n"
              "[LastUsed]\nUserProfile=Bench\nQCProfile=Bench\nQCWork=0\n"
              "[GUI]\nMP=1\nSATA=0\n3.5PATA=0\n2.5PATA=0\n[Record]\nPASS=0\nFAIL=0\n");
    writeText(dir / "Profile" / "Bench.ini",
              "[Setting]\nVID=1D6B\nPID=0250\nUse_Vendor_Name=1\nManu=Quorvane\n"
              "Product=QV250 Bench Bridge\nReversion=1.00\nFW_path=\\FW\\250ExFW_Bench.bin\n"
              "ISO_path=\nCopy_path=\nProduct_String=QV250 BENCH\nFW_setup_type=1\n"
              "[GUI]\nLocal_FW=1\nLocal_ISO=0\nSetup=1\nUserPofile=0\nSN=3\nSPIsize=2\n"
              "LogFile=0\nUSB_Type=1\nLog_Format=2\nDriver_Power=1\nCopyFile=0\nFormat=0\n"
              "GPT=0\nFAT32=0\nVODD=0\nChipOperation=1\nDiskPerformance=0\nDiskOperation=0\n"
              "VerifyChip=1\nVerifyChip_SN=1\nVerifyChip_FW=1\nVerifyChip_VID=1\n"
              "VerifyChip_PID=1\nVerifyChip_MAN=0\nVerifyChip_REV=1\nVerifyChip_PDT=0\n"
              "VerifyChip_SET=1\nVODDsize=0\nDiskBuffer=0\nSN_RANGE=1000000\n"
              "Disk_Label=QCSATA\nBarcode_String_Check=2500000001\n");
    writeText(dir / "QC Profile" / "Bench.ini",
              "[QC_SETTING]\nSATA_LABEL=QCSATA\nSATA_Read_Min=100\nSATA_Read_Size=64\n"
              "SATA_Write_Min=100\nSATA_Write_Size=64\n");
    std::vector<char> fw(4096);
    for (std::size_t i = 0; i < fw.size(); ++i) {
        fw[i] = static_cast<char>(i * 7 + 3);
    }
    // Seven bytes laid over the filler at 0xFF9 to 0xFFF, which end exactly at the end of the
    // 4096-byte image. The third one, at 0xFFB, is a placeholder until the sum below replaces it.
    const unsigned char tail[] = {0x08, 0x02, 0, 0x5A, 0xA5, 0x07, 0x10};
    for (std::size_t i = 0; i < sizeof tail; ++i) {
        fw[0xFF9 + i] = static_cast<char>(tail[i]);
    }
    // Low byte of the sum of the four bytes that follow it: 0x5A + 0xA5 + 0x07 + 0x10 = 0x116,
    // stored as 0x16. Changing one of those four in the table means changing it here too.
    fw[0xFFB] = static_cast<char>((0x5A + 0xA5 + 0x07 + 0x10) & 0xFF);
    // The temporary stream closes at the end of this statement, so the image is complete on disk
    // before the function returns.
    std::ofstream(dir / "FW" / "250ExFW_Bench.bin", std::ios::binary)
        .write(fw.data(), static_cast<std::streamsize>(fw.size()));
}

// All zero when the MP page refuses the run; the zero PASS count then makes the program exit with
// 1.
struct RunFigures {
    double wallMs = 0;  // START to the end of the run
    double startLatencyMs = 0;
    double pagesMs = 0;  // of which the configure pages (profile save, checks, serial advance)
    double slotMs = 0;   // first worker start to the last slot's end
    // Added up over all slots, so with eight slots sleeping at once it can exceed the wall time.
    // The overhead figure uses the one-slot run only.
    std::uint64_t sleptMs = 0;  // pauses and device time asked for (virtual)
    int passed = 0;
};

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    std::uint32_t commandMs = 2;
    int eraseMs = -1;  // the modeled erase times
    // Options are read as name and value pairs. A last option without a value is ignored, and so
    // is a pair with an unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--time-scale") {
            // atof returns 0 for text that is not a number, which the check below rejects.
            scale = std::atof(argv[i + 1]);
        } else if (arg == "--command-ms") {
            commandMs = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
        } else if (arg == "--erase-ms") {
            eraseMs = std::atoi(argv[i + 1]);
        }
    }
    if (scale <= 0 || commandMs == 0) {
        std::fprintf(stderr, "usage: %s [--time-scale X>0] [--command-ms N>0] [--erase-ms N>=0]\n",
                     argv[0]);
        return 64;
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path is valid only after this call.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    writeWorkDir(dir);
    // Done before the pages, station and engine are built, so that relative paths they open
    // resolve inside the bench directory.
    std::filesystem::current_path(dir);

    std::unique_ptr<qv::platform::Clock> base;
    if (scale == 1.0) {
        base = std::make_unique<qv::platform::SystemClock>();
    } else {
        base = std::make_unique<qv::platform::ScaledClock>(scale);
    }
    // The simulator and the services both get this clock, which is how device time and station
    // pauses land in the same sum. It refers to *base, which must outlive it.
    CountingClock clock(*base);
    qv::platform::sim::StationDescription setup = qv::platform::sim::defaultStationDescription();
    for (auto& bridge : setup.bridges) {
        bridge.commandMs = commandMs;
        // The default of -1 keeps the modeled times; 0 counts as a given value and replaces them.
        if (eraseMs >= 0) {
            bridge.eraseSectorMs = static_cast<std::uint32_t>(eraseMs);
            bridge.eraseAllMs = static_cast<std::uint32_t>(eraseMs);
        }
    }
    qv::platform::sim::SimStation sim(clock, setup);
    qv::platform::NullTraceSink trace;
    qv::platform::IniStore ini;
    qv::platform::Services services{sim, clock, trace, ini};
    TimingSink sink;

    qv::pages::MpConfigPageModel mpPage(services, sink, dir.string());
    qv::pages::QcConfigPageModel qcPage(ini, sink, dir.string());
    qv::station::StationContext context(services, sink);
    qv::station::engineStart(context);
    qv::run::StationEngine engine(context);
    engine.requestScan(false);
    // The scan has to finish before the chip code is read from the context and handed to the MP
    // page.
    engine.waitForScan();
    mpPage.setChipCode(context.chipCode);

    // Runs the first `slots` slots once and returns the figures. Both runs share one station, so
    // whatever a run accumulates is reset or measured as a difference here.
    const auto runOn = [&](int slots) {
        for (int s = 0; s < qv::station::kSlotCount; ++s) {
            // Also clears the slots beyond the count, so a run never inherits the selection of the
            // one before.
            context.slots[s].selected.store(s < slots ? 1 : 0);
        }
        sink.reset();
        const std::uint64_t sleptBefore = clock.sleptMs();
        const Steady::time_point start = Steady::now();
        // START as the main window carries it: QC page, MP page, copies, the
        // stored serial advance, run.
        const qv::station::QcRunBlock qc = qcPage.buildQcRequest(qv::station::kModeMp);
        // The same count goes into the request and into the serial advance, which keeps the two in
        // step.
        const int ready = qv::station::readySlotCount(context);
        const auto request = mpPage.buildRunRequest(qv::station::kModeMp, ready);
        RunFigures f;
        // The advance is committed only when a request was built, and a non-zero result counts as
        // a refusal as well.
        if (!request || mpPage.commitSerialAdvance(ready) != 0) {
            std::fprintf(stderr, "the MP page refused the run\n");
            return f;
        }
        // The copies and the engine start come after this point, so they fall into the engine part
        // of the latency. With 12 ms to the first worker and 5 ms for the pages, the report shows
        // 7 ms for the engine.
        const Steady::time_point pagesDone = Steady::now();
        engine.copyQcRequest(qc);
        engine.copyRunRequest(*request);
        engine.startRun();
        engine.waitForRun();
        const Steady::time_point end = Steady::now();
        f.wallMs = ms(end - start);
        // If no worker started, the three figures below stay 0 and the sink's end time is not
        // used.
        if (const auto first = sink.firstWorker()) {
            f.startLatencyMs = ms(*first - start);
            f.pagesMs = ms(pagesDone - start);
            f.slotMs = ms(sink.lastEnd() - *first);
        }
        f.sleptMs = clock.sleptMs() - sleptBefore;
        f.passed = sink.passed();
        return f;
    };

    const RunFigures one = runOn(1);
    const RunFigures eight = runOn(8);

    // Turns station time into real time. At scale 4, 10000 ms of sleeps should take 2500 ms; a
    // worker time of 2540 ms then gives an overhead of 40 / 2500 = 1.6 %.
    const double expectedOneMs = static_cast<double>(one.sleptMs) / scale;
    std::printf("MP run: update setting + firmware, verify; command time %u ms, time scale %g\n",
                commandMs, scale);
    for (const auto& [name, f] : {std::pair{"1 slot ", one}, std::pair{"8 slots", eight}}) {
        std::printf(
            "  %s: wall %9.1f ms, %d PASS, START->first worker %6.2f ms "
            "(pages %.2f ms, engine %.2f ms)\n",
            name, f.wallMs, f.passed, f.startLatencyMs, f.pagesMs, f.startLatencyMs - f.pagesMs);
    }
    std::printf("  wall ratio 8 slots / 1 slot      : %6.3f (goal <= 1.05)\n",
                eight.wallMs / one.wallMs);
    std::printf("  1 slot: worker time %.1f ms, pauses + device time %.1f ms\n", one.slotMs,
                expectedOneMs);
    std::printf("  engine overhead                  : %6.2f %% (goal < 2 %%)\n",
                100.0 * (one.slotMs - expectedOneMs) / expectedOneMs);
    std::printf("  START latency (worst of both)    : %6.2f ms (goal < 100 ms)\n",
                std::max(one.startLatencyMs, eight.startLatencyMs));

    // Leaves the bench directory before deleting it. The error_code overload keeps a failed
    // cleanup from throwing or changing the exit status.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // Success depends on the PASS counts alone; a missed timing goal shows only in the printed
    // figures.
    return (one.passed == 1 && eight.passed == 8) ? 0 : 1;
}
