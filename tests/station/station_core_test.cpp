// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/trace.h"
#include "station/exit_codes.h"
#include "station/result_record.h"
#include "station/station_context.h"
#include "support/refusing_platform.h"

namespace qv::station {
namespace {

// Opens succeed only for the paths listed as present.
class PresentPathsPlatform final : public qv::test_support::RefusingPlatform {
  public:
    std::set<std::string> present;

    // The path must match an entry exactly, and the options play no part. A listed path gets a
    // real object rather than a null pointer, so the caller can hold and release it as usual.
    platform::OpenResult open(const std::string& path, const platform::OpenOptions&) override {
        if (!present.count(path)) {
            return {platform::kErrorFileNotFound, nullptr};
        }
        return {platform::kSuccess, std::make_unique<NullObject>()};
    }

  private:
    // Stands in for an opened device: calls return 0 and leave their output arguments untouched,
    // so a caller that reads a count or device number sees whatever it put there itself.
    struct NullObject final : platform::OpenObject {
        platform::PlatformError passThrough(platform::RequestFrame&,
                                            std::span<std::uint8_t>) override {
            return 0;
        }
        platform::PlatformError deviceNumber(platform::DeviceNumber&) override { return 0; }
        platform::PlatformError driveGeometry() override { return 0; }
        platform::PlatformError partitionInfo() override { return 0; }
        platform::PlatformError read(std::span<std::uint8_t>, std::uint32_t&) override { return 0; }
        platform::PlatformError write(std::span<const std::uint8_t>, std::uint32_t&) override {
            return 0;
        }
        platform::PlatformError seek(std::int64_t, bool) override { return 0; }
        platform::PlatformError flush() override { return 0; }
        platform::PlatformError setCompressionOff() override { return 0; }
    };
};

class StationCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep the folders apart when several test processes run
        // at the same time.
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-core-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder behind, and process ids come round again,
        // so old files must go before the test starts.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The process has to step out of the folder before it is deleted; otherwise later tests
        // would start in a working directory that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    void writeOtherIni(const std::string& text) {
        std::ofstream(dir_ / "Other.ini", std::ios::binary) << text;
    }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
    PresentPathsPlatform platform_;
    platform::ManualClock clock_;
    platform::NullTraceSink trace_;
    platform::IniStore ini_;
    NotificationQueue queue_;
    // Stays below the four members it is built from, since members are initialised in declaration
    // order.
    platform::Services services_{platform_, clock_, trace_, ini_};
};

