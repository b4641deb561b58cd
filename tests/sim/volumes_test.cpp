// SPDX-License-Identifier: Apache-2.0
// The simulated disks and volumes as the disk checks and the scan use them.
#include <gtest/gtest.h>

#include "sim/sim_fixture.h"

namespace qv::platform::sim {
namespace {

using testing::AlignedBytes;
using testing::kExclusive;
using testing::kQuery;
using testing::kShared;
using testing::oneHub;
using testing::SimRig;

// Exercises the simulated station through the calls that disk checks and scans make: listing
// interfaces, finding a bridge's hub and port, opening disks, volumes and files, and reading or
// writing through the handles. Most tests build a SimRig from a short station text, then turn a
// bridge and disk number into a path or volume root and open that. State lives in the station, so
// plugging, ejecting or holding a handle changes what later calls return. Handles release their
// claim when their object goes out of scope, which is why many steps sit in their own braces.
constexpr std::uint32_t kMiB = 1 << 20;

// Options for a scratch file: read and write access, shared with nobody unless the caller says
// otherwise. Buffering is off, so buffers passed to the handle must be sector-aligned.
OpenOptions fileOptions(Disposition disposition, unsigned share = kShareNone) {
    return {kAccessRead | kAccessWrite, share, kFlagNoBuffering | kFlagSequentialScan, disposition};
}

TEST(SimVolumes, InterfacesHubsAndPortsOfTheStation) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=3\nDisks=2\n[Bridge2]\nHub=1\nPort=1\n"));
    std::vector<DiskInterface> interfaces;
    ASSERT_EQ(rig.station.listDiskInterfaces(interfaces), kSuccess);
    // Two disks on bridge 1 and one on bridge 2 make three interfaces. They come in bridge order,
    // not port order: bridge 2 sits on port 1 yet is listed last.
    ASSERT_EQ(interfaces.size(), 3u);
    // Disks of one bridge share a parent id, and that id is what leads back to the hub and port.
    EXPECT_EQ(interfaces[0].parentId, interfaces[1].parentId);
    EXPECT_NE(interfaces[0].parentId, interfaces[2].parentId);
    EXPECT_EQ(interfaces[2].path, rig.path(2));
    std::string hub;
    int port = 0;
    ASSERT_TRUE(rig.station.locateHubPort(interfaces[0].parentId, hub, port));
    EXPECT_EQ(port, 3);
    EXPECT_TRUE(rig.station.hubPathOpens(hub));
    EXPECT_FALSE(rig.station.hubPathOpens("sim://hub2"));
    rig.station.unplug(1);
    // The parent id was taken before the unplugging. It finds nothing while the bridge is away,
    // and works again without a new listing once the bridge is back.
    EXPECT_FALSE(rig.station.locateHubPort(interfaces[0].parentId, hub, port));
    // Moved to another port, the bridge answers from there.
    ASSERT_TRUE(rig.station.plug(1, 1, 4));
    ASSERT_TRUE(rig.station.locateHubPort(interfaces[0].parentId, hub, port));
    EXPECT_EQ(port, 4);
    EXPECT_FALSE(rig.station.plug(2, 1, 4));  // taken
    EXPECT_FALSE(rig.station.plug(2, 1, 5));  // no such port
}

// Four disks on one bridge, each in a different state: FAT32, ext4, unpartitioned without a file
// system, and size 0. The table shows which question fails for which disk, since the answers do
// not fail together.
TEST(SimVolumes, VolumeInformationFollowsTheDisk) {
    SimRig rig(
        oneHub("[Bridge1]\nHub=1\nPort=1\nDisks=4\n"
               "Disk1Label=QCSATA\n"
               "Disk2Label=Linux\nDisk2FileSystem=ext4\n"
               "Disk3FileSystem=none\nDisk3Partitioned=0\n"
               "Disk4SizeMiB=0\n"));
    struct Case {
        int disk;
        PlatformError info;
        std::string label;
        std::string fileSystem;
        std::uint32_t flags;
        PlatformError geometry;
        PlatformError partition;
    };
    // Disk 3 has no file system, so its volume answers with an empty label and name, and only the
    // partition query is refused. Disk 4 has size 0 and reports not ready to all three questions.
    const Case cases[] = {
        {1, kSuccess, "QCSATA", "FAT32", 0, kSuccess, kSuccess},
        {2, kSuccess, "Linux", "ext4", kFsCaseSensitiveSearch, kSuccess, kSuccess},
        {3, kSuccess, "", "", 0, kSuccess, kErrorNotSupported},
        {4, kErrorNotReady, "", "", 0, kErrorNotReady, kErrorNotReady},
    };
    // The disk of size 0 counts too: it keeps a volume root although it is not ready.
    ASSERT_EQ(rig.station.volumeRoots().size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        const std::string root = rig.station.volumeRootOf(1, c.disk);
        VolumeInformation info;
        EXPECT_EQ(rig.station.volumeInformation(root, info), c.info);
        if (c.info == kSuccess) {
            EXPECT_EQ(info.label, c.label);
            EXPECT_EQ(info.fileSystemName, c.fileSystem);
            EXPECT_EQ(info.fileSystemFlags, c.flags);
        }
        auto disk = rig.station.open(rig.path(1, c.disk), kQuery);
        auto volume = rig.station.openVolume(root, kQuery);
        // Both opens must work even for the disk that is not ready, because a query handle and its
        // device number do not depend on a medium.
        ASSERT_NE(disk.object, nullptr);
        ASSERT_NE(volume.object, nullptr);
        DeviceNumber d;
        DeviceNumber v;
        ASSERT_EQ(disk.object->deviceNumber(d), kSuccess);
        ASSERT_EQ(volume.object->deviceNumber(v), kSuccess);
        // Equal device numbers are what lets a caller match a volume to the disk it lies on.
        EXPECT_EQ(d.deviceNumber, v.deviceNumber);
        EXPECT_EQ(v.deviceType, kDeviceTypeDisk);
        EXPECT_EQ(volume.object->driveGeometry(), c.geometry);
        EXPECT_EQ(disk.object->partitionInfo(), c.partition);
    }
}

TEST(SimVolumes, NoticesFollowPlugAndUnplugAndRootsAreReused) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\n[Bridge2]\nHub=1\nPort=2\nDisks=2\n"));
    // A reference to the growing list, so the counts below are running totals: one removal, then
    // one arrival, then two more.
    auto& notices = rig.recordNotices();
    EXPECT_EQ(rig.station.volumeRoots(),
              (std::vector<std::string>{"sim://vol/1", "sim://vol/2", "sim://vol/3"}));
    ASSERT_TRUE(rig.station.unplug(1));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].arrival);
    EXPECT_EQ(notices[0].root, "sim://vol/1");
    EXPECT_EQ(rig.station.open(rig.path(1), kShared).error, kErrorFileNotFound);
    ASSERT_TRUE(rig.station.plug(1));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1].arrival);
    // The returning disk gets its old root back, not a fourth one, so a root names a place that
    // can be filled again.
    EXPECT_EQ(notices[1].root, "sim://vol/1");
    EXPECT_EQ(rig.station.requestEject(rig.station.parentId(2)), kSuccess);
    // Ejecting bridge 2 takes both of its disks away and sends one notice for each: 2 so far plus
    // 2 makes 4.
    EXPECT_EQ(notices.size(), 4u);
    EXPECT_EQ(rig.station.volumeRoots(), (std::vector<std::string>{"sim://vol/1"}));
}

