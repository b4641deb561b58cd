#pragma once
#include "app/cli_options.h"

namespace qv::app {

// CMP_ToolApp: runs the main window and ends the application with its
// result.
int runWindow(int argc, char** argv, const CliOptions& options);
// A message box before the window exists (the Interface check).
void showStartupMessage(int argc, char** argv, const char* text);

}  // namespace qv::app
