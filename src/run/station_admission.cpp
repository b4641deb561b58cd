// SPDX-License-Identifier: Apache-2.0
#include "run/station_admission.h"

namespace qv::run {
namespace {

constexpr Refusal kTaken{};
constexpr Refusal kDropped{true, nullptr};

// Maintenance works on the very devices a run's workers own.
Refusal refusedDuringRun(const station::Activity& now, const char* alert) {
    return now.running ? Refusal{true, alert} : kTaken;
}

}  // namespace

Refusal refusalOf(Operation operation, const station::Activity& now) {
    switch (operation) {
        case Operation::kScan:
            // A scan rewrites the slots' paths, which a run's workers read,
            // and its tiles would hide the erase workers' statuses.
            if (now.scanning || now.running) {
                return kDropped;
            }
            return now.erasing > 0 ? Refusal{true, kScanRefusedEraseText} : kTaken;
        case Operation::kCopyRequest:
            return now.running ? kDropped : kTaken;
        case Operation::kStartRun:
            if (now.running) {
                return kDropped;
            }
            // The erase workers write the very devices the jobs would write.
            return now.erasing > 0 ? Refusal{true, kStartRefusedEraseText} : kTaken;
        case Operation::kEraseAll:
            return refusedDuringRun(now, kEraseRefusedText);
        case Operation::kRelinkAll:
            return refusedDuringRun(now, kRelinkRefusedText);
        case Operation::kSafeRemovalAll:
            return refusedDuringRun(now, kSafeRemovalRefusedText);
        case Operation::kCleanPort:
            return refusedDuringRun(now, kCleanPortRefusedText);
    }
    return kDropped;
}

}  // namespace qv::run
