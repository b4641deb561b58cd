// SPDX-License-Identifier: Apache-2.0
#pragma once
// The scan: which disk interfaces are bridges of this station, the pool that
// keeps them across scans, and the binding of hub ports to the eight slots
// (fixed by Other.ini [DevicePool] when LocatePort is 1).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "station/station_context.h"

namespace qv::device {

// examineDiskInterface's code when the index is past the last interface.
inline constexpr std::uint32_t kNoMoreInterfaces = 1234;
// The most disk interfaces one scan looks at.
inline constexpr int kMaxDiskInterfaces = 26;

// Runs on the scan thread; the caller ends the scan activity afterwards.
void scanDevices(station::StationContext& context);

// Engine start with LocatePort 1: the slots' bindings from Other.ini, or
// none at all when a stored hub no longer opens.
void loadHubPortMap(station::StationContext& context);

// 0 usable (exclusive open succeeds and the device has its volume);
// 1 cannot be opened (gone, or held by another program); 2 no usable volume.
int probeDevice(const platform::Services& services, const std::string& devicePath);

struct DiskInterfaceExamination {
    std::uint32_t code = 0;  // model code of an accepted bridge, 0, or kNoMoreInterfaces
    std::string path = station::kNoDevice;
    std::string parentId;
    std::string deniedNode;  // the interface's node, when it refused the open
};

// The scan's line for interfaces whose open was refused: each node, the
// cause, and the back end's advice.
std::string accessDeniedLine(const std::vector<std::string>& nodes, const std::string& advice);
DiskInterfaceExamination examineDiskInterface(const platform::Services& services,
                                              const std::vector<platform::DiskInterface>& set,
                                              int index);

struct HubPortLocation {
    bool found = false;
    std::string hubPath = station::kNoDevice;
    int port = 0;
};
HubPortLocation locateHubPort(platform::Platform& platform, const std::string& parentId);

}  // namespace qv::device
