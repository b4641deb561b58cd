// SPDX-License-Identifier: Apache-2.0
#include "device/discovery.h"

#include "station/write_failure.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "bridge/vendor_commands.h"
#include "device/chip_info_read.h"
#include "device/parallel_each.h"
#include "platform/ini_store.h"
#include "platform/trace.h"
#include "station/notifications.h"
#include "station/other_ini_control.h"
#include "station/write_failure.h"
#include "volume/volume_access.h"

namespace qv::device {
namespace {

using station::kNoDevice;
using station::StationContext;

// Engine start leaves "0" in a free entry; a context made by hand may leave "".
bool poolEntryFree(const std::string& entry) {
    return entry.empty() || entry == kNoDevice;
}

// Taken before and after binding, this count tells a timer scan whether anything changed.
int slotsWithDevice(const StationContext& context) {
    int count = 0;
    for (const station::DeviceSlot& slot : context.slots) {
        if (station::hasDevice(slot)) {
            ++count;
        }
    }
    return count;
}

// The formats used here give short keys such as "DHUB03" for n = 3, well inside the buffer.
std::string numberedKey(const char* format, int n) {
    char key[16];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

// 0 and 2030 both mean the device has a drive letter of its own.
bool hasOwnDriveLetter(const platform::Services& services, const std::string& path) {
    std::string letter;
    const auto result = volume::findVolumeRoot(services.platform, path, letter);
    return result == volume::kVolumeFound || result == volume::kVolumeNoGeometry;
}

void takePoolEntry(StationContext& context, const DiskInterfaceExamination& found) {
    // The whole pool is searched for the path before a free entry is taken. In a single pass, a
    // free entry ahead of the known one would receive a duplicate.
    for (int j = 0; j < station::kPoolSize; ++j) {
        if (context.poolPath[j] == found.path) {
            // The parent is refreshed for a known path too, since the port lookup in bindPoolEntry
            // depends on it.
            context.poolParentId[j] = found.parentId;
            return;
        }
    }
    for (int j = 0; j < station::kPoolSize; ++j) {
        if (poolEntryFree(context.poolPath[j])) {
            context.poolPath[j] = found.path;
            context.poolParentId[j] = found.parentId;
            return;
        }
    }
    // A ninth bridge: no entry, no slot.
}

void bindPoolEntry(StationContext& context, int j, const HubPortLocation& location) {
    if (!location.found) {
        return;  // stays in the pool without a slot; retried next scan
    }
    bool matched = false;
    for (station::DeviceSlot& slot : context.slots) {
        if (slot.hubPath == location.hubPath && slot.hubPort == location.port) {
            station::addDevicePath(slot, context.poolPath[j]);
            matched = true;
        }
    }
    if (matched || location.port == 0) {
        return;
    }
    for (station::DeviceSlot& slot : context.slots) {
        if (slot.hubPath.empty()) {
            slot.hubPath = location.hubPath;
            slot.hubPort = location.port;
            station::addDevicePath(slot, context.poolPath[j]);
            return;
        }
    }
}

// Binds the pool's entries to slots in pool order, so slots fill as before.
// The scan's bridges come with their hub ports; an entry it did not see
// again is looked up here, all such at once.
void bindPool(StationContext& context, const std::map<std::string, HubPortLocation>& located) {
    std::array<HubPortLocation, station::kPoolSize> locations;
    std::vector<int> unknown;
    for (int j = 0; j < station::kPoolSize; ++j) {
        if (poolEntryFree(context.poolPath[j])) {
            continue;
        }
        if (const auto known = located.find(context.poolPath[j]); known != located.end()) {
            locations[j] = known->second;
        } else {
            unknown.push_back(j);
        }
    }
    forEachInParallel(unknown.size(), [&](std::size_t i) {
        locations[unknown[i]] =
            locateHubPort(context.services.platform, context.poolParentId[unknown[i]]);
    });
    for (int j = 0; j < station::kPoolSize; ++j) {
        if (!poolEntryFree(context.poolPath[j])) {
            bindPoolEntry(context, j, locations[j]);
        }
    }
}

void writeHubPortMap(StationContext& context) {
    // One replace of Other.ini for all sixteen keys.
    platform::IniStore::Batch batch = context.services.ini.beginBatch(context.otherIniPath);
    // Keys count from 1 and slots from 0, so DHUB01 and Port01 describe slots[0]. loadHubPortMap
    // uses the same numbering.
    for (int n = 1; n <= station::kSlotCount; ++n) {
        const station::DeviceSlot& slot = context.slots[n - 1];
        batch.writeString("DevicePool", numberedKey("DHUB%02d", n), slot.hubPath);
        batch.writeInt("DevicePool", numberedKey("Port%02d", n), slot.hubPort);
    }
    if (!batch.commit()) {
        // The next start would bind the ports anew.
        station::postWriteFailure(context.sink, "Other.ini", batch.error());
    }
}

struct SlotReport {
    bool found = false;
    int pathCount = 0;
    int link = -1;
};

// One slot's part of the report; each slot's bridge is asked on its own thread.
SlotReport examineSlot(StationContext& context, int i) {
    SlotReport report;
    station::DeviceSlot& slot = context.slots[i];
    station::pruneDevicePaths(context.services.platform, slot);
    const std::string path = station::firstDevicePath(slot);
    if (path == kNoDevice || probeDevice(context.services, path) != 0) {
        return report;
    }
    report.found = true;
    for (int e = 0; e < 3; ++e) {  // the fourth entry is not counted
        if (!slot.paths[e].devicePath.empty()) {
            ++report.pathCount;
        }
    }
    context.services.trace.write("Find Device\n");
    if (!context.activity.now().running) {
        report.link = bridge::readUsbLink(context.services, path);
    }
    return report;
}

std::uint32_t reportSlots(StationContext& context) {
    std::array<SlotReport, station::kSlotCount> reports;
    forEachInParallel(reports.size(), [&](std::size_t i) {
        reports[i] = examineSlot(context, static_cast<int>(i));
    });
    std::uint32_t mask = 0;
    for (int i = 0; i < station::kSlotCount; ++i) {
        const SlotReport& report = reports[i];
        if (!report.found) {
            continue;
        }
        mask |= 1u << i;
        if (context.activity.now().running) {
            continue;  // a run started meanwhile: its workers own the status lines
        }
        // A link that cannot be read posts an empty text: it clears the line.
        char text[32] = "";
        if (report.link == bridge::kLinkUsb3 || report.link == bridge::kLinkUsb2) {
            std::snprintf(text, sizeof text,
                          report.link == bridge::kLinkUsb3 ? "(%d) USB3.0" : "(%d) USB2.0",
                          report.pathCount);
        }
        station::postSlotStatus(context.sink, i, text);
    }
    return mask;
}

// The pool's devices that no longer probe usable, all probed at once.
void freeGonePoolEntries(StationContext& context) {
    std::vector<std::size_t> held;
    for (std::size_t j = 0; j < context.poolPath.size(); ++j) {
        if (!poolEntryFree(context.poolPath[j])) {
            held.push_back(j);
        }
    }
    std::vector<char> gone(held.size(), 0);
    forEachInParallel(held.size(), [&](std::size_t i) {
        gone[i] = probeDevice(context.services, context.poolPath[held[i]]) != 0 ? 1 : 0;
    });
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (gone[i] != 0) {
            context.poolPath[held[i]] = kNoDevice;
        }
    }
}

struct ExaminedInterface {
    DiskInterfaceExamination examination;
    HubPortLocation location;  // for an accepted bridge
};

// Every interface at once, an accepted bridge's hub port in the same go;
// answers kept in the set's order so that the pool fills as a scan one
// after another would fill it.
std::vector<ExaminedInterface> examineAll(const platform::Services& services,
                                          const std::vector<platform::DiskInterface>& set) {
    std::vector<ExaminedInterface> found(std::min<std::size_t>(set.size(), kMaxDiskInterfaces));
    forEachInParallel(found.size(), [&](std::size_t k) {
        found[k].examination = examineDiskInterface(services, set, static_cast<int>(k));
        if (found[k].examination.path != kNoDevice) {
            found[k].location = locateHubPort(services.platform, found[k].examination.parentId);
        }
    });
    return found;
}

// The scan's bridges into the pool, in the set's order, with their hub
// ports; the first one's model code and link, and the nodes whose open was
// refused.
void takeBridges(StationContext& context, const std::vector<platform::DiskInterface>& set,
                 std::optional<station::ChipCode>& chipCodeNotice, std::vector<std::string>& denied,
                 std::map<std::string, HubPortLocation>& located) {
    for (const ExaminedInterface& examined : examineAll(context.services, set)) {
        const DiskInterfaceExamination& found = examined.examination;
        if (!found.deniedNode.empty()) {
            denied.push_back(found.deniedNode);
        }
        if (found.code != 0 && context.chipCode == 0) {
            context.chipCode = found.code;
            const int link = bridge::readUsbLink(context.services, found.path);
            chipCodeNotice = station::ChipCode{found.code, static_cast<std::uint32_t>(link)};
        }
        if (found.path != kNoDevice) {
            takePoolEntry(context, found);
            located[found.path] = examined.location;
        }
    }
}

}  // namespace

void scanDevices(StationContext& context) {
    platform::Services& services = context.services;
    std::vector<platform::DiskInterface> set;
    if (services.platform.listDiskInterfaces(set) != platform::kSuccess) {
        station::postMessageBox(context.sink, "Find Device Fail");
        return;
    }

    const std::array<std::string, station::kPoolSize> oldPool = context.poolPath;
    freeGonePoolEntries(context);
    const int oldCount = slotsWithDevice(context);

    // A run's bindings stay, and so do those of the fixed map.
    const bool keepBindings = context.activity.now().running || context.locatePort == 1;
    for (station::DeviceSlot& slot : context.slots) {
        for (station::DevicePathEntry& entry : slot.paths) {
            entry.devicePath.clear();
        }
        if (!keepBindings) {
            slot.hubPath.clear();
            slot.hubPort = -1;
        }
    }

    context.chipCode = 0;
    std::optional<station::ChipCode> chipCodeNotice;
    std::vector<std::string> denied;
    std::map<std::string, HubPortLocation> located;
    takeBridges(context, set, chipCodeNotice, denied, located);
    bindPool(context, located);

    if (context.locatePort == 1) {
        writeHubPortMap(context);
    }

    context.deniedInterfaces = static_cast<int>(denied.size());
    const bool fromTimer = context.scanFromTimer.load() == 1;
    if (fromTimer && slotsWithDevice(context) == oldCount) {
        return;  // nothing at all, the chip code included
    }
    if (!denied.empty()) {
        station::postMessageLine(context.sink,
                                 accessDeniedLine(denied, services.platform.accessDeniedAdvice()),
                                 station::LineKind::kAlert);
    }
    if (chipCodeNotice) {
        context.sink.post({station::WindowMessage::kChipCode, *chipCodeNotice});
    }

    const std::uint32_t mask = reportSlots(context);

    if (fromTimer) {
        if (context.poolPath == oldPool || slotsWithDevice(context) == oldCount) {
            return;
        }
        station::postSimple(context.sink, station::WindowMessage::kDevicesChanged);
    }

    if (context.activity.now().running) {
        return;
    }
    context.sink.post({station::WindowMessage::kSlotMask, station::SlotMask{mask}});
    context.chipInfo = {};
    for (int i = 0; i < station::kSlotCount; ++i) {
        if (station::hasDevice(context.slots[i])) {
            context.chipInfo = readChipInfo(context, i);
            break;
        }
    }
    context.sink.post({station::WindowMessage::kChipInfo, context.chipInfo});
}

DiskInterfaceExamination examineDiskInterface(const platform::Services& services,
                                              const std::vector<platform::DiskInterface>& set,
                                              int index) {
    DiskInterfaceExamination result;
    if (index < 0 || static_cast<std::size_t>(index) >= set.size()) {
        result.code = kNoMoreInterfaces;
        return result;
    }
    // The size query's normal answer before the interface detail is fetched.
    services.trace.write("\n--ERROR_INSUFFICIENT_BUFFER--\n");
    const platform::DiskInterface& candidate = set[static_cast<std::size_t>(index)];
    const bridge::IdentifyResult identity = bridge::identifyBridge(services, candidate.path);
    if (!identity.accepted) {
        if (identity.lastError == platform::kErrorAccessDenied) {
            result.deniedNode = candidate.path;
        }
        return result;
    }
    if (!hasOwnDriveLetter(services, candidate.path)) {
        return result;
    }
    result.code = identity.modelCode;
    result.path = candidate.path;
    result.parentId = candidate.parentId;
    return result;
}

std::string accessDeniedLine(const std::vector<std::string>& nodes, const std::string& advice) {
    std::string line = "Cannot open ";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        line += (i == 0 ? "" : ", ") + nodes[i];
    }
    line += ": permission denied, so the station cannot use the ";
    line += nodes.size() == 1 ? "bridge there" : "bridges there";
    if (!advice.empty()) {
        line += "; " + advice;
    }
    return line;
}

