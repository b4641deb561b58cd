// SPDX-License-Identifier: Apache-2.0
// The open objects of the simulated station: disk interfaces, volumes,
// scratch files and hubs. A handle belongs to one thread at a time (its
// position is its own); the station's state is reached under its lock.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/request_frame.h"
#include "platform/sim/station_state.h"

namespace qv::platform::sim {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kSector = 512;
// The simulation's own steps between a caller's clock reading and a
// transfer, or back (a loop turn, a seek, a return), take microseconds, but
// a loaded machine (or a sanitizer) can stretch them to milliseconds; a
// pause of the caller's is a sleep, which always counts.
constexpr std::uint64_t kHiddenGapRealNs = 50'000'000;

std::uint16_t le16(const RequestFrame& frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}

// The three conditions of an unbuffered transfer: memory address, length and position are all
// multiples of 512. A length of 4096 at position 1000 fails, as 1000 leaves 488; a zero length
// passes its part.
bool aligned(const void* buffer, std::uint64_t length, std::uint64_t position) {
    return reinterpret_cast<std::uintptr_t>(buffer) % kSector == 0 && length % kSector == 0 &&
           position % kSector == 0;
}

// What an object of the simulation does not offer unless it says otherwise.
class UnsupportedObject : public OpenObject {
  public:
    PlatformError passThrough(RequestFrame&, std::span<std::uint8_t>) override {
        return kErrorNotSupported;
    }
    PlatformError deviceNumber(DeviceNumber&) override { return kErrorNotSupported; }
    PlatformError driveGeometry() override { return kErrorNotSupported; }
    PlatformError partitionInfo() override { return kErrorNotSupported; }
    PlatformError read(std::span<std::uint8_t>, std::uint32_t& done) override {
        done = 0;
        return kErrorNotSupported;
    }
    PlatformError write(std::span<const std::uint8_t>, std::uint32_t& done) override {
        done = 0;
        return kErrorNotSupported;
    }
    PlatformError setCompressionOff() override { return kErrorNotSupported; }
};

class SimObject : public UnsupportedObject {
  public:
    // Called with the station lock held.
    SimObject(std::shared_ptr<StationState> state, int bridge, int disk, std::string key,
              const OpenOptions& options)
        : state_(std::move(state)),
          bridge_(bridge),
          disk_(disk),
          key_(std::move(key)),
          options_(options),
          generation_(state_->bridges[static_cast<std::size_t>(bridge - 1)].generation) {
        // Registered under the caller's lock; the destructor removes the same key and rights. The
        // initialisers above read state_ rather than the moved-from parameter, which needs state_
        // declared before generation_.
        if (claims()) {
            state_->addHolder(key_, {options_.access, options_.share});
        }
    }
    // Takes the lock itself, unlike the constructor, so a claiming handle must not be destroyed by
    // a thread that holds it: std::mutex is not recursive.
    ~SimObject() override {
        if (claims()) {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->removeHolder(key_, {options_.access, options_.share});
        }
    }

    PlatformError seek(std::int64_t offset, bool fromCurrent) override {
        const std::int64_t target =
            (fromCurrent ? static_cast<std::int64_t>(position_) : 0) + offset;
        if (target < 0) {
            return kErrorInvalidParameter;
        }
        position_ = static_cast<std::uint64_t>(target);
        return kSuccess;
    }
    PlatformError flush() override {
        // A flush waits for the disk: what follows starts afresh.
        lateNs_ = 0;
        StationLock lock(*state_);
        return alive() != nullptr ? kSuccess : kErrorDevNotExist;
    }

  protected:
    // A query handle (no access rights) holds nothing the sharing rules see.
    bool claims() const { return !key_.empty() && options_.access != kAccessNone; }