// Follows one file from not found, through creation, writing and reading back, to deletion. The
// handles live in separate blocks because each is unshared and would otherwise block the reopening
// and the delete.
TEST(SimVolumes, ScratchFileLifecycle) {
    SimRig rig;
    const std::string root = rig.station.volumeRootOf(1, 1);
    const std::string file = root + "/test.temp";
    EXPECT_EQ(rig.station.open(file, fileOptions(Disposition::kOpenExisting)).error,
              kErrorFileNotFound);
    {
        auto created = rig.station.open(file, fileOptions(Disposition::kCreateAlways));
        ASSERT_NE(created.object, nullptr);
        // Not shared: nobody else gets in, and it cannot be deleted.
        EXPECT_EQ(rig.station.open(file, fileOptions(Disposition::kOpenExisting)).error,
                  kErrorSharingViolation);
        EXPECT_EQ(rig.station.deleteFile(file), kErrorSharingViolation);
        AlignedBytes block(kMiB, 0x5A);
        std::uint32_t done = 0;
        // The file is made 2 MiB long but only its first half is written. The read further down
        // relies on this: the last byte of the first MiB is 0x5A and the next byte is 0.
        EXPECT_EQ(created.object->setFileSize(2 * kMiB), kSuccess);
        EXPECT_EQ(created.object->write(block.span(), done), kSuccess);
        EXPECT_EQ(done, kMiB);
        EXPECT_EQ(created.object->flush(), kSuccess);
        // Unbuffered transfers must be sector-aligned.
        EXPECT_EQ(created.object->write(block.span().subspan(1, 512), done),
                  kErrorInvalidParameter);
    }
    EXPECT_EQ(rig.station.fileNames(root), (std::vector<std::string>{"test.temp"}));
    {
        // FAT finds the name in any case.
        auto again = rig.station.open(root + "/TEST.TEMP", fileOptions(Disposition::kOpenExisting));
        ASSERT_NE(again.object, nullptr);
        AlignedBytes back(2 * kMiB);
        std::uint32_t done = 0;
        EXPECT_EQ(again.object->read(back.span(), done), kSuccess);
        EXPECT_EQ(done, 2 * kMiB);
        EXPECT_EQ(back.span()[kMiB - 1], 0x5A);
        EXPECT_EQ(back.span()[kMiB], 0x00);
    }
    EXPECT_EQ(rig.station.deleteFile(file), kSuccess);
    EXPECT_TRUE(rig.station.fileNames(root).empty());
    EXPECT_EQ(rig.station.deleteFile(file), kErrorFileNotFound);
}

