// SPDX-License-Identifier: Apache-2.0
#pragma once
// One emulated bridge as its USB endpoints see it: control requests on
// endpoint 0 and the bulk-only transport (CBW, data, CSW) on the bulk pair,
// with the SCSI disk commands served from a disk image and the vendor
// command block handed to the bridge model.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "usb_descriptors.h"

namespace qv::vmtest {

// What the bridge model did with a vendor command block.
struct VendorAnswer {
    enum class Kind { kAnswered, kFailed, kUnplugged } kind = Kind::kAnswered;
    std::uint8_t scsiStatus = 0;
    std::vector<std::uint8_t> sense;  // fixed format, when CHECK CONDITION
};
// cdb (16 bytes), data in or out, data sized to the transfer length.
using VendorHandler = std::function<VendorAnswer(std::span<const std::uint8_t> cdb, bool dataIn,
                                                 std::vector<std::uint8_t>& data)>;

struct DiskImage {
    int fd = -1;  // -1: no medium
    std::uint64_t bytes = 0;
    bool writeProtected = false;
};

// The answer to one URB: a kernel status and the IN data; `unplug` asks
// the server to drop the device instead of answering.
struct UrbAnswer {
    std::int32_t status = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t actualLength = 0;
    bool unplug = false;
};

class EmulatedBridge {
  public:
    EmulatedBridge(BridgeIdentity identity, DiskImage disk, VendorHandler vendor);

    UrbAnswer control(const std::array<std::uint8_t, 8>& setup, std::span<const std::uint8_t> out,
                      std::uint32_t inLength);
    UrbAnswer bulkOut(std::span<const std::uint8_t> out);
    UrbAnswer bulkIn(std::uint32_t length);
    // Between commands: the last one's status has been sent.
    bool betweenCommands() const { return phase_ == Phase::kCommand; }

  private:
    enum class Phase { kCommand, kDataIn, kDataOut, kStatus };
    // Runs the command of the current CBW; false when the bridge left.
    bool execute();
    void setSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0);
    bool diskCommand(std::span<const std::uint8_t> cdb);
    bool transferBlocks(std::uint64_t lba, std::uint32_t blocks, bool write);

    BridgeIdentity identity_;
    DiskImage disk_;
    VendorHandler vendor_;

    Phase phase_ = Phase::kCommand;
    std::uint32_t tag_ = 0;
    std::uint32_t expected_ = 0;
    bool dataIn_ = false;
    std::vector<std::uint8_t> cdb_;
    std::vector<std::uint8_t> data_;  // IN data to send, or OUT data received
    std::size_t moved_ = 0;
    std::uint8_t status_ = 0;  // CSW status of the current command
    std::vector<std::uint8_t> sense_ = std::vector<std::uint8_t>(18, 0);
};

}  // namespace qv::vmtest
