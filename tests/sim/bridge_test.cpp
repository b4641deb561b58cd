// SPDX-License-Identifier: Apache-2.0
// The simulated bridge answering the vendor command set.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "bridge/vendor_command.h"

#include "bridge/vendor_commands.h"
#include "sim/sim_fixture.h"

namespace qv::platform::sim {
namespace {

using testing::oneHub;
using testing::SimRig;
using Bytes = std::vector<std::uint8_t>;

TEST(SimBridge, DefaultStationAnswersLikeHealthyBridges) {
    SimRig rig;
    ASSERT_EQ(rig.station.bridgeCount(), 8);
    for (int b = 1; b <= 8; ++b) {
        const bridge::IdentifyResult id = bridge::identifyBridge(rig.services, rig.path(b));
        EXPECT_TRUE(id.accepted) << b;
        EXPECT_EQ(id.modelCode, 0xD106);
        EXPECT_EQ(bridge::readUsbLink(rig.services, rig.path(b)), bridge::kLinkUsb3);
        EXPECT_EQ(rig.station.flash(b), Bytes(512 * 1024, 0xFF));
    }
}

TEST(SimBridge, IdentifyAndLinkFollowTheStationFile) {
    // Bridge 1 differs in its model code and bridge 2 only in its name, and either difference is
    // enough to be refused. Bridge 1 gives no Link, so it also shows that the default is USB 3.
    SimRig rig(
        oneHub("[Bridge1]\nHub=1\nPort=1\nModelCode=D107\n"
               "[Bridge2]\nHub=1\nPort=2\nName=Other\nLink=USB2.0\n"));
    const auto first = bridge::identifyBridge(rig.services, rig.path(1));
    EXPECT_FALSE(first.accepted);
    EXPECT_EQ(first.modelCode, 0xD107);
    EXPECT_FALSE(bridge::identifyBridge(rig.services, rig.path(2)).accepted);
    EXPECT_EQ(bridge::readUsbLink(rig.services, rig.path(1)), bridge::kLinkUsb3);
    EXPECT_EQ(bridge::readUsbLink(rig.services, rig.path(2)), bridge::kLinkUsb2);
}

TEST(SimBridge, FlashHasNorSemantics) {
    // Both erase times are 0 so that the chip is idle again at once; a write sent while it still
    // erased would change nothing.
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\nFlashKiB=16\nEraseAllMs=0\nEraseSectorMs=0\n"));
    const std::string p = rig.path(1);
    std::uint32_t e = 0;
    // A write can only clear bits.
    EXPECT_EQ(bridge::writeFlash(rig.services, p, 0x10, Bytes{0x0F, 0xF0}, e), 0u);
    // The second write is ANDed with what the first one left: 0x0F & 0x3C = 0x0C and 0xF0 & 0x3C =
    // 0x30.
    EXPECT_EQ(bridge::writeFlash(rig.services, p, 0x10, Bytes{0x3C, 0x3C}, e), 0u);
    Bytes back(2);
    EXPECT_EQ(bridge::readFlash(rig.services, p, 0x10, back, e), 0u);
    EXPECT_EQ(back, (Bytes{0x0C, 0x30}));
    // The setting-sector erase clears the first 4 KiB only.
    bridge::writeFlash(rig.services, p, 0x1000, Bytes{0x00}, e);
    EXPECT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseSettingBlock, e), 0u);
    // Offset 0x10 lies in the erased 4 KiB, and 0x1000 is the first byte after it, so the two
    // checks pin the edge of the erase.
    EXPECT_EQ(rig.station.flash(1)[0x10], 0xFF);
    EXPECT_EQ(rig.station.flash(1)[0x1000], 0x00);
    EXPECT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e), 0u);
    EXPECT_EQ(rig.station.flash(1), Bytes(16 * 1024, 0xFF));
    // Addresses beyond the chip wrap around.
    bridge::writeFlash(rig.services, p, 16 * 1024 + 5, Bytes{0x55}, e);
    // The chip has 16384 bytes, so address 16389 lands on offset 5.
    EXPECT_EQ(rig.station.flash(1)[5], 0x55);
}