HubPortLocation locateHubPort(platform::Platform& platform, const std::string& parentId) {
    HubPortLocation location;
    std::string hubPath;
    int port = 0;
    if (platform.locateHubPort(parentId, hubPath, port)) {
        location.found = true;
        location.hubPath = hubPath;
        location.port = port;
    }
    return location;
}

int probeDevice(const platform::Services& services, const std::string& devicePath) {
    {
        platform::OpenOptions exclusive;
        exclusive.access = platform::kAccessRead | platform::kAccessWrite;
        exclusive.share = platform::kShareNone;
        const platform::OpenResult opened = services.platform.open(devicePath, exclusive);
        // A failed open gives 1 at once, so the volume is looked up only for a device that could
        // be held exclusively.
        if (opened.error != platform::kSuccess || !opened.object) {
            return 1;
        }
        // Released before the letter lookup, whose own opens must not meet
        // this exclusive hold.
    }
    return hasOwnDriveLetter(services, devicePath) ? 0 : 2;
}

void loadHubPortMap(StationContext& context) {
    platform::IniStore& ini = context.services.ini;
    const std::string& path = context.otherIniPath;
    if (station::readLocatePort(ini, path) == 0) {
        return;
    }
    // All hubs are read and tested before any slot is touched, so one hub that no longer opens
    // leaves every binding as it was.
    std::array<std::string, station::kSlotCount> hubs;
    for (int n = 1; n <= station::kSlotCount; ++n) {
        hubs[n - 1] = ini.getString(path, "DevicePool", numberedKey("DHUB%02d", n), "", 256);
        // An empty entry is a slot that had no port when the map was saved, so it is not tested.
        if (!hubs[n - 1].empty() && !context.services.platform.hubPathOpens(hubs[n - 1])) {
            station::postMessageBox(context.sink, "Device pool changes. Must re-locate port");
            return;
        }
    }
    for (int n = 1; n <= station::kSlotCount; ++n) {
        station::DeviceSlot& slot = context.slots[n - 1];
        slot.hubPath = hubs[n - 1];
        // A missing port reads as -1, the same value a scan gives an unbound slot.
        slot.hubPort = ini.getInt(path, "DevicePool", numberedKey("Port%02d", n), -1);
    }
}

}  // namespace qv::device
