// SPDX-License-Identifier: Apache-2.0
#include "config/profile_serial.h"

#include <algorithm>

#include "platform/text_codec.h"

namespace qv::config {

StoredSerial readStoredSerial(platform::IniStore& ini, const std::string& path) {
    const platform::IniStore::Snapshot file = ini.snapshot(path);
    // The buffer of the page's load.
    return {file.getString("GUI", "Barcode_String_Check", "", 255),
            file.getInt("GUI", "SN_RANGE", 0)};
}

bool counterLess(std::string_view a, std::string_view b) {
    const auto digits = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of('0');
        return platform::asciiUpper(first == std::string_view::npos ? "" : s.substr(first));
    };
    const std::string x = digits(a);
    const std::string y = digits(b);
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

SerialReconciliation reconcileSerial(const std::string& file, const StoredSerial& read,
                                     const StoredSerial& onDisk, const StoredSerial& station) {
    SerialReconciliation result{station, {}};
    if (onDisk.text != read.text) {
        if (counterLess(station.text, onDisk.text)) {
            result.kept.text = onDisk.text;
        }
        result.lines.push_back(file + ": another program changed Barcode_String_Check to " +
                               onDisk.text + " (the station has " + station.text +
                               "): serials go on from " + result.kept.text);
    }
    if (onDisk.range != read.range) {
        result.kept.range = std::min(onDisk.range, station.range);
        result.lines.push_back(file + ": another program changed SN_RANGE to " +
                               std::to_string(onDisk.range) + " (the station has " +
                               std::to_string(station.range) + "): the smaller, " +
                               std::to_string(result.kept.range) + ", is kept");
    }
    return result;
}

}  // namespace qv::config
