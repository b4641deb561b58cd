// SPDX-License-Identifier: Apache-2.0
#include "volume/volume_access.h"

#include <algorithm>

#include "platform/clock.h"

namespace qv::volume {

namespace {

using platform::DeviceNumber;
using platform::OpenOptions;

constexpr std::size_t kFileSystemNameChars = 19;
constexpr int kSearchedEntries = 3;
constexpr std::uint32_t kAttemptPauseMs = 1000;
// A long QCWaitTime must not hold a STOP for a whole pause.
constexpr std::uint32_t kStopCheckMs = 100;

// No access rights and no sharing: enough for identity queries, and it
// fails while another program holds the object exclusively.
constexpr OpenOptions kQueryOpen{};

// Bytes outside a to z pass unchanged, so the multi-byte characters of a UTF-8 label stay intact.
void toUpperAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

}  // namespace

std::int32_t findVolumeRoot(platform::Platform& platform, const std::string& devicePath,
                            std::string& root) {
    DeviceNumber disk;
    {
        auto opened = platform.open(devicePath, kQueryOpen);
        if (!opened.object) {
            return kDeviceCannotAsk;
        }
        if (opened.object->deviceNumber(disk) != platform::kSuccess) {
            return kDeviceCannotAsk;
        }
    }

    const std::vector<std::string> roots = platform.volumeRoots();
    const std::size_t tried = std::min(roots.size(), kMaxVolumeRoots);
    for (std::size_t i = 0; i < tried; ++i) {
        auto volume = platform.openVolume(roots[i], kQueryOpen);
        if (!volume.object) {
            continue;
        }
        DeviceNumber number;
        if (volume.object->deviceNumber(number) != platform::kSuccess ||
            number.deviceNumber != disk.deviceNumber ||
            number.deviceType != platform::kDeviceTypeDisk) {
            continue;
        }
        const bool geometry = volume.object->driveGeometry() == platform::kSuccess;
        root = roots[i];
        return geometry ? kVolumeFound : kVolumeNoGeometry;
    }
    return kVolumeNotFound;
}

int partitionInfoStatus(platform::Platform& platform, const std::string& devicePath) {
    const OpenOptions options{
        .access = platform::kAccessRead | platform::kAccessWrite,
        .share = platform::kShareRead | platform::kShareWrite,
        .flags = platform::kFlagNoBuffering,
        .disposition = platform::Disposition::kOpenExisting,
    };
    auto opened = platform.open(devicePath, options);
    if (!opened.object) {
        return kPartitionInfoMissing;
    }
    return opened.object->partitionInfo() == platform::kSuccess ? kPartitionInfoPresent
                                                                : kPartitionInfoMissing;
}

std::string fileSystemName(platform::Platform& platform, const std::string& root) {
    platform::VolumeInformation info;
    if (platform.volumeInformation(root, info) != platform::kSuccess) {
        return {};
    }
    std::string name = std::move(info.fileSystemName);
    if (name.size() > kFileSystemNameChars) {
        name.resize(kFileSystemNameChars);
    }
    return name;
}

namespace {

bool stopSeen(const station::Flag* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed) == 1;
}

// One attempt's pause, in steps that look at `stop`; false when it was seen.
bool pauseUnlessStopped(platform::Clock& clock, const station::Flag* stop) {
    for (std::uint32_t waited = 0; waited < kAttemptPauseMs; waited += kStopCheckMs) {
        if (stopSeen(stop)) {
            return false;
        }
        clock.sleepMs(kStopCheckMs);
    }
    return !stopSeen(stop);
}

}  // namespace

VolumeMatch findVolumeByLabel(const platform::Services& services, station::DeviceSlot& slot,
                              const std::string& label, std::int32_t waitSeconds,
                              const station::Flag* stop) {
    VolumeMatch match{.devicePath = {}, .comparedLabel = label};
    const std::int64_t attempts = static_cast<std::int64_t>(std::max(waitSeconds, 0)) + 1;
    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        // A pause only between attempts that found nothing: taking turns,
        // a QC phase would pay a pause after a match once per slot.
        if (attempt > 0 && !pauseUnlessStopped(services.clock, stop)) {
            match.stopped = true;
            return match;
        }
        for (int i = 0; i < kSearchedEntries; ++i) {
            station::DevicePathEntry& entry = slot.paths[i];
            // A free entry names no disk, whatever root it last had.
            if (entry.devicePath.empty() || entry.devicePath == station::kNoDevice) {
                continue;
            }
            findVolumeRoot(services.platform, entry.devicePath, entry.driveLetter);
            if (entry.driveLetter.empty()) {
                continue;
            }
            platform::VolumeInformation info;
            if (services.platform.volumeInformation(entry.driveLetter, info) !=
                platform::kSuccess) {
                continue;
            }
            // Once a case-blind volume was seen, the wanted label stays upper case.
            if ((info.fileSystemFlags & platform::kFsCaseSensitiveSearch) == 0) {
                toUpperAscii(match.comparedLabel);
            }
            if (info.label == match.comparedLabel) {
                match.devicePath = entry.devicePath;
                return match;
            }
        }
    }
    match.stopped = stopSeen(stop);
    return match;
}

}  // namespace qv::volume
