// SPDX-License-Identifier: Apache-2.0
#pragma once
// A scripted platform for the disk checks: disks and volumes whose answers,
// failures and transfer times are set per test, and which record every read
// offset, open and pass, so tests can check exact positions and timings.
// Transfer time is spent on a ManualClock.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"

namespace qv::volume::test {

using platform::PlatformError;

// Stands in for real disks and mounted volumes without storing any file data. A test registers
// disks and volumes, edits the structs it gets back, and runs code that obtains handles through
// open and openVolume. A disk or file handle has its own position, but script and records live in
// the shared FakeDisk or FakeVolume, so later edits reach handles already open and the records of
// several handles add up. Handles hold references into the platform, which must therefore outlive
// them, as the clock must outlive the platform.
inline constexpr std::uint64_t kMiB = 1024 * 1024;

struct FakeDisk {
    std::uint32_t number = 1;
    PlatformError openError = platform::kSuccess;  // non-zero: the open fails
    bool answersNumber = true;
    bool partitioned = true;
    // 1 << 20 MiB is 1 TiB, so tests that do not set a size stay clear of the end.
    std::uint64_t sizeMiB = 1u << 20;  // reads beyond it move 0 bytes
    std::uint64_t readMs = 10;         // per block
    std::uint64_t seekMs = 0;
    // The index is the length of readOffsets before the read, so it counts on across handles of
    // the same disk, and a failed read takes an index too.
    std::optional<std::size_t> failRead;  // 0-based index among all reads
    PlatformError readError = platform::kErrorCrc;
    std::function<void()> afterRead;  // after each read, e.g. to press STOP
    // Recorded.
    std::vector<std::uint64_t> readOffsets;
    std::vector<platform::OpenOptions> opens;
};

struct FakeVolume {
    std::string root;
    // Ties the volume to the FakeDisk with the same number; a different value makes the disk
    // appear to have no volume.
    std::uint32_t deviceNumber = 1;
    std::uint32_t deviceType = platform::kDeviceTypeDisk;
    // When false, openVolume fails although volumeRoots still lists the root.
    bool opens = true;
    bool geometry = true;
    bool readable = true;
    platform::VolumeInformation info{"QCSATA", 0, "FAT32"};
    std::uint64_t mountedAtMs = 0;  // listed once the clock reaches it
    PlatformError createError = platform::kSuccess;
    // Opens of an existing file that succeed before they start failing.
    std::optional<int> reopensAllowed;
    std::uint64_t writeMs = 0;                 // per block
    // With {5, 9} the first pass costs 5 ms and the second and third 9 ms each. An empty list
    // makes flushes free.
    std::vector<std::uint64_t> flushMs;        // by write pass; the last repeats
    std::set<std::pair<int, int>> failWrites;  // (pass, block), 0-based
    PlatformError writeError = platform::kErrorWriteFault;
    std::function<void()> afterWrite;  // after each write, e.g. to press STOP
    // Recorded.
    std::vector<std::vector<std::uint8_t>> blockHeads;  // first 64 bytes of each write
    // Full paths of the files that exist now: a create adds one and deleteFile removes it.
    std::set<std::string> files;
    std::vector<platform::OpenOptions> fileOpens;
    std::vector<std::uint64_t> sizesGiven;
    int passes = 0;
};

class FakeDiskPlatform final : public platform::Platform {
  public:
    explicit FakeDiskPlatform(platform::ManualClock& clock) : clock_(clock) {}

    FakeDisk& addDisk(const std::string& path, std::uint32_t number) {
        // A path added before keeps its other settings; just the number is replaced. Map nodes do
        // not move, so the returned reference stays valid when more disks are added.
        FakeDisk& disk = disks_[path];
        disk.number = number;
        return disk;
    }
    FakeVolume& addVolume(const std::string& root, std::uint32_t number) {
        // push_back on a deque leaves references to existing elements valid, which tests rely on
        // when they keep a FakeVolume& while adding more.
        volumes_.push_back(FakeVolume{});
        volumes_.back().root = root;
        volumes_.back().deviceNumber = number;
        return volumes_.back();
    }
    FakeDisk& disk(const std::string& path) { return disks_.at(path); }
    FakeVolume& volume(const std::string& root) {
        for (FakeVolume& v : volumes_) {
            if (v.root == root) {
                return v;
            }
        }
        // An unknown root throws, as disks_.at does for a disk, so a misspelt name ends the test
        // instead of scripting nothing.
        throw std::out_of_range(root);
    }
    int volumeInformationCalls = 0;

    PlatformError listDiskInterfaces(std::vector<platform::DiskInterface>& out) override {
        out.clear();
        // The map yields the interfaces sorted by path, not in the order they were added.
        for (const auto& [path, disk] : disks_) {
            out.push_back({path, "usb"});
        }
        return platform::kSuccess;
    }
    bool locateHubPort(const std::string&, std::string&, int&) override { return false; }
    bool hubPathOpens(const std::string&) override { return false; }

