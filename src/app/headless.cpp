// SPDX-License-Identifier: Apache-2.0
#include "app/headless.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/headless_output.h"
#include "app/headless_session.h"
#include "app/human_output.h"
#include "assembly/station_assembly.h"
#include "pages/barcode_check.h"
#include "pages/debug_dump.h"
#include "pages/mp_config_page_model.h"
#include "platform/format.h"
#include "platform/stop_signal.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "records/serial_number.h"
#include "run/maintenance.h"
#include "station/exit_codes.h"

namespace qv::app {
namespace {

// Shown when a refused START left no red line of its own.
constexpr const char* kRunNotStartedText = "The run did not start";

station::Notification messageNotification(std::uint32_t colour, std::string text) {
    return {
        station::WindowMessage::kMessageLine,
        station::MessageLine{colour == 1 ? station::LineKind::kAlert : station::LineKind::kOrdinary,
                             std::move(text)}};
}

station::Notification boxNotification(std::string text) {
    return {station::WindowMessage::kMessageBox, station::MessageBoxText{std::move(text), {}}};
}

class HeadlessView final : public pages::MainWindowView {
  public:
    HeadlessView(const CliOptions& options, HeadlessOutput& output)
        : options_(options), output_(output) {}

    void showMessageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> askBarcode(int slot, const std::string& pattern) override {
        const auto it = options_.barcodes.find(slot + 1);
        if (it == options_.barcodes.end()) {
            output_.notification(boxNotification(
                platform::formatText("No barcode given for device %02d", slot + 1)));
            return std::nullopt;
        }
        const pages::BarcodeVerdict verdict = pages::checkGivenBarcode(it->second, pattern);
        if (verdict != pages::BarcodeVerdict::kAccepted) {
            output_.notification(boxNotification(pages::barcodeVerdictText(verdict)));
            return std::nullopt;
        }
        return it->second;
    }
    void abortBarcodeDialog() override {}
    std::optional<std::string> askPassword() override { return std::nullopt; }
    void openErrorList(const std::string&) override {}

  private:
    const CliOptions& options_;
    HeadlessOutput& output_;
};

// Position in the page's slot-count list: 1, 2, 4 and 8 slots give 0, 1, 2 and 3. Any other number
// is taken as eight.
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

const char* commandName(Command command) {
    switch (command) {
        case Command::kScan:
            return "scan";
        case Command::kRun:
            return "run";
        case Command::kEraseAll:
            return "erase-all";
        case Command::kRelinkAll:
            return "relink-all";
        case Command::kSafeRemovalAll:
            return "safe-removal-all";
        case Command::kCleanPort:
            return "clean-port";
        case Command::kDump:
            return "dump";
        case Command::kResetRecord:
            return "reset-record";
        default:
            return "";
    }
}

// Bit s stands for slot s counted from 0, so ready slots 0 and 2 give binary 101, which is 5.
std::uint32_t readySlotMask(const station::StationContext& context) {
    std::uint32_t mask = 0;
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (station::isReady(context.slots[s])) {
            mask |= 1u << s;
        }
    }
    return mask;
}

class CommandRunner {
  public:
    CommandRunner(assembly::StationAssembly& station, HeadlessSession& session,
                  HeadlessOutput& output, const CliOptions& options)
        : station_(station), session_(session), output_(output), options_(options) {
        summary_.command = commandName(options.command);
    }

    int run() {
        const auto began = std::chrono::steady_clock::now();
        session_.beginCommand();
        output_.slotCount(page().slotCount());
        switch (options_.command) {
            case Command::kScan:
                // The scan reports on all eight slots, whatever the page shows.
                output_.slotCount(station::kSlotCount);
                summary_.slots = std::popcount(session_.lastMask());
                if (station_.context().deniedInterfaces > 0) {
                    summary_.exitStatus = kExitInterfacesDenied;
                }
                break;
            case Command::kRun:
                summary_.exitStatus = runCommand();
                break;
            case Command::kEraseAll:
            case Command::kRelinkAll:
            case Command::kSafeRemovalAll:
                summary_.exitStatus = maintenanceCommand();
                break;
            case Command::kCleanPort:
                station_.window().executionPage().pressCleanPort();
                session_.pump();
                // The scan after it binds the slots afresh and stores the
                // new bindings in [DevicePool]; without it nothing lasts.
                station_.window().executionPage().pressScan();
                session_.settleScan();
                break;
            case Command::kDump:
                summary_.exitStatus = dumpCommand();
                break;
            case Command::kResetRecord:
                summary_.exitStatus = resetRecordCommand();
                break;
            default:
                break;
        }
        summary_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return summary_.exitStatus;
    }

