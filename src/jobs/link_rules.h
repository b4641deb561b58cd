// SPDX-License-Identifier: Apache-2.0
#pragma once
// The link rules of a QC run: a SuperSpeed bridge that linked at USB 2.0 on
// a port with a SuperSpeed side (a bad connector, cable or solder joint),
// and a measured speed no link of that kind can carry (a cache, or a wrong
// measurement). Both fail the slot with a code of their own.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "station/station_context.h"

namespace qv::jobs {

// Other.ini [Control] CheckUsbLink=1 turns the first rule on; off by default.
inline constexpr const char* kCheckUsbLinkKey = "CheckUsbLink";

// The most data, MB/s of 10^6 bytes, a link of `linkMbps` carries (see
// docs/linux-setup.md for the figures and their sources); 0 when unknown.
double linkCeilingMBps(int linkMbps);

// The facts of the port the slot's bridge is linked on, from the platform,
// with the bridge's own link reading where the platform knows nothing.
platform::UsbPortFacts slotPortFacts(station::StationContext& context, int slot);

// Before the disk types: 0, or station::kExitLinkBelowPort when the rule is
// on and the bridge linked at USB 2.0 on a port with a SuperSpeed twin.
std::int32_t checkLinkBeforeQc(station::StationContext& context, int slot);

// After a type's measurements: 0, or station::kExitSpeedBeyondLink when a
// speed is above what the link carries (said in the message list).
std::int32_t checkSpeedsAgainstLink(station::StationContext& context, int slot,
                                    const std::string& label, float readSpeed, float writeSpeed);

}  // namespace qv::jobs
