// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading a named file that outside hands give us (a firmware file, a flash
// image): only a regular file is opened, and never more than asked is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

enum class RegularFileRead {
    kRead,
    kCannotOpen,  // missing, unreadable, or no path at all
    kNotRegular,  // a folder, FIFO, device, socket
    kReadFailed,
};

// Reads at most `limit` bytes into `out` (pass one more than the largest
// size you accept to tell a longer file). A FIFO or device would block the
// open or never end, so the path's type is checked first, the file is
// opened without waiting, and the descriptor's own type is checked again in
// case the path was swapped in between. `out` is empty unless kRead.
RegularFileRead readRegularFile(const std::string& path, std::size_t limit,
                                std::vector<std::uint8_t>& out);

enum class WholeFileRead { kRead, kMissing, kFailed };

// The whole file the station keeps (a settings file). kMissing: no such file
// or folder on the way; kFailed (e.g. a folder of that name) with the errno
// in `error`. `bytes` is empty unless kRead.
WholeFileRead readWholeFile(const std::string& path, std::string& bytes, int& error);

}  // namespace qv::platform
