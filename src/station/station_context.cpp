// SPDX-License-Identifier: Apache-2.0
#include "station/station_context.h"

#include <filesystem>
#include <system_error>

#include "platform/ini_store.h"
#include "platform/utf8_path.h"
#include "station/other_ini_control.h"

namespace qv::station {

// Puts the shared station context into its starting state and answers questions about the slots'
// device paths and their part in a run. engineStart clears the previous results, finds the working
// folder and reads the Other.ini values from it. After that, addDevicePath fills a slot's path
// entries and pruneDevicePaths empties those that no longer open. The readiness checks build on
// firstDevicePathIndex, which skips emptied entries.
void engineStart(StationContext& context) {
    for (int s = 0; s < kSlotCount; ++s) {
        context.slots[s].selected.store(0, std::memory_order_relaxed);
        context.slotSerial[s].clear();
        context.slotLogFile[s].clear();
        context.slotLogText[s].clear();
        context.slotLogSummary[s].clear();
        context.errorCode[s] = 0;
        context.systemErrorCode[s] = 0;
        resetResultRecord(context.slotResult[s]);
    }
    for (int j = 0; j < kPoolSize; ++j) {
        context.poolPath[j] = kNoDevice;
        context.poolParentId[j].clear();
    }
    context.chipInfo = {};
    context.chipCode = 0;

    // Passing an error code makes create_directory report a failure here instead of throwing.
    std::error_code ec;
    context.workDir = platform::currentFolderUtf8();
    // Has to be set before the Other.ini reads below, which take this path.
    context.otherIniPath = context.workDir + "/Other.ini";

    context.qcWaitTime = readQcWaitTime(context.services.ini, context.otherIniPath);
    context.qcTurnsPerLink = readQcTurnsPerLink(context.services.ini, context.otherIniPath);

    context.runPassCount = 0;
    context.runFailCount = 0;
    context.randomDrawCount.store(0);
    // Only the operation bits are cleared; the other run settings keep their values.
    context.run.operations = 0;
    context.finishedCount.store(0);
    context.scanFromTimer.store(0);
    context.stopRequested.store(0);

    // An existing folder stays; a folder that cannot be made is ignored.
    std::filesystem::create_directory(platform::pathFromUtf8(context.workDir + "/temp"), ec);
    std::filesystem::create_directory(platform::pathFromUtf8(context.workDir + "/Log"), ec);

    clearSlotBindings(context);

    context.locatePort = readLocatePort(context.services.ini, context.otherIniPath);
}

// Forgets where each slot is attached and its device paths, but leaves the operator's selected
// flag as it is.
void clearSlotBindings(StationContext& context) {
    for (DeviceSlot& slot : context.slots) {
        slot.hubPath.clear();
        slot.hubPort = -1;
        for (DevicePathEntry& entry : slot.paths) {
            entry.devicePath.clear();
        }
    }
}

void setErrorCodeIfUnset(StationContext& context, int slot, std::int32_t code) {
    // The first failure wins, since 0 means unset: after 400, a later 10 is dropped and 400
    // remains the reported code.
    if (context.errorCode[slot] == 0) {
        context.errorCode[slot] = code;
    }
}

void setSystemErrorCodeIfUnset(StationContext& context, int slot, std::int32_t code) {
    if (context.systemErrorCode[slot] == 0) {
        context.systemErrorCode[slot] = code;
    }
}

int addDevicePath(DeviceSlot& slot, const std::string& path) {
    // All entries are searched for a duplicate before a free one is taken, because pruning can
    // leave an empty entry ahead of the one that already holds this path.
    for (const DevicePathEntry& entry : slot.paths) {
        if (entry.devicePath == path) {
            return 0;
        }
    }
    for (int i = 0; i < kPathsPerSlot; ++i) {
        if (slot.paths[i].devicePath.empty()) {
            slot.paths[i].devicePath = path;
            // Positions are returned 1-based, so index 0 gives 1 and 0 stays free to mean "already
            // present".
            return i + 1;
        }
    }
    // No entry was free; the path is not stored.
    return 5;
}

int firstDevicePathIndex(const DeviceSlot& slot) {
    for (int i = 0; i < kPathsPerSlot; ++i) {
        if (!slot.paths[i].devicePath.empty()) {
            return i;
        }
    }
    return -1;
}

std::string firstDevicePath(const DeviceSlot& slot) {
    const int index = firstDevicePathIndex(slot);
    return index < 0 ? std::string(kNoDevice) : slot.paths[index].devicePath;
}

// Tries to open each stored path and clears those that fail. The remaining entries are not moved
// up, so their indexes stay the same and gaps may appear between them.
void pruneDevicePaths(platform::Platform& platform, DeviceSlot& slot) {
    for (DevicePathEntry& entry : slot.paths) {
        if (entry.devicePath.empty()) {
            continue;
        }
        platform::OpenResult opened = platform.open(entry.devicePath, platform::OpenOptions{});
        if (opened.error != platform::kSuccess || !opened.object) {
            entry.devicePath.clear();
        }
    }
}

bool hasDevice(const DeviceSlot& slot) {
    // Relies on firstDevicePath returning kNoDevice when every entry is empty.
    return firstDevicePath(slot) != kNoDevice;
}

bool isReady(const DeviceSlot& slot) {
    return hasDevice(slot) && slot.selected.load(std::memory_order_relaxed) == 1;
}

bool takesPart(const DeviceSlot& slot) {
    // Asks for a hub path rather than a device path, so a selected slot still takes part while its
    // device is absent; isReady would refuse it.
    return !slot.hubPath.empty() && slot.selected.load(std::memory_order_relaxed) == 1;
}

int takingPartCount(const StationContext& context) {
    int count = 0;
    for (const DeviceSlot& slot : context.slots) {
        if (takesPart(slot)) {
            ++count;
        }
    }
    return count;
}

int readySlotCount(const StationContext& context) {
    int count = 0;
    for (const DeviceSlot& slot : context.slots) {
        if (isReady(slot)) {
            ++count;
        }
    }
    return count;
}

}  // namespace qv::station
