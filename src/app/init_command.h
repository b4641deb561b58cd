// SPDX-License-Identifier: Apache-2.0
#pragma once
// qv250-mp init and qv250-mp profile: a new station and its profiles from
// the command line alone.
#include "app/cli_options.h"

namespace qv::app {

// `init [--demo]` in options.workDir (the current folder when empty).
int runInitCommand(const CliOptions& options);

// `profile new|check|show NAME` in the current working directory.
int runProfileCommand(const CliOptions& options);

}  // namespace qv::app
