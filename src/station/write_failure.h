// SPDX-License-Identifier: Apache-2.0
#pragma once
// The red line of a station file that could not be written (a full or
// read-only disk, a lost folder): it names the file and the system's reason,
// so the operator knows what was not saved and why.
#include <string>

#include "station/notifications.h"

namespace qv::station {

// "Fail to write <file>: <reason>"; `error` is the errno of the failure.
std::string writeFailureText(const std::string& file, int error);

// `path` as the operator reads it: relative to the working directory when
// it lies inside it.
std::string pathInWorkDir(const std::string& workDir, const std::string& path);

// Posts that text as an alert line.
void postWriteFailure(NotificationSink& sink, const std::string& file, int error);

}  // namespace qv::station
