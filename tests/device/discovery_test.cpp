// SPDX-License-Identifier: Apache-2.0
#include "device/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/sim_bench.h"

namespace qv::device {
namespace {

using testbench::hubWithBridges;
using testbench::SimBench;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives device scanning, fixed port-map loading and device probing against a simulated station
// and compares the outcome with exact expectations. A test describes a hub and its bridges, builds
// a SimBench from that and runs the code under test on the bench's context. Results show in the
// queued notifications, where order matters, and in the pool, slot and INI contents. The context
// carries over from one scan to the next, so tests about changes scan once for a baseline, alter
// the station and scan again. A platform wrapper supplies refused opens and a failing disk
// listing.
constexpr const char* kNoChipInfo = "CHIPINFO ||||||";
// Seven fields joined by six bars. The line above has the same six bars with nothing between them,
// so the two differ in field content and not in field count.
constexpr const char* kBlankChipInfo = "CHIPINFO BLANK|BLANK|BLANK|BLANK|BLANK|BLANK|BLANK";

// Searches the whole pool for an exact path match, so the caller need not know which entry a
// device would have taken.
bool poolHolds(const station::StationContext& context, const std::string& path) {
    return std::find(context.poolPath.begin(), context.poolPath.end(), path) !=
           context.poolPath.end();
}

// Delegates to the simulated station, except that the disk set cannot be
// opened, or that the opens of one node are refused.
class AlteredPlatform final : public platform::Platform {
  public:
    // The second argument also selects the failure: left empty, the disk listing fails; given a
    // path, the listing works and that one path is refused.
    explicit AlteredPlatform(platform::Platform& inner, std::string deniedNode = "")
        : inner_(inner), deniedNode_(std::move(deniedNode)) {}
    platform::PlatformError listDiskInterfaces(std::vector<platform::DiskInterface>& out) override {
        // A refused node must still be listed, or the scan would not get as far as trying to open
        // it. That is why the listing fails just when no node is named.
        return deniedNode_.empty() ? platform::kErrorGenFailure : inner_.listDiskInterfaces(out);
    }
    bool locateHubPort(const std::string& id, std::string& hub, int& port) override {
        return inner_.locateHubPort(id, hub, port);
    }
    bool hubPathOpens(const std::string& hub) override { return inner_.hubPathOpens(hub); }
    platform::OpenResult open(const std::string& path,
                              const platform::OpenOptions& options) override {
        // Exact string comparison, so other nodes of the same station still open. The result pairs
        // the error with a null handle, as no device was opened.
        if (path == deniedNode_) {
            return {platform::kErrorAccessDenied, nullptr};
        }
        return inner_.open(path, options);
    }
    std::vector<std::string> volumeRoots() override { return inner_.volumeRoots(); }
    platform::OpenResult openVolume(const std::string& root,
                                    const platform::OpenOptions& options) override {
        return inner_.openVolume(root, options);
    }
    platform::PlatformError volumeInformation(const std::string& root,
                                              platform::VolumeInformation& out) override {
        return inner_.volumeInformation(root, out);
    }
    platform::PlatformError deleteFile(const std::string& path) override {
        return inner_.deleteFile(path);
    }
    platform::PlatformError requestEject(const std::string& id) override {
        return inner_.requestEject(id);
    }
    bool noInstallPending() override { return inner_.noInstallPending(); }
    void setVolumeNoticeHandler(std::function<void(const platform::VolumeNotice&)> h) override {
        inner_.setVolumeNoticeHandler(std::move(h));
    }
    std::string backendName() const override { return "altered"; }
    // Fixed text instead of the inner platform's own, so the alert test can spell out the whole
    // expected line, ending in this advice.
    std::string accessDeniedAdvice() const override { return "join the station group"; }

