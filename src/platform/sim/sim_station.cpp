// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/sim_station.h"

#include <algorithm>

#include "platform/sim/saved_state.h"
#include "platform/sim/station_file.h"
#include "platform/sim/station_state.h"
#include "platform/text_codec.h"

namespace qv::platform::sim {
namespace {

// Answers platform calls and test controls by reading and changing one StationState, which disk,
// volume and file handles share. The controls find a bridge by number, the USB queries and
// ejection by parent id, and opens by parsed path. Plugging and pulling add volume notices to the
// StationLock held by the call, so those calls need that lock and not a plain mutex guard. The
// constructor builds the whole station before it plugs in the first bridge.
constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// Gives the key under which a file is stored and looked up. On a case-insensitive disk "Log.txt"
// and "LOG.TXT" both become "LOG.TXT" and name one file. Both open and deleteFile must use it, or
// they would miss each other's entries.
std::string folded(const DiskDescription& setup, const std::string& name) {
    return setup.caseSensitive ? name : asciiUpper(name);
}

// Hub and port are 1-based, and the hub is range-checked before it indexes hubPorts. With ports
// {4, 4}, hub 2 port 4 exists, while hub 3 or port 5 does not.
bool portExists(const StationState& state, int hub, int port) {
    return hub >= 1 && hub <= static_cast<int>(state.hubPorts.size()) && port >= 1 &&
           port <= state.hubPorts[static_cast<std::size_t>(hub - 1)];
}

}  // namespace

SimStation::SimStation(Clock& clock, StationDescription setup)
    : state_(std::make_shared<StationState>(clock)) {
    StationState& s = *state_;
    s.hubPorts = setup.hubPorts;
    s.hubLinks.resize(setup.hubPorts.size());
    for (std::size_t h = 0; h < s.hubLinks.size() && h < setup.hubUpstreamMBps.size(); ++h) {
        s.hubLinks[h].mbps = setup.hubUpstreamMBps[h];
    }
    s.installMs = setup.installMs;
    // The count runs on across bridges, so no two disks of the station share a number: two bridges
    // with two disks each get 1, 2 and 3, 4.
    std::uint32_t deviceNumber = 1;  // 0 stands for the machine's own disk
    std::vector<VolumeNotice> unheard;
    for (std::size_t i = 0; i < setup.bridges.size(); ++i) {
        SimBridge& bridge = s.bridges.emplace_back();
        bridge.number = static_cast<int>(i + 1);
        bridge.setup = std::move(setup.bridges[i]);
        const BridgeDescription& b = bridge.setup;
        bridge.hub = b.hub;
        bridge.port = b.port;
        bridge.flash = NorFlash(b.flashKiB * 1024);
        bridge.flash.load(0, b.flashImage);
        // The flash holds the image now (its written sectors only).
        bridge.setup.flashImage = {};
        bridge.flash.setStuck(b.faults.busyForever);
        bridge.heldOpen = b.heldOpen;
        bridge.ejectRefusalsLeft = b.faults.ejectRefuse;
        for (const DiskDescription& d : b.disks) {
            SimDisk& disk = bridge.disks.emplace_back();
            disk.setup = d;
            disk.deviceNumber = deviceNumber++;
            disk.raw.resize(std::uint64_t{d.sizeMiB} * kMiB);
        }
    }
    // Plugging waits until every bridge exists. Bridges go in by number, so when two are described
    // for one port, the first takes it and the later one starts unplugged.
    for (SimBridge& bridge : s.bridges) {
        if (bridge.setup.plugged && portExists(s, bridge.hub, bridge.port) &&
            s.pluggedAt(bridge.hub, bridge.port) == nullptr) {
            s.plugIn(bridge, unheard);
        }
    }
    // Bridges present at the start count as installed already, so a wait left by the plugging
    // above is cleared.
    s.installPendingUntilMs = 0;
}

SimStation::~SimStation() = default;

std::unique_ptr<SimStation> SimStation::fromFile(Clock& clock, const std::string& path,
                                                 std::string& error) {
    StationDescription setup;
    if (!loadStationFile(path, setup, error)) {
        return nullptr;
    }
    return std::make_unique<SimStation>(clock, std::move(setup));
}

std::unique_ptr<SimStation> SimStation::withDefaultStation(Clock& clock) {
    return std::make_unique<SimStation>(clock, defaultStationDescription());
}

// Swaps the clock under the station's mutex and raises the epoch to mark the change. The busy
// times of disks and hub links are moments on the old clock; on a new clock that reads lower they
// would lie far in the future, so they go back to zero.
void SimStation::setClock(Clock& clock) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->clock.store(&clock);
    ++state_->clockEpoch;
    for (SimBridge& bridge : state_->bridges) {
        for (SimDisk& disk : bridge.disks) {
            disk.busyUntilNs = 0;
        }
    }
    for (StationState::HubLink& link : state_->hubLinks) {
        link.busyUntilNs = 0;
    }
}

