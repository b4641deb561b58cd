// SPDX-License-Identifier: Apache-2.0
#pragma once
// The worker exit codes every layer reports a slot's end with, and their
// texts for the log, the result table and the error list page.
#include <cstdint>
#include <string>

namespace qv::station {

// Worker exit codes: 0 and 1000 pass, everything else fails.
inline constexpr std::int32_t kExitDiskDone = 0;
inline constexpr std::int32_t kExitUndefined = 1;
inline constexpr std::int32_t kExitUserStop = 3;
inline constexpr std::int32_t kExitDeviceDc = 10;
inline constexpr std::int32_t kExitDeviceDidntComeBack = 20;
inline constexpr std::int32_t kExitNoDiskAvailable = 21;
inline constexpr std::int32_t kExitChipUpdate = 100;
inline constexpr std::int32_t kExitChipGpio = 101;
inline constexpr std::int32_t kExitChipDisconnect = 102;
inline constexpr std::int32_t kExitChipVerify = 150;
inline constexpr std::int32_t kExitInitializeDisk = 200;
inline constexpr std::int32_t kExitFormatDisk = 201;
inline constexpr std::int32_t kExitCopyCompare = 202;
inline constexpr std::int32_t kExitNoUsableLetter = 203;
inline constexpr std::int32_t kExitSetVolumeName = 210;
inline constexpr std::int32_t kExitTestPerformance = 250;
inline constexpr std::int32_t kExitWriteSpeedTest = 252;
inline constexpr std::int32_t kExitWriteVodd = 300;
inline constexpr std::int32_t kExitCopyFile = 400;
inline constexpr std::int32_t kExitQcTest = 450;
// The link rules of a QC run (also their error codes).
inline constexpr std::int32_t kExitLinkBelowPort = 460;
inline constexpr std::int32_t kExitSpeedBeyondLink = 461;
inline constexpr std::int32_t kExitChipDone = 1000;

struct ExitOutcome {
    std::string text;
    bool passed = false;
};

// The reason text and outcome of a worker exit code ("UNKNOWN" for codes
// outside the table).
ExitOutcome exitText(std::int32_t code);

// Every code of the table in order, for the error list page.
struct ExitCodeEntry {
    std::int32_t code;
    const char* text;
};
const ExitCodeEntry* exitCodeTable(std::size_t& count);

}  // namespace qv::station
