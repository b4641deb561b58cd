// SPDX-License-Identifier: Apache-2.0
#include "pages/execution_page_model.h"

#include <algorithm>

#include "platform/format.h"

namespace qv::pages {

// The USB tests match a part of the text and the others the whole text, so "Format" is blue but
// "Format 50%" gets the default. USB3.0 is tested first and wins when a text holds both speeds.
StatusColour statusFieldColour(const std::string& text) {
    if (text.find("USB3.0") != std::string::npos) {
        return StatusColour::kBlue;
    }
    if (text.find("USB2.0") != std::string::npos) {
        return StatusColour::kRed;
    }
    if (text == "Format") {
        return StatusColour::kBlue;
    }
    if (text == "Initialize") {
        return StatusColour::kDarkRed;
    }
    if (text == "Soft Reset") {
        return StatusColour::kGreen;
    }
    return StatusColour::kDefault;
}

int ExecutionPageModel::slotCountIndexOf(int count) {
    switch (count) {
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        default:
            return 0;
    }
}

void ExecutionPageModel::initialise(bool mp, bool sata, bool pata35, bool pata25,
                                    int slotCountIndex) {
    slotCountIndex_ = slotCountIndex >= 0 && slotCountIndex <= 3 ? slotCountIndex : 0;
    buildTiles(true);
    running_ = false;
    autorunEnabled_ = false;
    autorunPending_ = false;
    foundCount_ = 0;
    modeTicked_ = {mp, sata, pata35, pata25};
    modeEnabled_ = true;
}

void ExecutionPageModel::addLine(std::uint32_t colour, std::string text) {
    messages_.push_back({colour, std::move(text)});
}

void ExecutionPageModel::buildTiles(bool scanAnyway) {
    static constexpr int kCounts[4] = {1, 2, 4, 8};
    slotCount_ = kCounts[(slotCountIndex_ >= 0 && slotCountIndex_ < 4) ? slotCountIndex_ : 0];
    tiles_ = {};
    ++tileGeneration_;
    if (scanAnyway || outbox_.scanNeeded()) {
        addLine(0, "Scan For Devices");
        outbox_.requestScan();
        return;
    }
    for (int n = 0; n < slotCount_; ++n) {
        tiles_[n].statusText = lastStatus_[n];
    }
    showScanResult(lastMask_);
}

void ExecutionPageModel::pressScan() {
    if (running_) {
        return;  // the button is disabled while running
    }
    addLine(0, "Scan For Devices");
    outbox_.requestScan();
}

void ExecutionPageModel::pressCleanPort() {
    if (running_) {
        return;
    }
    addLine(0, "Clean Port Information");
    outbox_.requestCleanPort();
}

void ExecutionPageModel::chooseSlotCount(int listIndex) {
    // The same count again (a list set to what it shows) changes nothing.
    if (running_ || listIndex < 0 || listIndex > 3 || listIndex == slotCountIndex_) {
        return;
    }
    slotCountIndex_ = listIndex;
    buildTiles(true);
}

void ExecutionPageModel::adoptSlotCount(int listIndex) {
    if (running_ || listIndex < 0 || listIndex > 3 || listIndex == slotCountIndex_) {
        return;
    }
    slotCountIndex_ = listIndex;
    buildTiles(false);
}

void ExecutionPageModel::setSlotBox(int slot, bool ticked) {
    if (slot < 0 || slot >= slotCount_ || !tiles_[slot].boxEnabled) {
        return;
    }
    tiles_[slot].ticked = ticked;
    // The whole selection goes out, not just this slot, and the progress of the shown tiles is
    // reset with it.
    sendSelection();
}

// Nothing is posted here: the ticks are read when START is pressed.
void ExecutionPageModel::setModeBox(int index, bool ticked) {
    if (index < 0 || index > 3 || !modeEnabled_) {
        return;
    }
    modeTicked_[index] = ticked;
}

std::uint32_t ExecutionPageModel::modeBits() const {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        if (modeTicked_[i]) {
            // Box i becomes bit i, so boxes 0 and 2 ticked give 1 + 4 = 5.
            bits |= 1u << i;
        }
    }
    return bits;
}

// Locks the boxes only if running_ is already set, so pressStart() sets it before calling this.
// Outside a run the boxes stay as they are.
void ExecutionPageModel::sendSelection() {
    station::SlotSelection selection;
    for (int n = 0; n < slotCount_; ++n) {
        SlotTile& tile = tiles_[n];
        if (running_) {
            tile.boxEnabled = false;
        }
        tile.marquee = false;
        tile.progress = 0;
        selection.ticked[n] = tile.ticked ? 1 : 0;
    }
    outbox_.sendSlotSelection(selection);
}

StartResult ExecutionPageModel::pressStart() {
    if (stopping_) {
        return {StartRefusal::kPageBusy};
    }
    if (running_) {
        if (clock_.steadyMs() - startedAtMs_ >= kStopGuardMs) {
            outbox_.requestStop();
        }
        return {StartRefusal::kPageBusy};
    }
    modeEnabled_ = false;
    const std::uint32_t bits = modeBits();
    if (bits == 0) {
        addLine(1, "Choose At Least One Operation");
        returnToIdle();
        return {StartRefusal::kNoOperation};
    }
    running_ = true;
    sendSelection();
    const StartResult result = outbox_.requestStart(bits);
    // Taken after the start request returns, so the time the operator
    // spends in the barcode dialogs does not use up the guard.
    startedAtMs_ = clock_.steadyMs();
    return result;
}

