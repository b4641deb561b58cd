// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a simulated station keeps between runs of the program, in a folder
// of its own (--sim-state DIR): each bridge's flash (written sectors only)
// and whether and where it is plugged in. One file, DIR/station-state,
// replaced atomically; a missing file is a fresh station.
//
// File layout: the line "QV250 sim state 1", then per bridge the line
// "bridge <n> plugged <0|1> hub <h> port <p> flash <bytes> sectors <count>"
// followed by <count> records of a 4-byte little-endian sector address and
// the sector's 4096 bytes, and finally the line "end".
#include <string>

#include "platform/sim/station_state.h"

namespace qv::platform::sim {

inline constexpr const char* kSavedStateFileName = "station-state";

// Applies the saved state to the station (lock held by the caller). false
// with `error` naming the file when it cannot be read, is malformed or does
// not fit the station (a bridge or port it does not have, another flash
// size); the station is then left as it was.
bool loadSavedState(StationState& state, const std::string& folder, std::string& error);

// Writes the station's state (lock held by the caller), creating the folder
// when needed. false with `error` when it cannot be written; the previous
// file is then intact.
bool saveState(const StationState& state, const std::string& folder, std::string& error);

}  // namespace qv::platform::sim
