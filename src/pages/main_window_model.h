// SPDX-License-Identifier: Apache-2.0
#pragma once
// The main window without widgets: the hub between the engine's
// notifications and the pages, the start request / run request / barcode
// sequence, the device-change follow-up, the counters texts, the tab lock
// and password guard, the menus' enabled state and commands. The Qt window
// (ui::MainWindow) and the headless front end drive this same model.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/barcode_check.h"
#include "pages/execution_page_model.h"
#include "station/notifications.h"
#include "station/run_request.h"
#include "station/station_context.h"

namespace qv::pages {

// The station operations the window starts (implemented over the run
// engine; each runs on the window thread and returns at once).
class StationControl {
  public:
    virtual ~StationControl() = default;
    virtual void requestScan(bool fromTimer) = 0;
    // Returns once no scan thread is running (the slots are its to write
    // until then).
    virtual void waitForScan() = 0;
    // false when the station takes no request now (a run or maintenance is
    // in progress), with the reason posted.
    virtual bool copyRunRequest(const station::RunRequest& request) = 0;
    virtual void copyQcRequest(const station::QcRunBlock& block) = 0;
    // The station's refusals of the copied requests (nothing to do, Erase
    // All working); false when refused, with the reason and UM_RUN_FINISHED
    // posted.
    virtual bool runMayStart() = 0;
    // false when the run did not start after all (UM_RUN_FINISHED is
    // posted then).
    // The line's first serial, when the line reserved one, replaces the
    // copied request's serial start.
    virtual bool startRun(const std::optional<std::string>& lineSerialStart) = 0;
    virtual void requestStop() = 0;
    virtual void cleanPort() = 0;
    virtual void eraseAll() = 0;
    virtual void relinkAll() = 0;
    virtual void safeRemovalAll() = 0;
    virtual void debugReadFlash(std::array<std::uint8_t, 4096>& buffer, std::uint32_t address) = 0;
    // Writes 0 to the stored PASS and FAIL totals.
    virtual void resetRecord() = 0;
    // Where this START's barcodes may already be recorded PASS; nullptr
    // when nowhere.
    virtual std::unique_ptr<pages::PassRecords> openPassRecords() { return nullptr; }
};

// What the main window asks of the MP configure page.
class MpConfigPagePort {
  public:
    virtual ~MpConfigPagePort() = default;
    // UM_BUILD_RUN_REQUEST: the run settings, or nullopt when the page
    // refused (it has posted its red lines).
    virtual std::optional<station::RunRequest> buildRunRequest(std::uint32_t modeBits,
                                                               int readyCount) = 0;
    // The last step before the run starts: stores the advance past the
    // `count` serial numbers this run hands out. 0 when the run may start;
    // otherwise a failure code, with the page's red lines posted.
    virtual int commitSerialAdvance(int count) = 0;
    // After a commit whose serials came from the line's database: the run's
    // first serial, which replaces the start of the request copied before.
    virtual std::optional<std::string> lineSerialStart() { return std::nullopt; }
    // First at START, before any request is built: a line station checks
    // its profile against the line's release. 0 when the run may go on;
    // otherwise the red lines are posted and the START is refused.
    virtual int checkRelease() { return 0; }
    virtual void refreshProfile() = 0;                                  // UM_REFRESH_PROFILE
    virtual void chipCode(std::uint32_t code, std::uint32_t link) = 0;  // UM_CHIP_CODE
    virtual void engineeringGesture(int hitTestCode) = 0;
};

// What the main window asks of the QC configure page.
class QcConfigPagePort {
  public:
    virtual ~QcConfigPagePort() = default;
    virtual station::QcRunBlock buildQcRequest(std::uint32_t modeBits) = 0;  // UM_BUILD_QC_REQUEST
    virtual void engineeringGesture(int hitTestCode) = 0;
};

// Dialogs and effects only a view can provide.
class MainWindowView {
  public:
    virtual ~MainWindowView() = default;
    virtual void showMessageBox(const std::string& text, const std::string& caption) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // The barcode of one device (slot + 1 shown), checked against the
    // pattern by the dialog; nullopt when aborted or refused.
    virtual std::optional<std::string> askBarcode(int slot, const std::string& pattern) = 0;
    // Close an open barcode dialog as aborted (a volume came or went).
    virtual void abortBarcodeDialog() = 0;
    // The barcode just given was refused (`refusal` says why, also posted as
    // a red line): true to ask the same device again, false to give up the
    // START. A front end that cannot ask again gives up.
    virtual bool askBarcodeAgain(int /*slot*/, const std::string& /*refusal*/) { return false; }
    // Yes/No on programming a device whose barcode is recorded PASS; a
    // front end that cannot ask refuses.
    virtual bool confirmReprogram(const std::string& /*question*/) { return false; }
    // The typed password, or nullopt when the prompt was left with Esc.
    virtual std::optional<std::string> askPassword() = 0;
    virtual void openErrorList(const std::string& path) = 0;
};

inline constexpr const char* kNoDeviceSelectedText = "No device selected";
inline constexpr const char* kErrorListFileName = "ErrorList.html";
inline constexpr const char* kWrongPasswordText = "Wrong password: the page stays locked";

// The error code list Help opens: the working directory's own copy, else
// the first one installed with the station in `installedDirs`; empty when
// none is a regular file.
std::string errorListToOpen(const std::string& workDir,
                            const std::vector<std::string>& installedDirs);

inline constexpr int kExecutionPage = 0;
inline constexpr int kMpConfigPage = 1;
inline constexpr int kQcConfigPage = 2;

class MainWindowModel final : public ExecutionPageOutbox {
  public:
    MainWindowModel(station::StationContext& context, StationControl& station,
                    MpConfigPagePort& mpPage, QcConfigPagePort& qcPage, MainWindowView& view);

