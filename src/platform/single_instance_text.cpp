// SPDX-License-Identifier: Apache-2.0
// What every back end's instance lock shares: its file name and its refusal.
#include <cstdlib>
#include <string>

#include "platform/single_instance.h"

namespace qv::platform {

// Turns an instance name into a safe file name part, words a refused start, and reads a holder's
// pid back from lock text. "MP Tool/1" becomes "MP_Tool_1"; different names can therefore share
// one stem.
std::string instanceFileStem(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        out.push_back(plain ? c : '_');
    }
    // Leaves room for the prefix and suffix the lock path adds.
    if (out.size() > 200) {
        out.resize(200);
    }
    return out;
}

std::string refusalText(const SingleInstanceLock& lock) {
    switch (lock.state()) {
        case SingleInstanceLock::State::kAcquired:
            return {};
        case SingleInstanceLock::State::kHeldElsewhere:
            if (lock.holderPid() > 0) {
                return "a station already runs (process " + std::to_string(lock.holderPid()) + ")";
            }
            return "a station already runs";
        case SingleInstanceLock::State::kUnavailable:
            break;
    }
    return "cannot take the single-instance lock " + lock.path() + ": " + lock.error();
}

pid_t pidFromLockText(const char* text) {
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // The number must end the line or the text: "123\n" gives 123, while "12a", "-5" and an empty
    // text give 0.
    return (end != text && (*end == '\n' || *end == '\0') && pid > 0) ? static_cast<pid_t>(pid) : 0;
}

}  // namespace qv::platform
