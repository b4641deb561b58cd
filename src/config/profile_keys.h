// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writing a shared settings file key by key. Engineers edit profiles and
// Other.ini by hand, and other programs write them, while the station
// runs; a save therefore writes only the keys whose value the station
// changed since it read the file, and leaves every other key as the file
// holds it now.
#include <string>
#include <vector>

#include "platform/ini_store.h"

namespace qv::config {

struct IniKey {
    std::string section;
    std::string key;
    std::string value;
};
using IniKeys = std::vector<IniKey>;

// Writes the keys of `now` in their order; with `readBack` (the same keys
// as the station read them from this file) only those whose value differs
// from what was read, or that were not read at all.
void writeChangedKeys(platform::IniStore::Batch& batch, const IniKeys& now,
                      const IniKeys* readBack);

// 0 when committed, otherwise the errno of the failure.
int commitBatch(platform::IniStore::Batch& batch);

}  // namespace qv::config
