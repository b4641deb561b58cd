// SPDX-License-Identifier: Apache-2.0
#include "platform/sha256.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

// Checks two digests against fixed hex text, and that a NUL inside the input doesn't end it: two
// inputs that differ after it must differ.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::string("\0\x01", 2)).size(), 64u);
    EXPECT_NE(sha256Hex(std::string("\0\x01", 2)), sha256Hex(std::string("\0\x02", 2)));
}

}  // namespace
}  // namespace qv::platform
