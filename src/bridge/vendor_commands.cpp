// SPDX-License-Identifier: Apache-2.0
#include "bridge/vendor_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bridge/vendor_command.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace qv::bridge {
namespace {

// These are seconds, as the timeoutSeconds argument of send takes them; the pauses further down
// are milliseconds.
constexpr std::uint32_t kShortTimeout = 2;
constexpr std::uint32_t kFlashTimeout = 4;
constexpr std::uint32_t kPrepareTimeout = 5;

constexpr std::size_t kIdentifyLength = 512;
constexpr std::size_t kLinkAnswerLength = 512;
constexpr std::size_t kStatusAnswerLength = 2;
constexpr std::size_t kCompareChunk = 256;
constexpr std::uint32_t kComparePauseMs = 10;
constexpr std::uint32_t kIdlePollMs = 1000;
// A busy flash is given 21 s, as long as 21 pauses of a second.
constexpr int kIdlePauses = 21;

constexpr std::array<std::uint8_t, 8> kFamilyName{'Q', 'u', 'o', 'r', 'v', 'a', 'n', 'e'};

// Bytes 0 to 11 as the command table gives them; the signature follows.
VendorCommandBlock commandBlock(std::uint8_t sub, std::uint8_t parameter,
                                std::array<std::uint8_t, 4> bytes4to7 = {}) {
    // Only the sub-code, the parameter and bytes 4 to 7 vary. eraseFlash with mode 0xFF, for
    // instance, sends FC 01 03 FF and then zeros up to the signature.
    return VendorCommandBlock{
        0xFC, 0x01, sub,  parameter, bytes4to7[0], bytes4to7[1], bytes4to7[2], bytes4to7[3],
        0x00, 0x00, 0x00, 0x00,      'Q',          'V',          '8',          'X'};
}

// Most significant byte first: address 0x00012E00 becomes 00 01 2E 00.
std::array<std::uint8_t, 4> addressBytes(std::uint32_t address) {
    return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

std::uint32_t send(const platform::Services& s, const std::string& path,
                   const VendorCommandBlock& block, DataDirection direction,
                   std::span<std::uint8_t> data, std::uint32_t timeoutSeconds,
                   std::uint32_t& lastError) {
    // The transfer length comes from the span, so a caller must size it to exactly the bytes it
    // wants moved.
    platform::RequestFrame frame = buildRequestFrame(
        block, direction, static_cast<std::uint32_t>(data.size()), timeoutSeconds);
    return sendVendorCommand(s, path, frame, data, lastError);
}

std::uint32_t sendWithoutData(const platform::Services& s, const std::string& path,
                              const VendorCommandBlock& block, std::uint32_t timeoutSeconds,
                              std::uint32_t& lastError) {
    return send(s, path, block, DataDirection::kIn, {}, timeoutSeconds, lastError);
}

}  // namespace

IdentifyResult identifyBridge(const platform::Services& s, const std::string& path) {
    // Built by hand because bytes 1, 8 and 12 to 15 differ from what commandBlock gives.
    const VendorCommandBlock block{0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x02, 0x00, 0x00, 0x00, 'I',  'N',  'Q',  'U'};
    std::array<std::uint8_t, kIdentifyLength> answer{};
    IdentifyResult result;
    const std::uint32_t status =
        send(s, path, block, DataDirection::kIn, answer, kShortTimeout, result.lastError);
    if (status != kStatusOk) {
        return result;
    }
    // High byte first: an answer starting D1 06 gives 0xD106. The code is stored before the name
    // test, so a device of another family still reports its number with accepted false.
    result.modelCode = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
    // The name must fill bytes 18 to 25 exactly, case included.
    if (!std::equal(kFamilyName.begin(), kFamilyName.end(), answer.begin() + 18)) {
        return result;
    }
    s.trace.write("\n-->Find Quorvane Device<--\n");
    // A family member with another model code has been traced by now but is still not accepted.
    result.accepted = result.modelCode == kSupportedModelCode;
    return result;
}

std::uint32_t readFlash(const platform::Services& s, const std::string& path, std::uint32_t address,
                        std::span<std::uint8_t> buffer, std::uint32_t& lastError) {
    return send(s, path, commandBlock(0x02, 0x00, addressBytes(address)), DataDirection::kIn,
                buffer, kFlashTimeout, lastError);
}

std::uint32_t writeFlash(const platform::Services& s, const std::string& path,
                         std::uint32_t address, std::span<const std::uint8_t> buffer,
                         std::uint32_t& lastError) {
    // The seam takes one span type for both directions; a copy keeps the
    // caller's bytes safe from any back end that writes into it.
    std::vector<std::uint8_t> data(buffer.begin(), buffer.end());
    // Shares sub-code 0x02 with readFlash; parameter 0x01 and the outward direction make it a
    // write.
    return send(s, path, commandBlock(0x02, 0x01, addressBytes(address)), DataDirection::kOut, data,
                kFlashTimeout, lastError);
}

std::uint32_t eraseFlash(const platform::Services& s, const std::string& path, std::uint8_t mode,
                         std::uint32_t& lastError) {
    // The mode travels in the parameter byte. The result tells only how the request went; the
    // flash is not polled here, which is what waitFlashIdle does.
    return sendWithoutData(s, path, commandBlock(0x03, mode), kFlashTimeout, lastError);
}

std::uint8_t readFlashStatus(const platform::Services& s, const std::string& path,
                             std::uint32_t& lastError) {
    std::array<std::uint8_t, kStatusAnswerLength> answer{};
    // A failed request leaves the zeroed answer: it reads as idle.
    send(s, path, commandBlock(0x04, 0x00), DataDirection::kIn, answer, kFlashTimeout, lastError);
    // The second answer byte is ignored. As the status of send is dropped, lastError is all a
    // caller has for telling idle from failed.
    return answer[0];
}

int readUsbLink(const platform::Services& s, const std::string& path) {
    std::array<std::uint8_t, kLinkAnswerLength> answer{};
    std::uint32_t lastError = 0;
    const std::uint32_t status = send(s, path, commandBlock(0x01, 0x00, {0x00, 0x00, 0x01, 0x00}),
                                      DataDirection::kIn, answer, kFlashTimeout, lastError);
    if (status != kStatusOk) {
        return kLinkFailed;
    }
    // Only bit 7 counts: 0x80 gives kLinkUsb3, 0x7F gives kLinkUsb2.
    return (answer[0] & 0x80) != 0 ? kLinkUsb3 : kLinkUsb2;
}

std::uint32_t prepareFlash(const platform::Services& s, const std::string& path) {
    std::uint32_t lastError = 0;
    return sendWithoutData(s, path, commandBlock(0x16, 0x01), kPrepareTimeout, lastError);
}

std::uint32_t relink(const platform::Services& s, const std::string& path) {
    std::uint32_t lastError = 0;
    return sendWithoutData(s, path, commandBlock(0x0D, 0x00, {0x00, 0x00, 0x01, 0x00}),
                           kFlashTimeout, lastError);
}

int compareFlash(const platform::Services& s, std::span<const std::uint8_t> expected,
                 std::uint32_t address, const std::string& path) {
    std::array<std::uint8_t, kCompareChunk> chunk{};
    // An empty expected span never enters the loop and counts as equal, without any request.
    for (std::size_t offset = 0; offset < expected.size(); offset += kCompareChunk) {
        // The buffer is reused, so without this a failed read would leave the previous chunk in
        // place, and repeated data could then pass as equal.
        chunk.fill(0);
        std::uint32_t lastError = 0;
        // A failed read leaves zeros and so shows as a difference.
        readFlash(s, path, address + static_cast<std::uint32_t>(offset), chunk, lastError);
        s.clock.sleepMs(kComparePauseMs);
        // Each read asks for 256 bytes, but only those still covered by expected are compared.
        // With 600 bytes the offsets are 0, 256 and 512, and the last comparison covers 88.
        const std::size_t count = std::min(kCompareChunk, expected.size() - offset);
        if (std::memcmp(chunk.data(), expected.data() + offset, count) != 0) {
            return 1;
        }
    }
    return 0;
}

int waitFlashIdle(const platform::Services& s, const std::string& path) {
    // Asked before any pause: a flash that is idle already costs no second.
    for (int pauses = 0;; ++pauses) {
        std::uint32_t lastError = 0;
        const std::uint8_t answer = readFlashStatus(s, path, lastError);
        // A failed request reads as idle, but only after a pause: a bridge
        // that cannot report its erase still gives it the second it always had.
        if (answer == 0 && (lastError == 0 || pauses > 0)) {
            return 0;
        }
        if (pauses == kIdlePauses) {
            return 1;
        }
        s.clock.sleepMs(kIdlePollMs);
    }
}

}  // namespace qv::bridge
