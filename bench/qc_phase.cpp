// SPDX-License-Identifier: Apache-2.0
// The QC phase of a SATA QC run on simulated slots, driven the way START
// drives it. Prints, each as a ratio or a time in one run:
//  - 8 slots taking station-wide turns against 1 slot (wall time);
//  - 8 slots on 8 independent upstream links with [Control] QCTurnsPerLink=1
//    against 1 slot (goal <= 1.2), and the speeds they measured against the
//    model (measuring at once must not cost accuracy on separate links);
//  - STOP to the slot's end on a slow disk (8 MB/s, 32 MiB transfers).
// Each result line starts with "qc " so that a script can pick it up.
// Built with QV_BENCH_BASELINE defined it compiles against an earlier
// station without per-link turns (bench/station_figures.sh does that).
// Usage: bench_qc_phase [--time-scale X] [--size MiB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
namespace sim = qv::platform::sim;

// When the disk phase began (a slot's "Test ..." status) and when slots ended.
class TimingSink final : public qv::station::NotificationSink {
  public:
    void post(qv::station::Notification n) override {
        const auto* t = std::get_if<qv::station::SlotText>(&n.payload);
        if (t == nullptr) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (n.id == qv::station::WindowMessage::kSlotStatus) {
            lastStatus_ = t->text;
        }
        if (n.id == qv::station::WindowMessage::kSlotStatus && t->text.rfind("Test ", 0) == 0) {
            if (!firstTest_) {
                firstTest_ = Steady::now();
            }
        } else if (n.id == qv::station::WindowMessage::kSlotCaption &&
                   (t->text == "PASS" || t->text == "FAIL")) {
            lastEnd_ = Steady::now();
            (t->text == "PASS" ? passed_ : failed_)++;
        }
    }
    void reset() {
        std::lock_guard lock(mutex_);
        firstTest_.reset();
        lastEnd_ = {};
        passed_ = failed_ = 0;
    }
    std::optional<Steady::time_point> firstTest() {
        std::lock_guard lock(mutex_);
        return firstTest_;
    }
    Steady::time_point lastEnd() {
        std::lock_guard lock(mutex_);
        return lastEnd_;
    }
    int passed() {
        std::lock_guard lock(mutex_);
        return passed_;
    }
    // The last status line of any slot: after a one-slot run, its end text.
    std::string lastStatus() {
        std::lock_guard lock(mutex_);
        return lastStatus_;
    }

  private:
    std::mutex mutex_;
    std::string lastStatus_;
    std::optional<Steady::time_point> firstTest_;
    Steady::time_point lastEnd_{};
    int passed_ = 0;
    int failed_ = 0;
};

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    for (char c : text) {
        if (c == '\n') {
            out << '\r';
        }
        out << c;
    }
}

void writeWorkDir(const std::filesystem::path& dir, int sizeMiB) {
    std::filesystem::create_directories(dir / "Profile");
    std::filesystem::create_directories(dir / "QC Profile");
    writeText(dir / "Other.ini",
              "[Control]\nInterface=0\nQCWaitTime=0\nLocatePort=0\nAutoRun=0\n"
              "[LastUsed]\nUserProfile=Bench\nQCProfile=Bench\nQCWork=0\n"
              "[GUI]\nMP=0\nSATA=1\n3.5PATA=0\n2.5PATA=0\n[Record]\nPASS=0\nFAIL=0\n");
    writeText(dir / "Profile" / "Bench.ini",
              "[Setting]\nVID=1D6B\nPID=0250\nUse_Vendor_Name=1\nManu=Quorvane\n"
              "Product=QV250 Bench Bridge\nReversion=1.00\nFW_path=\nISO_path=\nCopy_path=\n"
              "Product_String=QV250 BENCH\nFW_setup_type=0\n"
              "[GUI]\nLocal_FW=0\nLocal_ISO=0\nSetup=0\nUserPofile=0\nSN=3\nSPIsize=2\n"
              "LogFile=0\nUSB_Type=1\nLog_Format=2\nDriver_Power=1\nCopyFile=0\nFormat=0\n"
              "GPT=0\nFAT32=0\nVODD=0\nChipOperation=0\nDiskPerformance=0\nDiskOperation=0\n"
              "VerifyChip=0\nVODDsize=0\nDiskBuffer=0\nSN_RANGE=1000000\n"
              "Disk_Label=QCSATA\nBarcode_String_Check=2500000001\n");
    const std::string size = std::to_string(sizeMiB);
    writeText(dir / "QC Profile" / "Bench.ini",
              "[QC_SETTING]\nSATA_LABEL=QCSATA\nSATA_Read_Min=1\nSATA_Read_Size=" + size +
                  "\nSATA_Write_Min=1\nSATA_Write_Size=" + size + "\n");
}

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

