// SPDX-License-Identifier: Apache-2.0
#include "platform/abrupt_exit.h"

#include <windows.h>

#include <cstdlib>

namespace qv::platform {

void exitAbruptly() {
    // What Task Manager's "End task" does; 137 as a shell shows a SIGKILL.
    ::TerminateProcess(::GetCurrentProcess(), 137);
    std::_Exit(137);
}

}  // namespace qv::platform
