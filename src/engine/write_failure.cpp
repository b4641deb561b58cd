/*
 * Words a failed file write as an alert line; the error number is looked up as an errno value
 * through generic_category.
 */
#include "engine/write_failure.h"

#include <system_error>

namespace qv::engine {

std::string writeFailureText(const std::string& file, int error) {
    return "Fail to write " + file + ": " + std::generic_category().message(error);
}

void postWriteFailure(NotificationSink& sink, const std::string& file, int error) {
    postMessageLine(sink, writeFailureText(file, error), LineKind::kAlert);
}

}  // namespace qv::engine