[[maybe_unused]] double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One station with its engine, in its own working directory.
class Bench {
  public:
    Bench(const std::filesystem::path& dir, double scale, sim::StationDescription setup,
          int sizeMiB)
        : dir_(dir), clock_(scale), sim_(clock_, std::move(setup)) {
        writeWorkDir(dir, sizeMiB);
        std::filesystem::current_path(dir);
        qcPage_ = std::make_unique<qv::pages::QcConfigPageModel>(ini_, sink_, dir.string());
        mpPage_ = std::make_unique<qv::pages::MpConfigPageModel>(services_, sink_, dir.string());
        qv::station::engineStart(context_);
        engine_ = std::make_unique<qv::run::StationEngine>(context_);
        engine_->requestScan(false);
        engine_->waitForScan();
        mpPage_->setChipCode(context_.chipCode);
    }
    ~Bench() { std::filesystem::current_path(dir_.parent_path()); }

    qv::station::StationContext& context() { return context_; }

    // Wall time of the QC phase (the first label search to the last slot's
    // end) of a run on the first `slots` slots; `stopAfterMs` > 0 presses
    // STOP that long after the phase began and gives STOP to the end instead.
    double run(int slots, double stopAfterMs = 0) {
        for (int s = 0; s < qv::station::kSlotCount; ++s) {
            context_.slots[s].selected.store(s < slots ? 1 : 0);
        }
        sink_.reset();
        const qv::station::QcRunBlock qc = qcPage_->buildQcRequest(qv::station::kModeSata);
        const int ready = qv::station::readySlotCount(context_);
        const auto request = mpPage_->buildRunRequest(qv::station::kModeSata, ready);
        if (!request) {
            std::fprintf(stderr, "the MP page refused the run\n");
            return 0;
        }
        engine_->copyQcRequest(qc);
        engine_->copyRunRequest(*request);
        engine_->startRun();
        if (stopAfterMs > 0) {
            while (!sink_.firstTest()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_until(*sink_.firstTest() +
                                          std::chrono::duration<double, std::milli>(stopAfterMs));
            const Steady::time_point pressed = Steady::now();
            engine_->requestStop();
            engine_->waitForRun();
            return ms(sink_.lastEnd() - pressed);
        }
        engine_->waitForRun();
        const auto first = sink_.firstTest();
        return first ? ms(sink_.lastEnd() - *first) : 0;
    }
    int passed() { return sink_.passed(); }
    std::string endText() { return sink_.lastStatus(); }

    // Measured speeds of the last run's slots.
    std::vector<double> speeds(qv::station::ResultField field, int slots) {
        std::vector<double> out;
        for (int s = 0; s < slots; ++s) {
            out.push_back(std::atof(context_.slotResult[s][field].c_str()));
        }
        return out;
    }

  private:
    std::filesystem::path dir_;
    qv::platform::ScaledClock clock_;
    sim::SimStation sim_;
    qv::platform::NullTraceSink trace_;
    qv::platform::IniStore ini_;
    qv::platform::Services services_{sim_, clock_, trace_, ini_};
    TimingSink sink_;
    std::unique_ptr<qv::pages::QcConfigPageModel> qcPage_;
    std::unique_ptr<qv::pages::MpConfigPageModel> mpPage_;
    qv::station::StationContext context_{services_, sink_};
    std::unique_ptr<qv::run::StationEngine> engine_;
};

#ifndef QV_BENCH_BASELINE
// Eight hubs, one bridge on each: eight upstream links.
sim::StationDescription eightLinks() {
    sim::StationDescription setup = sim::defaultStationDescription();
    setup.hubPorts.assign(8, 4);
    setup.hubUpstreamMBps.assign(8, sim::kDefaultHubUpstreamMBps);
    for (std::size_t b = 0; b < setup.bridges.size(); ++b) {
        setup.bridges[b].hub = static_cast<int>(b + 1);
        setup.bridges[b].port = 1;
    }
    return setup;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // At scale 1 the simulated disks keep their model with eight transfers at
    // once; faster scales measure the simulation's own copying.
    double scale = 1.0;
    int sizeMiB = 32;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--time-scale") {
            scale = std::atof(argv[i + 1]);
        } else if (arg == "--size") {
            sizeMiB = std::atoi(argv[i + 1]);
        }
    }
    if (scale <= 0 || scale > 20 || sizeMiB <= 0) {
        std::fprintf(stderr, "usage: %s [--time-scale 0<X<=20] [--size MiB]\n", argv[0]);
        return 64;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-qc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path base = pattern;
    bool ok = true;
    std::printf(
        "SATA QC of %d MiB read and write per slot (300/200 MB/s disks), time scale %g;\n"
        "wall time of the QC phase in real ms\n",
        sizeMiB, scale);

    double one = 0;
    double eight = 0;
    {
        Bench bench(base / "station", scale, sim::defaultStationDescription(), sizeMiB);
        one = bench.run(1);
        ok = ok && bench.passed() == 1;
        eight = bench.run(8);
        ok = ok && bench.passed() == 8;
    }
    std::printf("  1 slot %.0f ms; 8 slots, station-wide turns %.0f ms\n", one, eight);
    std::printf("qc station-wide-8-ms %.1f\n", eight);
    std::printf("qc station-wide-8-over-1 %.3f\n", eight / one);

#ifndef QV_BENCH_BASELINE
    {
        Bench bench(base / "links", scale, eightLinks(), sizeMiB);
        bench.context().qcTurnsPerLink = 1;
        const double perLink = bench.run(8);
        ok = ok && bench.passed() == 8;
        const double read = median(bench.speeds(qv::station::ResultField::kQcSataRead, 8));
        const double write = median(bench.speeds(qv::station::ResultField::kQcSataWrite, 8));
        std::printf(
            "  8 slots on 8 links, QCTurnsPerLink=1: %.0f ms; median speeds read %.1f, "
            "write %.1f MB/s (model 300, 200)\n",
            perLink, read, write);
        std::printf("qc per-link-8-over-1 %.3f (goal <= 1.2)\n", perLink / one);
        std::printf("qc per-link-read-over-model %.3f\n", read / 300.0);
        std::printf("qc per-link-write-over-model %.3f\n", write / 200.0);
    }
#endif

    {
        sim::StationDescription slow = sim::defaultStationDescription();
        for (auto& bridge : slow.bridges) {
            bridge.disks[0].readMBps = 8.0;
            bridge.disks[0].writeMBps = 8.0;
        }
        Bench bench(base / "slow", scale, slow, sizeMiB);
        // STOP 2 s (station time) into the phase: inside the timed reads.
        const double stopMs = bench.run(1, 2000.0 / scale);
        const std::string reason = bench.endText();
        const double transferMs = sizeMiB * 1.048576 / 8.0 * 1000.0 / scale;
        std::printf(
            "  8 MB/s disk: STOP to the slot's end %.0f ms (one %d MiB transfer: %.0f "
            "ms), reason \"%s\"\n",
            stopMs, sizeMiB, transferMs, reason.c_str());
        std::printf("qc stop-to-end-ms %.1f (station time %.0f ms)\n", stopMs, stopMs * scale);
    }

    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return ok ? 0 : 1;
}
