// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line's commands, each on its own (no station is built):
//   release PROFILE [--note TEXT] | release --show N | releases PROFILE
//   trace SERIAL | line-view [--listen ADDRESS:PORT] [--service NAME | --url URL]
#include <string>
#include <vector>

namespace qv::app {

// True when the first word after the options is one of the commands above.
bool isLineCommand(const std::vector<std::string>& args);
// Runs it; the exit status of docs/cli.md.
int runLineCommand(const std::vector<std::string>& args);

}  // namespace qv::app
