// SPDX-License-Identifier: Apache-2.0
// Enumeration and hub ports on a fake USB tree.
#include <string>
#include <vector>

#include "linux/linux_station.h"

namespace qv::tests {
namespace {

using UsbTree = LinuxStationTest;

// The bridges are added in an order that differs from the expected one, so a listing in insertion
// order would fail. The bridge with two disks must give two entries that share one parentId.
TEST_F(UsbTree, ListsTheSgNodesOfUsbDisksInTreeOrder) {
    const FakeBridge& onPort3 = tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 3});
    const FakeBridge& twoLuns =
        tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 1, .disks = 2});
    const FakeBridge& usb2 = tree->addBridge({.hub = Hub::kUsb2, .port = 2});
    tree->addInternalDisk();
    platform::Platform& platform = station().platform;

    std::vector<platform::DiskInterface> found;
    ASSERT_EQ(platform.listDiskInterfaces(found), 0u);
    // usb1 (the USB 2 hub) before usb2; on the hub, port 1 before port 3;
    // the internal SATA disk is not there.
    const std::vector<std::pair<std::string, std::string>> expected{
        {usb2.sgNodes[0], usb2.usbId},
        {twoLuns.sgNodes[0], twoLuns.usbId},
        {twoLuns.sgNodes[1], twoLuns.usbId},
        {onPort3.sgNodes[0], onPort3.usbId},
    };
    // An ASSERT, since the loop below indexes found up to expected.size().
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].path, expected[i].first) << i;
        EXPECT_EQ(found[i].parentId, expected[i].second) << i;
    }
}

// Bridges behind one hub share its root port's link; the bus and root port
// are the USB device name up to its first hub port.
TEST_F(UsbTree, BridgesBehindOneRootPortShareItsUpstreamLink) {
    const FakeBridge& first = tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 1});
    const FakeBridge& second = tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 3});
    platform::Platform& platform = station().platform;
    const std::string link = platform.upstreamLink(first.usbId);
    EXPECT_FALSE(link.empty());
    EXPECT_EQ(platform.upstreamLink(second.usbId), link);
    EXPECT_EQ(first.usbId.rfind(link, 0), 0u) << first.usbId;
    for (const auto& [id, expected] :
         std::vector<std::pair<std::string, std::string>>{{"2-1.4.3", "2-1"},
                                                          {"3-2", "3-2"},
                                                          {"12-10.1", "12-10"},
                                                          {"usb2", ""},
                                                          {"2-1.4:1.0", "2-1"},
                                                          {"", ""},
                                                          {"-1.2", ""},
                                                          {"2-.1", ""}}) {
        EXPECT_EQ(platform.upstreamLink(id), expected) << id;
    }
}

TEST_F(UsbTree, NoUsbDiskIsAnEmptySetNotAFailure) {
    tree->addInternalDisk();
    // Starts non-empty: a listing that appended, or returned early when it met no disk, would
    // leave the old entry behind.
    std::vector<platform::DiskInterface> found{{"x", "y"}};
    EXPECT_EQ(station().platform.listDiskInterfaces(found), 0u);
    EXPECT_TRUE(found.empty());
}

// Both halves of the USB 3 hub must map to one key and one numbering, so SuperSpeed port 3 and
// high-speed port 4 both come back as kUsb3HubKey, port 4.
TEST_F(UsbTree, TwinHubsGiveOneHubKeyAndTheHighSpeedPortNumbers) {
    struct Case {
        Hub hub;
        int port;
        std::string key;
        int expectedPort;
    };
    // The bench crosses twin ports 3 and 4: SuperSpeed port 3 is the
    // high-speed twin's port 4.
    const std::vector<Case> cases{
        {Hub::kUsb3SuperSpeed, 1, kUsb3HubKey, 1}, {Hub::kUsb3SuperSpeed, 3, kUsb3HubKey, 4},
        {Hub::kUsb3HighSpeed, 4, kUsb3HubKey, 4},  {Hub::kUsb3HighSpeed, 2, kUsb3HubKey, 2},
        {Hub::kUsb2, 3, kUsb2HubKey, 3},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        ids.push_back(tree->addBridge({.hub = c.hub, .port = c.port}).usbId);
    }
    platform::Platform& platform = station().platform;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Fresh outputs in each round, so a lookup that leaves them untouched cannot pass on the
        // previous case's values.
        std::string hub;
        int port = 0;
        ASSERT_TRUE(platform.locateHubPort(ids[i], hub, port)) << ids[i];
        EXPECT_EQ(hub, cases[i].key) << ids[i];
        EXPECT_EQ(port, cases[i].expectedPort) << ids[i];
    }
    std::string hub = "unchanged";
    int port = 7;
    // An id that no device has and an empty id both give false rather than some default port.
    EXPECT_FALSE(platform.locateHubPort("9-9.9", hub, port));
    EXPECT_FALSE(platform.locateHubPort("", hub, port));
}

TEST_F(UsbTree, PortFactsGiveTheLinkRateAndWhetherTheConnectorHasASuperSpeedSide) {
    struct Case {
        Hub hub;
        int port;
        int linkMbps;
        bool superSpeedTwin;
    };
    const std::vector<Case> cases{
        {Hub::kUsb3SuperSpeed, 1, 5000, false},
        {Hub::kUsb3HighSpeed, 2, 480, true},  // a SuperSpeed bridge fallen back
        {Hub::kUsb2, 3, 480, false},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        ids.push_back(tree->addBridge({.hub = c.hub, .port = c.port}).usbId);
    }
    platform::Platform& platform = station().platform;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        platform::UsbPortFacts facts;
        ASSERT_TRUE(platform.usbPortFacts(ids[i], facts)) << ids[i];
        EXPECT_EQ(facts.linkMbps, cases[i].linkMbps) << ids[i];
        EXPECT_EQ(facts.superSpeedTwin, cases[i].superSpeedTwin) << ids[i];
    }
    platform::UsbPortFacts none;
    EXPECT_FALSE(platform.usbPortFacts("9-9.9", none));
}

TEST_F(UsbTree, StoredHubKeysOpenWhileTheHubIsPresent) {
    platform::Platform& platform = station().platform;
    EXPECT_TRUE(platform.hubPathOpens(kUsb3HubKey));
    EXPECT_TRUE(platform.hubPathOpens(kUsb2HubKey));
    EXPECT_FALSE(platform.hubPathOpens("pci-0000:00:14.0-usb-0:7"));
    EXPECT_FALSE(platform.hubPathOpens(""));

    // The same Platform object answered true for this key above, so the result must follow the
    // tree as it is now and not an earlier answer. The other hub is unaffected.
    tree->removeUsb2Hub();
    EXPECT_FALSE(platform.hubPathOpens(kUsb2HubKey));
    EXPECT_TRUE(platform.hubPathOpens(kUsb3HubKey));
}

}  // namespace
}  // namespace qv::tests
