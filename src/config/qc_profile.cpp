/*
 * Reads and writes the label and four limits of three disk types through one table of key names.
 * The array index is the type throughout; only the writing order differs from it. Loading looks
 * each value up by key, so it does not depend on the order in the file.
 */
#include "config/qc_profile.h"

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

}  // namespace

// The loop index selects both the key names and the settings entry, so kTypes must stay in
// QcSettings order.
station::QcSettings loadQcSettings(platform::IniStore& ini, const std::string& path) {
    station::QcSettings settings;
    for (int t = 0; t < 3; ++t) {
        auto& s = settings[t];
        s.label = ini.getString(path, kSection, kTypes[t].label, "", 256);
        s.readMin = ini.getInt(path, kSection, key(t, "Read_Min"), 0);
        s.readSize = ini.getInt(path, kSection, key(t, "Read_Size"), 0);
        s.writeMin = ini.getInt(path, kSection, key(t, "Write_Min"), 0);
        s.writeSize = ini.getInt(path, kSection, key(t, "Write_Size"), 0);
    }
    return settings;
}

bool saveQcSettings(platform::IniStore& ini, const std::string& path,
                    const station::QcSettings& settings) {
    auto batch = ini.beginBatch(path);
    // Labels get a pass of their own, because a single loop would mix them with the numbers and
    // change the stored order.
    for (int t : kStoredOrder) {
        batch.writeString(kSection, kTypes[t].label, settings[t].label);
    }
    for (int t : kStoredOrder) {
        const auto& s = settings[t];
        batch.writeInt(kSection, key(t, "Read_Min"), s.readMin);
        batch.writeInt(kSection, key(t, "Read_Size"), s.readSize);
        batch.writeInt(kSection, key(t, "Write_Min"), s.writeMin);
        batch.writeInt(kSection, key(t, "Write_Size"), s.writeSize);
    }
    return batch.commit();
}

}  // namespace qv::config
