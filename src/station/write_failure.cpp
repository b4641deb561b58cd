// SPDX-License-Identifier: Apache-2.0
#include "station/write_failure.h"

#include <system_error>

namespace qv::station {

// Words a failed write for the operator and posts it to the sink as an alert tied to no slot.
std::string writeFailureText(const std::string& file, int error) {
    return "Fail to write " + file + ": " + std::generic_category().message(error);
}

std::string pathInWorkDir(const std::string& workDir, const std::string& path) {
    const std::string prefix = workDir + "/";
    // The slash keeps "/work2/a" out of "/work"; the strict size test keeps "/work/" from becoming
    // an empty text.
    if (!workDir.empty() && path.size() > prefix.size() &&
        path.compare(0, prefix.size(), prefix) == 0) {
        return path.substr(prefix.size());
    }
    return path;
}

void postWriteFailure(NotificationSink& sink, const std::string& file, int error) {
    sink.post({WindowMessage::kMessageLine,
               MessageLine{LineKind::kAlert, writeFailureText(file, error), kNoSlot, true}});
}

}  // namespace qv::station
