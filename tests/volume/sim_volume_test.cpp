// SPDX-License-Identifier: Apache-2.0
// The volume operations against the simulated station, the back end the
// station runs on without hardware.
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "volume/speed_measurement.h"
#include "volume/volume_access.h"

namespace qv::volume {
namespace {

using platform::sim::DiskDescription;

// Checks volume lookup, label matching and write measurement against a SimStation set up per test.
// A test describes its disks and calls build first, since station and services are null until
// then. build also copies the disk paths into slot in the order of the descriptions, which lets
// tests pair paths[i] with the i-th disk. services refers to the station and is declared after it,
// so it is destroyed first.
class SimVolumes : public ::testing::Test {
  protected:
    // One bridge with the given disks; its paths fill the slot's entries.
    void build(std::vector<DiskDescription> disks) {
        platform::sim::StationDescription setup;
        setup.hubPorts = {4};
        platform::sim::BridgeDescription bridge;
        bridge.disks = std::move(disks);
        setup.bridges = {bridge};
        station = std::make_unique<platform::sim::SimStation>(clock, setup);
        services =
            std::make_unique<platform::Services>(platform::Services{*station, clock, trace, ini});
        const std::vector<std::string> paths = station->diskPaths(1);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            slot.paths[i].devicePath = paths[i];
        }
    }

    platform::ManualClock clock;
    platform::NullTraceSink trace;
    platform::IniStore ini;
    std::unique_ptr<platform::sim::SimStation> station;
    std::unique_ptr<platform::Services> services;
    station::DeviceSlot slot;
};

TEST_F(SimVolumes, DiskKindsAnswerTheVolumeQueries) {
    DiskDescription fat;
    fat.label = "FAT";
    DiskDescription bare;
    bare.label = "BARE";
    bare.partitioned = false;
    DiskDescription noMedium;
    // A size of 0 plays the missing medium: the root is still found, but the geometry query fails
    // and the result is kVolumeNoGeometry.
    noMedium.sizeMiB = 0;
    DiskDescription raw;
    raw.fileSystem = "";
    build({fat, bare, noMedium, raw});
    const std::vector<std::string> paths = station->diskPaths(1);

    struct Case {
        int disk;
        std::int32_t letter;
        // 0 when the disk answers the partition query; 1 for the unpartitioned disk, the missing
        // medium and, further down, the unplugged device.
        int partitionInfo;
        const char* fileSystem;
        const char* label;  // tells whose volume the root is
    };
    const Case cases[] = {
        {0, kVolumeFound, 0, "FAT32", "FAT"},
        {1, kVolumeFound, 1, "FAT32", "BARE"},
        {2, kVolumeNoGeometry, 1, "", nullptr},
        {3, kVolumeFound, 0, "", ""},
    };
    std::set<std::string> roots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        std::string root;
        EXPECT_EQ(findVolumeRoot(*station, paths[c.disk], root), c.letter);
        // insert reports false for a root seen before, so two disks that resolve to the same
        // volume fail here. The disk without a medium must hand over its own root as well.
        EXPECT_TRUE(roots.insert(root).second) << root;
        EXPECT_EQ(partitionInfoStatus(*station, paths[c.disk]), c.partitionInfo);
        EXPECT_EQ(fileSystemName(*station, root), c.fileSystem);
        platform::VolumeInformation info;
        // The disk without a medium has no volume information to compare, which its null label
        // marks.
        if (c.label != nullptr) {
            ASSERT_EQ(station->volumeInformation(root, info), platform::kSuccess);
            EXPECT_EQ(info.label, c.label);
        }
    }

    // The paths were read before the unplug and are now stale. The lookup must report
    // kDeviceCannotAsk and leave the caller's root as it was.
    station->unplug(1);
    std::string root = "kept";
    EXPECT_EQ(findVolumeRoot(*station, paths[0], root), kDeviceCannotAsk);
    EXPECT_EQ(root, "kept");
    EXPECT_EQ(partitionInfoStatus(*station, paths[0]), 1);
}

TEST_F(SimVolumes, LabelCaseRulesOnFatAndExt4) {
    DiskDescription fat;
    fat.label = "QCSATA";
    DiskDescription ext4;
    ext4.label = "QcPata";
    ext4.fileSystem = "ext4";
    ext4.caseSensitive = true;
    // ext4 comes first, so it is paths[0] and the FAT disk is paths[1].
    build({ext4, fat});
    const std::vector<std::string> paths = station->diskPaths(1);

    EXPECT_EQ(findVolumeByLabel(*services, slot, "QcPata", 0).devicePath, paths[0]);
    EXPECT_EQ(findVolumeByLabel(*services, slot, "qcpata", 0).devicePath, "");
    // The FAT volume matches although the case differs, and comparedLabel comes back as "QCSATA",
    // not in the spelling asked for.
    const VolumeMatch fatMatch = findVolumeByLabel(*services, slot, "qcSata", 0);
    EXPECT_EQ(fatMatch.devicePath, paths[1]);
    EXPECT_EQ(fatMatch.comparedLabel, "QCSATA");
    platform::VolumeInformation info;
    // build sets no driveLetter, so this also shows that the label search stored the root in the
    // slot.
    ASSERT_EQ(station->volumeInformation(slot.paths[1].driveLetter, info), platform::kSuccess);
    EXPECT_EQ(info.label, "QCSATA");
}

TEST_F(SimVolumes, WriteMeasurementLeavesNoScratchFileBehind) {
    build({DiskDescription{}});
    const std::string path = station->diskPaths(1)[0];
    std::string root;
    ASSERT_EQ(findVolumeRoot(*station, path, root), kVolumeFound);
    float speed = 0.0f;
    platform::PlatformError error = 0;
    EXPECT_EQ(measureWrite(*services, path, 4, speed, error), kWriteMeasured);
    EXPECT_TRUE(station->fileNames(root).empty());

    // A file left from an earlier run is emptied and reused, then removed.
    {
        // The inner scope closes this unshared handle before the measurement has to open the same
        // file.
        auto old = station->open(root + "/test.temp",
                                 {platform::kAccessWrite, platform::kShareNone, platform::kFlagNone,
                                  platform::Disposition::kCreateAlways});
        ASSERT_TRUE(old.object);
    }
    EXPECT_EQ(measureWrite(*services, path, 4, speed, error), kWriteMeasured);
    EXPECT_TRUE(station->fileNames(root).empty());
}

}  // namespace
}  // namespace qv::volume