    // The bridge while it is still the one this handle was opened on; the
    // station lock must be held.
    SimBridge* alive() {
        // Bridge numbers count from 1. Being plugged in is not enough: once the generation has
        // moved on, an older handle stays dead even if the bridge is plugged in again.
        SimBridge& bridge = state_->bridges[static_cast<std::size_t>(bridge_ - 1)];
        return bridge.plugged && bridge.generation == generation_ ? &bridge : nullptr;
    }
    SimDisk& disk(SimBridge& bridge) { return bridge.disks[static_cast<std::size_t>(disk_)]; }

    // With the station lock held: 0 and the live bridge when its disk holds
    // a medium; otherwise why not.
    PlatformError loaded(SimBridge*& bridge) {
        bridge = alive();
        if (bridge == nullptr) {
            return kErrorDevNotExist;
        }
        return disk(*bridge).setup.sizeMiB != 0 ? kSuccess : kErrorNotReady;
    }

    bool unbuffered() const { return (options_.flags & kFlagNoBuffering) != 0; }

    // Steady nanoseconds on the station's clock, taken when a transfer
    // arrives (before any copying, so real work shorter than the model is
    // hidden in the modeled time).
    std::uint64_t arrivalNs() {
        if (epoch_ != state_->clockEpoch.load()) {
            epoch_ = state_->clockEpoch.load();
            lateNs_ = 0;
        }
        Clock& clock = state_->now();
        // The real microseconds since the caller last looked at the clock
        // (its loop, this call's checks) would be modeled milliseconds on a
        // fast clock: they are the simulation's, not the caller's.
        return clock.excuseSinceLastReading(kHiddenGapRealNs);
    }

    // With the station lock held: the disk takes the transfer when it is
    // free and is busy for bytes / speed; returns when it ends.
    std::uint64_t schedule(SimDisk& d, std::uint64_t arrivedNs, std::uint64_t bytes, double mbps) {
        // bytes / (mbps * 10^6) seconds; the station file keeps mbps in range.
        const auto lengthNs = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(bytes) * 1000.0 / std::max(mbps, 1e-9)));
        // How late the station itself returned from this handle's last
        // transfer (a sleep that overshot, a busy machine) is not a pause of
        // the caller's, so the disk does not count it as idle time. Up to a
        // quarter of this transfer's length is given back and nothing is
        // carried further: a long delay stays a slow transfer, and the delay
        // of an untimed transfer cannot make a timed run of them look faster
        // by more than a quarter of one transfer.
        const std::uint64_t credit = std::min(lateNs_, lengthNs / 4);
        lateNs_ = 0;
        const std::uint64_t start =
            std::max(arrivedNs - std::min(arrivedNs, credit), d.busyUntilNs);
        d.busyUntilNs = start + lengthNs;
        // The bytes also cross the hub's upstream link, which transfers behind
        // the same hub take in turn: two disks measured at once there share
        // its bandwidth, and each measures less than it delivers alone.
        const SimBridge& bridge = state_->bridges[static_cast<std::size_t>(bridge_ - 1)];
        if (bridge.hub >= 1 && bridge.hub <= static_cast<int>(state_->hubLinks.size())) {
            StationState::HubLink& link =
                state_->hubLinks[static_cast<std::size_t>(bridge.hub - 1)];
            if (link.mbps > 0) {
                const auto linkNs = static_cast<std::uint64_t>(
                    std::llround(static_cast<double>(bytes) * 1000.0 / link.mbps));
                link.busyUntilNs = std::max(start, link.busyUntilNs) + linkNs;
                d.busyUntilNs = std::max(d.busyUntilNs, link.busyUntilNs);
            }
        }
        return d.busyUntilNs;
    }

    // The frame of every transfer: the handle's right and the alignment an
    // unbuffered handle needs, then, with the station lock held, `move`
    // copies the bytes at the position and says how many; the disk's speed
    // paces the call.
    template <typename Byte, typename Move>
    PlatformError transfer(Access right, std::span<Byte> buffer, std::uint32_t& done, Move move) {
        done = 0;
        if ((options_.access & right) == 0) {
            return kErrorAccessDenied;
        }
        if (unbuffered() && !aligned(buffer.data(), buffer.size(), position_)) {
            return kErrorInvalidParameter;
        }
        const std::uint64_t arrived = arrivalNs();
        std::uint64_t endNs = 0;
        {
            StationLock lock(*state_);
            std::uint64_t count = 0;
            const PlatformError error = move(count);
            if (error != kSuccess) {
                return error;
            }
            done = static_cast<std::uint32_t>(count);
            position_ += count;
            SimDisk& d = disk(*alive());
            endNs = schedule(d, arrived, done,
                             right == kAccessRead ? d.setup.readMBps : d.setup.writeMBps);
        }
        finish(endNs);
        return kSuccess;
    }

    // Without the lock: sleeps on the clock until the transfer's end.
    void finish(std::uint64_t endNs) {
        Clock& clock = state_->now();
        const std::uint64_t now = clock.steadyNs();
        if (endNs > now) {
            clock.sleepNs(endNs - now);
        }
        std::uint64_t woke = clock.steadyNs();
        // The station's own work (copying, locking, waking up) took longer
        // than the model: a clock that can says it did not pass.
        if (woke > endNs && clock.excuseNs(woke - endNs)) {
            woke = endNs;
        }
        lateNs_ = woke > endNs ? woke - endNs : 0;
        // And the way back to the caller.
        clock.excuseUntilNextReading(kHiddenGapRealNs);
    }

    std::shared_ptr<StationState> state_;
    int bridge_;
    int disk_;  // 0-based
    std::string key_;
    OpenOptions options_;
    std::uint64_t generation_;
    std::uint64_t position_ = 0;
    std::uint64_t lateNs_ = 0;  // how long after its end the last transfer returned
    std::uint64_t epoch_ = 0;   // of the clock lateNs_ was taken on
};

