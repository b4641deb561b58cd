// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Windows build's iconv: the one conversion the station asks of it
// (UTF-8 <-> code page 950), done by the system's own code page functions
// (iconv.cpp). Same calls and results as glibc's for that pair: a sequence
// the source or the target cannot take stops the call with EILSEQ, an
// incomplete one at the end with EINVAL, a full output with E2BIG; the
// pointers then stand just before it.
#include <cstddef>

using iconv_t = void*;

// "CP950" and "UTF-8" are known; any other pair gives (iconv_t)-1.
iconv_t iconv_open(const char* to, const char* from);
std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int iconv_close(iconv_t cd);
