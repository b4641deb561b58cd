// SPDX-License-Identifier: Apache-2.0
#pragma once
// A whole station for the run and maintenance tests: a simulated station on
// a paced manual clock, a private working directory, the context after
// engine start, the engine, and every notification kept in posting order.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chip/setting_image.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "run/run_jobs.h"
#include "run/station_engine.h"
#include "station/notifications.h"
#include "station/run_request.h"
#include "station/station_context.h"
#include "temp_dir.h"

namespace qv::testing {

// Virtual time moves only by sleeps, as on the ManualClock; every sleep also
// waits one real microsecond per virtual millisecond, so workers polling for
// their turn do not race virtual time ahead of the worker they wait for.
class PacedManualClock final : public platform::Clock {
  public:
    explicit PacedManualClock(platform::CalendarTime start) : inner_(start) {}
    platform::CalendarTime localTime() override { return inner_.localTime(); }
    platform::CalendarTime utcTime() override { return inner_.utcTime(); }
    std::uint64_t ticks() override { return inner_.ticks(); }
    std::uint64_t tickFrequency() override { return inner_.tickFrequency(); }
    void sleepMs(std::uint32_t ms) override {
        inner_.sleepMs(ms);
        // Virtual time has already moved when the real pause begins, so other threads reading the
        // clock meanwhile see the new time. A sleep of 500 ms costs about 500 real microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(ms));
    }
    // Sleeping through this reference moves the same virtual time but leaves out the real pause.
    platform::ManualClock& manual() { return inner_; }

