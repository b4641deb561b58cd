// SPDX-License-Identifier: Apache-2.0
#include "platform/fine_sleep.h"

#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

namespace qv::platform {

void prepareFineSleep() {
    // Windows wakes sleepers on its timer tick (15.6 ms unless a program
    // asks for less); the station's modeled device times are far shorter.
    // The request is process-wide and ends with the process.
    static const bool raised = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)raised;
}

}  // namespace qv::platform
