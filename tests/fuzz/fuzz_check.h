// SPDX-License-Identifier: Apache-2.0
#pragma once
// Property checks inside fuzz targets: a broken property aborts, so libFuzzer
// keeps the input as a finding and the replay test fails on it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)