  private:
    // Not owned: the wrapped platform must outlive this object. The tests declare the inner
    // station first, then the wrapper, then the bench, so destruction runs in the safe reverse
    // order.
    platform::Platform& inner_;
    std::string deniedNode_;
};

// A scan that finds nothing still posts its mask and chip info lines, and it resets the chip info
// to a default-constructed value instead of keeping the old one.
TEST(Scan, NoDeviceReportsEmptyMaskAndEmptyChipInfo) {
    SimBench bench(hubWithBridges(4, {}));
    bench.context.chipInfo.vid = "1234";  // left from an earlier scan

    scanDevices(bench.context);

    EXPECT_THAT(bench.notifications(), ElementsAre("MASK 0", kNoChipInfo));
    EXPECT_EQ(bench.context.chipCode, 0u);
    EXPECT_EQ(bench.context.chipInfo, station::ChipInfo{});
}

TEST(Scan, SlotsFollowDiscoveryOrderNotPortNumbers) {
    platform::sim::StationDescription setup = hubWithBridges(4, {3, 1});
    // The bridges vector counts from 0 while diskPaths() and parentId() count from 1. This is
    // therefore the bridge that diskPaths(2) names, the one on port 1.
    setup.bridges[1].link = platform::sim::UsbLink::kUsb2;
    SimBench bench(setup);

    scanDevices(bench.context);

    // The mask is hexadecimal with one bit per usable slot: slots 0 and 1 give 1 + 2 = 3. The
    // bridge on port 3 was found first and so owns slot 0.
    EXPECT_THAT(bench.notifications(),
                ElementsAre("CHIPCODE D106 1", "STATUS 0 (1) USB3.0", "STATUS 1 (1) USB2.0",
                            "MASK 3", kBlankChipInfo));
    const station::StationContext& c = bench.context;
    EXPECT_EQ(c.chipCode, 0xD106u);
    EXPECT_EQ(c.slots[0].hubPath, bench.station->hubPath(1));
    EXPECT_EQ(c.slots[0].hubPort, 3);
    EXPECT_EQ(c.slots[0].paths[0].devicePath, bench.station->diskPaths(1)[0]);
    EXPECT_EQ(c.slots[1].hubPort, 1);
    EXPECT_EQ(c.slots[1].paths[0].devicePath, bench.station->diskPaths(2)[0]);
    EXPECT_EQ(c.poolPath[0], bench.station->diskPaths(1)[0]);
    EXPECT_EQ(c.poolParentId[0], bench.station->parentId(1));
    EXPECT_EQ(c.poolPath[1], bench.station->diskPaths(2)[0]);
    // Unbound slots are recognised by an empty hub path together with port -1.
    EXPECT_TRUE(c.slots[2].hubPath.empty());
    EXPECT_EQ(c.slots[2].hubPort, -1);
    EXPECT_THAT(bench.trace.all(), ::testing::HasSubstr("Find Device\n"));
}

TEST(Scan, NinthBridgeIsIdentifiedButGetsNoPoolEntryNorSlot) {
    platform::sim::StationDescription setup = hubWithBridges(9, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    SimBench bench(setup);

    scanDevices(bench.context);

    const std::vector<std::string> lines = bench.notifications();
    ASSERT_FALSE(lines.empty());
    // The chip info line closes the list, which puts the mask second from the end. Eight usable
    // slots set bits 0 to 7, hence FF; a ninth would need another bit.
    EXPECT_EQ(lines[lines.size() - 2], "MASK FF");
    const std::string ninth = bench.station->diskPaths(9)[0];
    EXPECT_FALSE(poolHolds(bench.context, ninth));
    // Checks both the port and the path in all slots, because the extra bridge could leak in
    // through either the hub binding or the device path.
    for (const station::DeviceSlot& slot : bench.context.slots) {
        EXPECT_NE(slot.hubPort, 9);
        EXPECT_NE(station::firstDevicePath(slot), ninth);
    }
}

// Bridge 1 moves from port 1 to port 4. Its old path leaves pool entry 0, its new path fills that
// entry again, and slot 0 follows with port 4 while bridge 2 stays in slot 1.
TEST(Scan, FreeBindingFollowsPoolOrderAfterABridgeMoves) {
    SimBench bench(hubWithBridges(4, {1, 2}));
    scanDevices(bench.context);

    ASSERT_TRUE(bench.station->unplug(1));
    ASSERT_TRUE(bench.station->plug(1, 1, 4));
    bench.queue.drain();
    scanDevices(bench.context);

    // The moved bridge's new path takes the lowest free entry, its old one.
    EXPECT_EQ(bench.context.poolPath[0], bench.station->diskPaths(1)[0]);
    EXPECT_EQ(bench.context.poolParentId[0], bench.station->parentId(1));
    EXPECT_EQ(bench.context.slots[0].hubPort, 4);
    EXPECT_EQ(bench.context.slots[1].hubPort, 2);
}

TEST(Scan, FixedMapPutsTheOnlyBridgeInItsMappedSlotAndWritesTheMapBack) {
    SimBench bench(hubWithBridges(4, {2}));
    station::StationContext& c = bench.context;
    const std::string hub = bench.station->hubPath(1);
    bench.ini.writeInt(c.otherIniPath, "Control", "LocatePort", 1);
    // INI keys count from 01 and slots from 0, so DHUB05 and Port05 describe slots[4], which later
    // appears as bit 4 of the mask, hexadecimal 10.
    bench.ini.writeString(c.otherIniPath, "DevicePool", "DHUB05", hub);
    bench.ini.writeInt(c.otherIniPath, "DevicePool", "Port05", 2);
    c.locatePort = 1;

    loadHubPortMap(c);
    ASSERT_EQ(c.slots[4].hubPath, hub);
    ASSERT_EQ(c.slots[4].hubPort, 2);
    EXPECT_EQ(c.slots[0].hubPort, -1);

    scanDevices(c);
    EXPECT_THAT(bench.notifications(),
                ElementsAre("CHIPCODE D106 1", "STATUS 4 (1) USB3.0", "MASK 10", kBlankChipInfo));
    EXPECT_EQ(bench.ini.getString(c.otherIniPath, "DevicePool", "DHUB05", "?", 256), hub);
    EXPECT_EQ(bench.ini.getInt(c.otherIniPath, "DevicePool", "Port05", 0), 2);
    // The test never wrote the 01 keys, so these two lines show that the scan saved the unmapped
    // slots too. The defaults "?" and 0 differ from the expected "" and -1, so a missing key would
    // fail the check.
    EXPECT_EQ(bench.ini.getString(c.otherIniPath, "DevicePool", "DHUB01", "?", 256), "");
    EXPECT_EQ(bench.ini.getInt(c.otherIniPath, "DevicePool", "Port01", 0), -1);

    // A scan never clears fixed bindings, even once the bridge has gone.
    ASSERT_TRUE(bench.station->unplug(1));
    scanDevices(c);
    EXPECT_EQ(c.slots[4].hubPath, hub);
    EXPECT_EQ(c.slots[4].hubPort, 2);
    EXPECT_EQ(bench.ini.getInt(c.otherIniPath, "DevicePool", "Port05", 0), 2);
}

// The map is loaded as a whole or not at all. Entry 01 is valid by itself, yet the unusable hub in
// entry 02 leaves slot 0 unbound as well and brings up the box.
TEST(Scan, FixedMapWithAHubThatNoLongerOpensLoadsNothing) {
    SimBench bench(hubWithBridges(4, {1}));
    station::StationContext& c = bench.context;
    bench.ini.writeInt(c.otherIniPath, "Control", "LocatePort", 1);
    bench.ini.writeString(c.otherIniPath, "DevicePool", "DHUB01", bench.station->hubPath(1));
    bench.ini.writeInt(c.otherIniPath, "DevicePool", "Port01", 1);
    bench.ini.writeString(c.otherIniPath, "DevicePool", "DHUB02", "sim://hub9");
    bench.ini.writeInt(c.otherIniPath, "DevicePool", "Port02", 3);

    loadHubPortMap(c);

    EXPECT_THAT(bench.notifications(), ElementsAre("BOX Device pool changes. Must re-locate port"));
    for (const station::DeviceSlot& slot : c.slots) {
        EXPECT_TRUE(slot.hubPath.empty());
        EXPECT_EQ(slot.hubPort, -1);
    }
}

TEST(Scan, MapIsNotReadWhenLocatePortIsZero) {
    // Missing, or 256 whose low byte is 0.
    for (const std::int32_t locate : {-1, 256}) {
        SCOPED_TRACE(locate);
        SimBench bench(hubWithBridges(4, {1}));
        station::StationContext& c = bench.context;
        // A map that could be loaded, so an empty slot afterwards can come only from the
        // LocatePort switch.
        bench.ini.writeString(c.otherIniPath, "DevicePool", "DHUB01", bench.station->hubPath(1));
        bench.ini.writeInt(c.otherIniPath, "DevicePool", "Port01", 1);
        // A negative value stands for leaving the key out of the file altogether.
        if (locate >= 0) {
            bench.ini.writeInt(c.otherIniPath, "Control", "LocatePort", locate);
        }

        loadHubPortMap(c);

        EXPECT_TRUE(c.slots[0].hubPath.empty());
        EXPECT_THAT(bench.notifications(), IsEmpty());
    }
}

TEST(Scan, TimerScanPostsNothingUntilTheDeviceSetChanges) {
    SimBench bench(hubWithBridges(4, {1, 2}));
    scanDevices(bench.context);
    // Drops the lines of the baseline scan, so that what is read next belongs to the timer scan.
    bench.queue.drain();

    bench.context.scanFromTimer = 1;
    scanDevices(bench.context);
    EXPECT_THAT(bench.notifications(), IsEmpty());

    ASSERT_TRUE(bench.station->unplug(2));
    scanDevices(bench.context);
    // With a changed device set the timer scan reports in full and adds UM_DEVICES_CHANGED ahead
    // of the mask. Bridge 1 alone remains in slot 0, which gives mask 1.
    EXPECT_THAT(bench.notifications(), ElementsAre("CHIPCODE D106 1", "STATUS 0 (1) USB3.0",
                                                   "UM_DEVICES_CHANGED", "MASK 1", kBlankChipInfo));
}

// Pool and slot binding depend on the device being present, the mask on its being free. Slot 0
// stays bound to port 1 but gets no status line, and slot 1 alone gives mask 2.
TEST(Scan, DeviceHeldOpenByAnotherProgramKeepsItsSlotButIsLeftOutOfTheMask) {
    SimBench bench(hubWithBridges(4, {1, 2}));
    bench.station->setHeldOpen(1, true);

    scanDevices(bench.context);

    // The free bridge behind it does not move up into its slot.
    EXPECT_EQ(bench.context.poolPath[0], bench.station->diskPaths(1)[0]);
    EXPECT_EQ(bench.context.slots[0].hubPort, 1);
    EXPECT_EQ(bench.context.slots[1].hubPort, 2);
    EXPECT_THAT(bench.notifications(),
                ElementsAre("CHIPCODE D106 1", "STATUS 1 (1) USB3.0", "MASK 2", kBlankChipInfo));
}

TEST(Scan, FourPathsOnUsb3CountOnlyTheFirstThree) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    setup.bridges[0].disks.resize(4);
    for (int d = 0; d < 4; ++d) {
        setup.bridges[0].disks[d].label = "DISK" + std::to_string(d);
    }
    SimBench bench(setup);

    scanDevices(bench.context);

    EXPECT_THAT(bench.notifications(),
                ElementsAre("CHIPCODE D106 1", "STATUS 0 (3) USB3.0", "MASK 1", kBlankChipInfo));
    // The limit of three applies to the count in the status line; the slot still records all four
    // paths in disk order.
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(bench.context.slots[0].paths[e].devicePath, bench.station->diskPaths(1)[e]);
    }
}

// A failed link read empties the text after the slot number but does not take the slot out of the
// mask, which still shows bit 0.
TEST(Scan, LinkThatCannotBeReadClearsTheStatusLine) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    // The chip-code link read answers; the slot's read fails in all three tries.
    setup.bridges[0].faults.fails.push_back(
        {platform::sim::VendorKind::kReadUsbLink, 2, 4, platform::kErrorGenFailure});
    SimBench bench(setup);

