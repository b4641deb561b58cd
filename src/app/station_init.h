// SPDX-License-Identifier: Apache-2.0
#pragma once
// A new station working directory: what `qv250-mp init` makes, and what the
// desktop entry makes in the user's data folder on its first start.
#include <string>
#include <vector>

namespace qv::app {

// True when `dir` holds a station already (an Other.ini).
bool holdsStation(const std::string& dir);

enum class InitOutcome { kMade, kStationThere, kFailed };

struct InitResult {
    InitOutcome outcome = InitOutcome::kFailed;
    std::string error;  // kFailed: "PATH: reason"
    // Files that were there already and were left as they were.
    std::vector<std::string> kept;
};

// Makes `dir` (and its parents) when missing, then Other.ini with every key
// at its default, Profile/, QC Profile/, Log/, FW/ and ErrorList.html. With
// `demo`: a starter MP and QC profile named Demo that Other.ini selects, the
// demo firmware file in FW/ and the simulated station sim-station.ini. A
// folder that holds a station is left untouched (kStationThere); in one
// that does not, a file already there is kept (InitResult::kept).
InitResult initStation(const std::string& dir, bool demo);

// The user's own station folder: $XDG_DATA_HOME/qv250-mp/station, or
// ~/.local/share/qv250-mp/station; "" when neither can be found.
std::string userStationFolder();

// What `profile new` writes without --from: the demo profile without its
// firmware (a setting-only update), and the demo QC profile.
std::string starterMpProfile();
std::string starterQcProfile();

// The file names the demo adds.
inline constexpr const char* kDemoStationFile = "sim-station.ini";
inline constexpr const char* kDemoFirmwareFile = "FW/250ExFW_Demo.bin";

}  // namespace qv::app
