#pragma once
// printf-style formatting into a std::string, for the station's fixed texts
// ("Device%02d: ", "(%d) USB3.0" ...), without fixed-size buffers.
#include <string>

namespace qv::platform {

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::platform
