// SPDX-License-Identifier: Apache-2.0
// Each fault kind of a station file, as the vendor commands and disks see it.
#include <gtest/gtest.h>

#include "bridge/vendor_commands.h"
#include "sim/sim_fixture.h"

namespace qv::platform::sim {
namespace {

using testing::AlignedBytes;
using testing::kShared;
using testing::oneHub;
using testing::SimRig;
using Bytes = std::vector<std::uint8_t>;

// Provokes the faults a station file can set and checks what callers see of them: return codes,
// the error left in e, request counts, slept time and chip content. bridgeWith builds a station
// with one bridge and the given fault list. Extra keys passed in `more` must each end with a
// newline, because the Faults line follows directly. Commands take no time here, so the slept time
// measured in these tests comes from the pauses of the calling code.
std::string bridgeWith(const std::string& faults, const std::string& more = "") {
    return oneHub("[Bridge1]\nHub=1\nPort=1\nCommandMs=0\n" + more + "Faults=" + faults + "\n");
}

TEST(SimFaults, UnplugAfterLetsNRequestsThroughOnce) {
    SimRig rig(bridgeWith("unplug-after=3", "Disks=2\n"));
    auto& notices = rig.recordNotices();
    const std::string p = rig.path(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bridge::readUsbLink(rig.services, p), bridge::kLinkUsb3);
    }
    std::uint32_t e = 0;
    // Requests 1 to 3 pass; this is the fourth, which is counted but pulls the bridge out instead
    // of erasing.
    EXPECT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e), 55u);
    EXPECT_FALSE(rig.station.isPlugged(1));
    EXPECT_EQ(notices.size(), 2u);
    // The other disk's path went with the bridge. Nothing can be opened, so the count below stays
    // at 4.
    EXPECT_EQ(bridge::eraseFlash(rig.services, rig.path(1, 2), bridge::kEraseAll, e), 9999u);
    EXPECT_EQ(rig.station.requestCount(1), 4u);
    ASSERT_TRUE(rig.station.plug(1));
    // The fault is spent after one unplug; otherwise this fifth request would trip it again.
    EXPECT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e), 0u);
}

TEST(SimFaults, FailCountsRequestsOfOneKindRetriesIncluded) {
    std::uint32_t e = 0;
    const Bytes data{0x12};
    {
        // The second request fails; its retry is the third and gets through.
        SimRig rig(bridgeWith("fail=writeFlash:2:31"));
        EXPECT_EQ(bridge::writeFlash(rig.services, rig.path(1), 0, data, e), 0u);
        // Cleared so that the 31 checked below can only come from the second write.
        e = 0;
        EXPECT_EQ(bridge::writeFlash(rig.services, rig.path(1), 1, data, e), 0u);
        // e keeps the error of the failed try even though the write succeeded, so only the return
        // value tells success.
        EXPECT_EQ(e, 31u);
        EXPECT_EQ(rig.clock.sleptMs(), 50u);
        // One request for the first write and two for the second, with a single 50 ms pause before
        // the retry.
        EXPECT_EQ(rig.station.requestCount(1, VendorKind::kWriteFlash), 3u);
        EXPECT_EQ(rig.station.flash(1)[1], 0x12);
    }
    {
        // A write gives up after three tries, so failing requests 1-3 makes one whole call fail.
        // Reads are counted on their own, so their first request fails later, after the writes.
        SimRig rig(bridgeWith("fail=writeFlash:1-3:1167, fail=readFlash:1:23"));
        EXPECT_EQ(bridge::writeFlash(rig.services, rig.path(1), 0, data, e), 1167u);
        EXPECT_EQ(rig.station.flash(1)[0], 0xFF);
        // This is the fourth write request, just past the failing range.
        EXPECT_EQ(bridge::writeFlash(rig.services, rig.path(1), 0, data, e), 0u);
        Bytes back(1);
        EXPECT_EQ(bridge::readFlash(rig.services, rig.path(1), 0, back, e), 0u);
        EXPECT_EQ(e, 23u);
        EXPECT_EQ(back[0], 0x12);
        // Other kinds are not touched.
        EXPECT_TRUE(bridge::identifyBridge(rig.services, rig.path(1)).accepted);
    }
}

TEST(SimFaults, CorruptWriteSpoilsOnlyItsRange) {
    SimRig rig(bridgeWith("corrupt-write=0x2000-0x2fff"));
    const std::string p = rig.path(1);
    Bytes image(4096, 0x5A);
    std::uint32_t e = 0;
    EXPECT_EQ(bridge::writeFlash(rig.services, p, 0x1000, image, e), 0u);
    // A spoiled write still reports success; only the compare, which returns 1 for a difference,
    // reveals it.
    EXPECT_EQ(bridge::writeFlash(rig.services, p, 0x2000, image, e), 0u);
    EXPECT_EQ(bridge::compareFlash(rig.services, image, 0x1000, p), 0);
    EXPECT_EQ(bridge::compareFlash(rig.services, image, 0x2000, p), 1);
    EXPECT_EQ(rig.station.flash(1)[0x2FFF], 0x5B);  // 0x5A with its lowest bit flipped
    EXPECT_EQ(rig.station.flash(1)[0x3000], 0xFF);
}

