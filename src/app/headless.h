// SPDX-License-Identifier: Apache-2.0
#pragma once
// The headless front end: one command run without a window, and the exit
// statuses it ends with (docs/cli.md).
#include "app/cli_options.h"

namespace qv::app {

// Exit statuses of the headless front end.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupRefused = 1;
inline constexpr int kExitRunNotStarted = 2;
inline constexpr int kExitSlotFailed = 3;
// A run that could not keep every slot's record (some wait in Journal/ for
// the next start, or the journal could not take them).
inline constexpr int kExitRecordsNotKept = 4;
// Any other file of the station (Other.ini, a profile, a new working
// directory) that could not be written: the same status, a failed write.
inline constexpr int kExitWriteFailed = kExitRecordsNotKept;
inline constexpr int kExitInterfacesDenied = 5;  // a scan met nodes it may not open
inline constexpr int kExitUsage = 64;

// Runs one command without a window, printing one line per notification.
// The working directory is already set; start-up checks are done.
int runHeadless(const CliOptions& options);

}  // namespace qv::app
