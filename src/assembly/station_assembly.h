// SPDX-License-Identifier: Apache-2.0
#pragma once
// Builds one station from the command line: the back end, the clock, the
// services, the station context and engine, the configure page models and
// the main window model with its page ports. Both front ends use it.
#include <functional>
#include <memory>
#include <string>

#include "assembly/station_options.h"
#include "config/other_ini.h"
#include "linedb/pg_line_link.h"
#include "linedb/release_gate.h"
#include "linedb/station_status_publisher.h"
#include "pages/main_window_model.h"
#include "pages/mp_config_page_model.h"
#include "pages/qc_config_page_model.h"
#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "run/station_engine.h"

namespace qv::assembly {

// StationControl over the run engine.
class EngineStationControl final : public pages::StationControl {
  public:
    // `line` may be nullptr (a station on its own).
    EngineStationControl(run::StationEngine& engine, platform::IniStore& ini,
                         std::string otherIniPath, std::string logFolder, linedb::PgLineLink* line)
        : engine_(engine),
          ini_(ini),
          otherIniPath_(std::move(otherIniPath)),
          logFolder_(std::move(logFolder)),
          line_(line) {}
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
    void debugReadFlash(std::array<std::uint8_t, 4096>& buffer, std::uint32_t address) override {
        engine_.debugReadFlash(std::span<std::uint8_t, 4096>(buffer), address);
    }
    void resetRecord() override;
    std::unique_ptr<pages::PassRecords> openPassRecords() override;

  private:
    run::StationEngine& engine_;
    platform::IniStore& ini_;
    std::string otherIniPath_;
    std::string logFolder_;
    linedb::PgLineLink* line_;
};

class MpPagePort final : public pages::MpConfigPagePort {
  public:
    explicit MpPagePort(pages::MpConfigPageModel& page) : page_(page) {}
    std::optional<station::RunRequest> buildRunRequest(std::uint32_t modeBits,
                                                       int readyCount) override {
        return page_.buildRunRequest(modeBits, readyCount);
    }
    int commitSerialAdvance(int count) override { return page_.commitSerialAdvance(count); }
    std::optional<std::string> lineSerialStart() override { return page_.lineSerialStart(); }
    int checkRelease() override { return releaseCheck_ ? releaseCheck_() : 0; }
    void setReleaseCheck(std::function<int()> check) { releaseCheck_ = std::move(check); }
    void refreshProfile() override { page_.publish(); }
    void chipCode(std::uint32_t code, std::uint32_t) override { page_.setChipCode(code); }
    void engineeringGesture(int hitTestCode) override { page_.engineeringGesture(hitTestCode); }

  private:
    pages::MpConfigPageModel& page_;
    std::function<int()> releaseCheck_;
};

class QcPagePort final : public pages::QcConfigPagePort {
  public:
    explicit QcPagePort(pages::QcConfigPageModel& page) : page_(page) {}
    station::QcRunBlock buildQcRequest(std::uint32_t modeBits) override {
        return page_.buildQcRequest(modeBits);
    }
    void engineeringGesture(int hitTestCode) override { page_.engineeringGesture(hitTestCode); }

  private:
    pages::QcConfigPageModel& page_;
};

// Everything one station needs, in construction order.
class StationAssembly {
  public:
    // Call after the working directory is set. Returns nullptr with
    // `error` set when the back end cannot be made or Other.ini's
    // [Database] section is refused.
    static std::unique_ptr<StationAssembly> create(const StationOptions& options,
                                                   std::string& error);
    ~StationAssembly();

    // Other.ini [Control] Interface check, single instance: done by main().
    // The pages, engine start, the hub-port map and the window model;
    // `view` lives as long as the assembly.
    void createModels(pages::MainWindowView& view);
    // The window's start-up: auto-run setup, password switch, first scan,
    // counters and the profile refresh.
    void start();
    // Both steps at once (the headless front end).
    void startPages(pages::MainWindowView& view) {
        createModels(view);
        start();
    }
    // Closing as the window does: MP page saves profile and LastUsed, QC
    // page its keys, the mode boxes when `saveModeBoxes` and the slot
    // count when `saveSlotCount` (the window's, not a command line's). With
    // --sim-state the simulated station's state is saved last.
    void close(bool saveModeBoxes, bool saveSlotCount = false);
    // Why the simulated station's state could not be saved; "" when it was
    // saved or there is none to save.
    const std::string& simStateError() const { return simStateError_; }

    // The parts the assembly owns, valid while it lives; the context, the
    // engine and the page models only once createModels has run.
    platform::Platform& platform() { return *platform_; }
    platform::Clock& clock() { return *clock_; }
    station::NotificationQueue& queue() { return queue_; }
    station::StationContext& context() { return *context_; }
    run::StationEngine& engine() { return *engine_; }
    config::OtherIni& otherIni() { return *otherIni_; }
    pages::MpConfigPageModel& mpPage() { return *mpPage_; }
    pages::QcConfigPageModel& qcPage() { return *qcPage_; }
    pages::MainWindowModel& window() { return *window_; }
    platform::IniStore& ini() { return ini_; }

  private:
    StationAssembly() = default;
    // Where the engine and the pages post: through the line's live status
    // when the station is on a line.
    station::NotificationSink& sink() {
        return publisher_ ? static_cast<station::NotificationSink&>(*publisher_) : queue_;
    }
    int checkRelease();

    std::unique_ptr<platform::Clock> clock_;
    platform::DebugTraceSink trace_;
    platform::IniStore ini_;
    std::unique_ptr<platform::Platform> platform_;
    platform::sim::SimStation* sim_ = nullptr;  // platform_, when it is simulated
    std::string simStateDir_;
    std::string simStateError_;
    station::NotificationQueue queue_;
    std::unique_ptr<config::OtherIni> otherIni_;
    std::unique_ptr<linedb::PgLineLink> line_;
    std::unique_ptr<linedb::StationStatusPublisher> publisher_;
    std::unique_ptr<linedb::ReleaseGate> releaseGate_;
    std::unique_ptr<station::StationContext> context_;
    std::unique_ptr<run::StationEngine> engine_;
    std::unique_ptr<EngineStationControl> control_;
    std::unique_ptr<pages::MpConfigPageModel> mpPage_;
    std::unique_ptr<pages::QcConfigPageModel> qcPage_;
    std::unique_ptr<MpPagePort> mpPort_;
    std::unique_ptr<QcPagePort> qcPort_;
    std::unique_ptr<pages::MainWindowModel> window_;
    bool closed_ = false;
};

}  // namespace qv::assembly