TEST(SimFaults, BusyForeverOutlastsEveryWait) {
    SimRig rig(bridgeWith("busy-forever"));
    const std::string p = rig.path(1);
    std::uint32_t e = 0;
    EXPECT_EQ(bridge::readFlashStatus(rig.services, p, e), 0);  // idle until an erase
    ASSERT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseSettingBlock, e), 0u);
    const std::uint64_t before = rig.clock.sleptMs();
    EXPECT_EQ(bridge::waitFlashIdle(rig.services, p), 1);
    // One status read above and 22 from the wait. The 21 pauses between those 22 reads, one second
    // each, give the 21000 ms.
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kReadFlashStatus), 1u + 22u);
    EXPECT_EQ(rig.clock.sleptMs() - before, 21000u);
    rig.clock.advanceMs(3'600'000);
    EXPECT_TRUE(rig.station.flashBusy(1));
}

TEST(SimFaults, StatusFailReadsAsIdle) {
    // The long erase keeps the chip busy for the whole test, so an idle answer can only come from
    // the failing status command.
    SimRig rig(bridgeWith("status-fail", "EraseAllMs=60000\n"));
    const std::string p = rig.path(1);
    std::uint32_t e = 0;
    ASSERT_EQ(bridge::eraseFlash(rig.services, p, bridge::kEraseAll, e), 0u);
    EXPECT_EQ(bridge::readFlashStatus(rig.services, p, e), 0);
    EXPECT_EQ(e, 31u);
    // One status read makes three tries before it settles for 0 and leaves the error in e.
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kReadFlashStatus), 3u);
    const std::uint64_t before = rig.clock.sleptMs();
    EXPECT_EQ(bridge::waitFlashIdle(rig.services, p), 0);
    // Believed only after the pause an erase always had.
    EXPECT_GE(rig.clock.sleptMs() - before, 1000u);
    // The upper bound shows that the wait stops after about one second and does not poll through
    // the 60 s erase.
    EXPECT_LT(rig.clock.sleptMs() - before, 2000u);
    EXPECT_TRUE(rig.station.flashBusy(1));
}

TEST(SimFaults, EjectRefusedNTimes) {
    SimRig rig(bridgeWith("eject-refuse=2"));
    const std::string parent = rig.station.parentId(1);
    EXPECT_NE(rig.station.requestEject(parent), kSuccess);
    EXPECT_NE(rig.station.requestEject(parent), kSuccess);
    EXPECT_TRUE(rig.station.isPlugged(1));
    EXPECT_EQ(rig.station.requestEject(parent), kSuccess);
    EXPECT_FALSE(rig.station.isPlugged(1));
    // Refused requests are counted as well: two refusals and the one that worked.
    EXPECT_EQ(rig.station.ejectRequestCount(1), 3u);
    EXPECT_NE(rig.station.requestEject(parent), kSuccess);  // nothing left to eject
}

TEST(SimFaults, DiskReadErrorAfterNMiB) {
    SimRig rig(bridgeWith("disk-read-error-after=8", "Disks=2\n"));
    constexpr std::int64_t kMiB = 1 << 20;
    AlignedBytes block(kMiB);
    for (int disk = 1; disk <= 2; ++disk) {
        auto opened = rig.station.open(rig.path(1, disk), kShared);
        ASSERT_NE(opened.object, nullptr);
        std::uint32_t done = 0;
        ASSERT_EQ(opened.object->seek(7 * kMiB, false), kSuccess);
        // 7 MiB + 1 MiB ends exactly at the 8 MiB limit and is still good.
        EXPECT_EQ(opened.object->read(block.span(), done), kSuccess);
        EXPECT_EQ(done, kMiB);
        // The next read starts at the limit, fails and reports no bytes.
        EXPECT_EQ(opened.object->read(block.span(), done), kErrorCrc);
        EXPECT_EQ(done, 0u);
        // This read would cover 7.5 to 8.5 MiB. Crossing the limit is enough to fail it, even
        // though its first half is readable.
        ASSERT_EQ(opened.object->seek(7 * kMiB + kMiB / 2, false), kSuccess);
        EXPECT_EQ(opened.object->read(block.span(), done), kErrorCrc);
    }
}

}  // namespace
}  // namespace qv::platform::sim
