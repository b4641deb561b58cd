// SPDX-License-Identifier: Apache-2.0
#pragma once
// The verify chip job: reads one slot's chip back and compares it with what
// the run would write, item by item. Reads only; never retries.
#include <cstdint>

#include "station/station_context.h"

namespace qv::jobs {

// 0 when nothing counted differs, 150 (kExitChipVerify) otherwise; a failure also
// sets the row's reason and, when still unset, the slot's error code (and
// the platform error of a read the bridge did not answer).
std::int32_t verifyChip(station::StationContext& context, int slot);

}  // namespace qv::jobs
