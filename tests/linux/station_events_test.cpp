// SPDX-License-Identifier: Apache-2.0
// Eject, volume notices and volumes seen through a mount table, on the
// fake tree.
#include <poll.h>
#include <sys/stat.h>

#include <vector>

#include "linux/linux_station.h"

namespace qv::tests {
namespace {

using StationEvents = LinuxStationTest;

// Drives the Linux back end directly through station().platform, without an engine or a scan. The
// tests change the fake tree by attribute, uevent, mount or removal, and check that the back end's
// answers follow. Each test adds its bridges before it asks for the platform, and error code 0
// means success throughout.
TEST_F(StationEvents, EjectWritesOneToTheUsbDevicesRemoveAttribute) {
    const FakeBridge& bridge = tree->addBridge({});
    platform::Platform& platform = station().platform;
    EXPECT_EQ(platform.requestEject(bridge.usbId), 0u);
    EXPECT_EQ(tree->readAttribute(bridge.syspath, "remove"), "1");
    // No bridge has this id, so the request must fail; which error it gives is left open.
    EXPECT_NE(platform.requestEject("9-9.9"), 0u);
}

TEST_F(StationEvents, VolumeArrivalAndRemovalComeThroughTheDescriptor) {
    const FakeBridge& bridge = tree->addBridge({});
    const FakeBridge& bare = tree->addBridge({.port = 2, .withPartition = false});
    platform::Platform& platform = station().platform;
    std::vector<platform::VolumeNotice> notices;
    // The vector has no lock: the wait below counts on the handler running inside
    // pollVolumeNotices(), on this thread.
    platform.setVolumeNoticeHandler(
        [&](const platform::VolumeNotice& notice) { notices.push_back(notice); });
    const int fd = platform.volumeNoticeDescriptor();
    ASSERT_GE(fd, 0);

    // Until `count` notices are in: uevents sent together may arrive apart.
    auto waitAndPoll = [&](std::size_t count) {
        // A failed ASSERT in a lambda leaves only the lambda, so the callers check the size again
        // before they index. A wakeup may also bring no notice, for instance for a disk that is no
        // volume, and then the loop waits again.
        while (notices.size() < count) {
            pollfd ready{fd, POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 5000), 1) << notices.size() << " notices";
            platform.pollVolumeNotices();
        }
    };
    const std::string partition = bridge.partitionSyspaths[0];
    // The first partition's node is the disk name with a 1 added: sdb would give /dev/sdb1.
    const std::string node = "/dev/" + bridge.diskNames[0] + "1";

    tree->uevent(partition, "add");
    waitAndPoll(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].arrival);
    EXPECT_EQ(notices[0].root, node);

    // A disk without a file system is no volume; the removal that follows
    // is the only notice.
    tree->uevent(bare.diskSyspaths[0], "add");
    // If the bare disk did raise a notice, it would come second, and the checks on notices[1]
    // would meet an arrival instead of this removal.
    tree->uevent(partition, "remove");
    waitAndPoll(2);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(notices[1].arrival);
    EXPECT_EQ(notices[1].root, node);
}

