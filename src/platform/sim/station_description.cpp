// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/station_description.h"

#include <array>

#include "platform/text_codec.h"

namespace qv::platform::sim {
namespace {

// Maps vendor command kinds to names and back through one table, and builds the default station.
// The table is indexed by the enum value, so its order must follow VendorKind.
constexpr std::array<const char*, kVendorKindCount> kKindNames{
    "identifyBridge", "readFlash",    "writeFlash", "eraseFlash", "readFlashStatus",
    "readUsbLink",    "prepareFlash", "relink",     "unknown",
};

}  // namespace

const char* vendorKindName(VendorKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<VendorKind> vendorKindByName(std::string_view name) {
    // The loop stops before the last entry, so "unknown" is not accepted as a name and gives
    // nullopt.
    for (std::size_t i = 0; i + 1 < kKindNames.size(); ++i) {
        if (equalsIgnoreAsciiCase(name, kKindNames[i])) {
            return static_cast<VendorKind>(i);
        }
    }
    return std::nullopt;
}

StationDescription defaultStationDescription() {
    StationDescription setup;
    setup.hubPorts = {4, 4};
    setup.hubUpstreamMBps = {kDefaultHubUpstreamMBps, kDefaultHubUpstreamMBps};
    // The order of the loops sets the bridge numbers: hub 2 port 1 becomes bridge 5.
    for (int hub = 1; hub <= 2; ++hub) {
        for (int port = 1; port <= 4; ++port) {
            BridgeDescription bridge;
            bridge.hub = hub;
            bridge.port = port;
            setup.bridges.push_back(bridge);
        }
    }
    return setup;
}

}  // namespace qv::platform::sim