  private:
    platform::ManualClock inner_;
};

// Keeps every notification; tests read them as text lines.
class RecordingSink final : public station::NotificationSink {
  public:
    void post(station::Notification n) override {
        // The text is made first because the notification is moved into the list below and can't
        // be read afterwards.
        const std::string line = describe(n);
        {
            // The lock ends with this block, before the callback runs. The mutex is not recursive,
            // so a callback that calls lines(), count() or clear() would otherwise deadlock.
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(n));
        }
        changed_.notify_all();
        // onPost_ is read without the lock, which is why it has to be set before other threads
        // start posting.
        if (onPost_) {
            onPost_(line);
        }
    }
    // Called on the posting thread after each post; set before the run.
    void setOnPost(std::function<void(const std::string&)> onPost) { onPost_ = std::move(onPost); }
    // Hands out a copy, so callers can walk and format the list without holding the lock while new
    // posts arrive.
    std::vector<station::Notification> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // "STATUS 1 Waiting", "CAPTION 1 PASS", "LINE text", "ALERT text",
    // "BOX text", "PROGRESS 1 50", "COUNTERS 3 1 3 1", "FINISHED", ...
    // (slots 0-based).
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const station::Notification& n : items()) {
            out.push_back(describe(n));
        }
        return out;
    }
    std::vector<std::string> linesOfSlot(int slot) const {
        std::vector<std::string> out;
        // The spaces on both sides make the whole number match: slot 1 looks for " 1 " and does
        // not pick up "STATUS 12 Waiting".
        const std::string mark = " " + std::to_string(slot) + " ";
        for (const std::string& line : lines()) {
            if (line.rfind("STATUS" + mark, 0) == 0 || line.rfind("CAPTION" + mark, 0) == 0) {
                // Cuts out the slot number: "STATUS 1 Waiting" has spaces at 6 and 8, so "STATUS"
                // is joined to the text from 9 on, giving "STATUS Waiting". Further spaces in the
                // text stay as they are.
                out.push_back(line.substr(0, line.find(' ')) + " " +
                              line.substr(line.find(' ', line.find(' ') + 1) + 1));
            }
        }
        return out;
    }
    // Counts whole lines only; a line that merely begins with or contains the text does not count.
    std::size_t count(const std::string& line) const {
        const std::vector<std::string> all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    bool contains(const std::string& line) const { return count(line) > 0; }
    // Waits (real time) until `line` was posted.
    bool waitFor(const std::string& line, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so a line posted earlier counts at once
        // unless clear() removed it. Returns false if the timeout passes without a match.
        return changed_.wait_for(lock, timeout, [&] {
            for (const station::Notification& n : items_) {
                if (describe(n) == line) {
                    return true;
                }
            }
            return false;
        });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

    static std::string describe(const station::Notification& n) {
        using station::WindowMessage;
        switch (n.id) {
            case WindowMessage::kSlotStatus:
            case WindowMessage::kSlotCaption: {
                const auto& t = std::get<station::SlotText>(n.payload);
                return std::string(n.id == WindowMessage::kSlotStatus ? "STATUS " : "CAPTION ") +
                       std::to_string(t.slot) + " " + t.text;
            }
            case WindowMessage::kSlotProgress: {
                const auto& p = std::get<station::SlotProgress>(n.payload);
                return "PROGRESS " + std::to_string(p.slot) + " " + std::to_string(p.value);
            }
            case WindowMessage::kMessageLine: {
                const auto& l = std::get<station::MessageLine>(n.payload);
                return (l.kind == station::LineKind::kAlert ? "ALERT " : "LINE ") + l.text;
            }
            case WindowMessage::kMessageBox:
                return "BOX " + std::get<station::MessageBoxText>(n.payload).text;
            case WindowMessage::kCounters: {
                const auto& c = std::get<station::Counters>(n.payload);
                return platform::formatText("COUNTERS %d %d %d %d", c.totalPass, c.totalFail,
                                            c.lastPass, c.lastFail);
            }
            case WindowMessage::kRunFinished:
                return "FINISHED";
            case WindowMessage::kSlotMask:
                return platform::formatText("MASK %X", std::get<station::SlotMask>(n.payload).mask);
            default:
                return platform::formatText("ID %X", static_cast<unsigned>(n.id));
        }
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<station::Notification> items_;
    std::function<void(const std::string&)> onPost_;
};

// Changes into a fresh folder for the test's life.
class WorkDir {
  public:
    WorkDir() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    // Runs before dir_ is destroyed, so the process has left the folder by the time its owner lets
    // go of it.
    ~WorkDir() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    TempDir dir_;
    std::filesystem::path previous_;
};

// Fills 4096 bytes with a pattern that repeats only after 256 bytes, since 7 is odd: 3, 10, 17 and
// so on, wrapping from 255 at index 36 to 6 at index 37. Shifted or swapped data therefore shows
// up in a comparison.
inline std::vector<std::uint8_t> testFirmware() {
    std::vector<std::uint8_t> fw(4096);
    for (std::size_t i = 0; i < fw.size(); ++i) {
        fw[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // Version 0812 in the tail.
    fw[0xFF9] = 0x08;
    fw[0xFFA] = 0x12;
    return fw;
}

struct Station {
    explicit Station(
        platform::sim::StationDescription setup = platform::sim::defaultStationDescription(),
        run::RunJobs jobs = run::stationJobs())
        : sim(clock, std::move(setup)), services{sim, clock, trace, ini}, context(services, sink) {
        // The context is started before the engine is made, so the engine gets one whose slots and
        // settings are already initialised.
        station::engineStart(context);
        engine = std::make_unique<run::StationEngine>(context, std::move(jobs));
    }
    // The engine goes first, while the context, sink, clock and simulator it works with still
    // exist.
    ~Station() { engine.reset(); }

    // Scans and forgets what the scan posted.
    void scan() {
        engine->requestScan(false);
        engine->waitForScan();
        sink.clear();
    }
    // Ticks the boxes of slots 0..n-1 and clears the others.
    void select(int n) {
        for (int s = 0; s < station::kSlotCount; ++s) {
            context.slots[s].selected.store(s < n ? 1 : 0);
        }
    }
    // Copies the requests, starts the run and waits for its end.
    bool run(const station::RunRequest& settings, const station::QcRunBlock& qc) {
        engine->copyQcRequest(qc);
        engine->copyRunRequest(settings);
        const bool started = engine->startRun();
        engine->waitForRun();
        return started;
    }
    std::string logFile(const std::string& name) const {
        return readBytes((work.path() / "Log" / name).string());
    }
    std::string today() const {
        const platform::CalendarTime t = const_cast<PacedManualClock&>(clock).localTime();
        return platform::formatText("%04d%02d%02d.log", t.year, t.month, t.day);
    }

    // The order of these members matters, as they are built from top to bottom: the working
    // directory is in place before anything uses files, the simulator takes the clock, the
    // services take the four members they name, and the context takes services and sink. The
    // engine comes last.
    WorkDir work;
    PacedManualClock clock{{2024, 1, 31, 1, 0, 0, 0}};
    platform::sim::SimStation sim;
    platform::CapturingTraceSink trace;
    platform::IniStore ini;
    RecordingSink sink;
    platform::Services services;
    station::StationContext context;
    std::unique_ptr<run::StationEngine> engine;
};

// Run settings of an MP profile: update (setup type 0 or 1) and/or verify,
// increasing decimal serials from `serialStart`, "Default" logs by date.
struct MpRun {
    bool update = true;
    bool verify = true;
    std::int32_t setupType = 1;
    std::uint32_t verifyItems = station::kVerifyVid | station::kVerifyPid | station::kVerifySerial |
                                station::kVerifySetting | station::kVerifyFirmware;
    // Kept as text so that leading zeros survive; it also serves as the serial text of the
    // settings.
    std::string serialStart = "0099";
    std::int32_t serialType = 3;  // increasing decimal
    std::int32_t logFormat = 0;
    std::int32_t logNaming = 0;
};

inline station::RunRequest mpSettings(platform::IniStore& ini, const MpRun& r = {}) {
    chip::SettingImageInputs in;
    in.vidText = "110B";
    in.pidText = "382C";
    in.manufacturerText = "Quorvane";
    in.productText = "QV250 Bridge";
    in.revisionText = "0100";
    in.setupType = r.setupType;
    in.spiSizeIndex = 0;
    const chip::SettingImageBuild build = chip::buildChipSettingImage(ini, "", in);

    station::RunRequest s;
    s.operations = (r.update ? station::kOperationUpdateChip : 0u) |
                   (r.verify ? station::kOperationVerifyChip : 0u);
    s.logFormat = static_cast<station::LogFormat>(r.logFormat);
    s.logNaming = r.logNaming;
    s.profileName = "Demo";
    s.fwPath = "/fw/250ExFW_demo.bin";
    s.settingImage = build.image;
    s.serialStart = r.serialStart;
    s.setupType = static_cast<station::SetupType>(r.setupType);
    s.serialType = static_cast<station::SerialType>(r.serialType);
    s.fwAddress = r.setupType == 1 ? build.fwAddress : 0;
    const std::vector<std::uint8_t> fw = testFirmware();
    s.fwData = std::make_shared<const std::vector<std::uint8_t>>(fw);
    s.fwLength = static_cast<std::uint32_t>(fw.size());
    s.vidText = "110B";
    s.pidText = "382C";
    s.productText = "QV250 Bridge";
    s.manufacturerText = "Quorvane";
    s.revisionText = "0100";
    s.serialText = r.serialStart;
    s.fwVersionText = "0812";
    s.verifyItems = r.verify ? r.verifyItems : 0;
    return s;
}

// The QC request of the execution page's boxes; SATA disks "QCSATA".
inline station::QcRunBlock qcBlock(std::uint32_t modeBits, std::int32_t readMin = 0,
                                   std::int32_t writeMin = 0) {
    station::QcRunBlock qc;
    qc.modeBits = modeBits;
    qc.qcType = station::kQcTypeTestDiskSpeed;
    // Each type gets the same sizes and minimums, so a test's limits hold whichever type a disk
    // falls under; only the labels below tell the types apart.
    for (station::QcTypeSettings& t : qc.settings) {
        t.readSize = 4;
        t.writeSize = 4;
        t.readMin = readMin;
        t.writeMin = writeMin;
    }
    qc.settings[0].label = "QCSATA";
    qc.settings[1].label = "QC35PATA";
    qc.settings[2].label = "QC25PATA";
    return qc;
}

}  // namespace qv::testing
