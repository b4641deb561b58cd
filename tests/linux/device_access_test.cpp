// SPDX-License-Identifier: Apache-2.0
// Opens, sharing and disk queries on the fake tree's nodes.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "linux/linux_station.h"

namespace qv::tests {
namespace {

using DeviceAccess = LinuxStationTest;

// Opens nodes of a fake device tree through the station's platform object and checks the error
// codes and disk answers that come back. An open lasts as long as the returned object, so the
// inner blocks and the temporaries decide what is still held at each check. The cases cover
// sharing between opens, missing nodes, scratch files on a memory volume, and the device number,
// geometry and partition queries. Bridges are added to the tree before anything is opened on them.
TEST_F(DeviceAccess, ExclusiveOpensConflictButQueriesNeverHoldAnything) {
    const FakeBridge& bridge = tree->addBridge({});
    platform::Platform& platform = station().platform;
    const std::string& path = bridge.sgNodes[0];

    {
        // Queries side by side, and an exclusive open beside them.
        auto queryA = platform.open(path, kQuery);
        auto queryB = platform.open(path, kQuery);
        ASSERT_TRUE(queryA.object && queryB.object);
        auto exclusive = platform.open(path, kExclusiveReadWrite);
        ASSERT_TRUE(exclusive.object) << exclusive.error;

        // While it is held: nothing else opens, not even a query.
        EXPECT_EQ(platform.open(path, kExclusiveReadWrite).error, platform::kErrorSharingViolation);
        EXPECT_EQ(platform.open(path, kSharedReadWrite).error, platform::kErrorSharingViolation);
        EXPECT_EQ(platform.open(path, kQuery).error, platform::kErrorSharingViolation);
    }
    {
        auto shared = platform.open(path, kSharedReadWrite);
        ASSERT_TRUE(shared.object);
        EXPECT_TRUE(platform.open(path, kSharedReadWrite).object);
        EXPECT_EQ(platform.open(path, kExclusiveReadWrite).error, platform::kErrorSharingViolation);
    }
    EXPECT_TRUE(platform.open(path, kExclusiveReadWrite).object);  // all released
}

TEST_F(DeviceAccess, MissingNodesAreNotFound) {
    platform::Platform& platform = station().platform;
    // The two errors differ on purpose: a node name that is not there gives file not found, while
    // an empty path gives path not found.
    EXPECT_EQ(platform.open("/dev/sg99", kSharedReadWrite).error, platform::kErrorFileNotFound);
    EXPECT_EQ(platform.open("", kSharedReadWrite).error, platform::kErrorPathNotFound);
}

// A QC on a tmpfs volume under /dev/shm creates its scratch file there; a
// missing name directly in /dev stays a device that has gone.
TEST_F(DeviceAccess, ScratchFilesAreCreatedBelowDevButNotInDevItself) {
    std::string folder = "/dev/shm/qv-scratch-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the string has to be writable and holds
    // the real folder name afterwards.
    if (::mkdtemp(folder.data()) == nullptr) {
        GTEST_SKIP() << "no writable /dev/shm";
    }
    platform::Platform& platform = station().platform;
    // kCreateAlways is the disposition that lets an open make a file. The later cases use the same
    // options to show where creating is still refused.
    const platform::OpenOptions create{.access = platform::kAccessRead | platform::kAccessWrite,
                                       .disposition = platform::Disposition::kCreateAlways};
    const std::string scratch = folder + "/test.temp";
    {
        auto created = platform.open(scratch, create);
        ASSERT_TRUE(created.object) << created.error;
        const std::vector<std::uint8_t> bytes(4096, 0x5A);
        std::uint32_t done = 0;
        // The return value is the error, 0 for success; the number of bytes written comes back in
        // `done`, so both have to be checked.
        EXPECT_EQ(created.object->write(bytes, done), 0u);
        EXPECT_EQ(done, bytes.size());
    }
    EXPECT_TRUE(platform.open(scratch, kSharedReadWrite).object);
    EXPECT_EQ(platform.deleteFile(scratch), 0u);
    // After the delete the folder still exists, so the answer is file not found. One line down the
    // parent folder itself is missing, which gives path not found.
    EXPECT_EQ(platform.open(scratch, kSharedReadWrite).error, platform::kErrorFileNotFound);
    EXPECT_EQ(platform.open(folder + "/none/test.temp", create).error,
              platform::kErrorPathNotFound);
    EXPECT_EQ(platform.open("/dev/qv-not-a-device", create).error, platform::kErrorFileNotFound);
    // The doubled slash names the same folder. A plain comparison of the text before the last
    // slash would miss that and create an ordinary file in /dev.
    EXPECT_EQ(platform.open("/dev//qv-not-a-device", create).error, platform::kErrorFileNotFound);
    ::rmdir(folder.c_str());
}

TEST_F(DeviceAccess, ADiskAndItsPartitionShareOneDeviceNumber) {
    const FakeBridge& first = tree->addBridge({.port = 1});
    const FakeBridge& second = tree->addBridge({.port = 2});
    platform::Platform& platform = station().platform;

    // EXPECT is used because a fatal ASSERT returns without a value and would not compile in a
    // lambda that returns one. If the open fails, the default number is returned and the test is
    // already marked as failed.
    auto numberOf = [&](const std::string& path) {
        platform::DeviceNumber number;
        auto opened = platform.open(path, kQuery);
        EXPECT_TRUE(opened.object) << path;
        if (opened.object) {
            EXPECT_EQ(opened.object->deviceNumber(number), 0u) << path;
        }
        return number;
    };
    const platform::DeviceNumber sg = numberOf(first.sgNodes[0]);
    const platform::DeviceNumber disk = numberOf("/dev/" + first.diskNames[0]);
    // Adding "1" to the disk's name gives the node of its first partition.
    const platform::DeviceNumber partition = numberOf("/dev/" + first.diskNames[0] + "1");
    const platform::DeviceNumber other = numberOf(second.sgNodes[0]);

    EXPECT_EQ(sg.deviceType, platform::kDeviceTypeDisk);
    EXPECT_EQ(partition.deviceType, platform::kDeviceTypeDisk);
    // The sg node, the disk node and the partition node lead to the same device number, so callers
    // can match them whichever node they opened. The partition number tells them apart: 1 for the
    // partition, 0 for the whole device.
    EXPECT_EQ(sg.deviceNumber, disk.deviceNumber);
    EXPECT_EQ(sg.deviceNumber, partition.deviceNumber);
    EXPECT_EQ(partition.partitionNumber, 1u);
    EXPECT_EQ(sg.partitionNumber, 0u);
    // Without this check a constant device number would pass all the comparisons above.
    EXPECT_NE(sg.deviceNumber, other.deviceNumber);
}

TEST_F(DeviceAccess, GeometryNeedsAMedium) {
    const FakeBridge& loaded = tree->addBridge({.port = 1});
    // Zero sectors stand for a reader without a medium. It can still be opened; only the geometry
    // query reports not ready.
    const FakeBridge& empty = tree->addBridge({.port = 2, .sectors = 0});
    platform::Platform& platform = station().platform;
    auto withMedium = platform.open(loaded.sgNodes[0], kQuery);
    auto withoutMedium = platform.open(empty.sgNodes[0], kQuery);
    ASSERT_TRUE(withMedium.object && withoutMedium.object);
    EXPECT_EQ(withMedium.object->driveGeometry(), 0u);
    EXPECT_EQ(withoutMedium.object->driveGeometry(), platform::kErrorNotReady);
}

TEST_F(DeviceAccess, PartitionInfoAnswersOnlyForADiskWithATable) {
    const FakeBridge& partitioned = tree->addBridge({.port = 1});
    const FakeBridge& bare = tree->addBridge({.port = 2, .withPartition = false});
    // An MBR with one FAT32 (LBA) partition in the disk node's content.
    std::vector<char> sector(512 * 64, 0);
    // The partition table of an MBR starts at byte 446 and the type sits 4 bytes into the entry,
    // at byte 450.
    sector[446 + 4] = 0x0C;
    // The start sector is a little-endian number at byte 454, here 63, and the length follows at
    // byte 458, here 0xC0 or 192 sectors. The upper bytes stay zero from the vector.
    sector[446 + 8] = 63;
    sector[446 + 12] = static_cast<char>(0xC0);
    // The signature 55 AA in the last two bytes marks the sector as an MBR.
    sector[510] = 0x55;
    sector[511] = static_cast<char>(0xAA);
    // The table is written to the disk node's file, while the query below opens the sg node, so
    // the platform has to find the disk that belongs to it. The temporary stream is closed before
    // the open.
    std::ofstream(tree->nodeFile("/dev/" + partitioned.diskNames[0]), std::ios::binary)
        .write(sector.data(), static_cast<std::streamsize>(sector.size()));
    platform::Platform& platform = station().platform;
    const platform::OpenOptions options{
        .access = platform::kAccessRead | platform::kAccessWrite,
        .share = platform::kShareRead | platform::kShareWrite,
        .flags = platform::kFlagNoBuffering,
    };

    auto withTable = platform.open(partitioned.sgNodes[0], options);
    auto withoutTable = platform.open(bare.sgNodes[0], options);
    ASSERT_TRUE(withTable.object && withoutTable.object);
    EXPECT_EQ(withTable.object->partitionInfo(), 0u);
    // Only failure is required for the bare disk; the exact error is left open.
    EXPECT_NE(withoutTable.object->partitionInfo(), 0u);
}

}  // namespace
}  // namespace qv::tests
