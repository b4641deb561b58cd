// SPDX-License-Identifier: Apache-2.0
// Debian ships no Windows build of libsodium, and no weaker hash takes its
// place: this build can neither set nor check a station password.
#include "platform/password_hash.h"

namespace qv::platform {

bool passwordHashingAvailable() {
    return false;
}

std::optional<std::string> hashPassword(const std::string&) {
    return std::nullopt;
}

bool verifyPassword(const std::string&, const std::string&) {
    return false;
}

}  // namespace qv::platform