    // After the pages are closed, so their last lines come first.
    void printSummary() { output_.summary(summary_); }

    // Why the command failed, in one line for standard error.
    std::string failureReason() const {
        const CommandTrace& trace = session_.commandTrace();
        // Status 4 is for the records: their line comes first, not an
        // earlier red line that may say one of them was kept.
        std::string text = recordsNotKept_;
        if (!summary_.failedSlots.empty()) {
            text += (text.empty() ? "" : "; ") +
                    platform::formatText("%d of %d slots failed", summary_.failed, summary_.slots);
            for (const FailedSlot& slot : summary_.failedSlots) {
                text += platform::formatText("; slot %d: ", slot.slot) + slot.reason;
            }
        }
        if (!text.empty()) {
            return text;
        }
        if (!trace.firstAlert.empty()) {
            return trace.firstAlert;
        }
        return !trace.lastBox.empty() ? trace.lastBox : std::string(kRunNotStartedText);
    }

  private:
    pages::ExecutionPageModel& page() { return station_.window().executionPage(); }

    // The slot count of --slots; a scan only if something changed since the last.
    void chooseSlotCount() {
        if (page().slotCountIndex() != slotCountIndex(options_.slots)) {
            // Scans only when a volume came or went since the start-up scan.
            page().adoptSlotCount(slotCountIndex(options_.slots));
            session_.settleScan();
        }
        output_.slotCount(page().slotCount());
    }

    // --barcode given for a profile whose serials come from elsewhere: the
    // chips would get serials of another kind than the operator asked for.
    std::string barcodeRefusal() {
        const pages::MpConfigPageModel& mp = station_.mpPage();
        const auto type = static_cast<station::SerialType>(mp.values().serialType);
        if (options_.barcodes.empty() || mp.currentProfileName().empty() ||
            type == station::SerialType::kBarcode) {
            return {};
        }
        const char* name = records::serialTypeName(mp.values().serialType);
        const std::string has =
            name != nullptr ? "\"" + std::string(name) + "\"" : "no serial type";
        return "--barcode needs the serial type \"Barcode Reader\"; profile " +
               mp.currentProfileName() + " has " + has;
    }

    int runCommand() {
        summary_.isRun = true;
        if (const std::string refusal = barcodeRefusal(); !refusal.empty()) {
            session_.beginCommand();
            summary_.started = false;
            session_.emit(messageNotification(1, refusal));
            session_.emit({station::WindowMessage::kRunFinished, std::monostate{}});
            return kExitRunNotStarted;
        }
        chooseSlotCount();
        session_.beginCommand();
        for (int slot : options_.deselect) {
            if (slot <= page().slotCount()) {
                page().setSlotBox(slot - 1, false);
            }
        }
        if (options_.modes) {
            for (int i = 0; i < 4; ++i) {
                page().setModeBox(i, (*options_.modes & (1u << i)) != 0);
            }
        }
        const std::size_t linesBefore = page().messages().size();
        const pages::StartResult start = page().pressStart();
        // Lines the page adds itself (no notification carries them), such as
        // "Choose At Least One Operation", are printed like message lines.
        for (std::size_t i = linesBefore; i < page().messages().size(); ++i) {
            const pages::ListLine& line = page().messages()[i];
            session_.emit(messageNotification(line.colour, line.text));
        }
        session_.pump();
        if (!start.started()) {
            // Refused by the page, the main window or the configure page:
            // always a reason, and the FINISHED a waiting script expects.
            summary_.started = false;
            if (session_.commandTrace().alerts == 0) {
                session_.emit(messageNotification(1, kRunNotStartedText));
            }
            if (session_.commandTrace().finished == 0) {
                session_.emit({station::WindowMessage::kRunFinished, std::monostate{}});
            }
            return kExitRunNotStarted;
        }
        session_.followRun();
        collectRunResults();
        if (!station_.engine().lastRunKeptRecords()) {
            recordsNotKept_ = station_.engine().lastRunRecordsText();
            return kExitRecordsNotKept;
        }
        const station::Counters& c = session_.lastCounters();
        if (c.lastFail > 0) {
            return kExitSlotFailed;
        }
        return c.lastPass > 0 ? kExitOk : kExitRunNotStarted;
    }

