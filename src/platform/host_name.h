// SPDX-License-Identifier: Apache-2.0
#pragma once
// The machine's name: the station's default name on the line database, and
// the host of whoever releases a profile.
#include <string>

namespace qv::platform {

// This machine's host name, or "station" when it has none.
std::string hostName();

}  // namespace qv::platform
