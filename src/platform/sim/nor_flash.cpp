#include "platform/sim/nor_flash.h"

#include <algorithm>

namespace qv::platform::sim {

NorFlash::NorFlash(std::uint32_t size) : bytes_(size, 0xFF) {}

void NorFlash::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size() && !bytes_.empty(); ++i) {
        bytes_[(address + i) % bytes_.size()] = bytes[i];
    }
}

void NorFlash::read(std::uint32_t address, std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = bytes_.empty() ? 0xFF : bytes_[(address + i) % bytes_.size()];
    }
}

void NorFlash::program(std::uint32_t address, std::span<const std::uint8_t> in, std::uint64_t nowMs,
                       std::optional<std::uint32_t> corruptFirst, std::uint32_t corruptLast) {
    if (busy(nowMs) || bytes_.empty()) {
        return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::uint32_t at = static_cast<std::uint32_t>((address + i) % bytes_.size());
        std::uint8_t value = in[i];
        if (corruptFirst && at >= *corruptFirst && at <= corruptLast) {
            value ^= 0x01;
        }
        bytes_[at] &= value;
    }
}

void NorFlash::eraseAll(std::uint64_t nowMs, std::uint32_t busyMs) {
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
    startBusy(nowMs, busyMs);
}

void NorFlash::eraseSector(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs) {
    if (!bytes_.empty()) {
        const std::uint32_t first = (address % size()) / kSectorSize * kSectorSize;
        const std::uint32_t last = std::min<std::uint32_t>(first + kSectorSize, size());
        std::fill(bytes_.begin() + first, bytes_.begin() + last, 0xFF);
    }
    startBusy(nowMs, busyMs);
}

bool NorFlash::busy(std::uint64_t nowMs) const {
    return stuckBusy_ || nowMs < busyUntilMs_;
}

void NorFlash::startBusy(std::uint64_t nowMs, std::uint32_t busyMs) {
    busyUntilMs_ = std::max(busyUntilMs_, nowMs + busyMs);
    stuckBusy_ = stuckBusy_ || stuck_;
}

}  // namespace qv::platform::sim
