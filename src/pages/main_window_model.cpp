// SPDX-License-Identifier: Apache-2.0
#include "pages/main_window_model.h"

#include <algorithm>
#include <filesystem>

#include "platform/format.h"
#include "platform/password_hash.h"
#include "platform/utf8_path.h"

namespace qv::pages {
namespace {

// Mediates between the station engine, the pages and the view, all reached through the references
// given to the constructor. Engine notifications enter through handle(), which passes them to the
// execution page, the configure page or the view, while that page's own requests come back through
// the outbox overrides. requestStart() is the longest path: it collects both run requests, the
// barcodes and the serial advance in a fixed order before the station starts the run. The run then
// spans several calls: kRunFinished releases the tab lock and measures the time, and the next
// kCounters writes the summary line. scannedAtChange_ links the scan requests, and clearing it
// forces the next conditional scan to happen.
constexpr const char* kApplicationName = "QV250 MP Tool";

}  // namespace

// The percentage is an integer division, so it is cut off rather than rounded: 2 passes and 1
// failure give 200 / 3, shown as "Record : 3 (66%)".
std::array<std::string, 5> counterPaneTexts(const station::Counters& c) {
    std::array<std::string, 5> panes;
    panes[0] = platform::formatText("Pass : %d", c.totalPass);
    panes[1] = platform::formatText("Fail : %d", c.totalFail);
    // 64-bit so that large stored totals cannot overflow the share.
    const long long sum = static_cast<long long>(c.totalPass) + c.totalFail;
    // With nothing counted yet, the division below would be by zero, so the pane shows no
    // percentage.
    if (sum < 1) {
        panes[2] = "Record : 0";
    } else {
        panes[2] = platform::formatText("Record : %lld (%lld%%)", sum,
                                        static_cast<long long>(c.totalPass) * 100 / sum);
    }
    panes[3] = platform::formatText("Last Pass : %d", c.lastPass);
    panes[4] = platform::formatText("Last Fail : %d", c.lastFail);
    return panes;
}

// Uses the counts of the last run, not the totals. The time is shown to a tenth of a second: 12345
// ms reads "12.3 s".
std::string runSummaryLine(const station::Counters& c, std::uint64_t runMs) {
    return platform::formatText("Run finished: %d PASS, %d FAIL in %.1f s", c.lastPass, c.lastFail,
                                static_cast<double>(runMs) / 1000.0);
}

// page_ receives *this as its outbox before construction has finished. That works because the
// page's constructor only stores the reference; it must not call the outbox there.
MainWindowModel::MainWindowModel(station::StationContext& context, StationControl& station,
                                 MpConfigPagePort& mpPage, QcConfigPagePort& qcPage,
                                 MainWindowView& view)
    : context_(context),
      station_(station),
      mpPage_(mpPage),
      qcPage_(qcPage),
      view_(view),
      page_(*this, context.services.clock) {}

// Expects the execution page to have built its tiles already, since scanNeeded() relies on the
// scan they asked for. If none was recorded, this asks for one itself.
void MainWindowModel::start(std::uint32_t autoRun, std::uint32_t autoRunWait,
                            const std::string& passwordHash, const std::string& passwordCheck,
                            const station::Counters& storedCounters) {
    // Only the low three bits of the auto-run value and the low eight bits of the wait are kept,
    // so the wait passed on is 0 to 255: a stored 300 becomes 44.
    page_.autorunSetup(autoRun & 7, autoRunWait & 0xFF);
    passwordHash_ = passwordHash;
    if (passwordHash_.empty()) {
        // No password configured: the pages stay open, and the operator is
        // told so once.
        passwordRequired_ = false;
        station::postMessageLine(
            context_.sink, "No station password is set: the configure pages open without a prompt",
            station::LineKind::kOrdinary);
    } else {
        // The stored check value is tried like a typed password. If it matches the hash, no prompt
        // appears for the whole session; otherwise changePage() asks.
        passwordRequired_ = !platform::verifyPassword(passwordCheck, passwordHash_);
    }
    // The page's tiles asked for the first scan; another only after a change.
    if (scanNeeded()) {
        askScan(false);
    }
    // Posted rather than shown directly, so the stored totals take the same kCounters path as
    // those of a run. summaryPending_ is false at this point, so no summary line is added.
    context_.sink.post({station::WindowMessage::kCounters, storedCounters});
    mpPage_.refreshProfile();
    volumeRemoved_ = false;
    // Lets the first kDevicesChanged after start-up through to the page, as if a removal had come
    // before it.
    removalNoticePending_ = true;
}

void MainWindowModel::runFinishedToPage() {
    page_.returnToIdle();
}

void MainWindowModel::showCounters(const station::Counters& counters) {
    panes_ = counterPaneTexts(counters);
}

void MainWindowModel::handle(const station::Notification& n) {
    switch (n.id) {
        case station::WindowMessage::kDevicesChanged:
            // The page gets one notice per removal, and only once a volume has arrived again.
            // Further notices are dropped until volumeRemoved() sets the flag again.
            if (!volumeRemoved_ && removalNoticePending_) {
                removalNoticePending_ = false;
                page_.handle(n);
            }
            break;
        case station::WindowMessage::kSlotCaption:
        case station::WindowMessage::kSlotStatus:
        case station::WindowMessage::kSlotMask:
        case station::WindowMessage::kMessageLine:
        case station::WindowMessage::kSlotProgress:
        case station::WindowMessage::kChipInfo:
        case station::WindowMessage::kProfileSummary:
        case station::WindowMessage::kAutorunSetup:
            page_.handle(n);
            break;
        // Also arrives for a START that never became a run. The flags are cleared either way, and
        // runEnded() decides whether there is a run to time.
        case station::WindowMessage::kRunFinished:
            scanOutOfDate();
            runArmed_ = false;
            tabLock_ = false;
            page_.handle(n);
            runEnded();
            break;
        case station::WindowMessage::kCounters:
            showCounters(std::get<station::Counters>(n.payload));
            // The run thread publishes the run's counts right after its end.
            if (summaryPending_) {
                summaryPending_ = false;
                page_.addLine(0, runSummaryLine(std::get<station::Counters>(n.payload), runMs_));
            }
            break;
        case station::WindowMessage::kMessageBox: {
            const auto& box = std::get<station::MessageBoxText>(n.payload);
            view_.showMessageBox(box.text, box.caption.empty() ? kApplicationName : box.caption);
            break;
        }
        case station::WindowMessage::kChipCode: {
            const auto& code = std::get<station::ChipCode>(n.payload);
            mpPage_.chipCode(code.code, code.link);
            break;
        }
        case station::WindowMessage::kRefreshProfile:
            mpPage_.refreshProfile();
            break;
        default:
            break;
    }
}

// Every refusal returns the page to idle before reporting its reason, except where a run-finished
// notification does that job. The order of the steps matters: the scan must end before slots are
// read, and serials are advanced only when nothing else can refuse.
StartResult MainWindowModel::requestStart(std::uint32_t modeBits) {
    scanOutOfDate();  // a run changes the chips a scan reads
    // Before the station is asked, a refusal leaves runArmed_ as it was.
    const auto refuseHere = [this](StartRefusal refusal) {
        runFinishedToPage();
        return StartResult{refusal};
    };
    const auto refuse = [this](StartRefusal refusal) {
        runArmed_ = false;
        runFinishedToPage();
        return StartResult{refusal};
    };
    if (activePage_ != kExecutionPage) {
        return refuseHere(StartRefusal::kNotOnExecutionPage);
    }
    // A running scan clears and refills the slots' paths: nothing of a slot
    // is read before it has ended.
    station_.waitForScan();
    const int ready = station::readySlotCount(context_);
    if (ready == 0) {
        station::postMessageLine(context_.sink, kNoDeviceSelectedText, station::LineKind::kAlert);
        return refuseHere(StartRefusal::kNoDeviceSelected);
    }
    if (mpPage_.checkRelease() != 0) {
        return refuseHere(StartRefusal::kNotReleased);
    }
    // Set before the requests are built and copied, because the check after the copy looks for it
    // having been cleared in the meantime.
    runArmed_ = true;
    // The QC page answers first, so its block is always copied before the
    // run request of the same START.
    station_.copyQcRequest(qcPage_.buildQcRequest(modeBits));
    const std::optional<station::RunRequest> request = mpPage_.buildRunRequest(modeBits, ready);
    if (!request) {
        return refuseHere(StartRefusal::kRequestRefused);
    }
    const bool copied = station_.copyRunRequest(*request);
    // handle() clears this flag on kRunFinished. If that happened during the calls above, the
    // notification has already gone to the page, so it is not returned to idle a second time.
    if (!runArmed_) {
        return {StartRefusal::kRequestRefused};
    }
    // Every refusal comes before the serial advance below, so a refused
    // START uses up no serial number. The station tells why it took no
    // request; should it admit the run after all, the run would use the
    // previous request.
    if (!station_.runMayStart()) {
        return refuse(StartRefusal::kStationRefused);
    }
    if (!copied) {
        return refuse(StartRefusal::kRequestRefused);
    }
    // Barcodes are asked only when the run uses per-slot serials and their type is barcode.
    // serialStart then holds the pattern the dialog checks against, not a first number.
    if (station::runUsesSlotSerial(*request) &&
        request->serialType == station::SerialType::kBarcode &&
        !askBarcodes(request->serialStart)) {
        return refuse(StartRefusal::kNoBarcode);
    }
    // The run makes a serial for every slot taking part, which can be more
    // than the ready ones (a ticked slot of the fixed port map without a
    // device): the advance covers all of them, so none is handed out twice.
    if (mpPage_.commitSerialAdvance(std::max(ready, station::takingPartCount(context_))) != 0) {
        return refuse(StartRefusal::kNoSerial);
    }
    // Locked before the station is called, so no tab change can slip in while it starts. If the
    // run does not start, the posted kRunFinished releases the lock.
    tabLock_ = true;
    runStartMs_ = context_.services.clock.steadyMs();
    // lineSerialStart() is read only after the commit, because the line's first serial exists only
    // from then on.
    runStarted_ = station_.startRun(mpPage_.lineSerialStart());
    return {runStarted_ ? StartRefusal::kNone : StartRefusal::kRunNotStarted};
}

// Goes through the ready slots in order and repeats the question for a slot until a barcode is
// accepted or the operator gives up. Giving up on one slot cancels the START for all of them.
bool MainWindowModel::askBarcodes(const std::string& pattern) {
    // Readiness is taken once, before the first dialog, so the set of slots asked does not shift
    // while dialogs are open.
    std::array<bool, station::kSlotCount> readyList{};
    for (int s = 0; s < station::kSlotCount; ++s) {
        readyList[s] = station::isReady(context_.slots[s]);
    }
    const std::unique_ptr<pages::PassRecords> records = station_.openPassRecords();
    pages::RunBarcodes barcodes(records.get());
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (!readyList[s]) {
            continue;
        }
        for (;;) {
            // Marks the time during which timerTick() and requestClose() may abort the dialog. An
            // abort comes back here as a missing barcode and ends the START.
            barcodeDialogOpen_ = true;
            std::optional<std::string> barcode = view_.askBarcode(s, pattern);
            barcodeDialogOpen_ = false;
            if (!barcode) {
                station::postMessageLine(context_.sink, pages::barcodeRunNotStartedText(s),
                                         station::LineKind::kAlert);
                return false;
            }
            int holder = -1;
            const pages::BarcodeUse use = barcodes.check(*barcode, &holder);
            // Stays empty when the barcode is acceptable, including a recorded PASS the operator
            // agreed to program again. Any text in it means refused.
            std::string refusal;
            if (use == pages::BarcodeUse::kTakenInRun) {
                refusal = pages::barcodeTakenText(*barcode, holder);
            } else if (use == pages::BarcodeUse::kRecordedPass) {
                if (view_.confirmReprogram(pages::barcodeReprogramQuestion(*barcode, s))) {
                    station::postMessageLine(context_.sink,
                                             pages::barcodeReprogramLine(*barcode, s),
                                             station::LineKind::kOrdinary);
                } else {
                    refusal = pages::barcodeReprogramDeclinedText(*barcode);
                }
            }
            if (refusal.empty()) {
                // Registered at once, so that the same barcode given for a later slot of this
                // START is found as taken.
                barcodes.assign(s, *barcode);
                context_.slotSerial[s] = *barcode;
                break;
            }
            station::postMessageLine(context_.sink, refusal, station::LineKind::kAlert);
            if (!view_.askBarcodeAgain(s, refusal)) {
                station::postMessageLine(context_.sink, pages::barcodeRunNotStartedText(s),
                                         station::LineKind::kAlert);
                return false;
            }
        }
    }
    return true;
}

