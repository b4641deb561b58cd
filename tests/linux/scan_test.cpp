// SPDX-License-Identifier: Apache-2.0
// The station's scan and the chip update over the Linux back end on the
// fake tree: bridges identified through SG_IO, their volumes found through
// the mount table, slots bound by hub port, flash written and read back.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <variant>

#include "chip/setting_image.h"
#include "device/discovery.h"
#include "jobs/update_job.h"
#include "linux/linux_station.h"
#include "station/notifications.h"
#include "station/station_context.h"

namespace qv::tests {
namespace {

using Scan = LinuxStationTest;

// Adds bridges to a fake tree, mounts volumes for them and runs device::scanDevices() on a
// StationContext, then checks what the scan left in the context and its notification queue.
// Mounting comes before the scan, since a bridge without a volume is expected to get no slot. The
// second test goes on from the bound slot to jobs::updateChip() and compares the emulated flash
// with the bytes it should hold.
TEST_F(Scan, BindsMountedBridgesToSlotsByHubPort) {
    // The references stay in use after later addBridge() calls, so the tree must not move its
    // bridges as it grows.
    const FakeBridge& usb2 = tree->addBridge({.hub = Hub::kUsb2, .port = 1});
    const FakeBridge& usb3 = tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 3});
    // Mounted like the other two, so that only its model code can keep it out of the slots.
    const FakeBridge& otherModel =
        tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 1, .modelCode = 0xD107});
    tree->addBridge({.hub = Hub::kUsb2, .port = 4});  // no volume mounted
    ASSERT_EQ(::mkdir((tree->root() + "/media").c_str(), 0755), 0);
    for (const FakeBridge* bridge : {&usb2, &usb3, &otherModel}) {
        const std::string root = tree->root() + "/media/" + bridge->usbId;
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        tree->mount(*bridge, root);
    }

    station::NotificationQueue sink;
    station::StationContext context(station(), sink);
    context.otherIniPath = tree->root() + "/Other.ini";
    device::scanDevices(context);

    EXPECT_EQ(context.chipCode, 0xD106u);
    EXPECT_EQ(context.slots[0].hubPath, kUsb2HubKey);
    EXPECT_EQ(context.slots[0].hubPort, 1);
    EXPECT_EQ(context.slots[0].paths[0].devicePath, usb2.sgNodes[0]);
    // On the SuperSpeed twin's port 3, which is the hub's port 4.
    EXPECT_EQ(context.slots[1].hubPath, kUsb3HubKey);
    EXPECT_EQ(context.slots[1].hubPort, 4);
    EXPECT_EQ(context.slots[1].paths[0].devicePath, usb3.sgNodes[0]);
    // Four bridges, two slots: the other model and the bridge without a volume are both left out.
    EXPECT_TRUE(context.slots[2].hubPath.empty());

    // Each SlotMask overwrites the last, so the final one counts; slots 0 and 1 set bits 0 and 1,
    // which makes 0b11.
    std::uint32_t mask = 0;
    std::vector<std::string> statuses;
    for (const station::Notification& n : sink.drain()) {
        if (const auto* m = std::get_if<station::SlotMask>(&n.payload)) {
            mask = m->mask;
        }
        if (const auto* t = std::get_if<station::SlotText>(&n.payload);
            t != nullptr && n.id == station::WindowMessage::kSlotStatus) {
            statuses.push_back(std::to_string(t->slot) + " " + t->text);
        }
    }
    EXPECT_EQ(mask, 0b11u);
    EXPECT_EQ(statuses, (std::vector<std::string>{"0 (1) USB2.0", "1 (1) USB3.0"}));
}

TEST_F(Scan, UpdateWritesFirmwareAndSettingBlockIntoTheBridgesFlash) {
    const FakeBridge& bridge = tree->addBridge({.hub = Hub::kUsb3SuperSpeed, .port = 2});
    ASSERT_EQ(::mkdir((tree->root() + "/media").c_str(), 0755), 0);
    const std::string root = tree->root() + "/media/QV";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    tree->mount(bridge, root);

    station::NotificationQueue sink;
    station::StationContext context(station(), sink);
    context.otherIniPath = tree->root() + "/Other.ini";
    device::scanDevices(context);
    // The update below works on slot 0, so the test stops here if the scan bound something else.
    ASSERT_EQ(context.slots[0].paths[0].devicePath, bridge.sgNodes[0]);

    for (std::size_t i = 0; i < context.run.settingImage.size(); ++i) {
        context.run.settingImage[i] = static_cast<std::uint8_t>(0x30 + i % 40);
    }
    // The low byte of i * 13 repeats only after 256 bytes (i = 20 gives 260, stored as 4), so
    // shifted data shows up in the comparison.
    std::vector<std::uint8_t> firmware(4096);
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = static_cast<std::uint8_t>(i * 13);
    }
    context.run.fwData = std::make_shared<const std::vector<std::uint8_t>>(firmware);
    // The length must match the vector behind fwData; from 0x1000 the firmware ends just below
    // 0x2000, clear of the setting block at 0.
    context.run.fwLength = 4096;
    context.run.fwAddress = 0x1000;
    context.slotSerial[0] = "QV0001";
    // Old contents that only an erase can clear.
    {
        std::lock_guard lock(bridge.state->mutex);
        // The range up to 0x2000 covers both the setting block and the firmware.
        std::fill(bridge.state->flash.begin(), bridge.state->flash.begin() + 0x2000, 0x00);
    }

    ASSERT_EQ(jobs::updateChip(context, 0, station::SetupType::kSettingAndFirmware), 0);

    // The update stamps the slot's serial into the block, so the bare image would not match; the
    // same stamp goes into the expected copy.
    chip::ChipSettingImage expected = context.run.settingImage;
    chip::stampSerialNumber(expected, "QV0001");
    const std::vector<std::uint8_t> flash = bridge.state->flashCopy();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin()));
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), flash.begin() + 0x1000));
}

}  // namespace
}  // namespace qv::tests
