// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pages/debug_dump.h"

namespace qv::pages {
namespace {

// Exercises the flash dump model through its public calls, with a lambda standing in for the
// device and a real file holding the copy. A scan fills the model's block through the reader, copy
// writes that block to the file, and compare reads the file back and rewrites the lines. The file
// name carries the test name and process id, so tests running side by side do not share it, and it
// is removed before and after each test.
class DebugDumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("qv-compare-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()) + ".temp"))
                    .string();
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::string path_;
    std::uint32_t lastAddress_ = 0xFFFFFFFF;
    int reads_ = 0;
    // Adding the running read count to the index makes two reads differ in every byte: the first
    // starts 01 02, the second 02 03. The lambda captures the fixture, so the model must not
    // outlive it.
    DebugDumpModel::FlashReader reader() {
        return [this](FlashBlock& block, std::uint32_t address) {
            ++reads_;
            lastAddress_ = address;
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<std::uint8_t>(i + reads_);
            }
        };
    }
};

TEST_F(DebugDumpTest, DumpLineFormat) {
    FlashBlock block{};
    for (int i = 0; i < 16; ++i) {
        block[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    const auto lines = formatDumpLines(0x1000, block);
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0],
              "004096\t\t1000\t\tA0\tA1\tA2\tA3\tA4\tA5\tA6\tA7\t\tA8\tA9\tAA\tAB\tAC\tAD\tAE\tAF");
    EXPECT_EQ(lines[255].substr(0, 14), "008176\t\t1FF0\t\t");
}

TEST_F(DebugDumpTest, TypedAddressWinsUntilAListChoice) {
    DebugDumpModel model(reader(), path_);
    model.selectAddress(2);
    model.setAddressText("1A00");
    EXPECT_EQ(model.startAddress(), 0x1A00u);
    model.selectAddress(7);
    EXPECT_EQ(model.addressText(), "");
    EXPECT_EQ(model.startAddress(), 0xA000u);
    model.selectAddress(-1);
    EXPECT_EQ(model.startAddress(), 0u);
}

TEST_F(DebugDumpTest, CopyThenCompareShowsNoDifferences) {
    DebugDumpModel model(reader(), path_);
    EXPECT_FALSE(model.compareEnabled());
    model.compare();
    EXPECT_EQ(model.status(), "Open File Fail");
    model.scan();
    EXPECT_TRUE(model.copyEnabled());
    model.copy();
    EXPECT_EQ(model.status(), "Save to compare.temp");
    EXPECT_EQ(std::filesystem::file_size(path_), 4096u);
    model.compare();
    EXPECT_EQ(model.status(), "Display Copied Data If Differs");
    EXPECT_EQ(
        model.lines()[0],
        "000000\t\t0000\t\t__\t__\t__\t__\t__\t__\t__\t__\t\t\t__\t__\t__\t__\t__\t__\t__\t__\t");

    model.scan();  // a new read changes every byte
    model.compare();
    // The block now starts 02 03 while the file still starts 01 02, so a differing byte is shown
    // with the file's value.
    EXPECT_EQ(model.lines()[0].substr(0, 20), "000000\t\t0000\t\t01\t02\t");
}

TEST_F(DebugDumpTest, NoReadyDeviceShowsZerosAndStillEnablesButtons) {
    DebugDumpModel model([](FlashBlock&, std::uint32_t) {}, path_);
    model.scan();
    EXPECT_TRUE(model.compareEnabled());
    EXPECT_EQ(model.lines()[1].substr(14, 5), "00\t00");
}

TEST_F(DebugDumpTest, ShortCopyFileFillsOnlyTheBeginning) {
    DebugDumpModel model(reader(), path_);
    model.scan();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // compare reads them.
    std::ofstream(path_, std::ios::binary) << std::string(16, '\x01');
    model.compare();
    // Bytes past the short file stay zero in the copy, so they differ from the
    // current dump and show the copy's 00.
    EXPECT_EQ(model.lines()[1].substr(14, 3), "00\t");
}

}  // namespace
}  // namespace qv::pages
