// SPDX-License-Identifier: Apache-2.0
#pragma once
// The window front end: the Qt application around the main window.
#include "app/cli_options.h"

namespace qv::app {

// CMP_ToolApp: runs the main window and ends the application with its
// result. With --user-station the title names the station folder, and
// `madeNow` (the folder was made at this start) says so in a box first.
int runWindow(int argc, char** argv, const CliOptions& options, bool madeNow);
// A message box before the window exists (the Interface check).
void showStartupMessage(int argc, char** argv, const char* text);

}  // namespace qv::app
