// SPDX-License-Identifier: Apache-2.0
#pragma once
// A byte store that holds only what was written with non-zero bytes, so a
// 256 MiB disk or a scratch file of zeros costs next to no memory.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace qv::platform::sim {

class SparseBytes {
  public:
    std::uint64_t size() const { return size_; }
    // Shrinking drops what lay beyond; growing adds zeros.
    void resize(std::uint64_t size);
    // Reads from offset; bytes beyond size() are left untouched. Returns the
    // count read.
    std::uint64_t read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes at offset, growing the store when the write ends beyond it.
    void write(std::uint64_t offset, std::span<const std::uint8_t> in);

  private:
    static constexpr std::uint64_t kChunk = std::uint64_t{64} * 1024;
    std::map<std::uint64_t, std::vector<std::uint8_t>> chunks_;  // by chunk index
    std::uint64_t size_ = 0;
};

}  // namespace qv::platform::sim
