// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one record shared by every engine thread. Its fields are partitioned by
// writer (window thread, scan thread, run thread, worker and log thread of a
// slot); the station's activity and flags are polled without locks, and
// logLock is held by the log writer while it writes a block or a row.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "station/chip_info.h"
#include "station/notifications.h"
#include "station/result_record.h"
#include "station/run_request.h"
#include "station/station_activity.h"

namespace qv::station {

inline constexpr int kSlotCount = 8;
inline constexpr int kPathsPerSlot = 4;
inline constexpr int kPoolSize = 8;

// "0" in a path or pool entry means none.
inline constexpr const char* kNoDevice = "0";

struct DevicePathEntry {
    std::string devicePath;
    // The volume root last found for the path (the drive letter's stand-in).
    std::string driveLetter;
};

struct DeviceSlot {
    std::atomic<std::uint8_t> selected{0};
    std::string hubPath;  // empty = not bound to a port
    std::int32_t hubPort = -1;
    std::array<DevicePathEntry, kPathsPerSlot> paths;
};

using Flag = std::atomic<std::uint8_t>;

struct StationContext {
    StationContext(platform::Services services, NotificationSink& sink)
        : services(services), sink(sink) {}
    StationContext(const StationContext&) = delete;
    StationContext& operator=(const StationContext&) = delete;

    platform::Services services;
    NotificationSink& sink;  // stands for ownerWindow

    std::mutex logLock;
    ChipInfo chipInfo;
    RunRequest run;  // the run settings: the last START's request, until the next
    QcRunBlock qcRequest;
    std::array<DeviceSlot, kSlotCount> slots;

    std::array<std::string, kPoolSize> poolPath;
    std::array<std::string, kPoolSize> poolParentId;

    std::array<std::string, kSlotCount> slotSerial;
    std::array<std::string, kSlotCount> slotLogFile;
    std::array<std::string, kSlotCount> slotLogText;
    std::array<std::string, kSlotCount> slotLogSummary;
    std::array<ResultRecord, kSlotCount> slotResult;
    std::array<std::int32_t, kSlotCount> errorCode{};
    std::array<std::int32_t, kSlotCount> systemErrorCode{};
    // Each slot's exit code of the current run, set as the slot ends (before
    // its PASS or FAIL is posted); empty for a slot that did not take part.
    std::array<std::optional<std::int32_t>, kSlotCount> slotExitCode{};

    // Local start time of the current run ("YYYYMMDD-HHMMSS.mmm") on the
    // world's clock, never a scaled one: the run that the slot index beside
    // each result-table row names. Each run's is later than the last.
    std::string runStamp;
    std::int64_t runStampEpochMs = 0;
    std::string workDir;       // the working directory at engine start
    std::string otherIniPath;  // workDir + "/Other.ini"
    std::uint32_t chipCode = 0;
    // Disk interfaces of the last scan whose node is there but may not be
    // opened: bridges, perhaps, that this user cannot use.
    int deniedInterfaces = 0;
    std::atomic<std::uint32_t> randomDrawCount{0};
    std::int32_t runPassCount = 0;  // raised under logLock
    std::int32_t runFailCount = 0;  // raised under logLock
    std::int32_t qcWaitTime = 0;
    std::uint8_t qcTurnsPerLink = 0;  // [Control] QCTurnsPerLink

    StationActivity activity;
    Flag finishedCount{0};
    Flag scanFromTimer{0};
    Flag stopRequested{0};
    std::uint8_t locatePort = 0;
};

// Engine start: paths from the current directory, QCWaitTime (negative as
// 0), the "temp" and "Log" folders, cleared bindings, LocatePort low byte.
// The hub-port map load (LocatePort 1) is the caller's next step
// (device/discovery).
void engineStart(StationContext& context);

// Unbinds all eight slots: hubPath "", hubPort -1, four empty path entries.
void clearSlotBindings(StationContext& context);

// Stores the first failure of a run only.
void setErrorCodeIfUnset(StationContext& context, int slot, std::int32_t code);
void setSystemErrorCodeIfUnset(StationContext& context, int slot, std::int32_t code);

// --- slot path operations -------------------------------------------------
// 0 when the path is already an entry; else stored in the first free entry
// and its position 1..4 returned; 5 when all four are taken.
int addDevicePath(DeviceSlot& slot, const std::string& path);
// 0..3 of the first entry with a path, or -1.
int firstDevicePathIndex(const DeviceSlot& slot);
// The first non-empty path, or "0".
std::string firstDevicePath(const DeviceSlot& slot);
// Empties every entry whose path no longer opens (no access, no sharing).
void pruneDevicePaths(platform::Platform& platform, DeviceSlot& slot);

// The slot has a device path.
bool hasDevice(const DeviceSlot& slot);
// The slot has a device and is ticked.
bool isReady(const DeviceSlot& slot);
// The slot has a hub port and is ticked, whether or not its device shows.
bool takesPart(const DeviceSlot& slot);
// The slots that are ready.
int readySlotCount(const StationContext& context);
// The slots that take part: a run makes one serial number for each.
int takingPartCount(const StationContext& context);

}  // namespace qv::station