bool SimStation::loadState(const std::string& folder, std::string& error) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return loadSavedState(*state_, folder, error);
}

bool SimStation::saveState(const std::string& folder, std::string& error) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The sim:: prefix is needed because the member of the same name hides the free function, and
    // an unqualified call would not compile.
    return sim::saveState(*state_, folder, error);
}

int SimStation::bridgeCount() const {
    return static_cast<int>(state_->bridges.size());
}

bool SimStation::plug(int bridge) {
    StationLock lock(*state_);
    SimBridge* b = state_->bridgeByNumber(bridge);
    if (b == nullptr) {
        return false;
    }
    if (b->plugged) {
        return true;
    }
    if (!portExists(*state_, b->hub, b->port) || state_->pluggedAt(b->hub, b->port) != nullptr) {
        return false;
    }
    state_->plugIn(*b, lock.notices);
    return true;
}

bool SimStation::plug(int bridge, int hub, int port) {
    StationLock lock(*state_);
    SimBridge* b = state_->bridgeByNumber(bridge);
    if (b == nullptr || !portExists(*state_, hub, port)) {
        return false;
    }
    // Finding the bridge itself here means it already sits on the wanted port, so nothing is
    // pulled. Another bridge there refuses the move before anything changes, leaving this one
    // where it was.
    SimBridge* there = state_->pluggedAt(hub, port);
    if (there == b) {
        return true;
    }
    if (there != nullptr) {
        return false;
    }
    // A move is a pull followed by a plug. The pull comes first, while hub and port still name the
    // old place.
    if (b->plugged) {
        state_->pullOut(*b, lock.notices);
    }
    b->hub = hub;
    b->port = port;
    state_->plugIn(*b, lock.notices);
    return true;
}

bool SimStation::unplug(int bridge) {
    StationLock lock(*state_);
    SimBridge* b = state_->bridgeByNumber(bridge);
    if (b == nullptr) {
        return false;
    }
    if (b->plugged) {
        state_->pullOut(*b, lock.notices);
    }
    // This runs for a bridge that is already out as well: one that left to relink has a return
    // time, and without the reset it would come back by itself.
    b->returnAtMs.reset();
    return true;
}

bool SimStation::isPlugged(int bridge) const {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    return b != nullptr && b->plugged;
}

void SimStation::setHeldOpen(int bridge, bool held) {
    StationLock lock(*state_);
    if (SimBridge* b = state_->bridgeByNumber(bridge)) {
        b->heldOpen = held;
    }
}

std::vector<std::uint8_t> SimStation::flash(int bridge) const {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    return b != nullptr ? b->flash.bytes() : std::vector<std::uint8_t>{};
}

void SimStation::setFlash(int bridge, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    StationLock lock(*state_);
    if (SimBridge* b = state_->bridgeByNumber(bridge)) {
        b->flash.load(address, bytes);
    }
}