TEST(SimBridge, EveryPathOfABridgeReachesTheSameChip) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=2\nDisks=3\n"));
    ASSERT_EQ(rig.station.diskPaths(1).size(), 3u);
    std::uint32_t e = 0;
    Bytes data(300);
    // The values wrap in a byte: offsets 0 to 255 hold 0 to 255, and offsets 256 to 299 hold 0 to
    // 43.
    std::iota(data.begin(), data.end(), 0);
    // Written through disk 3 and compared through disks 1 and 2, so a match means that the paths
    // share one flash.
    EXPECT_EQ(bridge::writeFlash(rig.services, rig.path(1, 3), 0x2000, data, e), 0u);
    EXPECT_EQ(bridge::compareFlash(rig.services, data, 0x2000, rig.path(1, 1)), 0);
    EXPECT_EQ(bridge::compareFlash(rig.services, data, 0x2000, rig.path(1, 2)), 0);
    // The two compares need four reads between them for 300 bytes each. The write went out as a
    // single request, which makes five in total.
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kReadFlash), 4u);
    EXPECT_EQ(rig.station.requestCount(1), 5u);
}

}  // namespace
}  // namespace qv::platform::sim

namespace qv::platform::sim {
namespace {

using testing::HookClock;
using testing::kExclusive;
using testing::kQuery;
using testing::kShared;

TEST(SimBridge, EraseKeepsTheChipBusyForItsTimeOnTheClock) {
    SimRig rig(
        oneHub("[Bridge1]\nHub=1\nPort=1\nCommandMs=0\nEraseAllMs=3000\n"
               "EraseSectorMs=250\n"));
    const std::string p = rig.path(1);
    std::uint32_t e = 0;
    ASSERT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e), 0u);
    EXPECT_EQ(bridge::readFlashStatus(rig.services, p, e), 1);
    // The erase ends at exactly 3000 ms: still busy at 2999, idle one millisecond later.
    rig.clock.advanceMs(2999);
    EXPECT_EQ(bridge::readFlashStatus(rig.services, p, e), 1);
    // A write while the chip erases changes nothing.
    bridge::writeFlash(rig.services, p, 0, Bytes{0x00}, e);
    EXPECT_EQ(rig.station.flash(1)[0], 0xFF);
    rig.clock.advanceMs(1);
    EXPECT_EQ(bridge::readFlashStatus(rig.services, p, e), 0);

    // The wait asks at once and then once a second: at 0, 1, 2 and 3 s.
    ASSERT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e), 0u);
    // Counts and slept time are taken as differences, because the status reads above have already
    // been counted.
    std::uint64_t before = rig.station.requestCount(1, VendorKind::kReadFlashStatus);
    std::uint64_t sleptBefore = rig.clock.sleptMs();
    EXPECT_EQ(bridge::waitFlashIdle(rig.services, p), 0);
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kReadFlashStatus) - before, 4u);
    // Four reads have three pauses between them, 3 x 1000 ms. The wait's own sleeps move the
    // manual clock, and that is what lets the erase finish.
    EXPECT_EQ(rig.clock.sleptMs() - sleptBefore, 3000u);
    // An idle flash costs one read and no pause.
    before = rig.station.requestCount(1, VendorKind::kReadFlashStatus);
    sleptBefore = rig.clock.sleptMs();
    EXPECT_EQ(bridge::waitFlashIdle(rig.services, p), 0);
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kReadFlashStatus) - before, 1u);
    EXPECT_EQ(rig.clock.sleptMs(), sleptBefore);

    ASSERT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseSettingBlock, e), 0u);
    rig.clock.advanceMs(249);
    EXPECT_TRUE(rig.station.flashBusy(1));
    rig.clock.advanceMs(1);
    EXPECT_FALSE(rig.station.flashBusy(1));
}

