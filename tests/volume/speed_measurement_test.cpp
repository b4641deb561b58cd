// SPDX-License-Identifier: Apache-2.0
#include "volume/speed_measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fake_disk_platform.h"
#include "platform/ini_store.h"
#include "platform/trace.h"

namespace qv::volume {
namespace {

using test::FakeDisk;
using test::FakeDiskPlatform;
using test::FakeVolume;
using test::kMiB;

// MB/s of `blocks` MiB moved in `ms` milliseconds.
double mbps(std::uint64_t blocks, double ms) {
    // Bytes per microsecond equal decimal megabytes per second: 10 blocks in 100 ms are 10485760 /
    // 100000 = 104.86.
    return static_cast<double>(blocks * kMiB) / (ms * 1000.0);
}

// Time moves on the ManualClock alone, so speeds are exact whatever the machine's load. The member
// order matters: fake takes the clock, and services takes all four members above it, so each must
// be built before its user.
class SpeedMeasurement : public ::testing::Test {
  protected:
    platform::ManualClock clock;
    FakeDiskPlatform fake{clock};
    platform::NullTraceSink trace;
    platform::IniStore ini;
    platform::Services services{fake, clock, trace, ini};
};

TEST_F(SpeedMeasurement, ReadSkipsThenTimesOnlyTheReads) {
    FakeDisk& disk = fake.addDisk("disk", 1);
    disk.readMs = 10;
    disk.seekMs = 1000;  // would dominate if position moves were timed
    float speed = -1.0f;
    platform::PlatformError error = 0;
    // The first 10 is the number of blocks to time and the second the number to skip beforehand.
    ASSERT_EQ(measureRead(services, "disk", 10, 10, speed, error), kReadMeasured);

    std::vector<std::uint64_t> expected;
    // Each 1 MiB read is followed by a 1 MiB move forward, so offsets rise by 2 MiB. 10 skipped
    // and 10 timed reads make 20, at 0, 2, up to 38 MiB.
    for (std::uint64_t mib = 0; mib < 40; mib += 2) {
        expected.push_back(mib * kMiB);
    }
    EXPECT_EQ(disk.readOffsets, expected);
    // 10 timed reads of 10 ms make 100 ms. Neither the seeks nor the 500 ms of sleep checked next
    // may enter that span, or the speed would drop.
    EXPECT_NEAR(speed, mbps(10, 100), 1e-3);
    EXPECT_EQ(clock.sleptMs(), 500u);

    const platform::OpenOptions& used = disk.opens.back();
    EXPECT_EQ(used.access, platform::kAccessRead | platform::kAccessWrite);
    EXPECT_EQ(used.share, platform::kShareRead | platform::kShareWrite);
    EXPECT_EQ(used.flags, platform::kFlagNoBuffering | platform::kFlagSequentialScan);
}

TEST_F(SpeedMeasurement, ReadFailures) {
    struct Case {
        const char* name;
        std::function<void(FakeDisk&)> setUp;
        int expected;
        float speed;  // what the in-out speed holds afterwards
        platform::PlatformError error;
        std::size_t reads;
    };
    // With 10 skipped blocks, index 12 is the third timed read, so 13 reads are recorded; index 3
    // lies in the skip phase and all 20 go ahead. On the 25 MiB disk the read at 24 MiB still fits
    // and the 14th, at 26 MiB, moves nothing, which is reported as kErrorHandleEof.
    const std::vector<Case> cases = {
        {"failed timed read ends the phase", [](FakeDisk& d) { d.failRead = 12; }, kReadFailed,
         0.0f, platform::kErrorCrc, 13},
        {"failed skip read is not checked", [](FakeDisk& d) { d.failRead = 3; }, kReadMeasured,
         static_cast<float>(mbps(10, 100)), 0, 20},
        {"disk ends inside the timed span", [](FakeDisk& d) { d.sizeMiB = 25; }, kReadFailed, 0.0f,
         platform::kErrorHandleEof, 14},
        {"device does not open", [](FakeDisk& d) { d.openError = platform::kErrorFileNotFound; },
         kReadCannotOpen, 7.5f, platform::kErrorFileNotFound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clock and platform per case keep recorded reads and elapsed time from carrying over.
        platform::ManualClock caseClock;
        FakeDiskPlatform f{caseClock};
        platform::Services s{f, caseClock, trace, ini};
        FakeDisk& disk = f.addDisk("disk", 1);
        c.setUp(disk);
        // A start value that no case computes: it tells a speed left alone (the open failed) from
        // one reset to 0 (a read failed).
        float speed = 7.5f;
        platform::PlatformError error = 0;
        EXPECT_EQ(measureRead(s, "disk", 10, 10, speed, error), c.expected);
        EXPECT_NEAR(speed, c.speed, 1e-3);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(disk.readOffsets.size(), c.reads);
    }
}

TEST_F(SpeedMeasurement, SizesAboveTwoGiBDoNotOverflow) {
    fake.addDisk("disk", 1).readMs = 10;
    float speed = 0.0f;
    platform::PlatformError error = 0;
    // 3000 MiB are 3145728000 bytes, more than a signed 32-bit integer holds (2147483647). At 10
    // ms a block the reads take 30000 ms.
    ASSERT_EQ(measureRead(services, "disk", 3000, 0, speed, error), kReadMeasured);
    EXPECT_NEAR(speed, mbps(3000, 30000), 1e-3);
}

TEST_F(SpeedMeasurement, SizeOfZeroOrBelowMeasuresNothing) {
    fake.addDisk("disk", 1);
    FakeVolume& volume = fake.addVolume("/mnt/a", 1);
    for (const std::int32_t size : {0, -4}) {
        SCOPED_TRACE(size);
        float speed = 3.0f;
        platform::PlatformError error = 0;
        EXPECT_EQ(measureRead(services, "disk", size, size, speed, error), kReadMeasured);
        EXPECT_EQ(speed, 0.0f);

        // measureWrite keeps a faster speed passed in, so it has to start from 0 for the next
        // check to mean anything.
        speed = 0.0f;
        EXPECT_EQ(measureWrite(services, "disk", size, speed, error), kWriteMeasured);
        EXPECT_EQ(speed, 0.0f);
        EXPECT_TRUE(volume.files.empty());
    }
    EXPECT_TRUE(fake.disk("disk").readOffsets.empty());
}

// Adds one disk and one volume that share device number 1, which is how measureWrite gets from the
// device path to the root for its scratch file.
class WriteMeasurement : public SpeedMeasurement {
  protected:
    void SetUp() override {
        fake.addDisk("disk", 1);
        fake.addVolume("/mnt/a", 1);
    }
    FakeVolume& volume() { return fake.volume("/mnt/a"); }
};

TEST_F(WriteMeasurement, ThreePassesReportTheBestWithTheFlushTimed) {
    // Writes cost nothing: the whole pass time is spent in the flush, so a
    // flush outside the timed span would show an absurd speed.
    volume().flushMs = {163840, 109227, 131072};  // 4.0, 6.0 and 5.0 MB/s
    float speed = 0.0f;
    platform::PlatformError error = 0;
    // 625 MiB are 655360000 bytes; over 109.227 s that is 6.0 MB/s. The best pass is the middle
    // one, so reporting the first, the last or the average would fail.
    ASSERT_EQ(measureWrite(services, "disk", 625, speed, error), kWriteMeasured);
    EXPECT_EQ(volume().passes, 3);
    EXPECT_NEAR(speed, 6.0, 1e-3);
    EXPECT_TRUE(volume().files.empty());
    // One entry: the size is set once for the file, not again for each pass.
    EXPECT_EQ(volume().sizesGiven, std::vector<std::uint64_t>{625 * kMiB});

    // The first open creates the file and the last is the reopen for writing; the flags are
    // checked on the latter.
    const platform::OpenOptions& create = volume().fileOpens.front();
    EXPECT_EQ(create.disposition, platform::Disposition::kCreateAlways);
    const platform::OpenOptions& passes = volume().fileOpens.back();
    EXPECT_EQ(passes.disposition, platform::Disposition::kOpenExisting);
    EXPECT_EQ(passes.share, platform::kShareNone);
    EXPECT_EQ(passes.flags, platform::kFlagNoBuffering | platform::kFlagSequentialScan);
}

TEST_F(WriteMeasurement, BlocksAreNeitherZerosNorCopiesOfEachOther) {
    float speed = 0.0f;
    platform::PlatformError error = 0;
    ASSERT_EQ(measureWrite(services, "disk", 4, speed, error), kWriteMeasured);
    const auto& heads = volume().blockHeads;
    // 4 blocks in each of 3 passes. The set below must keep all 12, so blocks may not repeat
    // between passes either.
    ASSERT_EQ(heads.size(), 12u);
    const std::set<std::vector<std::uint8_t>> distinct(heads.begin(), heads.end());
    EXPECT_EQ(distinct.size(), heads.size());
    for (const auto& head : heads) {
        EXPECT_GT(std::count(head.begin(), head.end(), 0), 0);  // the stamp's high bytes
        // An all-zero block would show 64 zeros in its head.
        EXPECT_LT(std::count(head.begin(), head.end(), 0), 24);
    }
}

// STOP is seen between two blocks: a slow disk is left after one block, not
// after the whole transfer, and the scratch file is gone.
TEST_F(SpeedMeasurement, StopEndsATransferBetweenTwoBlocks) {
    station::Flag stop{0};
    FakeDisk& disk = fake.addDisk("disk", 1);
    FakeVolume& volume = fake.addVolume("/mnt/a", 1);
    disk.afterRead = [&] {
        // 10 skipped reads and 3 timed ones. The flag is raised while the 13th read finishes, so a
        // 14th would mean it was not looked at between blocks.
        if (disk.readOffsets.size() == 13) {
            stop = 1;
        }
    };
    float speed = 5.0f;
    platform::PlatformError error = 0;
    EXPECT_EQ(measureRead(services, "disk", 100, 10, speed, error, &stop), kReadStopped);
    EXPECT_EQ(disk.readOffsets.size(), 13u);
    EXPECT_EQ(speed, 0.0f);

    // The flag stays set after the read, so it must be cleared or the write would be stopped from
    // the outset.
    stop = 0;
    volume.afterWrite = [&] {
        // 100 blocks of the first pass plus 50 of the second. The pass already finished does not
        // save a result: speed must come back as 0.
        if (volume.blockHeads.size() == 150) {
            stop = 1;
        }
    };
    speed = 5.0f;
    EXPECT_EQ(measureWrite(services, "disk", 100, speed, error, &stop), kWriteStopped);
    EXPECT_EQ(volume.blockHeads.size(), 150u);  // the second pass, halfway
    EXPECT_EQ(speed, 0.0f);
    EXPECT_TRUE(volume.files.empty());
}

TEST_F(WriteMeasurement, SpeedPassedInIsKeptWhenFaster) {
    volume().writeMs = 10;  // 104.86 MB/s
    float speed = 500.0f;
    platform::PlatformError error = 0;
    ASSERT_EQ(measureWrite(services, "disk", 4, speed, error), kWriteMeasured);
    EXPECT_EQ(speed, 500.0f);
}

TEST_F(WriteMeasurement, ResultCodesAndTheScratchFile) {
    struct Case {
        const char* name;
        std::function<void(FakeDiskPlatform&)> setUp;
        int expected;
        bool fileLeft;
        platform::PlatformError error;
        float speed;
    };
    // 4 blocks at 10 ms each: 4194304 bytes in 40 ms, or 104.86 MB/s.
    const float fast = static_cast<float>(mbps(4, 40));
    // When a reopen is refused the file created before it is expected to stay, with the sharing
    // violation reported. The first three failures occur before any file error, so error stays 0.
    const std::vector<Case> cases = {
        {"measured", [](FakeDiskPlatform&) {}, kWriteMeasured, false, 0, fast},
        {"no volume of the disk", [](FakeDiskPlatform& f) { f.volume("/mnt/a").deviceNumber = 7; },
         kWriteNoVolume, false, 0, 0.0f},
        {"volume without medium", [](FakeDiskPlatform& f) { f.volume("/mnt/a").geometry = false; },
         kWriteNoVolume, false, 0, 0.0f},
        {"unformatted volume",
         [](FakeDiskPlatform& f) { f.volume("/mnt/a").info.fileSystemName = ""; },
         kWriteNoFileSystem, false, 0, 0.0f},
        {"write-protected volume",
         [](FakeDiskPlatform& f) { f.volume("/mnt/a").createError = platform::kErrorWriteProtect; },
         kWriteNoScratchFile, false, platform::kErrorWriteProtect, 0.0f},
        {"created but cannot be opened again",
         [](FakeDiskPlatform& f) { f.volume("/mnt/a").reopensAllowed = 0; }, kWriteNoScratchFile,
         true, platform::kErrorSharingViolation, 0.0f},
        {"opened once, then no more",
         [](FakeDiskPlatform& f) { f.volume("/mnt/a").reopensAllowed = 1; }, kWriteNoScratchFile,
         true, platform::kErrorSharingViolation, 0.0f},
        {"last write of the last pass fails",
         [](FakeDiskPlatform& f) {
             // Pass and block count from 0: the fourth block of the third pass. Two good passes
             // came before, yet the result is kWriteFailed with speed 0.
             f.volume("/mnt/a").failWrites = {{2, 3}};
         },
         kWriteFailed, false, platform::kErrorWriteFault, 0.0f},
        {"only an early pass fails",
         [](FakeDiskPlatform& f) {
             // The first two passes fail and the third is whole, so the result is kWriteMeasured
             // with that pass's speed, while error still holds the earlier write fault.
             f.volume("/mnt/a").failWrites = {{0, 1}, {1, 0}};
         },
         kWriteMeasured, false, platform::kErrorWriteFault, fast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock caseClock;
        FakeDiskPlatform f{caseClock};
        platform::Services s{f, caseClock, trace, ini};
        f.addDisk("disk", 1);
        f.addVolume("/mnt/a", 1).writeMs = 10;
        // Runs after the disk and volume are added, because volume() throws for an unknown root
        // and a case must be able to override the defaults.
        c.setUp(f);
        float speed = 0.0f;
        platform::PlatformError error = 0;
        EXPECT_EQ(measureWrite(s, "disk", 4, speed, error), c.expected);
        EXPECT_EQ(f.volume("/mnt/a").files.count("/mnt/a/test.temp"), c.fileLeft ? 1u : 0u);
        EXPECT_EQ(error, c.error);
        EXPECT_NEAR(speed, c.speed, 1e-3);
    }
}

}  // namespace
}  // namespace qv::volume