bool SimStation::flashBusy(int bridge) {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    return b != nullptr && b->flash.busy(state_->nowMs());
}

std::uint64_t SimStation::requestCount(int bridge) const {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    return b != nullptr ? b->requests : 0;
}

std::uint64_t SimStation::requestCount(int bridge, VendorKind kind) const {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    return b != nullptr ? b->kindRequests[static_cast<std::size_t>(kind)] : 0;
}

std::uint64_t SimStation::ejectRequestCount(int bridge) const {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    return b != nullptr ? b->ejectRequests : 0;
}

std::vector<std::string> SimStation::diskPaths(int bridge) const {
    StationLock lock(*state_);
    std::vector<std::string> paths;
    if (const SimBridge* b = state_->bridgeByNumber(bridge)) {
        for (std::size_t k = 0; k < b->disks.size(); ++k) {
            paths.push_back(diskPathText(b->hub, b->port, static_cast<int>(k + 1)));
        }
    }
    return paths;
}

std::string SimStation::parentId(int bridge) const {
    return parentIdText(bridge);
}

std::string SimStation::hubPath(int hub) const {
    return hubPathText(hub);
}

std::string SimStation::volumeRootOf(int bridge, int disk) const {
    StationLock lock(*state_);
    const SimBridge* b = state_->bridgeByNumber(bridge);
    if (b == nullptr || disk < 1 || disk > static_cast<int>(b->disks.size())) {
        return {};
    }
    const int number = b->disks[static_cast<std::size_t>(disk - 1)].rootNumber;
    return number != 0 ? volumeRootText(number) : std::string{};
}

std::vector<std::string> SimStation::fileNames(const std::string& root) const {
    StationLock lock(*state_);
    std::vector<std::string> names;
    if (const SimDisk* disk = state_->diskAtRoot(root)) {
        for (const auto& [key, file] : disk->files) {
            names.push_back(file.name);
        }
    }
    return names;
}

// Parent ids come from the bridge number and paths from its port, so after a move a bridge is
// listed under new paths with the same parent id.
PlatformError SimStation::listDiskInterfaces(std::vector<DiskInterface>& out) {
    StationLock lock(*state_);
    out.clear();
    for (const SimBridge& b : state_->bridges) {
        if (!b.plugged) {
            continue;
        }
        for (std::size_t k = 0; k < b.disks.size(); ++k) {
            out.push_back(
                {diskPathText(b.hub, b.port, static_cast<int>(k + 1)), parentIdText(b.number)});
        }
    }
    return kSuccess;
}

bool SimStation::locateHubPort(const std::string& parentId, std::string& hubPath, int& port) {
    StationLock lock(*state_);
    const SimBridge* b = state_->pluggedByParentId(parentId);
    if (b == nullptr) {
        return false;
    }
    hubPath = hubPathText(b->hub);
    port = b->port;
    return true;
}

bool SimStation::usbPortFacts(const std::string& parentId, UsbPortFacts& out) {
    StationLock lock(*state_);
    const SimBridge* b = state_->pluggedByParentId(parentId);
    if (b == nullptr) {
        return false;
    }
    const bool usb3 = b->setup.link == UsbLink::kUsb3;
    out.linkMbps = usb3 ? 5000 : b->setup.link == UsbLink::kUsb2 ? 480 : 12;
    // The twin is reported just for a slower link: with superSpeedTwin set, a USB 2 bridge gives
    // 480 and true, a USB 3 bridge 5000 and false.
    out.superSpeedTwin = !usb3 && b->setup.superSpeedTwin;
    return true;
}

std::string SimStation::upstreamLink(const std::string& parentId) {
    StationLock lock(*state_);
    const SimBridge* b = state_->pluggedByParentId(parentId);
    // Every hub has its own root port.
    return b == nullptr ? std::string() : hubPathText(b->hub);
}

