// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station file: an INI text describing a simulated station (format in
// docs/sim-station.md). Parsing is strict: an unknown section or key, a
// repeated key or a value that does not fit is refused with a message
// "<file>:<line>: <key>: <what is wrong>".
#include <string>

#include "platform/sim/station_description.h"

namespace qv::platform::sim {

// Reads and parses the file. false with `error` set when it cannot be read
// or is malformed; `out` is then unchanged.
bool loadStationFile(const std::string& path, StationDescription& out, std::string& error);

// Parses station text; `fileName` names the file in messages and is the
// folder that relative FlashImage paths are taken from.
bool parseStationText(const std::string& text, const std::string& fileName, StationDescription& out,
                      std::string& error);

}  // namespace qv::platform::sim
