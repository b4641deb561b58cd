#include "records/run_log_file.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace qv::records {

std::string encodeLogText(std::string_view utf8) {
    const std::string narrow = platform::utf8ToCp950(utf8);
    std::string out;
    out.reserve(narrow.size() + narrow.size() / 16 + 2);
    for (const char c : narrow) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

bool appendToFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return false;
    }
    // Unbuffered, so the block reaches the file in one write and blocks of
    // two writers can never interleave.
    bool ok = std::setvbuf(file, nullptr, _IONBF, 0) == 0;
    if (!bytes.empty()) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && ok;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace qv::records