    scanDevices(bench.context);

    EXPECT_THAT(bench.notifications(),
                ElementsAre("CHIPCODE D106 1", "STATUS 0 ", "MASK 1", kBlankChipInfo));
}

TEST(Scan, OtherModelCodeIsNotABridgeOfThisStation) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    // One off from the code D106 that the other tests see reported. The bridge is present on the
    // hub, yet the scan ends as if the station were empty, with no pool entry taken.
    setup.bridges[0].modelCode = 0xD107;
    SimBench bench(setup);

    scanDevices(bench.context);

    EXPECT_THAT(bench.notifications(), ElementsAre("MASK 0", kNoChipInfo));
    EXPECT_EQ(bench.context.chipCode, 0u);
    EXPECT_EQ(bench.context.poolPath[0], station::kNoDevice);
}

TEST(Scan, DiskSetThatCannotBeOpenedShowsABoxAndChangesNothing) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    platform::ManualClock clock;
    platform::sim::SimStation inner(clock, setup);
    // No node is named, so this wrapper makes the disk listing fail.
    AlteredPlatform failing(inner);
    SimBench bench(setup, &failing);
    // Seeded values that a real scan of this setup would replace: the bridge sits on port 1, not
    // 2, and its path is not "kept". A scan that cleared or rebound anything before noticing the
    // failure would be caught here.
    bench.context.poolPath[0] = "kept";
    bench.context.slots[3].hubPath = "sim://hub1";
    bench.context.slots[3].hubPort = 2;
    bench.context.chipCode = 0xD106;

    scanDevices(bench.context);

    EXPECT_THAT(bench.notifications(), ElementsAre("BOX Find Device Fail"));
    EXPECT_EQ(bench.context.poolPath[0], "kept");
    EXPECT_EQ(bench.context.slots[3].hubPort, 2);
    EXPECT_EQ(bench.context.chipCode, 0xD106u);
}