    platform::OpenResult open(const std::string& path,
                              const platform::OpenOptions& options) override {
        if (auto it = disks_.find(path); it != disks_.end()) {
            FakeDisk& disk = it->second;
            // Recorded before openError is looked at, so refused opens are in the list too.
            disk.opens.push_back(options);
            if (disk.openError != platform::kSuccess) {
                return {disk.openError, nullptr};
            }
            return {platform::kSuccess, std::make_unique<DiskObject>(*this, disk)};
        }
        for (FakeVolume& v : volumes_) {
            // The added slash keeps root "/mnt/a" from claiming "/mnt/ab/x". A volume that is not
            // mounted yet is passed over, and the open ends as file not found.
            if (path.rfind(v.root + "/", 0) != 0 || !mounted(v)) {
                continue;
            }
            v.fileOpens.push_back(options);
            if (options.disposition == platform::Disposition::kCreateAlways) {
                if (v.createError != platform::kSuccess) {
                    return {v.createError, nullptr};
                }
                v.files.insert(path);
            } else {
                if (!v.files.count(path)) {
                    return {platform::kErrorFileNotFound, nullptr};
                }
                // The old value is compared, then lowered: with 1 the first reopen succeeds (1 <=
                // 0 is false) and the second is refused (0 <= 0). Without a value there is no
                // limit. A missing file returns earlier and uses up nothing.
                if (v.reopensAllowed && (*v.reopensAllowed)-- <= 0) {
                    return {platform::kErrorSharingViolation, nullptr};
                }
            }
            return {platform::kSuccess, std::make_unique<FileObject>(*this, v)};
        }
        return {platform::kErrorFileNotFound, nullptr};
    }

    std::vector<std::string> volumeRoots() override {
        std::vector<std::string> roots;
        for (const FakeVolume& v : volumes_) {
            if (mounted(v)) {
                roots.push_back(v.root);
            }
        }
        return roots;
    }
    platform::OpenResult openVolume(const std::string& root,
                                    const platform::OpenOptions&) override {
        for (FakeVolume& v : volumes_) {
            if (v.root == root && mounted(v) && v.opens) {
                return {platform::kSuccess, std::make_unique<VolumeObject>(v)};
            }
        }
        return {platform::kErrorFileNotFound, nullptr};
    }
    PlatformError volumeInformation(const std::string& root,
                                    platform::VolumeInformation& out) override {
        // Counted before the lookup, so calls that end in kErrorNotReady count as well.
        ++volumeInformationCalls;
        for (const FakeVolume& v : volumes_) {
            if (v.root == root && mounted(v) && v.readable) {
                out = v.info;
                return platform::kSuccess;
            }
        }
        return platform::kErrorNotReady;
    }
    PlatformError deleteFile(const std::string& path) override {
        for (FakeVolume& v : volumes_) {
            // erase returns the number of paths removed, so a volume without this file yields 0
            // and the search goes on.
            if (v.files.erase(path)) {
                return platform::kSuccess;
            }
        }
        return platform::kErrorFileNotFound;
    }
    PlatformError requestEject(const std::string&) override { return platform::kErrorGenFailure; }
    bool noInstallPending() override { return true; }
    void setVolumeNoticeHandler(std::function<void(const platform::VolumeNotice&)>) override {}
    std::string backendName() const override { return "fake"; }

  private:
    // Evaluated anew at each query: with mountedAtMs = 500 the volume is absent at 499 ms and
    // present from 500 ms. The default 0 has it mounted from the start.
    bool mounted(const FakeVolume& v) const { return clock_.steadyMs() >= v.mountedAtMs; }

    // Shared defaults for the three handle kinds: queries and transfers are refused as not
    // supported, while seek, flush and setCompressionOff succeed without effect. A handle
    // overrides what its kind can answer.
    class BaseObject : public platform::OpenObject {
      public:
        PlatformError passThrough(platform::RequestFrame&, std::span<std::uint8_t>) override {
            return platform::kErrorNotSupported;
        }
        PlatformError deviceNumber(platform::DeviceNumber&) override {
            return platform::kErrorNotSupported;
        }
        PlatformError driveGeometry() override { return platform::kErrorNotSupported; }
        PlatformError partitionInfo() override { return platform::kErrorNotSupported; }
        PlatformError read(std::span<std::uint8_t>, std::uint32_t&) override {
            return platform::kErrorNotSupported;
        }
        PlatformError write(std::span<const std::uint8_t>, std::uint32_t&) override {
            return platform::kErrorNotSupported;
        }
        PlatformError seek(std::int64_t, bool) override { return platform::kSuccess; }
        PlatformError flush() override { return platform::kSuccess; }
        PlatformError setCompressionOff() override { return platform::kSuccess; }
    };