// Unlike pressStart() this has no time guard, so a close right after START still asks for the
// stop. stopping_ holds until returnToIdle(), which keeps a second close from asking again.
void ExecutionPageModel::beginStopping() {
    if (stopping_ || !running_) {
        return;
    }
    stopping_ = true;
    addLine(0, kStoppingCaption);
    outbox_.requestStop();
}

// Ticks, captions and status texts are kept, so the same selection can be started again. A second
// call changes nothing more, which matters because a refused START can bring one from the main
// window and one from kRunFinished.
void ExecutionPageModel::returnToIdle() {
    modeEnabled_ = true;
    for (int n = 0; n < slotCount_; ++n) {
        tiles_[n].boxEnabled = true;
        tiles_[n].marquee = false;
        tiles_[n].progress = 0;
    }
    running_ = false;
    stopping_ = false;
}

// Overwrites the operator's ticks with what was found. Bits past slotCount_ are ignored: mask 5
// finds two devices with four tiles, but only slot 0 with two tiles.
void ExecutionPageModel::showScanResult(std::uint32_t mask) {
    foundCount_ = 0;
    for (int n = 0; n < slotCount_; ++n) {
        SlotTile& tile = tiles_[n];
        if (mask & (1u << n)) {
            tile.buttonCaption = "Quorvane";
            tile.ticked = true;
            ++foundCount_;
        } else {
            tile.buttonCaption = "N";
            tile.statusText.clear();
            tile.ticked = false;
        }
    }
    sendSelection();
}

void ExecutionPageModel::autorunSetup(std::uint32_t autoRun, std::uint32_t waitSeconds) {
    // Only the low byte counts and it must be exactly 1, so 3 leaves auto-run off.
    autorunEnabled_ = (autoRun & 0xFF) == 1;
    autorunWait_ = waitSeconds;
}

void ExecutionPageModel::devicesChanged() {
    if (!autorunEnabled_ || autorunPending_) {
        return;
    }
    // While this is set, further device changes do not restart the countdown.
    autorunPending_ = true;
    addLine(0, "Preparing Auto Run");
    // A wait of 0 seconds still counts down (the shortest timer), else the
    // countdown would never end: period 0 means "stop".
    outbox_.setAutorunTimer(std::max(autorunWait_ * 1000, kShortestTimerMs));
}

// Starts only with exactly one device found. The timer is stopped after its first firing, and the
// pending flag falls last, so a device change reported during pressStart() does not begin another
// countdown.
void ExecutionPageModel::autorunTimerFired() {
    if (!running_ && foundCount_ == 1) {
        pressStart();
        addLine(0, "Start Auto Run");
    } else {
        addLine(1, "Wrong Auto Run Condition");
    }
    outbox_.setAutorunTimer(0);
    autorunPending_ = false;
}

bool ExecutionPageModel::handle(const station::Notification& n) {
    switch (n.id) {
        case station::WindowMessage::kAutorunSetup: {
            const auto& setup = std::get<station::AutorunSetup>(n.payload);
            autorunSetup(setup.autoRun, setup.waitSeconds);
            return true;
        }
        case station::WindowMessage::kDevicesChanged:
            devicesChanged();
            return true;
        case station::WindowMessage::kSlotCaption: {
            const auto& record = std::get<station::SlotText>(n.payload);
            if (record.slot >= 0 && record.slot < 8) {
                tiles_[record.slot].buttonCaption = record.text;
            }
            return true;
        }
        case station::WindowMessage::kSlotStatus: {
            const auto& record = std::get<station::SlotText>(n.payload);
            if (record.slot >= 0 && record.slot < 8) {
                tiles_[record.slot].statusText = record.text;
                lastStatus_[record.slot] = record.text;
            }
            return true;
        }
        case station::WindowMessage::kRunFinished:
            returnToIdle();
            return true;
        case station::WindowMessage::kSlotMask:
            lastMask_ = std::get<station::SlotMask>(n.payload).mask & 0xFF;
            showScanResult(lastMask_);
            return true;
        case station::WindowMessage::kMessageLine: {
            const auto& line = std::get<station::MessageLine>(n.payload);
            std::string text = line.text;
            if (line.slot >= 0 && line.slot < 8) {
                text = platform::formatText("[%02d] ", line.slot + 1) + text;
            }
            addLine(static_cast<std::uint32_t>(line.kind), std::move(text));
            return true;
        }
        case station::WindowMessage::kSlotProgress: {
            const auto& progress = std::get<station::SlotProgress>(n.payload);
            if (progress.slot < 0 || progress.slot >= 8) {
                return true;
            }
            SlotTile& tile = tiles_[progress.slot];
            if (progress.value > 110) {
                tile.marquee = true;
            } else if (progress.value >= 1) {
                tile.progress = progress.value;
            } else {
                tile.marquee = false;  // position unchanged
            }
            return true;
        }
        case station::WindowMessage::kChipInfo: {
            const auto& info = std::get<station::ChipInfo>(n.payload);
            const std::string* values[7] = {
                &info.vid,      &info.pid,          &info.manufacturer,   &info.product,
                &info.revision, &info.serialNumber, &info.firmwareVersion};
            for (int row = 0; row < 7; ++row) {
                chipTable_[row][0] = *values[row];
            }
            return true;
        }
        case station::WindowMessage::kProfileSummary: {
            const auto& summary = std::get<station::ProfileSummary>(n.payload).texts;
            productLabel_ = summary[0];
            // Rows VID, PID, Vendor, Product, Reversion, Serial, Firmware take
            // texts 2, 3, 5, 4, 6, 7, 8 (1-based) of the summary.
            static constexpr int kTextForRow[7] = {1, 2, 4, 3, 5, 6, 7};
            for (int row = 0; row < 7; ++row) {
                chipTable_[row][1] = summary[kTextForRow[row]];
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace qv::pages
