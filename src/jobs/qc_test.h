// SPDX-License-Identifier: Apache-2.0
#pragma once
// The disk phase of a QC run: for every ticked disk type, find the slot's
// volume with the type's label and judge its read and write speed against
// the type's minimums (or only confirm it is there).
#include <cstdint>

#include "station/station_context.h"

namespace qv::jobs {

inline constexpr std::int32_t kQcPassed = 0;
inline constexpr std::int32_t kQcFailed = 450;
// The link rules' results (jobs/link_rules.h), the slot's exit codes as well.
inline constexpr std::int32_t kQcLinkBelowPort = 460;
inline constexpr std::int32_t kQcBeyondLink = 461;

// Results of one disk type; also the slot error codes they set.
inline constexpr std::int32_t kQcTypePassed = 0;
inline constexpr std::int32_t kQcTypeStopped = 3;
inline constexpr std::int32_t kQcTypeTooSlow = 250;
inline constexpr std::int32_t kQcTypeNoDisk = 452;
inline constexpr std::int32_t kQcTypeBeyondLink = 461;
// Slot error codes of a measurement that could not start or failed.
inline constexpr std::int32_t kQcMeasurementNotStarted = 256;
inline constexpr std::int32_t kQcMeasurementFailed = 253;

inline constexpr int kQcDiskTypes = 3;

// 0 when every ticked type passed, else 450, or 460 / 461 from the link
// rules (460 before any type runs). Every ticked type runs otherwise.
std::int32_t runQcTest(station::StationContext& context, int slot);

// One disk type (0 SATA, 1 3.5" PATA, 2 2.5" PATA): 0, 3, 250, 452 or 461.
std::int32_t runQcType(station::StationContext& context, int slot, int typeIndex);

}  // namespace qv::jobs
