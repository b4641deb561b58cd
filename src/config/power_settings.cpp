/*
 * Maps a flat array of 32 values to the keys of one INI section and back. Load and save share the
 * same index-to-key rule and the same two-bit mask, so what one writes the other reads back
 * unchanged.
 */
#include "config/power_settings.h"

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
    for (int i = 0; i < kPowerValueCount; ++i) {
        // The mask keeps out-of-range file values within 0..3: a stored 7 becomes 3, a stored 4
        // becomes 0.
        values[i] = ini.getInt(profilePath, kSection, powerSettingKey(i), 0) & 3;
    }
    return values;
}

bool savePowerSettings(platform::IniStore& ini, const std::string& profilePath,
                       const PowerSettings& values) {
    if (profilePath.empty()) {
        return false;
    }
    auto batch = ini.beginBatch(profilePath);
    for (int i = 0; i < kPowerValueCount; ++i) {
        batch.writeInt(kSection, powerSettingKey(i), values[i] & 3);
    }
    return batch.commit();
}

}  // namespace qv::config
