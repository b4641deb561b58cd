// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whether the station takes an operation while it does what it does: the one
// answer every entry point of the engine asks before it starts anything.
// Operations that read or rewrite the slots wait for a running scan to end;
// that is how they are carried out, not a refusal.
#include "station/station_activity.h"

namespace qv::run {

inline constexpr const char* kEraseRefusedText = "Erase All refused: a run is in progress";
inline constexpr const char* kRelinkRefusedText = "Relink All refused: a run is in progress";
inline constexpr const char* kSafeRemovalRefusedText =
    "Safe Removal All refused: a run is in progress";
inline constexpr const char* kCleanPortRefusedText = "Clean Port refused: a run is in progress";
inline constexpr const char* kStartRefusedEraseText = "START refused: Erase All is in progress";
inline constexpr const char* kScanRefusedEraseText = "Scan refused: Erase All is in progress";

enum class Operation {
    kScan,
    // The copies of the run and QC requests made at START: the workers read
    // them without a lock.
    kCopyRequest,
    kStartRun,
    kEraseAll,
    kRelinkAll,
    kSafeRemovalAll,
    kCleanPort,
};

struct Refusal {
    bool refused = false;
    // The alert line the operator is shown; nullptr for a request dropped
    // without a word (the activity in its way ends by itself and says so).
    const char* alert = nullptr;
};

Refusal refusalOf(Operation operation, const station::Activity& now);

}  // namespace qv::run
