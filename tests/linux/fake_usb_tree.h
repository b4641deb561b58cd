// SPDX-License-Identifier: Apache-2.0
#pragma once
// A umockdev test bench of a USB station: one xHCI controller with its
// high-speed and SuperSpeed root hubs, a USB 3 hub (a SuperSpeed twin and a
// high-speed twin joined by `peer` links) and a USB 2 hub; bridges on given
// ports, each with its disks, their partitions and SCSI generic nodes. The
// sg nodes answer the bridge's 0xFC commands from a flash kept per bridge.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::tests {

// Where a bridge is plugged.
enum class Hub { kUsb3SuperSpeed, kUsb3HighSpeed, kUsb2 };

// ID_PATH of each hub in the bench. The twins differ on purpose, so a key
// that comes out equal for both proves the peer join.
inline constexpr const char* kUsb3HubKey = "pci-0000:00:14.0-usb-0:1";
inline constexpr const char* kUsb3SuperSpeedKey = "pci-0000:00:14.0-usbv3-0:1";
inline constexpr const char* kUsb2HubKey = "pci-0000:00:14.0-usb-0:2";

struct BridgeSetup {
    Hub hub = Hub::kUsb3SuperSpeed;
    int port = 1;
    int disks = 1;              // SCSI disks (LUNs) behind the bridge
    bool withPartition = true;  // sdX1 with a FAT32 file system
    std::string label = "QV DISK";
    std::uint16_t modelCode = 0xD106;
    std::uint64_t sectors = 2048;
};

struct RecordedRequest {
    std::vector<std::uint8_t> cdb;
    int direction = 0;  // SG_DXFER_*
    std::uint32_t length = 0;
    std::uint32_t timeoutMs = 0;
};

// What one bridge does with the vendor commands. The bench answers on
// umockdev's worker thread, so tests read and change it under `mutex`.
struct BridgeState {
    std::mutex mutex;
    std::uint16_t modelCode = 0xD106;
    bool usb3Link = true;
    bool gone = false;  // requests fail with ENODEV
    int busyPolls = 0;  // status reads that still answer busy
    std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(64 * 1024, 0xFF);
    std::vector<RecordedRequest> requests;

    std::vector<RecordedRequest> sentRequests() {
        std::lock_guard lock(mutex);
        return requests;
    }
    std::vector<std::uint8_t> flashCopy() {
        std::lock_guard lock(mutex);
        return flash;
    }
};

struct FakeBridge {
    std::string usbId;    // "2-1.3"
    std::string syspath;  // of the USB device, inside the bench
    std::vector<std::string> sgNodes;
    std::vector<std::string> diskNames;  // "sdqa"...
    std::vector<std::string> diskSyspaths;
    std::vector<std::string> partitionSyspaths;
    std::shared_ptr<BridgeState> state;
};

class FakeUsbTree {
  public:
    FakeUsbTree();
    ~FakeUsbTree();
    FakeUsbTree(const FakeUsbTree&) = delete;
    FakeUsbTree& operator=(const FakeUsbTree&) = delete;

    // false (and the tests skip) where the preload is not in the process.
    bool active() const;

    FakeBridge& addBridge(const BridgeSetup& setup);
    // A SATA disk on the PCI bus, not on USB.
    void addInternalDisk();
    void removeDevice(const std::string& syspath);
    void removeUsb2Hub();
    // Sends a uevent for a device of the bench.
    void uevent(const std::string& syspath, const char* action);
    // A mountinfo line for the partition at `mountPoint`, seen by this
    // process's /proc/self/mountinfo.
    void mount(const FakeBridge& bridge, const std::string& mountPoint);
    std::string readAttribute(const std::string& syspath, const std::string& name);
    void setAttribute(const std::string& syspath, const std::string& name,
                      const std::string& value);
    // The bench's stand-in file of a /dev node (to give it content).
    std::string nodeFile(const std::string& node) const;
    std::string root() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::tests
