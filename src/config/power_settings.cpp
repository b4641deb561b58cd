// SPDX-License-Identifier: Apache-2.0
#include "config/power_settings.h"

#include <cerrno>

#include "config/profile_keys.h"

namespace qv::config {

namespace {
constexpr const char* kSection = "PowerSetting";
constexpr const char* kFields[4] = {"12", "34", "56", "78"};
}  // namespace

// Four consecutive indexes share one B number: index 5 gives 5 / 4 + 1 = 2 and 5 % 4 = 1, so
// "B2_34".
std::string powerSettingKey(int index) {
    return "B" + std::to_string(index / 4 + 1) + "_" + kFields[index % 4];
}

PowerSettings loadPowerSettings(platform::IniStore& ini, const std::string& profilePath) {
    PowerSettings values{};
    if (profilePath.empty()) {
        return values;
    }
    const platform::IniStore::Snapshot file = ini.snapshot(profilePath);
    for (int i = 0; i < kPowerValueCount; ++i) {
        values[i] = file.getInt(kSection, powerSettingKey(i), 0) & 3;
    }
    return values;
}

int savePowerSettings(platform::IniStore& ini, const std::string& profilePath,
                      const PowerSettings& values, const PowerSettings* readBack) {
    if (profilePath.empty()) {
        return ENOENT;
    }
    const auto keys = [](const PowerSettings& v) {
        IniKeys list;
        for (int i = 0; i < kPowerValueCount; ++i) {
            list.push_back({kSection, powerSettingKey(i), std::to_string(v[i] & 3)});
        }
        return list;
    };
    auto batch = ini.beginBatch(profilePath);
    if (readBack == nullptr) {
        writeChangedKeys(batch, keys(values), nullptr);
    } else {
        const IniKeys read = keys(*readBack);
        writeChangedKeys(batch, keys(values), &read);
    }
    return commitBatch(batch);
}

}  // namespace qv::config
