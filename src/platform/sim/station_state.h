// SPDX-License-Identifier: Apache-2.0
#pragma once
// The simulated station's inner state, shared by SimStation and the open
// objects it hands out. One mutex guards all of it; nothing sleeps or calls
// the notice handler while holding it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/nor_flash.h"
#include "platform/sim/sparse_bytes.h"
#include "platform/sim/station_description.h"

namespace qv::platform::sim {

struct SimDisk {
    DiskDescription setup;
    std::uint32_t deviceNumber = 0;
    SparseBytes raw;  // sized to the disk
    // Files on the volume root, by folded name (upper case unless the file
    // system is case-sensitive); the value keeps the name as created.
    struct File {
        std::string name;
        SparseBytes content;
    };
    std::map<std::string, File> files;
    int rootNumber = 0;  // 0 = not mounted
    // The disk is busy until this time on the station's clock (steady ns):
    // a transfer starts when the disk is free and ends bytes / speed later.
    std::uint64_t busyUntilNs = 0;
};

struct SimBridge {
    int number = 0;  // 1-based, as in the station file
    BridgeDescription setup;
    int hub = 1;
    int port = 1;
    bool plugged = false;
    // Raised at every removal: handles opened before it answer "gone".
    std::uint64_t generation = 0;
    std::optional<std::uint64_t> returnAtMs;  // relinked, back at this time
    NorFlash flash;
    std::vector<SimDisk> disks;
    bool heldOpen = false;
    std::uint64_t requests = 0;
    std::array<std::uint64_t, kVendorKindCount> kindRequests{};
    std::uint64_t ejectRequests = 0;
    std::uint32_t ejectRefusalsLeft = 0;
    bool unplugFired = false;  // unplug-after strikes once
};

// Who holds an object open, for the sharing rules.
struct Holder {
    unsigned access = 0;
    unsigned share = 0;
};

struct StationState {
    explicit StationState(Clock& clock) : clock(&clock) {}

    Clock& now() const { return *clock.load(); }
    std::uint64_t nowMs() const { return now().steadyMs(); }

    // Runs the timed events that are due (relinked bridges coming back).
    void update(std::vector<VolumeNotice>& notices);
    void plugIn(SimBridge& bridge, std::vector<VolumeNotice>& notices);
    void pullOut(SimBridge& bridge, std::vector<VolumeNotice>& notices);

    SimBridge* bridgeByNumber(int number);
    SimBridge* pluggedAt(int hub, int port);
    SimBridge* pluggedByParentId(const std::string& parentId);
    // The mounted volume at root, or nullptr.
    SimDisk* diskAtRoot(const std::string& root, SimBridge** bridge = nullptr);

    // Sharing: 0 when an open with these rights may join the holders of
    // `key` (the held-open phantom counts when `heldOpen`), else 32.
    PlatformError mayOpen(const std::string& key, unsigned access, unsigned share,
                          bool heldOpen) const;
    void addHolder(const std::string& key, Holder holder);
    void removeHolder(const std::string& key, Holder holder);
    bool hasHolders(const std::string& key) const;

    std::atomic<Clock*> clock;
    // Raised when the clock is replaced: times taken on the old one mean
    // nothing on the new one.
    std::atomic<std::uint64_t> clockEpoch{0};
    mutable std::mutex mutex;
    std::vector<int> hubPorts;
    // Per hub: its upstream link, shared by every transfer behind it.
    struct HubLink {
        double mbps = 0;  // 0 = no shared limit
        std::uint64_t busyUntilNs = 0;
    };
    std::vector<HubLink> hubLinks;
    std::uint32_t installMs = 0;
    std::uint64_t installPendingUntilMs = 0;
    std::vector<SimBridge> bridges;
    std::multimap<std::string, Holder> holders;

    std::mutex handlerMutex;
    std::function<void(const VolumeNotice&)> noticeHandler;
    std::atomic<std::uint64_t> noticesRaised{0};
    void deliver(const std::vector<VolumeNotice>& notices);
};

// Holds the station lock for one call, runs the due events first, and hands
// out the collected volume notices after unlocking.
class StationLock {
  public:
    explicit StationLock(StationState& state) : state_(state), lock_(state.mutex) {
        state_.update(notices);
    }
    ~StationLock() {
        lock_.unlock();
        state_.deliver(notices);
    }
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;
    std::vector<VolumeNotice> notices;

  private:
    StationState& state_;
    std::unique_lock<std::mutex> lock_;
};

// --- names ------------------------------------------------------------------
std::string hubPathText(int hub);
std::string diskPathText(int hub, int port, int disk);  // disk 1-based
std::string parentIdText(int bridge);
std::string volumeRootText(int rootNumber);
// Splits "sim://hubH/portP/diskK"; false when the text is not one.
bool parseDiskPath(const std::string& path, int& hub, int& port, int& disk);
bool parseHubPath(const std::string& path, int& hub);
// "sim://vol/N" -> (N, ""), "sim://vol/N/name" -> (N, name).
bool parseVolumePath(const std::string& path, int& rootNumber, std::string& fileName);

// --- the bridge's answers ---------------------------------------------------
VendorKind classifyCommand(const RequestFrame& frame);
// Answers one delivered request; may pull the bridge out (relink).
void answerVendorCommand(StationState& state, SimBridge& bridge, VendorKind kind,
                         RequestFrame& frame, std::span<std::uint8_t> data,
                         std::vector<VolumeNotice>& notices);

// --- open objects -------------------------------------------------------------
std::unique_ptr<OpenObject> makeDiskObject(std::shared_ptr<StationState> state, int bridge,
                                           int disk, const OpenOptions& options);
std::unique_ptr<OpenObject> makeVolumeObject(std::shared_ptr<StationState> state, int bridge,
                                             int disk, const OpenOptions& options);
std::unique_ptr<OpenObject> makeFileObject(std::shared_ptr<StationState> state, int bridge,
                                           int disk, const std::string& foldedName,
                                           const OpenOptions& options);
std::unique_ptr<OpenObject> makeHubObject();

// Holder keys.
std::string diskKey(int bridge, int disk);
std::string volumeKey(int bridge, int disk);
std::string fileKeyOf(int bridge, int disk, const std::string& foldedName);

}  // namespace qv::platform::sim
