// SPDX-License-Identifier: Apache-2.0
#pragma once
// The execution page without widgets: slot tiles, mode boxes, START/STOP,
// the message list, the chip value table and the auto-run countdown. The Qt
// page (ui::ExecutionPage) and the headless front end both drive this model;
// what the page sends to the main window goes through ExecutionPageOutbox.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "station/chip_info.h"
#include "station/notifications.h"

namespace qv::pages {

// Why a START started no run; kNone when it started one.
enum class StartRefusal {
    kNone,
    kPageBusy,            // the page is running or stopping already
    kNoOperation,         // no mode box ticked
    kNotOnExecutionPage,  // another tab is showing
    kNoDeviceSelected,
    kNotReleased,     // the line's release check
    kRequestRefused,  // the configure page's checks, or the engine took no request
    kStationRefused,  // nothing to do, or the station is busy
    kNoBarcode,       // a barcode dialog was cancelled
    kNoSerial,        // the serial advance failed
    kRunNotStarted,   // the engine did not start the run after all
};

struct StartResult {
    StartRefusal refusal = StartRefusal::kNone;
    bool started() const { return refusal == StartRefusal::kNone; }
};

// What the page posts to the main window.
class ExecutionPageOutbox {
  public:
    virtual ~ExecutionPageOutbox() = default;
    virtual void requestScan() = 0;  // UM_SCAN
    // False when nothing a scan looks at has changed since the last one:
    // new tiles then show that scan's result instead of asking again.
    virtual bool scanNeeded() { return true; }
    virtual void requestCleanPort() = 0;                           // UM_CLEAN_PORT
    virtual StartResult requestStart(std::uint32_t modeBits) = 0;  // UM_START
    virtual void requestStop() = 0;                                // UM_STOP
    virtual void sendSlotSelection(
        const station::SlotSelection& selection) = 0;  // UM_SLOT_SELECTION
    // The autorun countdown (known as timer 1234): start it with the period,
    // or stop it (period 0).
    virtual void setAutorunTimer(std::uint32_t periodMs) = 0;
};

// The auto-run countdown's period when the wait is 0 seconds.
inline constexpr std::uint32_t kShortestTimerMs = 10;
// A STOP this soon after its START is ignored: a barcode scanner's trailing
// Enter would otherwise stop the run it has just started.
inline constexpr std::uint64_t kStopGuardMs = 1000;
inline constexpr const char* kStoppingCaption = "Stopping...";

enum class StatusColour { kDefault, kRed, kBlue, kDarkRed, kGreen };
// Text colour of a status field by its text.
StatusColour statusFieldColour(const std::string& text);

struct SlotTile {
    bool ticked = false;
    bool boxEnabled = true;
    std::string buttonCaption = "N";
    std::string statusText;
    int progress = 0;  // 0..110
    bool marquee = false;
};

struct ListLine {
    std::uint32_t colour = 0;  // 0 black, 1 red, 2 blue
    std::string text;
};

// Rows of the chip value table, in display order.
inline constexpr const char* kChipTableRows[7] = {
    "VID", "PID", "Vendor", "Product", "Reversion", "Serial Number", "Firmware"};

class ExecutionPageModel {
  public:
    ExecutionPageModel(ExecutionPageOutbox& outbox, platform::Clock& clock)
        : outbox_(outbox), clock_(clock) {}

    // First show: the slot count the page had when it last closed (list
    // index, "One" when none was kept), tiles built (adds "Scan For
    // Devices" and asks for a scan), mode boxes from Other.ini [GUI].
    void initialise(bool mp, bool sata, bool pata35, bool pata25, int slotCountIndex = 0);
    // The list index of a tile count (1, 2, 4, 8; "One" for any other).
    static int slotCountIndexOf(int count);

    // --- operator actions ---------------------------------------------------
    void pressScan();
    void pressCleanPort();
    // Also Enter. While running it is STOP, except within kStopGuardMs of
    // the START.
    // What a START did; a press that asks for a STOP reports kPageBusy.
    StartResult pressStart();
    // 0 "One", 1 "Two", 2 "Four", 3 "Eight".
    void chooseSlotCount(int listIndex);
    // A command line's slot count: the same tiles as chooseSlotCount, but a
    // scan only when something changed since the last one.
    void adoptSlotCount(int listIndex);
    void setSlotBox(int slot, bool ticked);   // slot 0..7, a box click
    void setModeBox(int index, bool ticked);  // 0 MP, 1 SATA, 2 3.5" PATA, 3 2.5" PATA
    void autorunTimerFired();

    // --- notifications passed on by the main window ---------------------------
    // Returns true when the notification was one the page shows.
    bool handle(const station::Notification& notification);
    void autorunSetup(std::uint32_t autoRun, std::uint32_t waitSeconds);
    void devicesChanged();
    void returnToIdle();
    // The window is closing while a run goes on: STOP is asked once, START
    // reads "Stopping..." and is dead until the run has ended.
    void beginStopping();
    bool stopping() const { return stopping_; }
    // A line the window itself adds (colour 0 black, 1 red, 2 blue).
    void addLine(std::uint32_t colour, std::string text);

    // --- state --------------------------------------------------------------
    int slotCount() const { return slotCount_; }
    int slotCountIndex() const { return slotCountIndex_; }
    bool running() const { return running_; }
    bool autorunEnabled() const { return autorunEnabled_; }
    std::uint32_t autorunWaitSeconds() const { return autorunWait_; }
    bool autorunPending() const { return autorunPending_; }
    int foundCount() const { return foundCount_; }
    const SlotTile& tile(int slot) const { return tiles_[slot]; }
    bool modeBox(int index) const { return modeTicked_[index]; }
    bool modeBoxesEnabled() const { return modeEnabled_; }
    std::uint32_t modeBits() const;
    bool scanEnabled() const { return !running_; }
    bool cleanPortEnabled() const { return !running_; }
    bool slotCountListEnabled() const { return !running_; }
    const char* startCaption() const {
        return stopping_ ? kStoppingCaption : (running_ ? "STOP" : "START");
    }
    bool startEnabled() const { return !stopping_; }
    const std::vector<ListLine>& messages() const { return messages_; }
    const std::string& productLabel() const { return productLabel_; }
    // [row][0] chip value, [row][1] update value.
    const std::array<std::array<std::string, 2>, 7>& chipTable() const { return chipTable_; }
    // Number of times the tiles were rebuilt (the view recreates its widgets).
    int tileGeneration() const { return tileGeneration_; }

  private:
    // New tiles for the slot count; a scan when `scanAnyway` or when the
    // outbox says one is needed, else the last scan's result on them.
    void buildTiles(bool scanAnyway);
    void sendSelection();
    void showScanResult(std::uint32_t mask);

    ExecutionPageOutbox& outbox_;
    platform::Clock& clock_;
    std::uint64_t startedAtMs_ = 0;
    bool stopping_ = false;
    int slotCountIndex_ = 0;
    int slotCount_ = 1;
    bool running_ = false;
    bool autorunEnabled_ = false;
    std::uint32_t autorunWait_ = 0;
    bool autorunPending_ = false;
    int foundCount_ = 0;
    std::array<SlotTile, 8> tiles_{};
    // The last scan's result for all eight slots, whatever the tiles show.
    std::uint32_t lastMask_ = 0;
    std::array<std::string, 8> lastStatus_{};
    std::array<bool, 4> modeTicked_{};
    bool modeEnabled_ = true;
    std::vector<ListLine> messages_;
    std::string productLabel_;
    std::array<std::array<std::string, 2>, 7> chipTable_{};
    int tileGeneration_ = 0;
};

}  // namespace qv::pages
