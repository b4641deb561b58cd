// SPDX-License-Identifier: Apache-2.0
#include "platform/host_name.h"

#include <unistd.h>

#include <array>

namespace qv::platform {

// Asks the system for its name; the zero-filled array's spare last byte keeps a truncated name
// terminated.
std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "station";
    }
    return name.data();
}

}  // namespace qv::platform