    ExecutionPageModel& executionPage() { return page_; }

    // Start-up after the pages exist: auto-run setup, password switch,
    // first scan, counters, profile refresh. `passwordHash` empty means no
    // station password is set; `passwordCheck` is [Control] PasswordCheck.
    void start(std::uint32_t autoRun, std::uint32_t autoRunWait, const std::string& passwordHash,
               const std::string& passwordCheck, const station::Counters& storedCounters);

    // An engine notification reaching the window thread.
    void handle(const station::Notification& notification);

    // --- window events -------------------------------------------------------
    // The window's close box. true: close now. false: a run is still going;
    // it is asked to stop and closeReady() turns true once it has ended.
    bool requestClose();
    bool closeReady() const { return closePending_ && !page_.running(); }
    void timerTick();  // the 1-second timer
    void volumeArrived();
    void volumeRemoved();
    // Tab change request; returns the page that is active afterwards.
    int changePage(int index);
    int activePage() const { return activePage_; }
    // Non-client right double-click: hit-test code and client point.
    void engineeringGesture(int hitTestCode, int clientX, int clientY);

    // --- menu ------------------------------------------------------------------
    bool operationMenuEnabled() const { return operationMenu_; }
    bool debugDialogEnabled() const { return debugDialog_; }
    void setOperationMenuEnabled(bool on) { operationMenu_ = on; }
    void setDebugDialogEnabled(bool on) { debugDialog_ = on; }
    void resetRecord();
    void eraseAll();
    void relinkAll();
    void safeRemovalAll();
    // Opens the list errorListToOpen() finds, or says in the message list
    // that there is none.
    void openErrorList();
    // Where an installed station keeps its shared files (the error list),
    // tried in order; the build's own install folder is tried last.
    void setInstalledDataDirs(std::vector<std::string> folders);
    void debugRead(std::array<std::uint8_t, 4096>& buffer, std::uint32_t address);

    // --- state -----------------------------------------------------------------
    // The five status-bar panes.
    const std::array<std::string, 5>& statusPanes() const { return panes_; }
    bool runArmed() const { return runArmed_; }
    bool tabLock() const { return tabLock_; }
    bool passwordRequired() const { return passwordRequired_; }
    // True while START went out and no UM_RUN_FINISHED came back.
    bool runActive() const { return page_.running(); }

    // ExecutionPageOutbox: what the execution page posts.
    void requestScan() override;
    bool scanNeeded() override;
    void requestCleanPort() override;
    StartResult requestStart(std::uint32_t modeBits) override;
    void requestStop() override;
    void sendSlotSelection(const station::SlotSelection& selection) override;
    void setAutorunTimer(std::uint32_t periodMs) override;
    std::uint32_t autorunTimerPeriod() const { return autorunTimerMs_; }

  private:
    void runFinishedToPage();
    // A scan, and the back end's volume-change count it started at.
    void askScan(bool fromTimer);
    // What a scan found may be out of date: the next one is needed.
    void scanOutOfDate() { scannedAtChange_.reset(); }
    // One barcode per ready slot into context.slotSerial; false when the
    // START is given up (its line posted).
    bool askBarcodes(const std::string& pattern);
    void runEnded();
    void showCounters(const station::Counters& counters);

    station::StationContext& context_;
    StationControl& station_;
    MpConfigPagePort& mpPage_;
    QcConfigPagePort& qcPage_;
    MainWindowView& view_;
    ExecutionPageModel page_;

    std::string passwordHash_;
    bool passwordRequired_ = true;
    bool runArmed_ = false;
    bool deviceChangePending_ = false;
    // The volume-change count at the last scan; nullopt when something
    // else (a run, an erase, a removal) may have changed what it found.
    std::optional<std::uint64_t> scannedAtChange_;
    bool volumeRemoved_ = false;
    bool removalNoticePending_ = false;
    bool tabLock_ = false;
    bool barcodeDialogOpen_ = false;
    bool closePending_ = false;
    // A started run's start (station clock) until its counters arrive.
    bool runStarted_ = false;
    bool summaryPending_ = false;
    std::uint64_t runStartMs_ = 0;
    std::uint64_t runMs_ = 0;
    int activePage_ = kExecutionPage;
    bool operationMenu_ = false;
    bool debugDialog_ = false;
    std::uint32_t autorunTimerMs_ = 0;
    std::vector<std::string> installedDataDirs_{QV_INSTALLED_DATA_DIR};
    std::array<std::string, 5> panes_{
        "PASS : ", "FAIL : ", "RECORD : ", "LAST PASS : ", "LAST FAIL : "};
};

// "Run finished: N PASS, M FAIL in T s", the window's line after a run.
std::string runSummaryLine(const station::Counters& counters, std::uint64_t runMs);

// "Record : %d (%d%%)" or "Record : 0", and the other four panes.
std::array<std::string, 5> counterPaneTexts(const station::Counters& counters);

}  // namespace qv::pages
