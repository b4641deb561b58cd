// SPDX-License-Identifier: Apache-2.0
#pragma once
// A transfer buffer for unbuffered I/O: the operating system moves such
// transfers straight to the medium only from page-aligned memory.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::volume {

class AlignedBuffer {
  public:
    // Zero-filled; empty() when the allocation failed.
    explicit AlignedBuffer(std::size_t bytes);
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    bool empty() const { return data_ == nullptr; }
    std::span<std::uint8_t> bytes() { return {data_, data_ ? size_ : 0}; }
    std::span<const std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }

    static std::size_t pageSize();

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qv::volume
