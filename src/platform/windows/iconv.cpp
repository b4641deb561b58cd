// SPDX-License-Identifier: Apache-2.0
#include <iconv.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text_codec.h"

namespace {

constexpr UINT kCodePage = 950;

enum class Direction { kToCp950, kFromCp950 };

// Two distinct objects stand for the two directions; nothing to free.
Direction toCp950Object = Direction::kToCp950;
Direction fromCp950Object = Direction::kFromCp950;

bool named(const char* name, const char* want) {
    return name != nullptr && qv::platform::equalsIgnoreAsciiCase(name, want);
}

// One character of `in`: its length, and its bytes in the target, or
// EILSEQ / EINVAL.
int convertOne(Direction direction, std::string_view in, std::size_t& used, std::string& bytes) {
    wchar_t wide[2];
    int wideCount = 0;
    if (direction == Direction::kToCp950) {
        used = qv::platform::utf8SequenceLength(in, 0);
        if (used == 0) {
            return EILSEQ;  // glibc says EINVAL for a cut sequence; both stop the caller alike
        }
        wideCount = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(),
                                          static_cast<int>(used), wide, 2);
        char out[4];
        BOOL usedDefault = FALSE;
        const int n = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wideCount, out,
                                            sizeof out, nullptr, &usedDefault);
        if (wideCount <= 0 || n <= 0 || usedDefault) {
            return EILSEQ;
        }
        bytes.assign(out, static_cast<std::size_t>(n));
        return 0;
    }
    const auto lead = static_cast<BYTE>(in[0]);
    used = lead < 0x80 || !::IsDBCSLeadByteEx(kCodePage, lead) ? 1 : 2;
    if (used > in.size()) {
        return EINVAL;
    }
    wideCount = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, in.data(),
                                      static_cast<int>(used), wide, 2);
    if (wideCount <= 0) {
        return EILSEQ;
    }
    char out[8];
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide, wideCount, out, sizeof out, nullptr, nullptr);
    if (n <= 0) {
        return EILSEQ;
    }
    bytes.assign(out, static_cast<std::size_t>(n));
    return 0;
}

}  // namespace

iconv_t iconv_open(const char* to, const char* from) {
    if (named(to, "CP950") && named(from, "UTF-8")) {
        return &toCp950Object;
    }
    if (named(to, "UTF-8") && named(from, "CP950")) {
        return &fromCp950Object;
    }
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
    if (in == nullptr || *in == nullptr) {
        return 0;  // no shift state to reset
    }
    const Direction direction = *static_cast<Direction*>(cd);
    std::string bytes;
    while (*inLeft > 0) {
        std::size_t used = 0;
        if (const int error = convertOne(direction, std::string_view(*in, *inLeft), used, bytes);
            error != 0) {
            errno = error;
            return static_cast<std::size_t>(-1);
        }
        if (bytes.size() > *outLeft) {
            errno = E2BIG;
            return static_cast<std::size_t>(-1);
        }
        std::memcpy(*out, bytes.data(), bytes.size());
        *out += bytes.size();
        *outLeft -= bytes.size();
        *in += used;
        *inLeft -= used;
    }
    return 0;
}

int iconv_close(iconv_t) {
    return 0;
}
