// SPDX-License-Identifier: Apache-2.0
#include "volume/volume_access.h"

#include <gtest/gtest.h>

#include "fake_disk_platform.h"
#include "platform/ini_store.h"
#include "platform/trace.h"

namespace qv::volume {
namespace {

using test::FakeDiskPlatform;

class VolumeAccess : public ::testing::Test {
  protected:
    // Members are initialized in declaration order: the clock has to precede the fake built on it,
    // and services has to come after all four members it is built from.
    platform::ManualClock clock;
    FakeDiskPlatform fake{clock};
    platform::NullTraceSink trace;
    platform::IniStore ini;
    platform::Services services{fake, clock, trace, ini};
};

TEST_F(VolumeAccess, FindDriveLetterResults) {
    struct Case {
        const char* name;
        std::function<void(FakeDiskPlatform&)> setUp;
        std::int32_t expected;
        std::string root;  // "" = left as it was ("untouched")
    };
    const std::vector<Case> cases = {
        {"volume with geometry",
         [](FakeDiskPlatform& f) {
             f.addVolume("/mnt/other", 9);
             f.addVolume("/mnt/a", 4);
         },
         kVolumeFound, "/mnt/a"},
        {"no medium", [](FakeDiskPlatform& f) { f.addVolume("/mnt/a", 4).geometry = false; },
         kVolumeNoGeometry, "/mnt/a"},
        {"first matching root wins",
         [](FakeDiskPlatform& f) {
             f.addVolume("/mnt/a", 4).geometry = false;
             f.addVolume("/mnt/b", 4);
         },
         kVolumeNoGeometry, "/mnt/a"},
        {"same number but not a disk",
         [](FakeDiskPlatform& f) {
             f.addVolume("/mnt/cd", 4).deviceType = 2;
             f.addVolume("/mnt/b", 4);
         },
         kVolumeFound, "/mnt/b"},
        {"volume that does not open is skipped",
         [](FakeDiskPlatform& f) {
             f.addVolume("/mnt/held", 4).opens = false;
             f.addVolume("/mnt/b", 4);
         },
         kVolumeFound, "/mnt/b"},
        {"no volume of the device", [](FakeDiskPlatform& f) { f.addVolume("/mnt/other", 9); },
         kVolumeNotFound, ""},
        {"device path does not open",
         [](FakeDiskPlatform& f) {
             f.disk("disk4").openError = platform::kErrorFileNotFound;
             f.addVolume("/mnt/a", 4);
         },
         kDeviceCannotAsk, ""},
        {"device does not answer its number",
         [](FakeDiskPlatform& f) {
             f.disk("disk4").answersNumber = false;
             f.addVolume("/mnt/a", 4);
         },
         kDeviceCannotAsk, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock caseClock;
        FakeDiskPlatform f{caseClock};
        f.addDisk("disk4", 4);
        c.setUp(f);
        std::string root = "untouched";
        EXPECT_EQ(findVolumeRoot(f, "disk4", root), c.expected);
        EXPECT_EQ(root, c.root.empty() ? "untouched" : c.root);
    }
}

TEST_F(VolumeAccess, TwentySixthRootIsNeverTried) {
    fake.addDisk("disk4", 4);
    for (int i = 0; i < 25; ++i) {
        fake.addVolume("/mnt/v" + std::to_string(i), 100 + i);
    }
    fake.addVolume("/mnt/z", 4);  // where the letter Z would be
    std::string root;
    EXPECT_EQ(findVolumeRoot(fake, "disk4", root), kVolumeNotFound);
    EXPECT_EQ(root, "");

    fake.volume("/mnt/v24").deviceNumber = 4;  // the letter Y
    EXPECT_EQ(findVolumeRoot(fake, "disk4", root), kVolumeFound);
    EXPECT_EQ(root, "/mnt/v24");
}

TEST_F(VolumeAccess, PartitionInfoAndFileSystemName) {
    fake.addDisk("table", 1);
    fake.addDisk("bare", 2).partitioned = false;
    fake.addDisk("gone", 3).openError = platform::kErrorDevNotExist;
    EXPECT_EQ(partitionInfoStatus(fake, "table"), 0);
    EXPECT_EQ(partitionInfoStatus(fake, "bare"), 1);
    EXPECT_EQ(partitionInfoStatus(fake, "gone"), 1);
    EXPECT_EQ(partitionInfoStatus(fake, "missing"), 1);
    const platform::OpenOptions& used = fake.disk("table").opens.back();
    EXPECT_EQ(used.access, platform::kAccessRead | platform::kAccessWrite);
    EXPECT_EQ(used.share, platform::kShareRead | platform::kShareWrite);
    EXPECT_EQ(used.flags, platform::kFlagNoBuffering);

    fake.addVolume("/mnt/fat", 1);
    fake.addVolume("/mnt/raw", 2).info.fileSystemName = "";
    fake.addVolume("/mnt/long", 3).info.fileSystemName = "AVeryLongFileSystemName";
    fake.addVolume("/mnt/dead", 4).readable = false;
    EXPECT_EQ(fileSystemName(fake, "/mnt/fat"), "FAT32");
    EXPECT_EQ(fileSystemName(fake, "/mnt/raw"), "");
    EXPECT_EQ(fileSystemName(fake, "/mnt/long"), "AVeryLongFileSystem");
    EXPECT_EQ(fileSystemName(fake, "/mnt/dead"), "");
}

class LabelSearch : public VolumeAccess {
  protected:
    station::DeviceSlot slot;

    // Disk i of the slot at entry i, its volume at /mnt/i.
    test::FakeVolume& addEntry(int entry, const std::string& label, bool caseSensitive) {
        const std::string path = "disk" + std::to_string(entry);
        // Disk and volume are paired by the number entry + 10: entry 2 gives disk2 and /mnt/2,
        // both with number 12.
        fake.addDisk(path, static_cast<std::uint32_t>(entry + 10));
        slot.paths[entry].devicePath = path;
        test::FakeVolume& v =
            fake.addVolume("/mnt/" + std::to_string(entry), static_cast<std::uint32_t>(entry + 10));
        v.info.label = label;
        v.info.fileSystemFlags = caseSensitive ? platform::kFsCaseSensitiveSearch : 0;
        v.info.fileSystemName = caseSensitive ? "ext4" : "FAT32";
        return v;
    }
};

TEST_F(LabelSearch, MissingLabelPausesOneSecondBetweenAttempts) {
    addEntry(0, "OTHER", false);
    for (const auto& [wait, expectedMs] :
         std::vector<std::pair<int, std::uint64_t>>{{0, 0}, {3, 3000}, {-5, 0}}) {
        SCOPED_TRACE(wait);
        const std::uint64_t before = clock.sleptMs();
        const VolumeMatch match = findVolumeByLabel(services, slot, "QCSATA", wait);
        EXPECT_EQ(match.devicePath, "");
        EXPECT_EQ(clock.sleptMs() - before, expectedMs);
    }
}

TEST_F(LabelSearch, FoundOnFirstAttemptDoesNotWait) {
    addEntry(0, "QCSATA", false);
    const VolumeMatch match = findVolumeByLabel(services, slot, "QCSATA", 20);
    EXPECT_EQ(match.devicePath, "disk0");
    EXPECT_EQ(clock.sleptMs(), 0u);
    EXPECT_EQ(slot.paths[0].driveLetter, "/mnt/0");
}

TEST_F(LabelSearch, VolumeMountedDuringTheWaitIsFound) {
    addEntry(0, "QCSATA", false).mountedAtMs = 2500;
    const VolumeMatch match = findVolumeByLabel(services, slot, "QCSATA", 10);
    EXPECT_EQ(match.devicePath, "disk0");
    // Attempts at 0, 1 and 2 s miss; the one at 3 s finds it and returns.
    EXPECT_EQ(clock.sleptMs(), 3000u);
}

TEST_F(LabelSearch, CaseRulesFollowTheFileSystem) {
    struct Case {
        const char* wanted;
        const char* stored;
        bool caseSensitive;
        bool found;
        // The wanted label as it stood after the search, which is reported even when nothing
        // matched, as in the third row.
        const char* compared;
    };
    const Case cases[] = {
        {"qcsata", "QCSATA", false, true, "QCSATA"},
        {"QcSata", "QCSATA", false, true, "QCSATA"},
        {"qcsata", "QCSATA", true, false, "qcsata"},
        {"QcSata", "QcSata", true, true, "QcSata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + " on " + c.stored);
        platform::ManualClock caseClock;
        FakeDiskPlatform f{caseClock};
        platform::Services s{f, caseClock, trace, ini};
        station::DeviceSlot caseSlot;
        f.addDisk("disk0", 10);
        caseSlot.paths[0].devicePath = "disk0";
        test::FakeVolume& v = f.addVolume("/mnt/0", 10);
        v.info.label = c.stored;
        // The flag alone selects the comparison rule here; the file system name is left at its
        // default.
        v.info.fileSystemFlags = c.caseSensitive ? platform::kFsCaseSensitiveSearch : 0;
        const VolumeMatch match = findVolumeByLabel(s, caseSlot, c.wanted, 0);
        EXPECT_EQ(match.devicePath, c.found ? "disk0" : "");
        EXPECT_EQ(match.comparedLabel, c.compared);
    }
}

TEST_F(LabelSearch, UpperCaseStaysForLaterVolumes) {
    // A case-blind volume seen first turns the wanted label upper case, so
    // the exact-case label on the case-sensitive volume after it is missed.
    addEntry(0, "OTHER", false);
    addEntry(1, "qcsata", true);
    const VolumeMatch match = findVolumeByLabel(services, slot, "qcsata", 0);
    EXPECT_EQ(match.devicePath, "");
    // The upper-case result proves that the first volume was examined and changed the label,
    // rather than being passed over.
    EXPECT_EQ(match.comparedLabel, "QCSATA");
}

TEST_F(LabelSearch, OnlyEntriesZeroToTwoAreSearched) {
    addEntry(0, "A", false);
    // Entry 1 stays empty, so finding disk2 also shows that a gap does not end the search.
    addEntry(2, "C", false);
    addEntry(3, "D", false);
    EXPECT_EQ(findVolumeByLabel(services, slot, "C", 0).devicePath, "disk2");
    EXPECT_EQ(findVolumeByLabel(services, slot, "D", 0).devicePath, "");
}

TEST_F(LabelSearch, FreedEntryWithAnOldRootIsNotAnswered) {
    addEntry(0, "QCSATA", false);
    slot.paths[0].driveLetter = "/mnt/0";
    // The volume is still mounted with the right label and the entry still names its root, yet
    // without a device path there is nothing to answer with.
    slot.paths[0].devicePath.clear();
    EXPECT_EQ(findVolumeByLabel(services, slot, "QCSATA", 0).devicePath, "");
}

}  // namespace
}  // namespace qv::volume