// One volume rule for each disk: case matters on ext4, a write-protected disk refuses creation, a
// full disk refuses writes, and a disk without a file system holds no files.
TEST(SimVolumes, FileRulesOfTheVolumeKind) {
    SimRig rig(
        oneHub("[Bridge1]\nHub=1\nPort=1\nDisks=4\n"
               "Disk1FileSystem=ext4\n"
               "Disk2WriteProtected=1\n"
               "Disk3SizeMiB=1\n"
               "Disk4FileSystem=none\n"));
    const auto root = [&](int disk) { return rig.station.volumeRootOf(1, disk); };
    const OpenOptions create = fileOptions(Disposition::kCreateAlways);
    // The handle is a temporary and is gone after this statement, so the next open fails because
    // of the name's case and not because of sharing.
    ASSERT_NE(rig.station.open(root(1) + "/test.temp", create).object, nullptr);
    EXPECT_EQ(
        rig.station.open(root(1) + "/TEST.TEMP", fileOptions(Disposition::kOpenExisting)).error,
        kErrorFileNotFound);
    EXPECT_EQ(rig.station.open(root(2) + "/test.temp", create).error, kErrorWriteProtect);
    EXPECT_EQ(rig.station.open(root(4) + "/test.temp", create).error, kErrorNotReady);
    auto small = rig.station.open(root(3) + "/test.temp", create);
    ASSERT_NE(small.object, nullptr);
    AlignedBytes block(kMiB);
    std::uint32_t done = 0;
    // A 1 MiB disk takes exactly one 1 MiB block, so the file system itself costs no space in the
    // model. The second block fails as a whole, with nothing written.
    EXPECT_EQ(small.object->write(block.span(), done), kSuccess);
    EXPECT_EQ(small.object->write(block.span(), done), kErrorDiskFull);
    EXPECT_EQ(done, 0u);
}

// Measures speed on the rig's own clock, so the result does not hang on how fast the machine is.
// The read goes through the disk and the write through a file, which shows that both kinds of
// handle follow the disk's modeled speed.
TEST(SimVolumes, TransfersTakeTheModeledTime) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\nDisk1ReadMBps=300\nDisk1WriteMBps=37.5\n"));
    AlignedBytes block(kMiB);
    // Adds up only the ticks spent inside the transfers; the seek stays outside the measurement.
    const auto measure = [&](OpenObject& object, bool write, int blocks) {
        std::uint64_t ticks = 0;
        for (int i = 0; i < blocks; ++i) {
            const std::uint64_t start = rig.clock.ticks();
            std::uint32_t done = 0;
            const PlatformError error =
                write ? object.write(block.span(), done) : object.read(block.span(), done);
            EXPECT_EQ(error, kSuccess);
            ticks += rig.clock.ticks() - start;
            object.seek(kMiB, true);
        }
        const double seconds = static_cast<double>(ticks) / rig.clock.tickFrequency();
        // Speeds are in decimal megabytes although the blocks are binary. At 300 MB/s a block of
        // 1048576 bytes takes about 3.5 ms, so ten take about 35 ms.
        return blocks * double{kMiB} / (seconds * 1e6);
    };
    auto disk = rig.station.open(rig.path(1),
                                 OpenOptions{kAccessRead | kAccessWrite, kShareRead | kShareWrite,
                                             kFlagNoBuffering, Disposition::kOpenExisting});
    ASSERT_NE(disk.object, nullptr);
    EXPECT_NEAR(measure(*disk.object, false, 10), 300.0, 300.0 * 0.02);
    auto file = rig.station.open(rig.station.volumeRootOf(1, 1) + "/test.temp",
                                 fileOptions(Disposition::kCreateAlways));
    ASSERT_NE(file.object, nullptr);
    EXPECT_NEAR(measure(*file.object, true, 10), 37.5, 37.5 * 0.02);
}

