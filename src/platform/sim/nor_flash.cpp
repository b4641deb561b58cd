// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/nor_flash.h"

#include <algorithm>

namespace qv::platform::sim {

NorFlash::NorFlash(std::uint32_t size) : size_(size) {}

std::vector<std::uint8_t> NorFlash::bytes() const {
    std::vector<std::uint8_t> out(size_, 0xFF);
    for (const auto& [start, sector] : sectors_) {
        // A chip size that is no multiple of 4096 cuts the last sector short: with 10000 bytes,
        // the sector at 8192 contributes 1808.
        const std::uint32_t n = std::min<std::uint32_t>(kSectorSize, size_ - start);
        std::copy_n(sector.begin(), n, out.begin() + start);
    }
    return out;
}

std::vector<std::uint32_t> NorFlash::storedSectors() const {
    std::vector<std::uint32_t> starts;
    starts.reserve(sectors_.size());
    for (const auto& entry : sectors_) {
        starts.push_back(entry.first);
    }
    return starts;
}

NorFlash::Sector& NorFlash::sectorFor(std::uint32_t address) {
    const std::uint32_t start = address / kSectorSize * kSectorSize;
    auto it = sectors_.find(start);
    if (it == sectors_.end()) {
        it = sectors_.emplace(start, Sector{}).first;
        // Sector{} is all zeros, and programming only ANDs, so without this fill a new sector
        // could never take data.
        it->second.fill(0xFF);
    }
    return it->second;
}

void NorFlash::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (size_ == 0) {
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto at = static_cast<std::uint32_t>((address + i) % size_);
        auto it = sectors_.find(at / kSectorSize * kSectorSize);
        if (it == sectors_.end() && bytes[i] == 0xFF) {
            continue;  // already erased: keep the sector unstored
        }
        sectorFor(at)[at % kSectorSize] = bytes[i];
    }
}

void NorFlash::read(std::uint32_t address, std::span<std::uint8_t> out) const {
    if (size_ == 0) {
        std::fill(out.begin(), out.end(), 0xFF);
        return;
    }
    // In runs that stay inside one sector and before the wrap.
    std::size_t done = 0;
    while (done < out.size()) {
        const auto at = static_cast<std::uint32_t>((address + done) % size_);
        const std::uint32_t inSector = at % kSectorSize;
        // With 8192 bytes, reading 6000 from address 4000 takes runs of 96, 4096 and, after the
        // wrap, 1808.
        const std::size_t n = std::min<std::size_t>(
            {out.size() - done, kSectorSize - inSector, std::size_t{size_ - at}});
        auto it = sectors_.find(at - inSector);
        if (it == sectors_.end()) {
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), n, 0xFF);
        } else {
            std::copy_n(it->second.begin() + inSector, n,
                        out.begin() + static_cast<std::ptrdiff_t>(done));
        }
        done += n;
    }
}

void NorFlash::program(std::uint32_t address, std::span<const std::uint8_t> in, std::uint64_t nowMs,
                       std::optional<std::uint32_t> corruptFirst, std::uint32_t corruptLast) {
    if (busy(nowMs) || size_ == 0) {
        return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto at = static_cast<std::uint32_t>((address + i) % size_);
        std::uint8_t value = in[i];
        // The range is inclusive and compared after the wrap. Flipping comes before the 0xFF test,
        // so a corrupted 0xFF is programmed as 0xFE.
        if (corruptFirst && at >= *corruptFirst && at <= corruptLast) {
            value ^= 0x01;
        }
        if (value != 0xFF) {
            sectorFor(at)[at % kSectorSize] &= value;
        }
    }
}

void NorFlash::eraseAll(std::uint64_t nowMs, std::uint32_t busyMs) {
    sectors_.clear();
    startBusy(nowMs, busyMs);
}

void NorFlash::eraseSector(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs) {
    if (size_ != 0) {
        sectors_.erase((address % size_) / kSectorSize * kSectorSize);
    }
    startBusy(nowMs, busyMs);
}

bool NorFlash::busy(std::uint64_t nowMs) const {
    return stuckBusy_ || nowMs < busyUntilMs_;
}

void NorFlash::startBusy(std::uint64_t nowMs, std::uint32_t busyMs) {
    // The later deadline wins, so a short erase cannot cut a longer one: a deadline of 150
    // followed by one of 130 stays 150.
    busyUntilMs_ = std::max(busyUntilMs_, nowMs + busyMs);
    // Latched: setStuck(false) afterwards does not end this busy state.
    stuckBusy_ = stuckBusy_ || stuck_;
}

}  // namespace qv::platform::sim
