// SPDX-License-Identifier: Apache-2.0
#include "station/exit_codes.h"

#include <iterator>

namespace qv::station {
namespace {

// Searched from the top, so codes must be unique: a second entry with the same code would never be
// found by exitText(). The texts are literals and last as long as the program.
constexpr ExitCodeEntry kTable[] = {
    {kExitDiskDone, "Disk Done"},
    {kExitChipDone, "Chip Done"},
    {kExitUndefined, "UNDEFINE FAIL"},
    {kExitUserStop, "User Stop"},
    {kExitDeviceDc, "Device DC"},
    {kExitDeviceDidntComeBack, "Device Didn't Come Back"},
    {kExitNoDiskAvailable, "No Disk Available"},
    {kExitChipUpdate, "Fail: Chip Update"},
    {kExitChipGpio, "Fail: Chip GPIO"},
    {kExitChipDisconnect, "Fail: Chip Disconnect"},
    {kExitChipVerify, "Fail: Chip Verify"},
    {kExitInitializeDisk, "Fail: Initialize Disk"},
    {kExitFormatDisk, "Fail: Format Disk"},
    {kExitCopyCompare, "Fail: Copy Compare"},
    {kExitNoUsableLetter, "Fail: No Usable Letter"},
    {kExitSetVolumeName, "Fail: Set Volume Name"},
    {kExitTestPerformance, "Fail: Test Performance"},
    {kExitWriteSpeedTest, "Fail: Write Speed Test"},
    {kExitWriteVodd, "Fail: Write VODD"},
    {kExitCopyFile, "Fail: Copy File"},
    {kExitQcTest, "Fail: QC Test"},
    {kExitLinkBelowPort, "Fail: USB2.0 Link On USB3.0 Port"},
    {kExitSpeedBeyondLink, "Fail: Speed Beyond Link"},
};

}  // namespace

// Only the two done codes count as passed: kExitUserStop gives "User Stop" and false. A code not
// in the table gives "UNKNOWN" and false, so it is treated as a failure.
ExitOutcome exitText(std::int32_t code) {
    for (const ExitCodeEntry& entry : kTable) {
        if (entry.code == code) {
            return {entry.text, code == kExitDiskDone || code == kExitChipDone};
        }
    }
    return {"UNKNOWN", false};
}

// Hands out the static table itself, with its length in `count`; the caller must not free it.
const ExitCodeEntry* exitCodeTable(std::size_t& count) {
    count = std::size(kTable);
    return kTable;
}

}  // namespace qv::station