// Does nothing for a kRunFinished that follows a refused START, so such a START leaves no summary
// line.
void MainWindowModel::runEnded() {
    if (!runStarted_) {
        return;
    }
    runStarted_ = false;
    runMs_ = context_.services.clock.steadyMs() - runStartMs_;
    // The summary has to wait for the counts, which arrive in the next kCounters.
    summaryPending_ = true;
    // The run has used serials: "Update Value" shows the next one now, not
    // at the next tab change.
    mpPage_.refreshProfile();
}

// While a run goes on, the close is only remembered. The barcode dialog is aborted first because
// START is still waiting inside it.
bool MainWindowModel::requestClose() {
    if (!page_.running()) {
        return true;
    }
    closePending_ = true;
    if (barcodeDialogOpen_) {
        view_.abortBarcodeDialog();
    }
    page_.beginStopping();
    return false;
}

// Volume events only set a flag, so several of them within one timer period lead to a single scan.
void MainWindowModel::timerTick() {
    if (!deviceChangePending_) {
        return;
    }
    // The coming scan rewrites the slots the open dialog is asking about, so that START is given
    // up first.
    if (barcodeDialogOpen_) {
        view_.abortBarcodeDialog();
    }
    deviceChangePending_ = false;
    askScan(true);
}

void MainWindowModel::volumeArrived() {
    scanOutOfDate();
    volumeRemoved_ = false;
    deviceChangePending_ = true;
}

