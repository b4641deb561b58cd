// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line's arguments after the program's name, as UTF-8 (on
// Windows from the wide command line: main's argv is the ANSI code page
// there, which has no room for most names).
#include <string>
#include <vector>

namespace qv::platform {

std::vector<std::string> utf8Arguments(int argc, char** argv);

}  // namespace qv::platform
