// SPDX-License-Identifier: Apache-2.0
#include "jobs/link_rules.h"

#include "bridge/vendor_commands.h"
#include "jobs/qc_test.h"
#include "platform/format.h"
#include "platform/ini_store.h"
#include "station/exit_codes.h"

namespace qv::jobs {

static_assert(kQcLinkBelowPort == station::kExitLinkBelowPort);
static_assert(kQcBeyondLink == station::kExitSpeedBeyondLink);

namespace {

using platform::formatText;

std::string parentIdOf(const station::StationContext& context, const std::string& path) {
    for (int j = 0; j < station::kPoolSize; ++j) {
        if (context.poolPath[j] == path) {
            return context.poolParentId[j];
        }
    }
    return "";
}

const char* linkName(int linkMbps) {
    if (linkMbps >= 20000) {
        return "USB 20 Gb/s";
    }
    if (linkMbps >= 10000) {
        return "USB 10 Gb/s";
    }
    if (linkMbps >= 5000) {
        return "USB3.0";
    }
    return linkMbps > 12 ? "USB2.0" : "USB1.1";
}

}  // namespace

double linkCeilingMBps(int linkMbps) {
    // Full speed: at most 19 bulk packets of 64 bytes per 1 ms frame.
    // High speed: at most 13 bulk packets of 512 bytes per 125 us microframe.
    // SuperSpeed 5 Gb/s: 8b/10b coding leaves 4 Gb/s; 10 and 20 Gb/s:
    // 128b/132b coding (20 Gb/s is two 10 Gb/s lanes). Protocol overhead
    // only lowers these, so a measurement above them is not the disk's.
    if (linkMbps <= 0) {
        return 0.0;
    }
    if (linkMbps <= 12) {
        return 19.0 * 64.0 * 1000.0 / 1e6;  // 1.216
    }
    if (linkMbps < 5000) {
        return 13.0 * 512.0 * 8000.0 / 1e6;  // 53.248
    }
    if (linkMbps < 10000) {
        return 5000.0 * 8.0 / 10.0 / 8.0;  // 500
    }
    return linkMbps * 128.0 / 132.0 / 8.0;  // 1212.1 at 10 Gb/s
}

platform::UsbPortFacts slotPortFacts(station::StationContext& context, int slot) {
    const std::string path = station::firstDevicePath(context.slots[slot]);
    platform::UsbPortFacts facts;
    const std::string parentId = parentIdOf(context, path);
    if (parentId.empty() || !context.services.platform.usbPortFacts(parentId, facts) ||
        facts.linkMbps == 0) {
        const int link = bridge::readUsbLink(context.services, path);
        facts.linkMbps = link == bridge::kLinkUsb3 ? 5000 : link == bridge::kLinkUsb2 ? 480 : 0;
    }
    return facts;
}

std::int32_t checkLinkBeforeQc(station::StationContext& context, int slot) {
    if (context.services.ini.getInt(context.otherIniPath, "Control", kCheckUsbLinkKey, 0) != 1) {
        return 0;
    }
    const std::string path = station::firstDevicePath(context.slots[slot]);
    if (bridge::readUsbLink(context.services, path) != bridge::kLinkUsb2 ||
        !slotPortFacts(context, slot).superSpeedTwin) {
        return 0;
    }
    station::postSlotMessageLine(context.sink, slot,
                                 "Connection : USB2.0 on a USB3.0 port: check the connector, "
                                 "the cable and the solder joints",
                                 station::LineKind::kAlert);
    station::setErrorCodeIfUnset(context, slot, station::kExitLinkBelowPort);
    return station::kExitLinkBelowPort;
}

std::int32_t checkSpeedsAgainstLink(station::StationContext& context, int slot,
                                    const std::string& label, float readSpeed, float writeSpeed) {
    const platform::UsbPortFacts facts = slotPortFacts(context, slot);
    const double ceiling = linkCeilingMBps(facts.linkMbps);
    if (ceiling <= 0.0 || (readSpeed <= ceiling && writeSpeed <= ceiling)) {
        return 0;
    }
    const bool read = readSpeed > ceiling;
    station::postSlotMessageLine(
        context.sink, slot,
        formatText("%s : %s for %.2f MB / Sec is more than a %s link carries (%.2f MB / Sec): "
                   "a cache or a wrong measurement, not the disk",
                   label.c_str(), read ? "Read" : "Write", read ? readSpeed : writeSpeed,
                   linkName(facts.linkMbps), ceiling),
        station::LineKind::kAlert);
    station::setErrorCodeIfUnset(context, slot, station::kExitSpeedBeyondLink);
    return station::kExitSpeedBeyondLink;
}

}  // namespace qv::jobs
