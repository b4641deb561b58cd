// SPDX-License-Identifier: Apache-2.0
#pragma once
// The simulated station: a real Platform back end that models hubs, bridges
// (vendor commands answered from an SPI flash with NOR semantics), their
// disks and volumes, and injected faults. Every cost (command time, erase
// time, transfer time at the modeled speed) is spent on the Clock, so a
// ManualClock runs a station in no time and a ScaledClock runs it faster.
//
// Paths are the sim's own ("sim://hub1/port3/disk1", hub "sim://hub1",
// volume root "sim://vol/1"); callers only pass them back.
//
// Bridges are numbered 1.. in the order of the station file's [Bridge<n>]
// sections. Timed events (a relinked bridge coming back, an erase ending)
// take effect on the next call into the station after their time; a front
// end that waits for volume notices calls pollVolumeNotices() from a timer.
// The notice handler runs on the thread whose call raised the notice (a
// worker's command may pull a bridge), never under the station's lock.
//
// Thread-safe: any number of threads may call in at once. Handles must not
// outlive the station.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/station_description.h"

namespace qv::platform::sim {

struct StationState;

class SimStation final : public Platform {
  public:
    SimStation(Clock& clock, StationDescription setup);
    ~SimStation() override;

    // nullptr with `error` set when the file cannot be read or is malformed.
    static std::unique_ptr<SimStation> fromFile(Clock& clock, const std::string& path,
                                                std::string& error);
    static std::unique_ptr<SimStation> withDefaultStation(Clock& clock);

    // The clock every later cost and timer uses.
    void setClock(Clock& clock);

    // --- lasting state (see saved_state.h) --------------------------------
    // Loads the flash contents and plug state saved in `folder`, if any;
    // call before the first scan. false with `error` when the saved state
    // cannot be read or does not fit this station.
    bool loadState(const std::string& folder, std::string& error);
    // Saves them there atomically. false with `error` when that fails.
    bool saveState(const std::string& folder, std::string& error) const;

    // --- the station's own controls --------------------------------------
    int bridgeCount() const;
    // Plugs the bridge back in on its port, or on (hub, port) when given.
    // false when the bridge number or the port is wrong or the port is taken.
    bool plug(int bridge);
    bool plug(int bridge, int hub, int port);
    // Pulls the bridge: every path of it goes, open handles answer 55.
    bool unplug(int bridge);
    bool isPlugged(int bridge) const;
    void setHeldOpen(int bridge, bool held);

    // --- looking inside, for tests ----------------------------------------
    std::vector<std::uint8_t> flash(int bridge) const;
    void setFlash(int bridge, std::uint32_t address, std::span<const std::uint8_t> bytes);
    bool flashBusy(int bridge);
    // Vendor requests the bridge received (retries included), all or by kind.
    std::uint64_t requestCount(int bridge) const;
    std::uint64_t requestCount(int bridge, VendorKind kind) const;
    std::uint64_t ejectRequestCount(int bridge) const;
    // Disk interface paths of the bridge (also while unplugged), its parent
    // USB device id and the hub path of hub n (1-based).
    std::vector<std::string> diskPaths(int bridge) const;
    std::string parentId(int bridge) const;
    std::string hubPath(int hub) const;
    // Volume root of disk k (1-based) of the bridge; "" while not mounted.
    std::string volumeRootOf(int bridge, int disk) const;
    // Names of the files on the volume at root.
    std::vector<std::string> fileNames(const std::string& root) const;

    // --- Platform ----------------------------------------------------------
    PlatformError listDiskInterfaces(std::vector<DiskInterface>& out) override;
    bool locateHubPort(const std::string& parentId, std::string& hubPath, int& port) override;
    bool hubPathOpens(const std::string& hubPath) override;
    std::string upstreamLink(const std::string& parentId) override;
    OpenResult open(const std::string& path, const OpenOptions& options) override;
    std::vector<std::string> volumeRoots() override;
    OpenResult openVolume(const std::string& root, const OpenOptions& options) override;
    PlatformError volumeInformation(const std::string& root, VolumeInformation& out) override;
    PlatformError deleteFile(const std::string& path) override;
    PlatformError requestEject(const std::string& parentId) override;
    bool noInstallPending() override;
    void setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) override;
    void pollVolumeNotices() override;
    std::optional<std::uint64_t> volumeChangeCount() override;
    std::string backendName() const override { return "sim"; }
    bool usbPortFacts(const std::string& parentId, UsbPortFacts& out) override;

  private:
    std::shared_ptr<StationState> state_;
};

}  // namespace qv::platform::sim
