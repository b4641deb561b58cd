// SPDX-License-Identifier: Apache-2.0
#pragma once
// printf-style formatting into a std::string, for the station's fixed texts
// ("Device%02d: ", "(%d) USB3.0" ...), without fixed-size buffers; and the
// escape that keeps a text on one line.
#include <string>
#include <string_view>

namespace qv::platform {

// mingw's own printf (the C99 one formatText uses there) is gnu_printf to
// the compiler; plain printf would be the old C runtime's, without %zu.
#ifdef __MINGW32__
#define QV_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define QV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

// The whole text, however long; "" when the format yields nothing or is
// malformed. The compiler checks the arguments against the format.
std::string formatText(const char* format, ...) QV_PRINTF_FORMAT(1, 2);

// "\\", "\n", "\t", "\r" escaped, so that the text stays one line.
std::string escapedText(std::string_view text);

}  // namespace qv::platform