bool SimStation::hubPathOpens(const std::string& hubPath) {
    int hub = 0;
    return parseHubPath(hubPath, hub) && hub <= static_cast<int>(state_->hubPorts.size());
}

// Tries the path as a disk, then as a hub, then as a volume or a file on one. Except for hubs,
// mayOpen settles access and sharing under the object's own key before a handle is made.
OpenResult SimStation::open(const std::string& path, const OpenOptions& options) {
    StationLock lock(*state_);
    StationState& s = *state_;
    int hub = 0;
    int port = 0;
    int disk = 0;
    if (parseDiskPath(path, hub, port, disk)) {
        SimBridge* b = s.pluggedAt(hub, port);
        if (b == nullptr || disk > static_cast<int>(b->disks.size())) {
            return {kErrorFileNotFound, nullptr};
        }
        // Disk numbers in paths start at 1, while keys and handles take an index from 0. The
        // bridge's heldOpen flag is passed on here but not for volumes or files.
        const PlatformError shared =
            s.mayOpen(diskKey(b->number, disk - 1), options.access, options.share, b->heldOpen);
        if (shared != kSuccess) {
            return {shared, nullptr};
        }
        return {kSuccess, makeDiskObject(state_, b->number, disk - 1, options)};
    }
    if (parseHubPath(path, hub)) {
        if (hub > static_cast<int>(s.hubPorts.size())) {
            return {kErrorFileNotFound, nullptr};
        }
        return {kSuccess, makeHubObject()};
    }
    int rootNumber = 0;
    std::string name;
    if (!parseVolumePath(path, rootNumber, name)) {
        return {kErrorPathNotFound, nullptr};
    }
    SimBridge* b = nullptr;
    SimDisk* d = s.diskAtRoot(volumeRootText(rootNumber), &b);
    if (d == nullptr) {
        return {name.empty() ? kErrorFileNotFound : kErrorPathNotFound, nullptr};
    }
    // The lookup sets b to the bridge that owns d, so the distance from the start of its disks is
    // the 0-based index.
    const int diskIndex = static_cast<int>(d - b->disks.data());
    if (name.empty()) {
        const PlatformError shared =
            s.mayOpen(volumeKey(b->number, diskIndex), options.access, options.share, false);
        if (shared != kSuccess) {
            return {shared, nullptr};
        }
        return {kSuccess, makeVolumeObject(state_, b->number, diskIndex, options)};
    }
    // This check comes after the volume branch, so a volume with no medium or no file system can
    // still be opened itself, while its files answer not ready.
    if (d->setup.sizeMiB == 0 || d->setup.fileSystem.empty()) {
        return {kErrorNotReady, nullptr};
    }
    const std::string key = folded(d->setup, name);
    auto file = d->files.find(key);
    const bool create = options.disposition == Disposition::kCreateAlways;
    if (file == d->files.end() && !create) {
        return {kErrorFileNotFound, nullptr};
    }
    if (create && d->setup.writeProtected) {
        return {kErrorWriteProtect, nullptr};
    }
    const PlatformError shared =
        s.mayOpen(fileKeyOf(b->number, diskIndex, key), options.access, options.share, false);
    if (shared != kSuccess) {
        return {shared, nullptr};
    }
    // Emptying waits until sharing has been granted, since a refused create must leave the
    // existing content intact. A file created again takes the new spelling of its name under the
    // same key.
    if (create) {
        SimDisk::File& f = d->files[key];
        f.name = name;
        f.content.resize(0);
    }
    return {kSuccess, makeFileObject(state_, b->number, diskIndex, key, options)};
}

