// SPDX-License-Identifier: Apache-2.0
#include "platform/sha256.h"

#include <sodium.h>

namespace qv::platform {

std::string sha256Hex(std::string_view bytes) {
    if (sodium_init() < 0) {
        return {};
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

}  // namespace qv::platform
