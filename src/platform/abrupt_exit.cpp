// SPDX-License-Identifier: Apache-2.0
#include "platform/abrupt_exit.h"

#include <csignal>
#include <cstdlib>

namespace qv::platform {

void exitAbruptly() {
    std::raise(SIGKILL);
    std::_Exit(137);  // not reached: SIGKILL cannot be caught
}

}  // namespace qv::platform