// A disk interface, or (asVolume) the volume device on it.
class DiskObject final : public SimObject {
  public:
    DiskObject(std::shared_ptr<StationState> state, int bridge, int disk, std::string key,
               const OpenOptions& options, bool asVolume)
        : SimObject(std::move(state), bridge, disk, std::move(key), options), asVolume_(asVolume) {}

    PlatformError passThrough(RequestFrame& frame, std::span<std::uint8_t> data) override {
        if (asVolume_) {
            return kErrorNotSupported;
        }
        if (le16(frame, 0) != 44 || frame[kFrameCdbLength] != 16 ||
            frameLe32(frame, kFrameDataTransferLength) > data.size()) {
            return kErrorInvalidParameter;
        }
        VendorKind kind = VendorKind::kUnknown;
        std::uint32_t commandMs = 0;
        {
            StationLock lock(*state_);
            SimBridge* bridge = alive();
            if (bridge == nullptr) {
                return kErrorDevNotExist;
            }
            kind = classifyCommand(frame);
            const std::uint64_t ofKind = ++bridge->kindRequests[static_cast<std::size_t>(kind)];
            ++bridge->requests;
            const FaultPlan& faults = bridge->setup.faults;
            if (faults.unplugAfter && !bridge->unplugFired &&
                bridge->requests > *faults.unplugAfter) {
                bridge->unplugFired = true;
                state_->pullOut(*bridge, lock.notices);
                return kErrorDevNotExist;
            }
            for (const FailRule& rule : faults.fails) {
                if (rule.kind == kind && ofKind >= rule.first && ofKind <= rule.last) {
                    return rule.error;
                }
            }
            if (faults.statusFail && kind == VendorKind::kReadFlashStatus) {
                return kErrorGenFailure;
            }
            commandMs = bridge->setup.commandMs;
        }
        if (commandMs != 0) {
            state_->now().sleepMs(commandMs);
        }
        StationLock lock(*state_);
        SimBridge* bridge = alive();
        if (bridge == nullptr) {
            return kErrorDevNotExist;  // pulled while the command ran
        }
        answerVendorCommand(*state_, *bridge, kind, frame, data, lock.notices);
        return kSuccess;
    }

