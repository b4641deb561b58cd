// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a release of a profile holds, read from a station's files and
// written back into them: the MP profile's keys (without the serial text,
// Range and chooser place, which belong to the serial counter and the
// station), the QC profile it runs with, and the firmware file's bytes.
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_store.h"

namespace qv::linedb {

struct IniKey {
    std::string section;
    std::string key;
    std::string value;
    bool operator==(const IniKey&) const = default;
};

struct ReleaseContent {
    std::string profile;
    std::vector<IniKey> mpSettings;  // file order
    std::string qcProfile;
    std::vector<IniKey> qcSettings;
    // The firmware file as the profile names it, resolved; its bytes only
    // when the profile updates firmware ("Update Setting & FW").
    std::string firmwarePath;
    std::optional<std::string> firmware;
    std::string firmwareSha256;  // of `firmware`; "" without
};

// One key that differs: the station's value and the release's ("(none)"
// for a key one side lacks).
struct ReleaseDifference {
    std::string name;
    std::string local;
    std::string released;
};

// Reads the station's files in `workDir`. 0, or 1 with `failure` (a profile
// or QC profile file missing, a firmware file that cannot be read).
int readReleaseContent(platform::IniStore& ini, const std::string& workDir,
                       const std::string& profile, const std::string& qcProfile,
                       ReleaseContent& content, std::string& failure);

// Differences in the release's key order, then keys only the station has,
// the QC profile, the firmware.
std::vector<ReleaseDifference> compareRelease(const ReleaseContent& local,
                                              const ReleaseContent& released);

// "Profile Line3 differs from release 7: VID 1D6C, release 1D6B; ..." (the
// first three differences, and how many more).
std::string differenceLine(const std::string& profile, long long release,
                           const std::vector<ReleaseDifference>& differences);

// Writes the release into the station's files: the profile's sections
// (keeping the station's serial text, Range and chooser place), the QC
// profile and the firmware file. 0, or an errno with `failure`.
int writeReleaseContent(platform::IniStore& ini, const std::string& workDir,
                        const ReleaseContent& release, std::string& failure);

// The keys as stored in the database (a JSON array of [section, key,
// value]) and back; false when the text is no such array.
std::string keysToJson(const std::vector<IniKey>& keys);
bool keysFromJson(const std::string& text, std::vector<IniKey>& keys);

}  // namespace qv::linedb
