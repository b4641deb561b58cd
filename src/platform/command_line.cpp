// SPDX-License-Identifier: Apache-2.0
// The POSIX form: argv holds the bytes as they were typed.
#include "platform/command_line.h"

namespace qv::platform {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace qv::platform