    PlatformError deviceNumber(DeviceNumber& out) override {
        StationLock lock(*state_);
        SimBridge* bridge = alive();
        if (bridge == nullptr) {
            return kErrorDevNotExist;
        }
        const SimDisk& d = disk(*bridge);
        // The third value is 1 for a volume on a partitioned disk, and 0 for a disk handle or an
        // unpartitioned volume.
        out = {kDeviceTypeDisk, d.deviceNumber, asVolume_ && d.setup.partitioned ? 1u : 0u};
        return kSuccess;
    }

    PlatformError driveGeometry() override {
        StationLock lock(*state_);
        SimBridge* bridge = nullptr;
        return loaded(bridge);
    }

    PlatformError partitionInfo() override {
        StationLock lock(*state_);
        SimBridge* bridge = nullptr;
        if (const PlatformError error = loaded(bridge); error != kSuccess) {
            return error;
        }
        const DiskDescription& setup = disk(*bridge).setup;
        return asVolume_ || setup.partitioned ? kSuccess : kErrorNotSupported;
    }

    PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override {
        return transfer(kAccessRead, buffer, done, [&](std::uint64_t& count) -> PlatformError {
            SimBridge* bridge = nullptr;
            if (const PlatformError error = loaded(bridge); error != kSuccess) {
                return error;
            }
            SimDisk& d = disk(*bridge);
            const std::uint64_t size = std::uint64_t{d.setup.sizeMiB} * kMiB;
            if (position_ >= size) {
                return kErrorHandleEof;
            }
            count = std::min<std::uint64_t>(buffer.size(), size - position_);
            const auto& errorAfter = bridge->setup.faults.diskReadErrorAfterMiB;
            if (errorAfter && position_ + count > std::uint64_t{*errorAfter} * kMiB) {
                return kErrorCrc;
            }
            d.raw.read(position_, buffer.first(count));
            return kSuccess;
        });
    }

    PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override {
        return transfer(kAccessWrite, buffer, done, [&](std::uint64_t& count) -> PlatformError {
            SimBridge* bridge = nullptr;
            if (const PlatformError error = loaded(bridge); error != kSuccess) {
                return error;
            }
            SimDisk& d = disk(*bridge);
            const std::uint64_t size = std::uint64_t{d.setup.sizeMiB} * kMiB;
            if (d.setup.writeProtected) {
                return kErrorWriteProtect;
            }
            if (position_ + buffer.size() > size) {
                return kErrorDiskFull;
            }
            d.raw.write(position_, buffer);
            count = buffer.size();
            return kSuccess;
        });
    }

  private:
    bool asVolume_;
};

// A file in the root of a volume.
class FileObject final : public SimObject {
  public:
    FileObject(std::shared_ptr<StationState> state, int bridge, int disk, std::string key,
               std::string folded, const OpenOptions& options)
        : SimObject(std::move(state), bridge, disk, std::move(key), options),
          folded_(std::move(folded)) {}

    PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override {
        return transfer(kAccessRead, buffer, done, [&](std::uint64_t& count) -> PlatformError {
            SimDisk::File* file = find();
            if (file == nullptr) {
                return kErrorDevNotExist;
            }
            count = file->content.read(position_, buffer);
            return kSuccess;
        });
    }

    PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override {
        return transfer(kAccessWrite, buffer, done, [&](std::uint64_t& count) -> PlatformError {
            SimDisk::File* file = find();
            if (file == nullptr) {
                return kErrorDevNotExist;
            }
            const PlatformError room = makeRoom(position_ + buffer.size(), *file);
            if (room != kSuccess) {
                return room;
            }
            file->content.write(position_, buffer);
            count = buffer.size();
            return kSuccess;
        });
    }

