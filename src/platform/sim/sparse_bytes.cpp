// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/sparse_bytes.h"

#include <algorithm>
#include <cstring>

namespace qv::platform::sim {
namespace {

// Compared with the C library's memcmp: a byte loop costs more than the
// modeled transfer time of a fast disk at a high time scale.
bool allZero(const std::uint8_t* bytes, std::uint64_t count) {
    // One static block of zeros serves a range of any length, compared piece by piece: 5000 bytes
    // take a compare of 4096 and one of 904. An empty range counts as zero.
    static constexpr std::uint8_t kZeros[4096] = {};
    while (count > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(count, sizeof kZeros);
        if (std::memcmp(bytes, kZeros, n) != 0) {
            return false;
        }
        bytes += n;
        count -= n;
    }
    return true;
}

}  // namespace

void SparseBytes::resize(std::uint64_t size) {
    if (size < size_) {
        // Rounding up keeps the chunk that the new end cuts through. Shrinking to 100000 erases
        // chunks from index 2 on and keeps chunk 1, whose bytes from 34464 on are cleared below.
        // Without that clearing, a later growth would bring the old bytes back instead of zeros.
        chunks_.erase(chunks_.lower_bound((size + kChunk - 1) / kChunk), chunks_.end());
        const std::uint64_t tail = size % kChunk;
        auto last = chunks_.find(size / kChunk);
        if (tail != 0 && last != chunks_.end()) {
            std::fill(last->second.begin() + static_cast<std::ptrdiff_t>(tail), last->second.end(),
                      0);
        }
    }
    size_ = size;
}

std::uint64_t SparseBytes::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= size_) {
        return 0;
    }
    const std::uint64_t count = std::min<std::uint64_t>(out.size(), size_ - offset);
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        const std::uint64_t inChunk = at % kChunk;
        // Each step stops at a chunk border, so 10 bytes read from offset 65530 come as 6 from
        // chunk 0 and 4 from chunk 1. A chunk that is not held reads as zeros.
        const std::uint64_t n = std::min(count - done, kChunk - inChunk);
        auto chunk = chunks_.find(at / kChunk);
        if (chunk == chunks_.end()) {
            std::memset(out.data() + done, 0, n);
        } else {
            std::memcpy(out.data() + done, chunk->second.data() + inChunk, n);
        }
        done += n;
    }
    return count;
}

void SparseBytes::write(std::uint64_t offset, std::span<const std::uint8_t> in) {
    std::uint64_t done = 0;
    while (done < in.size()) {
        const std::uint64_t at = offset + done;
        const std::uint64_t inChunk = at % kChunk;
        const std::uint64_t n = std::min<std::uint64_t>(in.size() - done, kChunk - inChunk);
        const std::uint8_t* from = in.data() + done;
        auto chunk = chunks_.find(at / kChunk);
        if (chunk == chunks_.end()) {
            // Zeros need no new chunk, since an absent one reads as zeros already. Into a chunk
            // that exists they must still be copied, or older bytes would show through.
            if (!allZero(from, n)) {
                chunk = chunks_.emplace(at / kChunk, std::vector<std::uint8_t>(kChunk, 0)).first;
            }
        }
        if (chunk != chunks_.end()) {
            std::memcpy(chunk->second.data() + inChunk, from, n);
        }
        done += n;
    }
    size_ = std::max(size_, offset + in.size());
}

}  // namespace qv::platform::sim
