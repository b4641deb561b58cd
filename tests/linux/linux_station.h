// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Linux back end over a fake USB tree, with the services the device
// layer takes. The platform is made after the tree, so its udev monitor
// listens on the tree's uevent socket.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "linux/fake_usb_tree.h"
#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "platform/trace.h"

namespace qv::tests {

class LinuxStationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree = std::make_unique<FakeUsbTree>();
        if (!tree->active()) {
            tree.reset();
            GTEST_SKIP() << "umockdev's preload library is not active in this process "
                            "(libumockdev-preload.so.0 could not be preloaded)";
        }
    }

    // After the bridges are in place.
    platform::Services& station() {
        platform_ = std::make_unique<platform::linux_backend::LinuxPlatform>();
        services_ =
            std::make_unique<platform::Services>(platform::Services{*platform_, clock, trace, ini});
        return *services_;
    }
    platform::linux_backend::LinuxPlatform& backend() { return *platform_; }

    // A bridge whose volume the desktop has mounted, under <bench>/media.
    const FakeBridge& plugMounted(const BridgeSetup& setup) {
        const FakeBridge& bridge = tree->addBridge(setup);
        const std::filesystem::path root =
            std::filesystem::path(tree->root()) / "media" / bridge.usbId;
        std::filesystem::create_directories(root);
        tree->mount(bridge, root.string());
        return bridge;
    }

    std::unique_ptr<FakeUsbTree> tree;
    platform::ManualClock clock;
    platform::CapturingTraceSink trace;
    platform::IniStore ini;

  private:
    std::unique_ptr<platform::linux_backend::LinuxPlatform> platform_;
    std::unique_ptr<platform::Services> services_;
};

inline constexpr platform::OpenOptions kQuery{};
inline constexpr platform::OpenOptions kSharedReadWrite{
    .access = platform::kAccessRead | platform::kAccessWrite,
    .share = platform::kShareRead | platform::kShareWrite,
};
inline constexpr platform::OpenOptions kExclusiveReadWrite{
    .access = platform::kAccessRead | platform::kAccessWrite,
    .share = platform::kShareNone,
};

}  // namespace qv::tests
