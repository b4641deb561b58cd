// SPDX-License-Identifier: Apache-2.0
#pragma once
// How often a text occurs in a log or an output, without overlaps.
#include <cstddef>
#include <string>

namespace qv::testing {

inline int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

}  // namespace qv::testing
