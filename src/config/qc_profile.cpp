// SPDX-License-Identifier: Apache-2.0
#include "config/qc_profile.h"

#include "config/profile_keys.h"

namespace qv::config {

namespace {

constexpr const char* kSection = "QC_SETTING";

struct TypeKeys {
    const char* label;
    const char* prefix;
};
// In QcSettings order: SATA, 3.5" PATA, 2.5" PATA.
constexpr TypeKeys kTypes[3] = {
    {"SATA_LABEL", "SATA_"}, {"PATA_LABEL", "PATA_"}, {"mPATA_LABEL", "mPATA_"}};
// The file's order of the types.
constexpr int kStoredOrder[3] = {1, 0, 2};

// Joins the type's prefix and the field: type 2 with "Read_Min" gives "mPATA_Read_Min".
std::string key(int type, const char* field) {
    return std::string(kTypes[type].prefix) + field;
}

// The fifteen keys in stored order.
IniKeys qcKeys(const station::QcSettings& settings) {
    IniKeys keys;
    for (int t : kStoredOrder) {
        keys.push_back({kSection, kTypes[t].label, settings[t].label});
    }
    for (int t : kStoredOrder) {
        const auto& s = settings[t];
        keys.push_back({kSection, key(t, "Read_Min"), std::to_string(s.readMin)});
        keys.push_back({kSection, key(t, "Read_Size"), std::to_string(s.readSize)});
        keys.push_back({kSection, key(t, "Write_Min"), std::to_string(s.writeMin)});
        keys.push_back({kSection, key(t, "Write_Size"), std::to_string(s.writeSize)});
    }
    return keys;
}

}  // namespace

station::QcSettings loadQcSettings(platform::IniStore& ini, const std::string& path) {
    station::QcSettings settings;
    const platform::IniStore::Snapshot file = ini.snapshot(path);
    for (int t = 0; t < 3; ++t) {
        auto& s = settings[t];
        s.label = file.getString(kSection, kTypes[t].label, "", 256);
        s.readMin = file.getInt(kSection, key(t, "Read_Min"), 0);
        s.readSize = file.getInt(kSection, key(t, "Read_Size"), 0);
        s.writeMin = file.getInt(kSection, key(t, "Write_Min"), 0);
        s.writeSize = file.getInt(kSection, key(t, "Write_Size"), 0);
    }
    return settings;
}

int saveQcSettings(platform::IniStore& ini, const std::string& path,
                   const station::QcSettings& settings, const station::QcSettings* readBack) {
    auto batch = ini.beginBatch(path);
    if (readBack == nullptr) {
        writeChangedKeys(batch, qcKeys(settings), nullptr);
    } else {
        const IniKeys read = qcKeys(*readBack);
        writeChangedKeys(batch, qcKeys(settings), &read);
    }
    return commitBatch(batch);
}

}  // namespace qv::config
