// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a simulated station is made of: hubs, bridges on their ports, each
// bridge's flash, disks and injected faults. Filled from a station file
// (station_file.h) or from defaultStationDescription().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace qv::platform::sim {

// Full speed (USB 1.1) is how a USB 2.0 bridge links over a cable whose
// high-speed handshake fails.
enum class UsbLink { kUsb11, kUsb2, kUsb3 };

// The vendor commands a bridge understands, as its fault rules and request
// counters name them.
enum class VendorKind {
    kIdentifyBridge,
    kReadFlash,
    kWriteFlash,
    kEraseFlash,
    kReadFlashStatus,
    kReadUsbLink,
    kPrepareFlash,
    kRelink,
    kUnknown,  // any block the bridge does not understand
};
inline constexpr int kVendorKindCount = 9;

// "identifyBridge", "readFlash", ... ; "unknown" for kUnknown.
const char* vendorKindName(VendorKind kind);
std::optional<VendorKind> vendorKindByName(std::string_view name);

// Limits of the station file: bridges per station, and the modeled disk
// speeds in MB/s.
inline constexpr int kMaxBridges = 256;
inline constexpr double kMinDiskMBps = 0.001;
inline constexpr double kMaxDiskMBps = 100000.0;

struct DiskDescription {
    std::string label = "QCSATA";
    // "FAT32", "exFAT", "NTFS", "ext4" or "" (no file system).
    std::string fileSystem = "FAT32";
    bool caseSensitive = false;  // ext4 unless the file says otherwise
    // 0 = no medium: the volume is listed but cannot be read.
    std::uint32_t sizeMiB = 256;
    double readMBps = 300.0;
    double writeMBps = 200.0;
    bool partitioned = true;
    bool writeProtected = false;
    bool operator==(const DiskDescription&) const = default;
};

// Requests `first` to `last` (1-based, counted per kind, retries included)
// fail to be delivered with `error`.
struct FailRule {
    VendorKind kind = VendorKind::kUnknown;
    std::uint32_t first = 1;
    std::uint32_t last = 1;
    PlatformError error = kErrorGenFailure;
    bool operator==(const FailRule&) const = default;
};

struct FaultPlan {
    // N requests are answered; the next one finds the bridge leaving.
    std::optional<std::uint32_t> unplugAfter;
    std::vector<FailRule> fails;
    // Flash writes to bytes in [first, last] store a wrong value.
    std::optional<std::uint32_t> corruptFirst;
    std::uint32_t corruptLast = 0;
    bool busyForever = false;  // an erase never ends
    bool statusFail = false;   // every flash status request fails with 31
    std::uint32_t ejectRefuse = 0;
    // Raw disk reads touching bytes at or beyond this many MiB fail with 23.
    std::optional<std::uint32_t> diskReadErrorAfterMiB;
    bool operator==(const FaultPlan&) const = default;
};

struct BridgeDescription {
    int hub = 1;
    int port = 1;  // 1-based
    UsbLink link = UsbLink::kUsb3;
    std::uint16_t modelCode = 0xD106;
    std::string name = "Quorvane";
    std::uint32_t flashKiB = 512;
    // Initial flash content from its start; the rest is erased (0xFF).
    std::vector<std::uint8_t> flashImage;
    std::uint32_t eraseAllMs = 3000;
    std::uint32_t eraseSectorMs = 300;
    std::uint32_t commandMs = 1;  // time each vendor request takes
    std::uint32_t relinkMs = 2000;
    std::vector<DiskDescription> disks{DiskDescription{}};
    bool heldOpen = false;
    // The bridge's port has a SuperSpeed side too (a high-speed port of a
    // USB 3 hub): a USB2.0 link there is a SuperSpeed bridge fallen back.
    bool superSpeedTwin = false;
    bool plugged = true;  // present when the station starts
    FaultPlan faults;
    bool operator==(const BridgeDescription&) const = default;
};

// What a hub's own link to the computer carries in the built-in station,
// MB/s, shared by every transfer behind it (a 5 Gbit/s link after its
// protocol's overhead). A station file without the key has no shared limit.
inline constexpr double kDefaultHubUpstreamMBps = 400.0;

struct StationDescription {
    std::vector<int> hubPorts;  // port count of hub 1, 2, ...
    // Shared upstream bandwidth of hub 1, 2, ...; 0 = no shared limit.
    std::vector<double> hubUpstreamMBps;
    // After every plug, device installation stays pending this long.
    std::uint32_t installMs = 0;
    std::vector<BridgeDescription> bridges;
    bool operator==(const StationDescription&) const = default;
};

// Two 4-port hubs, eight healthy bridges on ports 1 to 4 of each (USB3.0,
// 512 KiB erased flash, one FAT32 disk "QCSATA" of 256 MiB, 300/200 MB/s).
StationDescription defaultStationDescription();

}  // namespace qv::platform::sim
