// SPDX-License-Identifier: Apache-2.0
#pragma once
// The userspace half of USB/IP: a client (the `usbip` tool) lists the
// exported devices (OP_REQ_DEVLIST) or imports one (OP_REQ_IMPORT) over a
// stream socket; after a successful import the same socket carries the URB
// stream and the client hands it to vhci-hcd.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::vmtest {

struct ExportedDevice {
    std::string busid;  // "1-N"
    std::uint32_t busnum = 1;
    std::uint32_t devnum = 0;
    std::uint32_t speed = 0;  // kernel USB speed: 3 high, 5 super
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Answers one request on `fd`. Returns the index (into `devices`) of the
// device the client imported, or nullopt when the request was a list, a
// refused import or broken. `devices` are the ones that may be imported now.
std::optional<std::size_t> answerUserspaceRequest(int fd,
                                                  const std::vector<ExportedDevice>& devices);

}  // namespace qv::vmtest
