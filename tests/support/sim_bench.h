// SPDX-License-Identifier: Apache-2.0
#pragma once
// A simulated station with a context around it, for the scan and job tests:
// manual clock, captured traces, a private Other.ini in a temporary folder,
// and every notification kept as one line of text in posting order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "station/notifications.h"
#include "station/result_record.h"
#include "station/station_context.h"

namespace qv::testbench {

// "STATUS 0 Erase All", "PROGRESS 0 50", "MASK 3", "CHIPCODE D106 1",
// "CHIPINFO vid|pid|product|manufacturer|revision|serial|fw", "BOX text".
inline std::string describe(const station::Notification& n) {
    using station::WindowMessage;
    char head[64];
    switch (n.id) {
        case WindowMessage::kSlotStatus:
        case WindowMessage::kSlotCaption: {
            const auto& t = std::get<station::SlotText>(n.payload);
            std::snprintf(head, sizeof head, "%s %d ",
                          n.id == WindowMessage::kSlotStatus ? "STATUS" : "CAPTION", t.slot);
            return head + t.text;
        }
        case WindowMessage::kSlotProgress: {
            const auto& p = std::get<station::SlotProgress>(n.payload);
            std::snprintf(head, sizeof head, "PROGRESS %d %u", p.slot, unsigned{p.value});
            return head;
        }
        case WindowMessage::kSlotMask:
            std::snprintf(head, sizeof head, "MASK %X",
                          std::get<station::SlotMask>(n.payload).mask);
            return head;
        case WindowMessage::kChipCode: {
            const auto& c = std::get<station::ChipCode>(n.payload);
            std::snprintf(head, sizeof head, "CHIPCODE %X %u", c.code, c.link);
            return head;
        }
        case WindowMessage::kChipInfo: {
            const auto& i = std::get<station::ChipInfo>(n.payload);
            return "CHIPINFO " + i.vid + "|" + i.pid + "|" + i.product + "|" + i.manufacturer +
                   "|" + i.revision + "|" + i.serialNumber + "|" + i.firmwareVersion;
        }
        case WindowMessage::kMessageBox:
            return "BOX " + std::get<station::MessageBoxText>(n.payload).text;
        case WindowMessage::kMessageLine: {
            const auto& l = std::get<station::MessageLine>(n.payload);
            return (l.kind == station::LineKind::kAlert ? "ALERT " : "LINE ") + l.text;
        }
        default:
            return station::windowMessageName(n.id);
    }
}

// Passes every notification on to the queue; a test may look at each one
// first (to press STOP at a chosen moment, say).
class HookedSink final : public station::NotificationSink {
  public:
    explicit HookedSink(station::NotificationQueue& queue) : queue_(queue) {}
    void post(station::Notification notification) override {
        if (hook) {
            hook(notification);
        }
        queue_.post(std::move(notification));
    }
    std::function<void(const station::Notification&)> hook;

  private:
    station::NotificationQueue& queue_;
};

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-jobs-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct SimBench {
    explicit SimBench(platform::sim::StationDescription setup,
                      platform::Platform* platformOverride = nullptr)
        : station(std::make_unique<platform::sim::SimStation>(clock, std::move(setup))),
          sink(queue),
          context(platform::Services{platformOverride ? *platformOverride : *station, clock, trace,
                                     ini},
                  sink) {
        // What engine start leaves, without touching the process's folder.
        for (std::string& entry : context.poolPath) {
            entry = station::kNoDevice;
        }
        for (station::ResultRecord& record : context.slotResult) {
            station::resetResultRecord(record);
        }
        station::clearSlotBindings(context);
        context.workDir = folder.path();
        context.otherIniPath = folder.path() + "/Other.ini";
    }

    std::vector<std::string> notifications() {
        std::vector<std::string> lines;
        for (const station::Notification& n : queue.drain()) {
            lines.push_back(describe(n));
        }
        return lines;
    }

    // Binds slot s to bridge b's port and gives it the bridge's paths, as a
    // scan would.
    void bindSlot(int s, int bridge, int hub, int port) {
        station::DeviceSlot& slot = context.slots[s];
        slot.hubPath = station->hubPath(hub);
        slot.hubPort = port;
        for (const std::string& path : station->diskPaths(bridge)) {
            station::addDevicePath(slot, path);
        }
    }

    platform::ManualClock clock;
    platform::CapturingTraceSink trace;
    platform::IniStore ini;
    TempFolder folder;
    std::unique_ptr<platform::sim::SimStation> station;
    station::NotificationQueue queue;
    HookedSink sink;
    station::StationContext context;
};

// One hub of `ports` ports with bridges on the given ports, in that order.
inline platform::sim::StationDescription hubWithBridges(int ports,
                                                        const std::vector<int>& bridgePorts) {
    platform::sim::StationDescription setup;
    setup.hubPorts = {ports};
    for (int port : bridgePorts) {
        platform::sim::BridgeDescription bridge;
        bridge.hub = 1;
        bridge.port = port;
        setup.bridges.push_back(bridge);
    }
    return setup;
}

}  // namespace qv::testbench
