// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station password is never stored: only a salted hash (libsodium's
// crypto_pwhash_str, Argon2id) lives in Other.ini.
#include <optional>
#include <string>

namespace qv::platform {

// false in a build without libsodium (Windows): nothing is hashed there.
bool passwordHashingAvailable();
// A new salted hash of the password, or nullopt when hashing failed.
std::optional<std::string> hashPassword(const std::string& password);
// true when the password matches the stored hash exactly (case counts).
bool verifyPassword(const std::string& password, const std::string& storedHash);

}  // namespace qv::platform
