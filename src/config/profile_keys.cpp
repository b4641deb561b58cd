// SPDX-License-Identifier: Apache-2.0
#include "config/profile_keys.h"

#include <cerrno>
#include <map>
#include <utility>

namespace qv::config {

void writeChangedKeys(platform::IniStore::Batch& batch, const IniKeys& now,
                      const IniKeys* readBack) {
    std::map<std::pair<std::string, std::string>, const std::string*> read;
    if (readBack != nullptr) {
        for (const IniKey& k : *readBack) {
            read.emplace(std::make_pair(k.section, k.key), &k.value);
        }
    }
    for (const IniKey& k : now) {
        if (readBack != nullptr) {
            const auto it = read.find({k.section, k.key});
            if (it != read.end() && *it->second == k.value) {
                continue;
            }
        }
        batch.writeString(k.section, k.key, k.value);
    }
}

int commitBatch(platform::IniStore::Batch& batch) {
    if (batch.commit()) {
        return 0;
    }
    // A commit that failed without an errno (no batch state) still fails.
    return batch.error() != 0 ? batch.error() : EIO;
}

}  // namespace qv::config
