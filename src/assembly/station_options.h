// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which station to build: the simulated one (built in or from a file, with
// its kept state) on its clock, or the real back end.
#include <string>

namespace qv::assembly {

struct StationOptions {
    std::string simFile;      // a station file; empty: see simDefault
    bool simDefault = false;  // the built-in station of eight healthy bridges
    std::string simStateDir;  // the simulated bridges' kept flash and plug state
    double timeScale = 1.0;   // the simulated station's clock only
};

}  // namespace qv::assembly
