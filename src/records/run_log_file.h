// SPDX-License-Identifier: Apache-2.0
#pragma once
// The file side of run logs and result tables: 8-bit CP950 text with CR LF
// line ends, appended with one write per block or row; only a block that
// could not be written whole is taken back.
#include <string>
#include <string_view>

namespace qv::records {

// UTF-8 text -> the bytes stored: CP950, every "\n" as CR LF.
std::string encodeLogText(std::string_view utf8);

// Appends `bytes` to `path` (created when missing) with a single write and
// closes the file. The bytes land whole or not at all: after a short write
// (a full disk) the file is cut back to where they began, and a file this
// call created is removed again. Returns 0 or the errno of the failure.
int appendToFile(const std::string& path, std::string_view bytes);

}  // namespace qv::records
