// SPDX-License-Identifier: Apache-2.0
#pragma once
// The update chip job: erase, write and read back the flash of one slot's
// device (setting block, and firmware for setup type 1) in up to five
// attempts. Runs on the slot's worker thread; returns a worker exit code.
#include <cstdint>

#include "station/station_context.h"

namespace qv::jobs {

// 0 passed, 3 "User Stop", 100 "Over Retry Limit", 102 "Device DC".
std::int32_t updateChip(station::StationContext& context, int slot, station::SetupType setupType);

// Steps of one attempt: 0 or a non-zero step result; each stores its step
// code in the slot's errorCode (first failure of the run only).
int eraseWholeChip(station::StationContext& context, int slot);
int writeFirmwareRegion(station::StationContext& context, int slot);
int writeSettingBlock(station::StationContext& context, int slot);

}  // namespace qv::jobs