    class DiskObject final : public BaseObject {
      public:
        DiskObject(FakeDiskPlatform& owner, FakeDisk& disk) : owner_(owner), disk_(disk) {}
        PlatformError deviceNumber(platform::DeviceNumber& out) override {
            if (!disk_.answersNumber) {
                return platform::kErrorInvalidParameter;
            }
            out = {platform::kDeviceTypeDisk, disk_.number, 0};
            return platform::kSuccess;
        }
        PlatformError partitionInfo() override {
            return disk_.partitioned ? platform::kSuccess : platform::kErrorNotSupported;
        }
        PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override {
            // Taken before the push, so the first read has index 0, as failRead expects.
            const std::size_t index = disk_.readOffsets.size();
            disk_.readOffsets.push_back(static_cast<std::uint64_t>(position_));
            // The time is spent before the failure check, so a failing read costs as much as a
            // good one.
            owner_.clock_.advanceMs(disk_.readMs);
            done = 0;
            // A scripted failure leaves done at 0 and the position where it was, and afterRead is
            // not called.
            if (disk_.failRead && *disk_.failRead == index) {
                return disk_.readError;
            }
            const std::uint64_t end = disk_.sizeMiB * kMiB;
            const std::uint64_t at = static_cast<std::uint64_t>(position_);
            // The comparison comes first because end - at is unsigned and would wrap past the end.
            // With sizeMiB = 25 a 1 MiB read at 24 MiB is complete, while one at 26 MiB succeeds
            // with done = 0. The buffer itself is not filled.
            const std::uint64_t left = at < end ? end - at : 0;
            done = static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.size(), left));
            position_ += done;
            if (disk_.afterRead) {
                disk_.afterRead();
            }
            return platform::kSuccess;
        }
        PlatformError seek(std::int64_t offset, bool fromCurrent) override {
            owner_.clock_.advanceMs(disk_.seekMs);
            position_ = fromCurrent ? position_ + offset : offset;
            return platform::kSuccess;
        }

      private:
        FakeDiskPlatform& owner_;
        FakeDisk& disk_;
        std::int64_t position_ = 0;
    };

    class VolumeObject final : public BaseObject {
      public:
        explicit VolumeObject(FakeVolume& volume) : volume_(volume) {}
        PlatformError deviceNumber(platform::DeviceNumber& out) override {
            out = {volume_.deviceType, volume_.deviceNumber, 1};
            return platform::kSuccess;
        }
        PlatformError driveGeometry() override {
            return volume_.geometry ? platform::kSuccess : platform::kErrorNotReady;
        }

      private:
        FakeVolume& volume_;
    };

    // A write at position 0 begins a new pass.
    class FileObject final : public BaseObject {
      public:
        FileObject(FakeDiskPlatform& owner, FakeVolume& volume) : owner_(owner), volume_(volume) {}
        PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override {
            // A new handle starts at 0, so reopening the file begins a pass just as seeking back
            // does. The pass count is in the volume and carries on across handles, while the block
            // index belongs to the handle.
            if (position_ == 0) {
                ++volume_.passes;
                block_ = 0;
            }
            owner_.clock_.advanceMs(volume_.writeMs);
            done = 0;
            // passes has already been raised, so subtracting 1 gives the 0-based pass. block_
            // moves on even when the write fails, but position_ does not: after a failed first
            // block the next write at 0 counts as another pass.
            if (volume_.failWrites.count({volume_.passes - 1, block_++})) {
                return volume_.writeError;
            }
            done = static_cast<std::uint32_t>(buffer.size());
            position_ += done;
            // Reached by successful writes alone, so the size of blockHeads is the number of
            // blocks written.
            volume_.blockHeads.emplace_back(
                buffer.begin(), buffer.begin() + std::min<std::size_t>(64, buffer.size()));
            if (volume_.afterWrite) {
                volume_.afterWrite();
            }
            return platform::kSuccess;
        }
        PlatformError seek(std::int64_t offset, bool fromCurrent) override {
            position_ = fromCurrent ? position_ + offset : offset;
            return platform::kSuccess;
        }
        PlatformError flush() override {
            // The empty check keeps size() - 1 from wrapping. In pass 3 with two entries the index
            // is min(2, 1) = 1, the last one. A flush before the first write takes no time.
            if (!volume_.flushMs.empty() && volume_.passes > 0) {
                const std::size_t i = std::min<std::size_t>(
                    static_cast<std::size_t>(volume_.passes - 1), volume_.flushMs.size() - 1);
                owner_.clock_.advanceMs(volume_.flushMs[i]);
            }
            return platform::kSuccess;
        }
        PlatformError setFileSize(std::uint64_t bytes) override {
            volume_.sizesGiven.push_back(bytes);
            return platform::kSuccess;
        }

      private:
        FakeDiskPlatform& owner_;
        FakeVolume& volume_;
        std::int64_t position_ = 0;
        int block_ = 0;
    };

    platform::ManualClock& clock_;
    std::map<std::string, FakeDisk> disks_;
    std::deque<FakeVolume> volumes_;  // in letter order
};

}  // namespace qv::volume::test
