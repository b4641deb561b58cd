// SPDX-License-Identifier: Apache-2.0
#include "platform/password_hash.h"

#include <sodium.h>

namespace qv::platform {
namespace {

bool sodiumReady() {
    // sodium_init is idempotent and thread-safe; a negative answer means the
    // library cannot be used at all.
    return sodium_init() >= 0;
}

}  // namespace

bool passwordHashingAvailable() {
    return true;
}

std::optional<std::string> hashPassword(const std::string& password) {
    if (!sodiumReady()) {
        return std::nullopt;
    }
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: the prompt must answer within a fraction of a second.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return std::nullopt;
    }
    return std::string(out);
}

bool verifyPassword(const std::string& password, const std::string& storedHash) {
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES || !sodiumReady()) {
        return false;
    }
    char hash[crypto_pwhash_STRBYTES] = {};
    storedHash.copy(hash, storedHash.size());
    return crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0;
}

}  // namespace qv::platform