// The back end keeps what it learnt of volumes and nodes while nothing
// changed: a new mount, a removed bridge and its dead mount line must show.
TEST_F(StationEvents, KeptVolumesAndNodesFollowMountsAndRemovals) {
    const FakeBridge& first = tree->addBridge({.port = 1});
    const FakeBridge& second = tree->addBridge({.port = 2});
    ASSERT_EQ(::mkdir((tree->root() + "/media").c_str(), 0755), 0);
    const std::string firstRoot = tree->root() + "/media/A";
    const std::string secondRoot = tree->root() + "/media/B";
    ASSERT_EQ(::mkdir(firstRoot.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(secondRoot.c_str(), 0755), 0);
    tree->mount(first, firstRoot);
    platform::Platform& platform = station().platform;
    // These first calls give the back end something to keep; the checks after the second mount and
    // the removal then show that it does not answer from stale data.
    ASSERT_EQ(platform.volumeRoots(), std::vector<std::string>{firstRoot});
    ASSERT_TRUE(platform.open(first.sgNodes[0], kQuery).object);
    ASSERT_TRUE(platform.openVolume(firstRoot, kQuery).object);

    tree->mount(second, secondRoot);
    // The comparison is ordered: the roots are expected in the order they were mounted.
    EXPECT_EQ(platform.volumeRoots(), (std::vector<std::string>{firstRoot, secondRoot}));
    EXPECT_TRUE(platform.openVolume(secondRoot, kQuery).object);

    // Pulled out under its mount: the line stays, the device does not.
    tree->removeDevice(first.syspath);
    // The bridge's record is still read after its removal, so removeDevice() must leave it in
    // place.
    EXPECT_FALSE(platform.open(first.sgNodes[0], kQuery).object);
    EXPECT_FALSE(platform.openVolume(firstRoot, kQuery).object);
    EXPECT_EQ(platform.volumeRoots(), std::vector<std::string>{secondRoot});
    EXPECT_TRUE(platform.open(second.sgNodes[0], kQuery).object);
}

TEST_F(StationEvents, MountedVolumesAreFoundForTheirDiskWithLabelAndFileSystem) {
    const FakeBridge& bridge = tree->addBridge({.port = 1, .label = "QC Disk"});
    const FakeBridge& unmounted = tree->addBridge({.port = 2});
    const std::string root = tree->root() + "/media/QC";
    ASSERT_EQ(::mkdir((tree->root() + "/media").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    tree->mount(bridge, root);
    platform::Platform& platform = station().platform;

    const std::vector<std::string> roots = platform.volumeRoots();
    ASSERT_EQ(roots, std::vector<std::string>{root});

    auto disk = platform.open(bridge.sgNodes[0], kQuery);
    auto volume = platform.openVolume(root, kQuery);
    ASSERT_TRUE(disk.object && volume.object);
    platform::DeviceNumber diskNumber;
    platform::DeviceNumber volumeNumber;
    ASSERT_EQ(disk.object->deviceNumber(diskNumber), 0u);
    ASSERT_EQ(volume.object->deviceNumber(volumeNumber), 0u);
    // An equal device number is what ties a mounted volume to the sg node of its disk.
    EXPECT_EQ(volumeNumber.deviceNumber, diskNumber.deviceNumber);
    EXPECT_EQ(volumeNumber.deviceType, platform::kDeviceTypeDisk);
    EXPECT_EQ(volume.object->driveGeometry(), 0u);

    // A second disk must have another number, or the match above would prove nothing.
    auto otherDisk = platform.open(unmounted.sgNodes[0], kQuery);
    platform::DeviceNumber otherNumber;
    ASSERT_EQ(otherDisk.object->deviceNumber(otherNumber), 0u);
    EXPECT_NE(otherNumber.deviceNumber, volumeNumber.deviceNumber);

    // The bench's node holds no file system, so udev's probe stands in.
    platform::VolumeInformation info;
    ASSERT_EQ(platform.volumeInformation(root, info), 0u);
    EXPECT_EQ(info.label, "QC Disk");
    EXPECT_EQ(info.fileSystemName, "FAT32");
    EXPECT_EQ(info.fileSystemFlags & platform::kFsCaseSensitiveSearch, 0u);
    // The root is accepted with a trailing slash too.
    EXPECT_EQ(platform.volumeInformation(root + "/", info), 0u);

    // The tree's root is an existing directory but no mount point, so it must not pass for a
    // volume.
    EXPECT_EQ(platform.openVolume(tree->root(), kQuery).error, platform::kErrorFileNotFound);
    EXPECT_NE(platform.volumeInformation(tree->root(), info), 0u);
}

}  // namespace
}  // namespace qv::tests