TEST_F(StationCoreTest, MissingOtherIniStartsWithDefaultsAndFolders) {
    StationContext context(services_, queue_);
    // Set before the start so that the empty hubPath expected below proves a reset and not just a
    // fresh context.
    context.slots[2].hubPath = "hub";
    engineStart(context);
    EXPECT_EQ(context.qcWaitTime, 0);
    EXPECT_EQ(context.locatePort, 0);
    EXPECT_EQ(context.otherIniPath, (dir_ / "Other.ini").string());
    for (const DeviceSlot& slot : context.slots) {
        EXPECT_TRUE(slot.hubPath.empty());
        // -1 marks a slot without a hub port, and firstDevicePath answers the text "0", not an
        // empty string, when a slot has no path.
        EXPECT_EQ(slot.hubPort, -1);
        EXPECT_EQ(firstDevicePath(slot), "0");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "temp"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Log"));
    EXPECT_EQ(context.slotResult[7][ResultField::kQc25PataWrite], "----");
}

TEST_F(StationCoreTest, NegativeWaitIsZeroAndLocatePortKeepsLowByte) {
    writeOtherIni("[Control]\r\nQCWaitTime=-5\r\nLocatePort=257\r\n");
    StationContext context(services_, queue_);
    engineStart(context);
    EXPECT_EQ(context.qcWaitTime, 0);
    // 257 is 0x101, and its low byte is 0x01, hence port 1.
    EXPECT_EQ(context.locatePort, 1);

    // A second start on the same context must read the file again and replace both values, not
    // keep those of the first start.
    writeOtherIni("[Control]\r\nQCWaitTime=7\r\nLocatePort=2\r\n");
    engineStart(context);
    EXPECT_EQ(context.qcWaitTime, 7);
    EXPECT_EQ(context.locatePort, 2);
}

TEST_F(StationCoreTest, SlotTermsFollowPathsSelectionAndBinding) {
    StationContext context(services_, queue_);
    engineStart(context);
    DeviceSlot& slot = context.slots[0];
    slot.selected = 1;
    EXPECT_FALSE(hasDevice(slot));
    EXPECT_FALSE(isReady(slot));
    // The three terms build on each other: hasDevice needs a path, isReady needs a path and the
    // selection, and takesPart needs the hub path on top of both.
    EXPECT_FALSE(takesPart(slot));  // no hub path even though selected

    // Entries 0 and 1 stay empty, so the search has to step over gaps instead of stopping at the
    // first empty entry.
    slot.paths[2].devicePath = "dev-c";
    EXPECT_EQ(firstDevicePathIndex(slot), 2);
    EXPECT_EQ(firstDevicePath(slot), "dev-c");
    EXPECT_TRUE(isReady(slot));
    EXPECT_FALSE(takesPart(slot));
    slot.hubPath = "hub";
    EXPECT_TRUE(takesPart(slot));
    slot.selected = 0;
    EXPECT_FALSE(isReady(slot));
    EXPECT_FALSE(takesPart(slot));
    EXPECT_EQ(readySlotCount(context), 0);
}

// The return value carries three outcomes: 1 to 4 is the 1-based place the path went to, 0 means
// the slot already holds it, and 5 means all four entries are taken.
TEST(SlotPaths, AddRefusesDuplicatesAndAFifthPath) {
    DeviceSlot slot;
    EXPECT_EQ(addDevicePath(slot, "a"), 1);
    EXPECT_EQ(addDevicePath(slot, "b"), 2);
    EXPECT_EQ(addDevicePath(slot, "a"), 0);
    EXPECT_EQ(addDevicePath(slot, "c"), 3);
    EXPECT_EQ(addDevicePath(slot, "d"), 4);
    EXPECT_EQ(addDevicePath(slot, "e"), 5);
    EXPECT_EQ(slot.paths[3].devicePath, "d");
    slot.paths[1].devicePath.clear();
    EXPECT_EQ(addDevicePath(slot, "e"), 2);  // first free entry
}

TEST_F(StationCoreTest, PruneEmptiesPathsThatNoLongerOpen) {
    DeviceSlot slot;
    slot.paths[0].devicePath = "gone";
    slot.paths[1].devicePath = "here";
    platform_.present = {"here"};
    pruneDevicePaths(platform_, slot);
    // Pruning blanks the entry where it stands and moves nothing up, so "here" keeps index 1.
    EXPECT_EQ(slot.paths[0].devicePath, "");
    EXPECT_EQ(slot.paths[1].devicePath, "here");
    EXPECT_EQ(firstDevicePath(slot), "here");
}

TEST_F(StationCoreTest, ClearBindingsKeepsSelectionAndPool) {
    StationContext context(services_, queue_);
    engineStart(context);
    context.slots[3].selected = 1;
    context.slots[3].hubPath = "hub";
    context.slots[3].hubPort = 2;
    context.slots[3].paths[0].devicePath = "dev";
    // The pool path equals the slot's own path, which shows that clearing the slot does not reach
    // into the pool.
    context.poolPath[0] = "dev";
    clearSlotBindings(context);
    EXPECT_EQ(context.slots[3].selected, 1);
    EXPECT_EQ(context.slots[3].hubPort, -1);
    EXPECT_EQ(firstDevicePath(context.slots[3]), "0");
    EXPECT_EQ(context.poolPath[0], "dev");
}

TEST(ExitCodes, TextAndOutcome) {
    struct Case {
        std::int32_t code;
        const char* text;
        bool passed;
    };
    const Case cases[] = {
        {0, "Disk Done", true},
        {1000, "Chip Done", true},
        {1, "UNDEFINE FAIL", false},
        {3, "User Stop", false},
        {10, "Device DC", false},
        {20, "Device Didn't Come Back", false},
        {21, "No Disk Available", false},
        {100, "Fail: Chip Update", false},
        {102, "Fail: Chip Disconnect", false},
        {150, "Fail: Chip Verify", false},
        {250, "Fail: Test Performance", false},
        {450, "Fail: QC Test", false},
        {460, "Fail: USB2.0 Link On USB3.0 Port", false},
        {461, "Fail: Speed Beyond Link", false},
        {7, "UNKNOWN", false},
        {-1, "UNKNOWN", false},
    };
    for (const Case& c : cases) {
        const ExitOutcome outcome = exitText(c.code);
        EXPECT_EQ(outcome.text, c.text) << c.code;
        EXPECT_EQ(outcome.passed, c.passed) << c.code;
    }
    std::size_t count = 0;
    exitCodeTable(count);
    EXPECT_EQ(count, 23u);
}

TEST_F(StationCoreTest, FirstFailureIsKept) {
    StationContext context(services_, queue_);
    engineStart(context);
    setErrorCodeIfUnset(context, 1, 150);
    // Slot 1 already holds 150, so the later 3 is dropped, while slot 2 is still unset and takes
    // it.
    setErrorCodeIfUnset(context, 1, 3);
    setErrorCodeIfUnset(context, 2, 3);
    EXPECT_EQ(context.errorCode[1], 150);
    EXPECT_EQ(context.errorCode[2], 3);
}

TEST(ResultRecordLayout, RowColumnsAreAPermutationWithHeaders) {
    std::set<int> columns;
    for (int i = 0; i < kResultFieldCount; ++i) {
        columns.insert(rowColumn(static_cast<ResultField>(i)));
    }
    // The set drops duplicates, so 35 distinct values with lowest 1 and highest 35 can only be the
    // columns 1 to 35, each used once.
    EXPECT_EQ(columns.size(), 35u);
    EXPECT_EQ(*columns.begin(), 1);
    EXPECT_EQ(*columns.rbegin(), 35);
    EXPECT_EQ(rowColumn(ResultField::kErrorCode), 34);
    EXPECT_EQ(fieldAtColumn(6), ResultField::kProductCode);
    EXPECT_STREQ(resultHeaderText(ResultField::kWriteSpeed), "WriteSpeed");
    EXPECT_STREQ(resultHeaderText(ResultField::kQc35PataRead), "QC 3.5\"PATA Read");
}

TEST(ResultRecordLayout, TextFieldsWrapInApostrophesAndUnwrapOnlyWhenWrapped) {
    EXPECT_EQ(wrappedInApostrophes("0001"), "'0001'");
    EXPECT_EQ(wrappedInApostrophes(""), "''");
    EXPECT_EQ(unwrappedFromApostrophes(wrappedInApostrophes("a'b")), "a'b");
    EXPECT_EQ(unwrappedFromApostrophes("''"), "");
    for (const char* bare : {"'", "'0001", "0001'", "0001"}) {
        EXPECT_EQ(unwrappedFromApostrophes(bare), bare);
    }
    EXPECT_TRUE(isUnfilledField(""));
    EXPECT_TRUE(isUnfilledField("----"));
    EXPECT_FALSE(isUnfilledField("---"));
    EXPECT_FALSE(isUnfilledField("'----'"));
}

}  // namespace
}  // namespace qv::station
