// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace qv::platform {

// Ends the process at once, as a kill would: no destructor runs and no
// buffer is written out (the kill tests stop the station this way).
[[noreturn]] void exitAbruptly();

}  // namespace qv::platform