void MainWindowModel::volumeRemoved() {
    scanOutOfDate();
    deviceChangePending_ = true;
    volumeRemoved_ = true;
    removalNoticePending_ = true;
}

int MainWindowModel::changePage(int index) {
    // An index outside the three pages changes nothing and does not refresh the profile either.
    if (index < kExecutionPage || index > kQcConfigPage) {
        return activePage_;
    }
    // The execution page's "Update Value" column is refreshed on every change.
    mpPage_.refreshProfile();
    activePage_ = index;
    // During a run any request ends on the execution page. This comes before the password check,
    // so no prompt appears for a page that cannot open.
    if (tabLock_) {
        activePage_ = kExecutionPage;
    }
    if (activePage_ != kExecutionPage && passwordRequired_) {
        // passwordRequired_ stays set after a correct password, so each later change to a
        // configure page asks again.
        const std::optional<std::string> typed = view_.askPassword();
        if (!typed || !platform::verifyPassword(*typed, passwordHash_)) {
            activePage_ = kExecutionPage;
        }
        if (typed && activePage_ == kExecutionPage) {
            page_.addLine(1, kWrongPasswordText);  // Esc says nothing
        }
    }
    return activePage_;
}

void MainWindowModel::engineeringGesture(int hitTestCode, int clientX, int clientY) {
    mpPage_.engineeringGesture(hitTestCode);
    qcPage_.engineeringGesture(hitTestCode);
    // A negative y lies above the client area. Inside this strip the debug dialog is enabled, and
    // no gesture disables it again.
    if (clientX >= 350 && clientX <= 450 && clientY >= -20 && clientY <= 0) {
        debugDialog_ = true;
    }
    // Code 20 enables the operation menu and code 9 disables it; any other code leaves it as it
    // is.
    if (hitTestCode == 20) {
        operationMenu_ = true;
    } else if (hitTestCode == 9) {
        operationMenu_ = false;
    }
}

