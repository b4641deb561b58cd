#pragma once
#include <string>

namespace qv::platform {

// This machine's host name, or "station" when it has none.
std::string hostName();

}  // namespace qv::platform
