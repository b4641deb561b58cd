// SPDX-License-Identifier: Apache-2.0
#pragma once
// The identity texts of one chip, as the scan, the verify and the pages
// share them.
#include <string>

namespace qv::station {

// Seven texts read from a chip, or "BLANK" in each when its setting block is
// not valid.
struct ChipInfo {
    std::string vid;
    std::string pid;
    std::string product;
    std::string manufacturer;
    std::string revision;
    std::string serialNumber;
    std::string firmwareVersion;
    bool operator==(const ChipInfo&) const = default;
};

}  // namespace qv::station