TEST(SimBridge, RefusesWhatItDoesNotUnderstandWithCheckCondition) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\n"));
    struct Case {
        const char* name;
        // The opcode is the first byte and the signature the last four. Each case breaks one thing
        // and is otherwise close to a command the bridge knows.
        bridge::VendorCommandBlock block;
        bridge::DataDirection direction;
        std::uint32_t length;
    };
    const Case cases[] = {
        {"unknown opcode",
         {0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V', '8', 'X'},
         bridge::DataDirection::kIn,
         16},
        {"wrong signature",
         {0xFC, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V', '8', 'Y'},
         bridge::DataDirection::kIn,
         16},
        {"identify with the flash signature",
         {0xFC, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'Q', 'V', '8', 'X'},
         bridge::DataDirection::kIn,
         16},
        {"read sent as data out",
         {0xFC, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V', '8', 'X'},
         bridge::DataDirection::kOut,
         16},
        {"unknown erase mode",
         {0xFC, 1, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V', '8', 'X'},
         bridge::DataDirection::kIn,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestFrame frame = bridge::buildRequestFrame(c.block, c.direction, c.length, 4);
        // The 0xAA fill shows whether a refused command touched the caller's buffer.
        std::vector<std::uint8_t> data(c.length, 0xAA);
        std::uint32_t e = 0;
        // The call returns 0 because the request was delivered and answered. The refusal is
        // visible only in the frame, so a caller must look at the status there as well.
        EXPECT_EQ(bridge::sendVendorCommand(rig.services, rig.path(1), frame, data, e), 0u);
        // 0x02 is the SCSI status CHECK CONDITION. The sense data starts at byte 48 with 0x70, the
        // fixed format, and its third byte, frame[50], carries key 0x05, illegal request.
        EXPECT_EQ(frame[2], 0x02);
        EXPECT_EQ(frame[48], 0x70);
        EXPECT_EQ(frame[50], 0x05);
        EXPECT_EQ(data, std::vector<std::uint8_t>(c.length, 0xAA));
    }
    EXPECT_EQ(rig.station.flash(1), Bytes(512 * 1024, 0xFF));
    // Five commands were refused but just one counts as unknown; a refused command can still be
    // counted under a known kind.
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kUnknown), 1u);

    // A frame that claims more data than the buffer holds is not delivered.
    RequestFrame frame =
        bridge::buildRequestFrame(cases[0].block, bridge::DataDirection::kIn, 512, 4);
    std::vector<std::uint8_t> small(16);
    std::uint32_t e = 0;
    // The frame asks for 512 bytes and the buffer has 16, so the error comes back from the call
    // itself and not as a status in the frame.
    EXPECT_EQ(bridge::sendVendorCommand(rig.services, rig.path(1), frame, small, e), 87u);
}

TEST(SimBridge, RelinkDropsTheBridgeAndBringsItBack) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=2\nRelinkMs=1500\nCommandMs=0\nDisks=2\n"));
    auto& notices = rig.recordNotices();
    const std::string p = rig.path(1);
    // Opened before the relink and kept to the end, to see what becomes of a handle whose bridge
    // goes away and returns.
    auto old = rig.station.open(p, kShared);
    ASSERT_NE(old.object, nullptr);
    const std::vector<std::string> roots = rig.station.volumeRoots();
    ASSERT_EQ(roots.size(), 2u);

    // The command itself succeeds, although the bridge is gone by the time it returns.
    EXPECT_EQ(bridge::relink(rig.services, p), 0u);
    EXPECT_FALSE(rig.station.isPlugged(1));
    std::vector<DiskInterface> interfaces;
    rig.station.listDiskInterfaces(interfaces);
    EXPECT_TRUE(interfaces.empty());
    EXPECT_EQ(bridge::readUsbLink(rig.services, p), bridge::kLinkFailed);
    // One notice for each of the two disks; the return adds two more.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(notices[0].arrival);

    // 1499 + 1 ms makes up RelinkMs=1500, and the bridge must not be back a millisecond early. The
    // notices are polled after each step, before the state is checked.
    rig.clock.advanceMs(1499);
    rig.station.pollVolumeNotices();
    EXPECT_FALSE(rig.station.isPlugged(1));
    rig.clock.advanceMs(1);
    rig.station.pollVolumeNotices();
    EXPECT_TRUE(rig.station.isPlugged(1));
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_TRUE(notices[2].arrival);
    EXPECT_EQ(rig.station.volumeRoots(), roots);
    EXPECT_EQ(bridge::readUsbLink(rig.services, p), bridge::kLinkUsb3);
    // A handle from before the drop stays dead.
    DeviceNumber number;
    // The same path works again, but the handle belongs to the earlier connection, so callers have
    // to reopen after a relink.
    EXPECT_EQ(old.object->deviceNumber(number), kErrorDevNotExist);
}

TEST(SimBridge, UnplugInTheMiddleOfACommandAnswersGoneAndChangesNothing) {
    // A command time above 0 makes the station sleep during the request, and that sleep is what
    // fires the hook.
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\nCommandMs=5\n"));
    HookClock clock(rig.clock);
    rig.station.setClock(clock);
    // rig.services still refers to the plain manual clock, so the commands get their own Services
    // with the hooked one. Station and commands must share a clock.
    Services services{rig.station, clock, rig.trace, rig.ini};
    clock.hook = [&] { rig.station.unplug(1); };
    const std::string p = rig.path(1);
    std::uint32_t e = 0;
    // The request had reached the bridge, so it is counted, but the byte keeps its erased value.
    EXPECT_EQ(bridge::writeFlash(services, p, 0, Bytes{0x00}, e), 55u);
    EXPECT_EQ(e, 55u);
    EXPECT_EQ(rig.station.flash(1)[0], 0xFF);
    EXPECT_EQ(rig.station.requestCount(1), 1u);
    // Here the path can no longer be opened: the call returns 9999 and the platform's own error is
    // left in e.
    EXPECT_EQ(bridge::writeFlash(services, p, 0, Bytes{0x00}, e), 9999u);
    EXPECT_EQ(e, kErrorFileNotFound);

    // The hook cleared itself when it ran, so the write after this plug is not interrupted.
    ASSERT_TRUE(rig.station.plug(1));
    EXPECT_EQ(bridge::writeFlash(services, p, 0, Bytes{0x00}, e), 0u);
    EXPECT_EQ(rig.station.flash(1)[0], 0x00);
}

TEST(SimBridge, HeldOpenByAnotherProgramBlocksExclusiveOpensOnly) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\nHeldOpen=1\nDisks=2\n"));
    for (int disk = 1; disk <= 2; ++disk) {
        // kExclusive asks for access and shares nothing, which clashes with the other program's
        // handle. kQuery asks for no access and gets through.
        EXPECT_EQ(rig.station.open(rig.path(1, disk), kExclusive).error, kErrorSharingViolation);
        EXPECT_EQ(rig.station.open(rig.path(1, disk), kQuery).error, kSuccess);
    }
    EXPECT_TRUE(bridge::identifyBridge(rig.services, rig.path(1)).accepted);
    rig.station.setHeldOpen(1, false);
    auto exclusive = rig.station.open(rig.path(1), kExclusive);
    ASSERT_NE(exclusive.object, nullptr);
    // Now our own exclusive handle keeps everyone else out, commands too.
    EXPECT_EQ(rig.station.open(rig.path(1), kQuery).error, kErrorSharingViolation);
    EXPECT_EQ(bridge::readUsbLink(rig.services, rig.path(1)), bridge::kLinkFailed);
    // The lock belongs to one disk path, not to the bridge: disk 2 still carries commands while
    // disk 1 is held.
    EXPECT_EQ(bridge::readUsbLink(rig.services, rig.path(1, 2)), bridge::kLinkUsb3);
    // Dropping the object closes the handle, and the path is usable again at once.
    exclusive.object.reset();
    EXPECT_EQ(bridge::readUsbLink(rig.services, rig.path(1)), bridge::kLinkUsb3);
}

TEST(SimBridge, EightWorkersAtOnce) {
    SimRig rig;
    std::vector<std::thread> workers;
    std::array<int, 8> compared{};
    for (int b = 1; b <= 8; ++b) {
        // b is captured by value because the loop changes it while the workers run. The rest is
        // captured by reference and must outlive the joins below.
        workers.emplace_back([&, b] {
            const std::string p = rig.path(b);
            // Each bridge gets its own fill byte, so data that ended up on another bridge would
            // fail the compare.
            Bytes data(4096, static_cast<std::uint8_t>(b));
            std::uint32_t e = 0;
            bridge::prepareFlash(rig.services, p);
            bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e);
            // The write has to wait for the erase, since a busy chip ignores it.
            bridge::waitFlashIdle(rig.services, p);
            bridge::writeFlash(rig.services, p, 0x1000, data, e);
            // Each worker writes only its own element, and the array is read after the joins, so
            // no lock is needed.
            compared[static_cast<std::size_t>(b - 1)] =
                bridge::compareFlash(rig.services, data, 0x1000, p);
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(compared, (std::array<int, 8>{}));
}

}  // namespace
}  // namespace qv::platform::sim
