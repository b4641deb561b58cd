// SPDX-License-Identifier: Apache-2.0
#include "platform/format.h"

#include <cstdarg>
#include <cstdio>

namespace qv::platform {

// Builds printf-style text in two passes, one to measure and one to write, and escapes text so
// that it stays on one line.
std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up its argument list, so it runs on the copy and leaves args for the second
    // pass.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<std::size_t>(needed));
        // The extra byte is the terminator, which lands on the string's own.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

std::string escapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                // Doubling the backslash keeps a literal \n distinct from an escaped line break.
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace qv::platform
