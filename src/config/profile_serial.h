// SPDX-License-Identifier: Apache-2.0
#pragma once
// The serial counter of a profile (Barcode_String_Check with SN_RANGE) when
// another program changed it while the station held it: no serial may be
// handed out twice, so the station goes on from the larger counter and the
// smaller range, and says so.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_store.h"

namespace qv::config {

struct StoredSerial {
    std::string text;
    std::int32_t range = 0;
    bool operator==(const StoredSerial&) const = default;
};

// The counter as the file at `path` holds it now (one read).
StoredSerial readStoredSerial(platform::IniStore& ini, const std::string& path);

// true when counter `a` is below `b` as a number (decimal or hexadecimal
// digits; leading zeros and letter case do not count).
bool counterLess(std::string_view a, std::string_view b);

struct SerialReconciliation {
    StoredSerial kept;               // where the station goes on from
    std::vector<std::string> lines;  // red lines, one per key another program changed
};

// `read` is the counter as the station last read or wrote it, `onDisk` as
// the file holds it now, `station` the station's own. `file` names the file
// in the lines.
SerialReconciliation reconcileSerial(const std::string& file, const StoredSerial& read,
                                     const StoredSerial& onDisk, const StoredSerial& station);

}  // namespace qv::config
