// SPDX-License-Identifier: Apache-2.0
#include "assembly/station_assembly.h"

#include <cstdlib>
#include <filesystem>

#include "config/station_paths.h"
#include "device/discovery.h"
#include "linedb/line_settings.h"
#include "platform/abrupt_exit.h"
#include "platform/host_name.h"
#include "platform/utf8_path.h"
#include "records/counters.h"
#include "records/result_table_reader.h"
#include "station/run_request.h"
#include "station/write_failure.h"

namespace qv::assembly {

namespace {

// The station's result tables first, then the line's results.
class StationPassRecords final : public pages::PassRecords {
  public:
    StationPassRecords(const std::string& logFolder, linedb::PgLineLink* line,
                       station::NotificationSink& sink)
        : local_(std::make_unique<records::LogFolderSource>(logFolder)), line_(line), sink_(sink) {}
    bool recordedPass(const std::string& serial) override {
        if (local_.recordedPass(serial)) {
            return true;
        }
        if (line_ == nullptr) {
            return false;
        }
        std::string failure;
        const std::optional<bool> passed = line_->serialRecordedPass(serial, failure);
        if (!passed) {
            // The run may go on: the line's rows are only one of the records.
            station::postMessageLine(sink_,
                                     "The line database cannot say whether barcode " + serial +
                                         " passed before: " + failure,
                                     station::LineKind::kAlert);
        }
        return passed.value_or(false);
    }

