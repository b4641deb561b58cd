// SPDX-License-Identifier: Apache-2.0
#pragma once
// SHA-256 (libsodium's), as lower-case hexadecimal: the checksum a line
// stores with every released firmware file.
#include <string>
#include <string_view>

namespace qv::platform {

// 64 hex digits; "" when the library cannot be used.
std::string sha256Hex(std::string_view bytes);

}  // namespace qv::platform
