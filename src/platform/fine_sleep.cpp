// SPDX-License-Identifier: Apache-2.0
#include "platform/fine_sleep.h"

#include <sys/prctl.h>

namespace qv::platform {

void prepareFineSleep() {
    // A plain sleep overshoots by the kernel's timer slack (50 us by
    // default); the calling thread's slack is lowered to 1 us.
    thread_local const bool fineSlack = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)fineSlack;
}

}  // namespace qv::platform
