// SPDX-License-Identifier: Apache-2.0
#include "usb_descriptors.h"

namespace qv::vmtest {
namespace {

// A test vendor number; the kernel binds usb-storage by interface class.
constexpr std::uint16_t kVendorId = 0x1209;

// Appends the low byte first, as USB descriptors require: 0x0320 becomes 20 03.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> deviceDescriptor(const BridgeIdentity& id) {
    std::vector<std::uint8_t> d{18, 1};
    put16(d, id.superSpeed ? 0x0320 : 0x0200);
    // The last byte is the packet size of endpoint 0. SuperSpeed expects an exponent, so 9 means
    // 2^9 = 512 bytes, while the other speeds state 64 directly.
    d.insert(d.end(), {0, 0, 0, static_cast<std::uint8_t>(id.superSpeed ? 9 : 64)});
    put16(d, kVendorId);
    put16(d, id.productId);
    put16(d, 0x0100);
    // The first three numbers are the string indexes that stringDescriptor() resolves to
    // manufacturer, product and serial, so both places must change together. The last is the
    // number of configurations.
    d.insert(d.end(), {1, 2, 3, 1});
    return d;
}

// Appends the descriptors in the order a host parses them, each endpoint companion right behind
// its endpoint, and fills in the total length at the end.
std::vector<std::uint8_t> configurationDescriptor(const BridgeIdentity& id) {
    // superSpeed wins if both flags are set, so fullSpeed only matters when superSpeed is false.
    const std::uint16_t packet = id.superSpeed ? 1024 : id.fullSpeed ? 64 : 512;
    // Bytes 2 and 3 are filled in below. The last byte is the current drawn, in units of 8 mA for
    // SuperSpeed (112 * 8 = 896 mA) and of 2 mA otherwise (250 * 2 = 500 mA).
    std::vector<std::uint8_t> d{
        9, 2, 0, 0, 1, 1, 0, 0x80, static_cast<std::uint8_t>(id.superSpeed ? 112 : 250)};
    // Interface: mass storage, SCSI transparent, bulk-only.
    d.insert(d.end(), {9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 0});
    for (std::uint8_t address :
         {static_cast<std::uint8_t>(0x80 | kBulkInEndpoint), kBulkOutEndpoint}) {
        d.insert(d.end(), {7, 5, address, 0x02});
        put16(d, packet);
        d.push_back(0);
        if (id.superSpeed) {
            d.insert(d.end(), {6, 48, 15, 0, 0, 0});  // burst 16
        }
    }
    // The size is known only now: 44 bytes with companions, 32 without. Anything added to the
    // configuration must be appended before this point to be counted.
    d[2] = static_cast<std::uint8_t>(d.size());
    d[3] = static_cast<std::uint8_t>(d.size() >> 8);
    return d;
}

// The header's last byte counts the two capabilities that follow, so it has to grow with any new
// one.
std::vector<std::uint8_t> bosDescriptor() {
    std::vector<std::uint8_t> d{5, 15, 0, 0, 2};
    d.insert(d.end(), {7, 16, 2, 0x02, 0, 0, 0});  // USB 2.0 extension: LPM
    // SuperSpeed capability: speeds FS/HS/SS, lowest full function HS.
    d.insert(d.end(), {10, 16, 3, 0, 0x0E, 0, 2, 10});
    put16(d, 2047);
    // 5 + 7 + 10 = 22 bytes, which fits the low byte, so the high byte stays 0.
    d[2] = static_cast<std::uint8_t>(d.size());
    return d;
}

std::vector<std::uint8_t> stringDescriptor(const BridgeIdentity& id, std::uint8_t index) {
    if (index == 0) {
        // Index 0 is the list of languages and not a text. Its one entry, 0x0409, is US English.
        return {4, 3, 0x09, 0x04};
    }
    const std::string* text = index == 1   ? &id.manufacturer
                              : index == 2 ? &id.product
                              : index == 3 ? &id.serial
                                           : nullptr;
    if (text == nullptr) {
        // An empty result makes answerControl() stall the request.
        return {};
    }
    // Each character takes two bytes after the 2-byte header, so "QVTEST" gives 14. The length is
    // a single byte, which leaves room for 126 characters.
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * text->size()), 3};
    for (char c : *text) {
        // The cast keeps a negative char from being sign-extended into the high byte.
        put16(d, static_cast<std::uint8_t>(c));
    }
    return d;
}

}  // namespace

// Picks the answer from request type, request and value alone, and keeps no state. A phase change
// such as the bulk reset is therefore returned as an outcome for the caller to carry out.
ControlOutcome answerControl(const BridgeIdentity& identity,
                             const std::array<std::uint8_t, 8>& setup,
                             std::vector<std::uint8_t>& reply) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
    reply.clear();
    switch (requestType) {
        case 0x80:  // device to host, standard, device
            if (request == 6) {
                const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
                const std::uint8_t index = static_cast<std::uint8_t>(value);
                if (type == 1) {
                    reply = deviceDescriptor(identity);
                } else if (type == 2 && index == 0) {
                    reply = configurationDescriptor(identity);
                } else if (type == 3) {
                    reply = stringDescriptor(identity, index);
                } else if (type == 15 && identity.superSpeed) {
                    reply = bosDescriptor();
                }
                // No descriptor built means an unknown type or index, or a BOS request below
                // SuperSpeed, and the stall tells the host that there is none.
                return reply.empty() ? ControlOutcome::kStall : ControlOutcome::kDone;
            }
            if (request == 0) {  // GET_STATUS
                reply = {0, 0};
                return ControlOutcome::kDone;
            }
            if (request == 8) {  // GET_CONFIGURATION
                // This is the value of the only configuration, and it is returned whether or not
                // the host has selected it before.
                reply = {1};
                return ControlOutcome::kDone;
            }
            return ControlOutcome::kStall;
        case 0x81:
        case 0x82:
            if (request == 0) {
                reply = {0, 0};
                return ControlOutcome::kDone;
            }
            if (request == 10 && requestType == 0x81) {  // GET_INTERFACE
                reply = {0};
                return ControlOutcome::kDone;
            }
            return ControlOutcome::kStall;
        case 0x00:  // host to device, standard, device
            // SET_CONFIGURATION, SET_FEATURE/CLEAR_FEATURE, SET_SEL, SET_ISOCH_DELAY
            return request == 9 || request == 1 || request == 3 || request == 48 || request == 49
                       ? ControlOutcome::kDone
                       : ControlOutcome::kStall;
        case 0x01:  // interface: SET_INTERFACE, features
            return request == 11 || request == 1 || request == 3 ? ControlOutcome::kDone
                                                                 : ControlOutcome::kStall;
        case 0x02:  // endpoint: CLEAR_FEATURE(ENDPOINT_HALT), SET_FEATURE
            if (request == 1) {
                // Told apart from a plain kDone so that the caller can see a halt being cleared.
                return ControlOutcome::kClearHalt;
            }
            return request == 3 ? ControlOutcome::kDone : ControlOutcome::kStall;
        case 0xA1:  // class, interface: GET_MAX_LUN
            if (request == 0xFE) {
                reply = {0};
                return ControlOutcome::kDone;
            }
            return ControlOutcome::kStall;
        case 0x21:  // class, interface: bulk-only mass storage reset
            return request == 0xFF ? ControlOutcome::kBulkReset : ControlOutcome::kStall;
        default:
            return ControlOutcome::kStall;
    }
}

}  // namespace qv::vmtest