std::vector<std::string> SimStation::volumeRoots() {
    StationLock lock(*state_);
    std::vector<int> numbers;
    for (const SimBridge& b : state_->bridges) {
        for (const SimDisk& d : b.disks) {
            if (d.rootNumber != 0) {
                numbers.push_back(d.rootNumber);
            }
        }
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> roots;
    roots.reserve(numbers.size());
    for (int n : numbers) {
        roots.push_back(volumeRootText(n));
    }
    return roots;
}

// Accepts a bare volume root and turns down a path that goes on to a file name. The lock is left
// to open, which takes it itself.
OpenResult SimStation::openVolume(const std::string& root, const OpenOptions& options) {
    int number = 0;
    std::string name;
    if (!parseVolumePath(root, number, name) || !name.empty()) {
        return {kErrorPathNotFound, nullptr};
    }
    return open(root, options);
}

PlatformError SimStation::volumeInformation(const std::string& root, VolumeInformation& out) {
    StationLock lock(*state_);
    const SimDisk* d = state_->diskAtRoot(root);
    if (d == nullptr) {
        return kErrorPathNotFound;
    }
    if (d->setup.sizeMiB == 0) {
        return kErrorNotReady;
    }
    // A disk with a medium but no file system still succeeds, with an empty label, an empty file
    // system name and no flags.
    const bool formatted = !d->setup.fileSystem.empty();
    out.label = formatted ? d->setup.label : std::string{};
    out.fileSystemName = d->setup.fileSystem;
    out.fileSystemFlags = formatted && d->setup.caseSensitive ? kFsCaseSensitiveSearch : 0;
    return kSuccess;
}

// The order of the checks decides the error: a missing file is reported before write protection,
// and write protection before open handles. A file that still has holders is left in place.
PlatformError SimStation::deleteFile(const std::string& path) {
    StationLock lock(*state_);
    int number = 0;
    std::string name;
    if (!parseVolumePath(path, number, name) || name.empty()) {
        return kErrorPathNotFound;
    }
    SimBridge* b = nullptr;
    SimDisk* d = state_->diskAtRoot(volumeRootText(number), &b);
    if (d == nullptr) {
        return kErrorPathNotFound;
    }
    const std::string key = folded(d->setup, name);
    auto file = d->files.find(key);
    if (file == d->files.end()) {
        return kErrorFileNotFound;
    }
    if (d->setup.writeProtected) {
        return kErrorWriteProtect;
    }
    if (state_->hasHolders(fileKeyOf(b->number, static_cast<int>(d - b->disks.data()), key))) {
        return kErrorSharingViolation;
    }
    d->files.erase(file);
    return kSuccess;
}

PlatformError SimStation::requestEject(const std::string& parentId) {
    StationLock lock(*state_);
    SimBridge* b = state_->pluggedByParentId(parentId);
    if (b == nullptr) {
        return kErrorNoSuchDevice;
    }
    ++b->ejectRequests;
    // Planned refusals are used up first, and they count as requests too. With ejectRefuse at 2,
    // the first two requests are denied and the third pulls the bridge unless it is held open.
    if (b->ejectRefusalsLeft > 0) {
        --b->ejectRefusalsLeft;
        return kErrorAccessDenied;
    }
    if (b->heldOpen) {
        return kErrorAccessDenied;  // the other program vetoes it
    }
    state_->pullOut(*b, lock.notices);
    return kSuccess;
}

// The end moment itself counts as done: with a wait until 1500 ms, 1499 gives false and 1500 gives
// true.
bool SimStation::noInstallPending() {
    StationLock lock(*state_);
    return state_->nowMs() >= state_->installPendingUntilMs;
}

void SimStation::setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) {
    std::lock_guard<std::mutex> lock(state_->handlerMutex);
    state_->noticeHandler = std::move(handler);
}

// The body needs no more than the lock: taking and releasing it applies timed events that have
// come due and passes on their notices.
void SimStation::pollVolumeNotices() {
    StationLock lock(*state_);
}

std::optional<std::uint64_t> SimStation::volumeChangeCount() {
    // Polling first brings events that are due into the count. The poll has released its lock by
    // the time the counter is read, hence the atomic load.
    pollVolumeNotices();
    return state_->noticesRaised.load();
}

}  // namespace qv::platform::sim
