// SPDX-License-Identifier: Apache-2.0
#include "volume/aligned_buffer.h"

#include <cstring>
#include <new>

namespace qv::volume {

namespace {
// 4 KiB pages on every target we build for; a larger alignment is harmless.
constexpr std::size_t kPageSize = 4096;
}  // namespace

std::size_t AlignedBuffer::pageSize() {
    return kPageSize;
}

AlignedBuffer::AlignedBuffer(std::size_t bytes) : size_(bytes) {
    if (bytes == 0) {
        return;
    }
    // Whole pages, from the aligned operator new (Windows' C runtime has no
    // aligned_alloc).
    const std::size_t rounded = (bytes + kPageSize - 1) / kPageSize * kPageSize;
    data_ = static_cast<std::uint8_t*>(
        ::operator new (rounded, std::align_val_t{kPageSize}, std::nothrow));
    if (data_ != nullptr) {
        std::memset(data_, 0, rounded);
    }
}

AlignedBuffer::~AlignedBuffer() {
    if (data_ != nullptr) {
        ::operator delete (data_, std::align_val_t{kPageSize});
    }
}

}  // namespace qv::volume
