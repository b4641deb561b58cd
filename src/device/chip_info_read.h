// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a chip holds, read back from its flash: the identity texts of its
// setting block and the version of the firmware beside it.
#include <string>

#include "platform/platform.h"
#include "station/chip_info.h"
#include "station/station_context.h"

namespace qv::device {

// Reads the setting block at flash address 0 from the chip and tells
// whether it fails the checksum test (a blank chip); a read that fails
// leaves zeros and so counts as blank.
bool settingBlockReadsBlank(const platform::Services& services, const std::string& devicePath);

// The chip information of the slot's first device, by the layout of the
// context's chipCode. Never stores into context.chipInfo (only the scan does).
station::ChipInfo readChipInfo(station::StationContext& context, int slot);

}  // namespace qv::device
