// SPDX-License-Identifier: Apache-2.0
#pragma once
// Files a new working directory gets, built into the program so that an
// installed station needs no source tree (generated from data/ and docs/).
#include <string_view>

namespace qv::app {

// data/ErrorList.html: the error code list the Help menu opens.
std::string_view errorListHtml();
// docs/sim-default-station.ini: the built-in station written out as a file.
std::string_view defaultSimStation();

}  // namespace qv::app