// Unplugging ends a handle for good: plugging the bridge back in does not revive it, and the
// caller must open the path again.
TEST(SimVolumes, HandlesDieWithTheirBridge) {
    SimRig rig("[Station]\nHubs=1\nInstallMs=500\n[Bridge1]\nHub=1\nPort=1\n");
    auto disk = rig.station.open(rig.path(1), kShared);
    auto file = rig.station.open(rig.station.volumeRootOf(1, 1) + "/a.bin",
                                 fileOptions(Disposition::kCreateAlways));
    ASSERT_NE(disk.object, nullptr);
    ASSERT_NE(file.object, nullptr);
    // Bridges present from the start do not count as being installed, even with InstallMs set. The
    // wait begins with the later plug.
    EXPECT_TRUE(rig.station.noInstallPending());
    rig.station.unplug(1);
    rig.station.plug(1);
    // One whole sector, so that the transfers are not refused for their size.
    AlignedBytes block(512);
    std::uint32_t done = 0;
    EXPECT_EQ(disk.object->read(block.span(), done), kErrorDevNotExist);
    EXPECT_EQ(file.object->write(block.span(), done), kErrorDevNotExist);
    EXPECT_EQ(disk.object->flush(), kErrorDevNotExist);
    // The file is still on the disk, and installation is pending for a while.
    EXPECT_EQ(rig.station.fileNames(rig.station.volumeRootOf(1, 1)),
              (std::vector<std::string>{"a.bin"}));
    EXPECT_FALSE(rig.station.noInstallPending());
    rig.clock.advanceMs(500);
    EXPECT_TRUE(rig.station.noInstallPending());
}

// Each block holds one kind of handle and tries the others against it, then releases it before the
// next block starts.
TEST(SimVolumes, SharingRules) {
    SimRig rig;
    const std::string p = rig.path(1);
    {
        auto shared = rig.station.open(p, kShared);
        ASSERT_NE(shared.object, nullptr);
        EXPECT_NE(rig.station.open(p, kShared).object, nullptr);
        EXPECT_EQ(rig.station.open(p, kExclusive).error, kErrorSharingViolation);
        // A query only gives way to an exclusive holder.
        EXPECT_EQ(rig.station.open(p, kQuery).error, kSuccess);
        // Another disk is another object.
        auto other = rig.station.open(rig.path(2), kExclusive);
        ASSERT_NE(other.object, nullptr);
        EXPECT_EQ(rig.station.open(rig.path(2), kQuery).error, kErrorSharingViolation);
    }
    {
        // A held query claims nothing: exclusive opens and deletes pass it.
        auto query = rig.station.open(p, kQuery);
        ASSERT_NE(query.object, nullptr);
        // The exclusive handle is a temporary and closes at once, so it does not get in the way of
        // the file opened next.
        EXPECT_NE(rig.station.open(p, kExclusive).object, nullptr);
        const std::string file = rig.station.volumeRootOf(1, 1) + "/q.bin";
        ASSERT_NE(rig.station.open(file, fileOptions(Disposition::kCreateAlways)).object, nullptr);
        auto fileQuery = rig.station.open(file, kQuery);
        ASSERT_NE(fileQuery.object, nullptr);
        // Compare the scratch file above, where an open read and write handle made the delete fail
        // with a sharing violation.
        EXPECT_EQ(rig.station.deleteFile(file), kSuccess);
    }
    {
        // Query opens of a volume (every worker's volume lookup) never collide,
        // and give way only to an exclusive holder.
        const std::string root = rig.station.volumeRootOf(1, 1);
        auto first = rig.station.openVolume(root, kQuery);
        ASSERT_NE(first.object, nullptr);
        EXPECT_NE(rig.station.openVolume(root, kQuery).object, nullptr);
        // Succeeds while the first query handle is still open; the order matters, because a query
        // that comes after it is refused.
        auto exclusive = rig.station.openVolume(root, kExclusive);
        ASSERT_NE(exclusive.object, nullptr);
        EXPECT_EQ(rig.station.openVolume(root, kQuery).error, kErrorSharingViolation);
    }
    // A well-formed path to an empty place gives file not found, while a path that is not in the
    // station's own form gives path not found.
    EXPECT_EQ(rig.station.open("sim://hub1/port9/disk1", kShared).error, kErrorFileNotFound);
    EXPECT_EQ(rig.station.open("/dev/sda", kShared).error, kErrorPathNotFound);
    EXPECT_EQ(rig.station.openVolume("sim://vol/99", kQuery).error, kErrorFileNotFound);
}

}  // namespace
}  // namespace qv::platform::sim