void MainWindowModel::resetRecord() {
    if (!view_.askYesNo("Reset the Record?", "NOTICE")) {
        return;
    }
    // Same texts as counterPaneTexts() gives for all-zero counters, shown without waiting for a
    // notification.
    panes_ = {"Pass : 0", "Fail : 0", "Record : 0", "Last Pass : 0", "Last Fail : 0"};
    station_.resetRecord();
}

// Like the two commands below, it changes what a scan would find, so the last result is dropped
// before the station is asked.
void MainWindowModel::eraseAll() {
    scanOutOfDate();
    station_.eraseAll();
}
void MainWindowModel::relinkAll() {
    scanOutOfDate();
    station_.relinkAll();
}
void MainWindowModel::safeRemovalAll() {
    scanOutOfDate();
    station_.safeRemovalAll();
}

std::string errorListToOpen(const std::string& workDir,
                            const std::vector<std::string>& installedDirs) {
    std::vector<std::string> folders{workDir};
    folders.insert(folders.end(), installedDirs.begin(), installedDirs.end());
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + kErrorListFileName;
        std::error_code error;
        // An empty folder name would turn into a path at the file system root, so it is skipped.
        // With the error code argument, a folder that cannot be read counts as having no list
        // instead of throwing.
        if (!folder.empty() &&
            std::filesystem::is_regular_file(platform::pathFromUtf8(path), error)) {
            return path;
        }
    }
    return {};
}

