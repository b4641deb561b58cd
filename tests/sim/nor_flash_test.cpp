// SPDX-License-Identifier: Apache-2.0
// The flash model on its own: NOR rules over a sparse store.
#include "platform/sim/nor_flash.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::platform::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NorFlash, OnlyWrittenSectorsTakeMemory) {
    NorFlash flash(64u * 1024 * 1024);
    EXPECT_TRUE(flash.storedSectors().empty());
    const Bytes erased(NorFlash::kSectorSize, 0xFF);
    flash.load(0x2000, erased);  // erased bytes into an erased sector store nothing
    flash.program(0x3000, erased, 0, std::nullopt, 0);
    EXPECT_TRUE(flash.storedSectors().empty());

    // A write across a sector boundary and one past the end (it wraps).
    flash.program(0x1FFE, Bytes{0x12, 0x34, 0x56, 0x78}, 0, std::nullopt, 0);
    flash.program(flash.size() - 1, Bytes{0x0F, 0xF0}, 0, std::nullopt, 0);
    EXPECT_EQ(flash.storedSectors(),
              (std::vector<std::uint32_t>{0, 0x1000, 0x2000, flash.size() - 0x1000}));
    Bytes out(6);
    flash.read(0x1FFD, out);
    EXPECT_EQ(out, (Bytes{0xFF, 0x12, 0x34, 0x56, 0x78, 0xFF}));
    out.assign(2, 0);
    flash.read(flash.size() - 1, out);
    EXPECT_EQ(out, (Bytes{0x0F, 0xF0}));
    // Programming only clears bits, in the sparse store as in a chip.
    flash.program(0x1FFE, Bytes{0xF0}, 0, std::nullopt, 0);
    flash.read(0x1FFE, std::span(out).first(1));
    EXPECT_EQ(out[0], 0x10);

    flash.eraseSector(0x1234, 0, 0);
    EXPECT_EQ(flash.storedSectors(),
              (std::vector<std::uint32_t>{0, 0x2000, flash.size() - 0x1000}));
    flash.eraseAll(0, 0);
    EXPECT_TRUE(flash.storedSectors().empty());
    EXPECT_EQ(flash.bytes(), Bytes(flash.size(), 0xFF));
}

}  // namespace
}  // namespace qv::platform::sim
