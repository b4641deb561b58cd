#include "volume/aligned_buffer.h"

#include <cstdlib>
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
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (bytes + kPageSize - 1) / kPageSize * kPageSize;
    data_ = static_cast<std::uint8_t*>(std::aligned_alloc(kPageSize, rounded));
    if (data_ != nullptr) {
        std::memset(data_, 0, rounded);
    }
}

AlignedBuffer::~AlignedBuffer() {
    std::free(data_);
}

}  // namespace qv::volume
