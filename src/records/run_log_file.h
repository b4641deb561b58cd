#pragma once
// The file side of run logs and result tables: 8-bit CP950 text with CR LF
// line ends, appended with one write per block or row, never truncated.
#include <string>
#include <string_view>

namespace qv::records {

// UTF-8 text -> the bytes stored: CP950, every "\n" as CR LF.
std::string encodeLogText(std::string_view utf8);

// Appends `bytes` to `path` (created when missing) with a single write and
// closes the file. false when the file cannot be opened or the write is
// short.
bool appendToFile(const std::string& path, std::string_view bytes);

}  // namespace qv::records