  private:
    pages::SourcePassRecords local_;
    linedb::PgLineLink* line_;
    station::NotificationSink& sink_;
};

}  // namespace

std::unique_ptr<pages::PassRecords> EngineStationControl::openPassRecords() {
    return std::make_unique<StationPassRecords>(logFolder_, line_, engine_.context().sink);
}

void EngineStationControl::resetRecord() {
    // The window shows the zeros itself.
    records::clearRecordCounters(ini_, otherIniPath_, engine_.context().sink);
}

namespace {

// QV250_KILL_AT=POINT:N (the fault soak and the kill tests): the station
// kills itself with SIGKILL just before the N-th write named POINT of a
// finished slot's record, exactly where a crash would hurt most.
records::WritePointHook killHook() {
    // Read once while the station has no thread of its own yet.
    const char* killAt = std::getenv("QV250_KILL_AT");  // NOLINT(concurrency-mt-unsafe)
    return records::hookAtWritePoint(killAt != nullptr ? killAt : "",
                                     [] { platform::exitAbruptly(); });
}

}  // namespace

// Defined in real_platform.cpp. The linker matches the two by signature, so they have to change
// together.
std::unique_ptr<platform::Platform> makeRealPlatform(platform::Clock& clock, std::string& error);

std::unique_ptr<StationAssembly> StationAssembly::create(const StationOptions& options,
                                                         std::string& error) {
    std::unique_ptr<StationAssembly> a(new StationAssembly());
    const bool sim = options.simDefault || !options.simFile.empty();
    if (sim && options.timeScale != 1.0) {
        a->clock_ = std::make_unique<platform::ScaledClock>(options.timeScale);
    } else {
        a->clock_ = std::make_unique<platform::SystemClock>();
    }
    std::unique_ptr<platform::sim::SimStation> simulated;
    if (options.simDefault) {
        simulated = platform::sim::SimStation::withDefaultStation(*a->clock_);
    } else if (!options.simFile.empty()) {
        simulated = platform::sim::SimStation::fromFile(*a->clock_, options.simFile, error);
    }
    if (simulated && !options.simStateDir.empty()) {
        if (!simulated->loadState(options.simStateDir, error)) {
            return nullptr;
        }
        a->sim_ = simulated.get();
        a->simStateDir_ = options.simStateDir;
    }
    if (sim) {
        a->platform_ = std::move(simulated);
    } else {
        a->platform_ = makeRealPlatform(*a->clock_, error);
    }
    if (!a->platform_) {
        if (error.empty()) {
            error = "the station back end could not be started";
        }
        return nullptr;
    }
    a->otherIni_ =
        std::make_unique<config::OtherIni>(a->ini_, config::OtherIni::pathInCurrentDirectory());
    linedb::LineSettingsResult line =
        linedb::readLineSettings(a->ini_, a->otherIni_->path(), platform::hostName());
    if (!line.error.empty()) {
        error = line.error;
        return nullptr;
    }
    if (line.settings) {
        a->line_ = std::make_unique<linedb::PgLineLink>(*line.settings, *a->clock_,
                                                        platform::currentFolderUtf8());
        a->publisher_ = std::make_unique<linedb::StationStatusPublisher>(
            line.settings->conninfo, line.settings->station, a->queue_);
        a->releaseGate_ = std::make_unique<linedb::ReleaseGate>(
            line.settings->conninfo, linedb::readReleasePolicy(a->ini_, a->otherIni_->path()),
            a->ini_, platform::currentFolderUtf8());
    }
    return a;
}

void StationAssembly::createModels(pages::MainWindowView& view) {
    platform::Services services{*platform_, *clock_, trace_, ini_};
    const std::string workDir = platform::currentFolderUtf8();
    // The pages exist before the station context, as in the window.
    mpPage_ = std::make_unique<pages::MpConfigPageModel>(services, sink(), workDir);
    qcPage_ = std::make_unique<pages::QcConfigPageModel>(ini_, sink(), workDir);
    context_ = std::make_unique<station::StationContext>(services, sink());
    station::engineStart(*context_);
    if (context_->locatePort == 1) {
        device::loadHubPortMap(*context_);
    }
    engine_ = std::make_unique<run::StationEngine>(*context_, run::stationJobs(), killHook());
    engine_->setLineLink(line_.get());
    mpPage_->setLineLink(line_.get());
    control_ = std::make_unique<EngineStationControl>(*engine_, ini_, otherIni_->path(),
                                                      context_->workDir + "/Log", line_.get());
    mpPort_ = std::make_unique<MpPagePort>(*mpPage_);
    if (releaseGate_) {
        mpPort_->setReleaseCheck([this] { return checkRelease(); });
    }
    qcPort_ = std::make_unique<QcPagePort>(*qcPage_);
    window_ =
        std::make_unique<pages::MainWindowModel>(*context_, *control_, *mpPort_, *qcPort_, view);
    window_->executionPage().initialise(
        otherIni_->modeBox("MP"), otherIni_->modeBox("SATA"), otherIni_->modeBox("3.5PATA"),
        otherIni_->modeBox("2.5PATA"),
        pages::ExecutionPageModel::slotCountIndexOf(otherIni_->slotCount()));
}

int StationAssembly::checkRelease() {
    // The pages' values reach their files first: the files are what is
    // compared, and what the run would program.
    if (mpPage_->currentProfileName().empty()) {
        return 0;  // the MP page refuses the run itself
    }
    mpPage_->save();
    qcPage_->save();
    const linedb::ReleaseCheck check =
        releaseGate_->check(mpPage_->currentProfileName(), qcPage_->currentProfileName());
    for (const linedb::ReleaseCheck::Line& l : check.lines) {
        station::postMessageLine(
            sink(), l.text, l.alert ? station::LineKind::kAlert : station::LineKind::kOrdinary);
    }
    if (!check.mayStart) {
        return 1;
    }
    if (check.followed) {
        mpPage_->chooseProfile(mpPage_->chooser().selection());
        if (!check.qcProfile.empty()) {
            qcPage_->chooseProfileNamed(check.qcProfile);
        }
        mpPage_->publish();
    }
    line_->setRunRelease(check.release, check.firmwareSha256);
    publisher_->setRun(mpPage_->currentProfileName(), check.release);
    return 0;
}

void StationAssembly::start() {
    // What a kill or a full disk left of the last slots, before anything
    // reads the totals.
    engine_->completeSlotRecords();
    // A fresh Other.ini gains its [Record] keys here.
    const records::RecordTotals totals =
        records::loadRecordCounters(ini_, otherIni_->path(), queue_);
    station::Counters stored;
    stored.totalPass = totals.pass;
    stored.totalFail = totals.fail;
    if (publisher_) {
        publisher_->setRun(mpPage_->currentProfileName(), std::nullopt);
    }
    if (line_) {
        // Rows a previous session could not deliver go first; a database
        // still away is reported at the end of the next run.
        std::string failure;
        line_->deliver(failure);
    }
    window_->start(otherIni_->autoRun(), otherIni_->autoRunWaitTime(), otherIni_->passwordHash(),
                   otherIni_->passwordCheck(), stored);
}

void StationAssembly::close(bool saveModeBoxes, bool saveSlotCount) {
    if (closed_ || !window_) {
        return;
    }
    closed_ = true;
    engine_->waitIdle();
    if (saveModeBoxes) {
        const char* keys[4] = {"MP", "SATA", "3.5PATA", "2.5PATA"};
        int error = 0;
        for (int i = 0; i < 4 && error == 0; ++i) {
            error = otherIni_->setModeBox(keys[i], window_->executionPage().modeBox(i));
        }
        if (error != 0) {
            station::postWriteFailure(context_->sink, config::kOtherIniFileName, error);
        }
    }
    if (saveSlotCount) {
        if (const int error = otherIni_->setSlotCount(window_->executionPage().slotCount())) {
            station::postWriteFailure(context_->sink, config::kOtherIniFileName, error);
        }
    }
    mpPage_->close();
    qcPage_->close();
    if (sim_ != nullptr) {
        sim_->saveState(simStateDir_, simStateError_);
    }
}

StationAssembly::~StationAssembly() {
    // The engine joins its threads before the context and pages go.
    window_.reset();
    // Members are destroyed in reverse order of declaration, and the pages are declared after
    // engine_; without this reset they would go first. The window goes even earlier because it
    // works through the control, which refers to the engine.
    engine_.reset();
}

}  // namespace qv::assembly
