#pragma once
#include "app/cli_options.h"

namespace qv::app {

// Exit statuses of the headless front end.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupRefused = 1;
inline constexpr int kExitRunNotStarted = 2;
inline constexpr int kExitSlotFailed = 3;
inline constexpr int kExitInterfacesDenied = 4;  // a scan met nodes it may not open
inline constexpr int kExitUsage = 64;

// Runs one command without a window, printing one line per notification.
// The working directory is already set; start-up checks are done.
int runHeadless(const CliOptions& options);

}  // namespace qv::app
