#include "records/run_log_file.h"

#include <cstdio>
#include <memory>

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
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "ab"));
    if (!file) {
        return false;
    }
    // Unbuffered, so the block reaches the file in one write and blocks of
    // two writers can never interleave.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (bytes.empty()) {
        return true;
    }
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return written == bytes.size();
}

}  // namespace qv::records