    // Shrinking skips the capacity check but not write protection. The position is not moved, and
    // no disk time is charged.
    PlatformError setFileSize(std::uint64_t bytes) override {
        if ((options_.access & kAccessWrite) == 0) {
            return kErrorAccessDenied;
        }
        StationLock lock(*state_);
        SimDisk::File* file = find();
        if (file == nullptr) {
            return kErrorDevNotExist;
        }
        const PlatformError room = makeRoom(bytes, *file);
        if (room == kSuccess) {
            file->content.resize(bytes);
        }
        return room;
    }

    PlatformError setCompressionOff() override {
        StationLock lock(*state_);
        SimBridge* bridge = alive();
        if (bridge == nullptr) {
            return kErrorDevNotExist;
        }
        return disk(*bridge).setup.fileSystem == "NTFS" ? kSuccess : kErrorNotSupported;
    }

  private:
    // Looks the file up by name on each call rather than keeping a pointer, so a missing file or a
    // pulled bridge gives null, which the callers report as kErrorDevNotExist. The caller holds
    // the lock.
    SimDisk::File* find() {
        SimBridge* bridge = alive();
        if (bridge == nullptr) {
            return nullptr;
        }
        auto it = disk(*bridge).files.find(folded_);
        return it == disk(*bridge).files.end() ? nullptr : &it->second;
    }

    // 0 when the volume can hold the file at `newSize` bytes.
    PlatformError makeRoom(std::uint64_t newSize, const SimDisk::File& file) {
        // Needs a successful find under the same lock, which guarantees that alive returns a
        // bridge here.
        SimDisk& d = disk(*alive());
        if (d.setup.writeProtected) {
            return kErrorWriteProtect;
        }
        if (newSize <= file.content.size()) {
            return kSuccess;
        }
        std::uint64_t used = 0;
        for (const auto& [name, other] : d.files) {
            used += other.content.size();
        }
        const std::uint64_t capacity = std::uint64_t{d.setup.sizeMiB} * kMiB;
        // file is itself one of d.files, so used includes it and the subtraction cannot wrap. On 1
        // MiB with files of 600,000 and 300,000 bytes, growing the second to 400,000 totals
        // 1,000,000 and fits, while 500,000 would total 1,100,000 and not fit.
        return used - file.content.size() + newSize <= capacity ? kSuccess : kErrorDiskFull;
    }

    std::string folded_;
};

class HubObject final : public UnsupportedObject {
  public:
    PlatformError seek(std::int64_t, bool) override { return kErrorNotSupported; }
    PlatformError flush() override { return kSuccess; }
};

}  // namespace

// Called with the station lock held, which the SimObject constructor needs; the same goes for the
// volume and file versions below.
std::unique_ptr<OpenObject> makeDiskObject(std::shared_ptr<StationState> state, int bridge,
                                           int disk, const OpenOptions& options) {
    return std::make_unique<DiskObject>(std::move(state), bridge, disk, diskKey(bridge, disk),
                                        options, false);
}

std::unique_ptr<OpenObject> makeVolumeObject(std::shared_ptr<StationState> state, int bridge,
                                             int disk, const OpenOptions& options) {
    return std::make_unique<DiskObject>(std::move(state), bridge, disk, volumeKey(bridge, disk),
                                        options, true);
}

std::unique_ptr<OpenObject> makeFileObject(std::shared_ptr<StationState> state, int bridge,
                                           int disk, const std::string& foldedName,
                                           const OpenOptions& options) {
    // foldedName goes in twice: inside the sharing key, and alone for lookups in the disk's files
    // map.
    return std::make_unique<FileObject>(std::move(state), bridge, disk,
                                        fileKeyOf(bridge, disk, foldedName), foldedName, options);
}

std::unique_ptr<OpenObject> makeHubObject() {
    return std::make_unique<HubObject>();
}

}  // namespace qv::platform::sim