void MainWindowModel::setInstalledDataDirs(std::vector<std::string> folders) {
    // Appending the built-in folder keeps the list from ever being empty, which openErrorList()
    // relies on when it calls front().
    folders.emplace_back(QV_INSTALLED_DATA_DIR);
    installedDataDirs_ = std::move(folders);
}

void MainWindowModel::openErrorList() {
    const std::string path = errorListToOpen(context_.workDir, installedDataDirs_);
    if (path.empty()) {
        page_.addLine(1, std::string("No error code list: ") + kErrorListFileName +
                             " is neither in " + context_.workDir + " nor installed in " +
                             installedDataDirs_.front());
        return;
    }
    view_.openErrorList(path);
}

void MainWindowModel::debugRead(std::array<std::uint8_t, 4096>& buffer, std::uint32_t address) {
    station_.debugReadFlash(buffer, address);
}

void MainWindowModel::requestScan() {
    askScan(false);
}

void MainWindowModel::askScan(bool fromTimer) {
    // Read before the scan starts: whatever comes during it counts as a change.
    scannedAtChange_ = context_.services.platform.volumeChangeCount();
    station_.requestScan(fromTimer);
}

bool MainWindowModel::scanNeeded() {
    if (!scannedAtChange_) {
        return true;
    }
    const std::optional<std::uint64_t> now = context_.services.platform.volumeChangeCount();
    // Without a count from the platform, a change cannot be ruled out, so a scan is needed. With
    // counts, a scan taken at 5 is out of date once the platform reports 6.
    return !now || *now != *scannedAtChange_;
}

void MainWindowModel::requestCleanPort() {
    scanOutOfDate();
    station_.cleanPort();
}
void MainWindowModel::requestStop() {
    station_.requestStop();
}

void MainWindowModel::sendSlotSelection(const station::SlotSelection& selection) {
    for (int s = 0; s < station::kSlotCount; ++s) {
        // Each flag is stored on its own. Relaxed order gives a reader no guarantee of seeing all
        // slots change together, nor any other data written before.
        context_.slots[s].selected.store(selection.ticked[s], std::memory_order_relaxed);
    }
}

void MainWindowModel::setAutorunTimer(std::uint32_t periodMs) {
    // Only records the period; the front end reads it through autorunTimerPeriod() and runs the
    // real timer. 0 means stopped.
    autorunTimerMs_ = periodMs;
}

}  // namespace qv::pages