TEST(Scan, ScanDuringARunKeepsBindingsAndReportsOnlyTheChipCode) {
    SimBench bench(hubWithBridges(4, {1, 2}));
    scanDevices(bench.context);
    bench.queue.drain();
    bench.context.chipInfo.vid = "KEPT";

    // From here the scan may refresh device paths but not bindings: slot 0 keeps port 1 while its
    // path falls back to kNoDevice. Status, mask and chip info lines are left out too.
    bench.context.activity.beginRun();
    ASSERT_TRUE(bench.station->unplug(1));
    scanDevices(bench.context);

    EXPECT_THAT(bench.notifications(), ElementsAre("CHIPCODE D106 1"));
    EXPECT_EQ(bench.context.slots[0].hubPort, 1);  // bound although its bridge left
    EXPECT_EQ(station::firstDevicePath(bench.context.slots[0]), station::kNoDevice);
    EXPECT_EQ(station::firstDevicePath(bench.context.slots[1]), bench.station->diskPaths(2)[0]);
    EXPECT_EQ(bench.context.chipInfo.vid, "KEPT");
}

// Result 0 means the device opened exclusively and has a volume, 1 that the open failed, 2 that it
// opened but no volume was found. A held, absent or unplugged device all give 1.
TEST(Probe, ResultsOfTheExclusiveOpenAndTheVolume) {
    // Seven bridges of four disks: 28 volumes, but only 25 are looked at
    // (the letters A to Y), so the last three disks have no volume.
    platform::sim::StationDescription setup = hubWithBridges(8, {1, 2, 3, 4, 5, 6, 7});
    for (platform::sim::BridgeDescription& bridge : setup.bridges) {
        bridge.disks.resize(4);
    }
    SimBench bench(setup);
    const platform::Services& s = bench.context.services;
    bench.station->setHeldOpen(2, true);

    EXPECT_EQ(probeDevice(s, bench.station->diskPaths(1)[0]), 0);
    EXPECT_EQ(probeDevice(s, bench.station->diskPaths(2)[0]), 1);  // held open elsewhere
    // Bridges 1 to 6 use 24 volumes and the first disk of bridge 7 the 25th, so this last disk
    // opens but lies beyond the range searched.
    EXPECT_EQ(probeDevice(s, bench.station->diskPaths(7)[3]), 2);
    EXPECT_EQ(probeDevice(s, "sim://hub1/port8/disk1"), 1);  // nothing there
    // The same path gave 0 above, so the changed result comes from the unplugging alone.
    ASSERT_TRUE(bench.station->unplug(1));
    EXPECT_EQ(probeDevice(s, bench.station->diskPaths(1)[0]), 1);
}

}  // namespace
}  // namespace qv::device

