// The simulated bridge answering the vendor command set.
#include <gtest/gtest.h>

#include <numeric>

#include "device/vendor_commands.h"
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
        const device::IdentifyResult id = device::identifyBridge(rig.services, rig.path(b));
        EXPECT_TRUE(id.accepted) << b;
        EXPECT_EQ(id.modelCode, 0xD106);
        EXPECT_EQ(device::readUsbLink(rig.services, rig.path(b)), device::kLinkUsb3);
        EXPECT_EQ(rig.station.flash(b), Bytes(512 * 1024, 0xFF));
    }
}

TEST(SimBridge, IdentifyAndLinkFollowTheStationFile) {
    SimRig rig(
        oneHub("[Bridge1]\nHub=1\nPort=1\nModelCode=D107\n"
               "[Bridge2]\nHub=1\nPort=2\nName=Other\nLink=USB2.0\n"));
    const auto first = device::identifyBridge(rig.services, rig.path(1));
    EXPECT_FALSE(first.accepted);
    EXPECT_EQ(first.modelCode, 0xD107);
    EXPECT_FALSE(device::identifyBridge(rig.services, rig.path(2)).accepted);
    EXPECT_EQ(device::readUsbLink(rig.services, rig.path(1)), device::kLinkUsb3);
    EXPECT_EQ(device::readUsbLink(rig.services, rig.path(2)), device::kLinkUsb2);
}

TEST(SimBridge, FlashHasNorSemantics) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=1\nFlashKiB=16\nEraseAllMs=0\nEraseSectorMs=0\n"));
    const std::string p = rig.path(1);
    std::uint32_t e = 0;
    // A write can only clear bits.
    EXPECT_EQ(device::writeFlash(rig.services, p, 0x10, Bytes{0x0F, 0xF0}, e), 0u);
    EXPECT_EQ(device::writeFlash(rig.services, p, 0x10, Bytes{0x3C, 0x3C}, e), 0u);
    Bytes back(2);
    EXPECT_EQ(device::readFlash(rig.services, p, 0x10, back, e), 0u);
    EXPECT_EQ(back, (Bytes{0x0C, 0x30}));
    // The setting-sector erase clears the first 4 KiB only.
    device::writeFlash(rig.services, p, 0x1000, Bytes{0x00}, e);
    EXPECT_EQ(device::eraseFlash(rig.services, p, device::kEraseSettingBlock, e), 0u);
    EXPECT_EQ(rig.station.flash(1)[0x10], 0xFF);
    EXPECT_EQ(rig.station.flash(1)[0x1000], 0x00);
    EXPECT_EQ(device::eraseFlash(rig.services, p, device::kEraseAll, e), 0u);
    EXPECT_EQ(rig.station.flash(1), Bytes(16 * 1024, 0xFF));
    // Addresses beyond the chip wrap around.
    device::writeFlash(rig.services, p, 16 * 1024 + 5, Bytes{0x55}, e);
    EXPECT_EQ(rig.station.flash(1)[5], 0x55);
}

TEST(SimBridge, EveryPathOfABridgeReachesTheSameChip) {
    SimRig rig(oneHub("[Bridge1]\nHub=1\nPort=2\nDisks=3\n"));
    ASSERT_EQ(rig.station.diskPaths(1).size(), 3u);
    std::uint32_t e = 0;
    Bytes data(300);
    std::iota(data.begin(), data.end(), 0);
    EXPECT_EQ(device::writeFlash(rig.services, rig.path(1, 3), 0x2000, data, e), 0u);
    EXPECT_EQ(device::compareFlash(rig.services, data, 0x2000, rig.path(1, 1)), 0);
    EXPECT_EQ(device::compareFlash(rig.services, data, 0x2000, rig.path(1, 2)), 0);
    EXPECT_EQ(rig.station.requestCount(1, VendorKind::kReadFlash), 4u);
    EXPECT_EQ(rig.station.requestCount(1), 5u);
}

}  // namespace
}  // namespace qv::platform::sim