    void collectRunResults() {
        const station::StationContext& context = station_.context();
        const station::Counters& c = session_.lastCounters();
        summary_.passed = c.lastPass;
        summary_.failed = c.lastFail;
        summary_.resultTables = context.run.logFormat == station::LogFormat::kType02;
        std::set<std::string> files;
        for (int s = 0; s < station::kSlotCount; ++s) {
            if (!context.slotExitCode[s]) {
                continue;
            }
            ++summary_.slots;
            // The reason the slot's status showed when it ended.
            const station::ExitOutcome outcome = station::exitText(*context.slotExitCode[s]);
            if (!outcome.passed) {
                summary_.failedSlots.push_back(
                    {s + 1, outcome.text, context.errorCode[s], context.systemErrorCode[s]});
            }
            if (!context.slotLogFile[s].empty()) {
                std::error_code ec;
                const auto path =
                    std::filesystem::absolute(platform::pathFromUtf8(context.slotLogFile[s]), ec);
                files.insert(ec ? context.slotLogFile[s]
                                : platform::utf8FromPath(path.lexically_normal()));
            }
        }
        summary_.recordFiles.assign(files.begin(), files.end());
    }

    int maintenanceCommand() {
        chooseSlotCount();
        session_.beginCommand();
        const std::uint32_t ready = readySlotMask(station_.context());
        if (ready == 0) {
            // Nothing to act on is no success a script could build on.
            session_.emit(messageNotification(
                1, std::string(commandName(options_.command)) + ": no ready device"));
            return kExitRunNotStarted;
        }
        const char* fallbackReason = "";
        switch (options_.command) {
            case Command::kEraseAll:
                station_.window().eraseAll();
                session_.followErase();
                fallbackReason = "Erase did not start";
                break;
            case Command::kRelinkAll:
                station_.window().relinkAll();
                fallbackReason = "Relink command failed";
                break;
            default:
                station_.window().safeRemovalAll();
                fallbackReason = "Not removed";
                break;
        }
        session_.pump();
        const std::uint32_t failed = station_.engine().maintenanceFailures() & ready;
        summary_.slots = std::popcount(ready);
        summary_.failed = std::popcount(failed);
        summary_.passed = summary_.slots - summary_.failed;
        const CommandTrace& trace = session_.commandTrace();
        for (int s = 0; s < station::kSlotCount; ++s) {
            if ((failed & (1u << s)) != 0) {
                const bool ownStatus =
                    options_.command == Command::kEraseAll && !trace.status[s].empty();
                summary_.failedSlots.push_back(
                    {s + 1, ownStatus ? trace.status[s] : fallbackReason, 0, 0});
            }
        }
        return failed != 0 ? kExitSlotFailed : kExitOk;
    }

    int resetRecordCommand() {
        station_.window().resetRecord();
        session_.pump();
        // The totals stay as they were when Other.ini could not take the 0s.
        if (session_.commandTrace().alerts > 0) {
            return kExitWriteFailed;
        }
        session_.emit({station::WindowMessage::kCounters, station::Counters{}});
        return kExitOk;
    }

    int dumpCommand() {
        chooseSlotCount();
        if (run::firstReadySlot(station_.context()) < 0) {
            // Nothing would be read: 256 lines of an untouched buffer would
            // pass for flash contents.
            session_.emit(messageNotification(1, "dump: no ready device"));
            return kExitRunNotStarted;
        }
        pages::DebugDumpModel dump(
            [this](pages::FlashBlock& block, std::uint32_t address) {
                station_.window().debugRead(block, address);
            },
            "compare.temp");
        dump.setAddressText(platform::formatText("%X", options_.dumpAddress));
        dump.scan();
        for (const std::string& line : dump.lines()) {
            output_.dumpLine(line);
        }
        return kExitOk;
    }