namespace qv::device {
namespace {

TEST(Scan, NodesThatRefuseTheOpenAreNamedOnceWithTheAdvice) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1, 2, 3});
    platform::ManualClock clock;
    platform::sim::SimStation inner(clock, setup);
    // Taken from the inner station because the wrapper needs the path before the bench exists.
    const std::string first = inner.diskPaths(1)[0];
    AlteredPlatform denying(inner, first);
    SimBench bench(setup, &denying);

    scanDevices(bench.context);

    const std::vector<std::string> lines = bench.notifications();
    const std::string expected = "ALERT Cannot open " + first +
                                 ": permission denied, so the station cannot use the bridge "
                                 "there; join the station group";
    // Counts exact matches instead of testing for presence, so a repeated alert for the same node
    // fails too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1);
    EXPECT_EQ(bench.context.deniedInterfaces, 1);
    // Unlike a device held open elsewhere, a refused one takes no slot: the two other bridges fill
    // slots 0 and 1, giving mask 3 and not 6.
    EXPECT_THAT(lines, ::testing::Contains("MASK 3"));

    // Two paths are joined by a comma and turn "bridge" into "bridges"; empty advice also drops
    // the semicolon before it.
    EXPECT_EQ(accessDeniedLine({"/dev/sg2", "/dev/sg3"}, ""),
              "Cannot open /dev/sg2, /dev/sg3: permission denied, so the station cannot use the "
              "bridges there");
}

}  // namespace
}  // namespace qv::device
