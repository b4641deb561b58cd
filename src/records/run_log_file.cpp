// SPDX-License-Identifier: Apache-2.0
#include "records/run_log_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/text_codec.h"
#include "platform/utf8_path.h"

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

int appendToFile(const std::string& utf8Path, std::string_view bytes) {
    const std::filesystem::path path = platform::pathFromUtf8(utf8Path);
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    errno = 0;
    std::FILE* file = platform::openFileUtf8(utf8Path, "ab");
    if (file == nullptr) {
        return errno != 0 ? errno : EIO;
    }
    // Unbuffered, so the block reaches the file in one write and blocks of
    // two writers can never interleave.
    int error = std::setvbuf(file, nullptr, _IONBF, 0) == 0 ? 0 : EIO;
    long start = -1;
    if (error == 0 && std::fseek(file, 0, SEEK_END) == 0) {
        start = std::ftell(file);
    }
    if (error == 0 && start < 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && !bytes.empty()) {
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            error = errno != 0 ? errno : EIO;
        }
    }
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0 && start >= 0) {
        // A torn block would glue the next one to it; the next writer must
        // find the file as it was.
        if (!existed) {
            std::filesystem::remove(path, ec);
        } else {
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(start), ec);
        }
    }
    return error;
}

}  // namespace qv::records
