// SPDX-License-Identifier: Apache-2.0
#pragma once
// An SPI NOR flash: erase sets bytes to 0xFF and keeps the chip busy for a
// while; programming can only clear bits; addresses wrap at the chip's size
// because the chip ignores the address bits above it.
//
// Only sectors holding something other than 0xFF take memory, so a station
// of many 64 MiB chips costs what was written to them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace qv::platform::sim {

class NorFlash {
  public:
    static constexpr std::uint32_t kSectorSize = 4096;

    explicit NorFlash(std::uint32_t size = 0);

    std::uint32_t size() const { return size_; }
    // The whole content (a copy of size() bytes).
    std::vector<std::uint8_t> bytes() const;
    // Start addresses of the sectors that hold memory, ascending. A stored
    // sector may still read all 0xFF (programmed with 0xFF bytes).
    std::vector<std::uint32_t> storedSectors() const;
    // Sets content directly (images, saved state and tests), without NOR rules.
    void load(std::uint32_t address, std::span<const std::uint8_t> bytes);

    void read(std::uint32_t address, std::span<std::uint8_t> out) const;
    // Ignored while busy, like a chip still erasing. Bytes inside the
    // corrupt range are stored with their lowest bit flipped.
    void program(std::uint32_t address, std::span<const std::uint8_t> in, std::uint64_t nowMs,
                 std::optional<std::uint32_t> corruptFirst, std::uint32_t corruptLast);
    void eraseAll(std::uint64_t nowMs, std::uint32_t busyMs);
    void eraseSector(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs);
    // An erase started after this never ends.
    void setStuck(bool stuck) { stuck_ = stuck; }
    bool busy(std::uint64_t nowMs) const;

  private:
    using Sector = std::array<std::uint8_t, kSectorSize>;

    void startBusy(std::uint64_t nowMs, std::uint32_t busyMs);
    // The sector holding `address` (< size()), made erased when absent.
    Sector& sectorFor(std::uint32_t address);

    std::uint32_t size_ = 0;
    std::map<std::uint32_t, Sector> sectors_;  // by sector start address
    std::uint64_t busyUntilMs_ = 0;
    bool stuck_ = false;
    bool stuckBusy_ = false;
};

}  // namespace qv::platform::sim