    assembly::StationAssembly& station_;
    HeadlessSession& session_;
    HeadlessOutput& output_;
    const CliOptions& options_;
    CommandSummary summary_;
    std::string recordsNotKept_;  // the run's line of records not kept
};

std::unique_ptr<HeadlessOutput> makeOutput(const CliOptions& options, CheckedStream& out) {
    const TerminalTraits traits = standardOutputTraits();
    switch (chosenFormat(options, platform::standardOutputIsTerminal())) {
        case OutputFormat::kJson:
            return makeJsonOutput(
                streamSink(out), [] { return std::chrono::system_clock::now(); }, options.progress);
        case OutputFormat::kHuman:
            return makeHumanOutput(streamSink(out), traits,
                                   [] { return std::chrono::steady_clock::now(); });
        case OutputFormat::kLines:
            break;
    }
    return makeLinesOutput(streamSink(out), options.progress);
}

// Output a script reads but never got is a failed write, whatever the
// command did; it outranks only success and failed slots, as the records do.
int withOutputChecked(CheckedStream& out, int status) {
    const int error = out.finish();
    if (error == 0) {
        return status;
    }
    std::fprintf(stderr, "qv250-mp: could not write standard output: %s\n", std::strerror(error));
    return status == kExitOk || status == kExitSlotFailed ? kExitWriteFailed : status;
}

}  // namespace

int runHeadless(const CliOptions& options) {
    std::string error;
    std::unique_ptr<assembly::StationAssembly> station =
        assembly::StationAssembly::create(stationOptions(options), error);
    if (!station) {
        std::fprintf(stderr, "qv250-mp: %s\n", error.c_str());
        return kExitStartupRefused;
    }
    CheckedStream out(stdout);
    std::unique_ptr<HeadlessOutput> output = makeOutput(options, out);
    HeadlessView view(options, *output);
    HeadlessSession session(*station, *output);
    // STOP from the first moment: a signal before the run starts stops it
    // as soon as it has started.
    const platform::StopSignalWatch stopSignal([&session] { session.askStop(); });
    session.installNoticeHandler();
    station->startPages(view);
    session.settleScan();

    CommandRunner command(*station, session, *output, options);
    const int status = command.run();
    station->close(!options.modes.has_value());
    session.pump();
    command.printSummary();
    // People (the live view) and scripts reading a pipe both learn why from
    // standard error; on a terminal the protocol's own lines say it.
    const bool reasonToStderr =
        chosenFormat(options, platform::standardOutputIsTerminal()) == OutputFormat::kHuman ||
        !platform::standardOutputIsTerminal();
    if (status != kExitOk && reasonToStderr) {
        std::fflush(stdout);
        // A red line of the command's own ("dump: no ready device") names it already.
        const std::string name = std::string(commandName(options.command)) + ": ";
        std::string reason = command.failureReason();
        if (reason.rfind(name, 0) == 0) {
            reason.erase(0, name.size());
        }
        std::fprintf(stderr, "qv250-mp: %s%s\n", name.c_str(), reason.c_str());
    }
    int finalStatus = status;
    if (!station->simStateError().empty()) {
        std::fprintf(stderr, "qv250-mp: %s\n", station->simStateError().c_str());
        if (finalStatus == kExitOk) {
            finalStatus = kExitStartupRefused;
        }
    }
    // A settings file that could not be kept (a save at close on a read-only
    // folder) is a failed write too, ranked as a failed standard output is.
    const std::string& writeFailure = session.firstWriteFailure();
    if (!writeFailure.empty() && (finalStatus == kExitOk || finalStatus == kExitSlotFailed)) {
        std::fprintf(stderr, "qv250-mp: %s\n", writeFailure.c_str());
        finalStatus = kExitWriteFailed;
    }
    return withOutputChecked(out, finalStatus);
}

}  // namespace qv::app
