// SPDX-License-Identifier: Apache-2.0
#include "linedb/release_store.h"

#include "platform/format.h"

namespace qv::linedb {
namespace {

constexpr const char* kColumns =
    "number, profile, mp_settings, qc_profile, qc_settings, firmware_path, "
    "firmware_sha256, released_by, "
    "to_char(released_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS \"UTC\"'), note";

bool rowToRelease(const PgResult& r, int row, bool withFirmware, Release& out,
                  std::string& failure) {
    out = {};
    out.number = r.integer(row, 0);
    out.content.profile = r.text(row, 1);
    out.content.qcProfile = r.text(row, 3);
    out.content.firmwarePath = r.text(row, 5);
    out.content.firmwareSha256 = r.isNull(row, 6) ? "" : r.text(row, 6);
    out.releasedBy = r.text(row, 7);
    out.releasedAt = r.text(row, 8);
    out.note = r.text(row, 9);
    if (!keysFromJson(r.text(row, 2), out.content.mpSettings) ||
        !keysFromJson(r.text(row, 4), out.content.qcSettings)) {
        failure = "release " + std::to_string(out.number) + " holds unreadable settings";
        return false;
    }
    if (withFirmware && !r.isNull(row, 10)) {
        const std::string hex = r.text(row, 10);
        std::string bytes;
        bytes.reserve(hex.size() / 2);
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        out.content.firmware = std::move(bytes);
    }
    return true;
}

Lookup oneRelease(PgConnection& connection, const std::string& where, const SqlValue& key,
                  Release& release, std::string& failure) {
    const std::string sql = std::string("SELECT ") + kColumns +
                            ", encode(firmware, 'hex') FROM releases WHERE " + where +
                            " ORDER BY number DESC LIMIT 1";
    const PgResult r = connection.exec(sql.c_str(), {key});
    if (!r.ok()) {
        failure = r.error().empty() ? connection.error() : r.error();
        return Lookup::kFailed;
    }
    if (r.rows() == 0) {
        return Lookup::kNone;
    }
    return rowToRelease(r, 0, true, release, failure) ? Lookup::kFound : Lookup::kFailed;
}

}  // namespace

bool storeRelease(PgConnection& connection, const ReleaseContent& content,
                  const std::string& releasedBy, const std::string& note, long long& number,
                  std::string& failure) {
    std::string hex;
    if (content.firmware) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex.reserve(content.firmware->size() * 2);
        for (unsigned char c : *content.firmware) {
            hex.push_back(kDigits[c >> 4]);
            hex.push_back(kDigits[c & 15]);
        }
    }
    const PgResult r = connection.exec(
        "INSERT INTO releases (profile, mp_settings, qc_profile, qc_settings, firmware_path, "
        "firmware, firmware_sha256, released_by, note) VALUES ($1, $2, $3, $4, $5, "
        "decode($6, 'hex'), $7, $8, $9) RETURNING number",
        {content.profile, keysToJson(content.mpSettings), content.qcProfile,
         keysToJson(content.qcSettings), content.firmwarePath,
         content.firmware ? SqlValue(hex) : SqlValue(),
         content.firmware ? SqlValue(content.firmwareSha256) : SqlValue(), releasedBy, note});
    if (!r.ok() || r.rows() != 1) {
        failure = r.error().empty() ? connection.error() : r.error();
        return false;
    }
    number = r.integer(0, 0);
    return true;
}

Lookup newestRelease(PgConnection& connection, const std::string& profile, Release& release,
                     std::string& failure) {
    return oneRelease(connection, "profile = $1", profile, release, failure);
}

Lookup releaseByNumber(PgConnection& connection, long long number, Release& release,
                       std::string& failure) {
    return oneRelease(connection, "number = $1::bigint", std::to_string(number), release, failure);
}

bool listReleases(PgConnection& connection, const std::string& profile,
                  std::vector<Release>& releases, std::string& failure) {
    releases.clear();
    const std::string sql = std::string("SELECT ") + kColumns +
                            " FROM releases WHERE profile = $1 ORDER BY number DESC";
    const PgResult r = connection.exec(sql.c_str(), {profile});
    if (!r.ok()) {
        failure = r.error().empty() ? connection.error() : r.error();
        return false;
    }
    for (int row = 0; row < r.rows(); ++row) {
        Release release;
        if (!rowToRelease(r, row, false, release, failure)) {
            return false;
        }
        releases.push_back(std::move(release));
    }
    return true;
}

std::string releaseListLine(const Release& r) {
    const std::string sum =
        r.content.firmwareSha256.empty() ? "no firmware" : r.content.firmwareSha256.substr(0, 12);
    return platform::formatText("%6lld  %s  %-20s QC %-16s %-12s %s", r.number,
                                r.releasedAt.c_str(), r.releasedBy.c_str(),
                                r.content.qcProfile.empty() ? "-" : r.content.qcProfile.c_str(),
                                sum.c_str(), r.note.c_str());
}

std::string formatRelease(const Release& r) {
    std::string out = platform::formatText(
        "Release %lld of profile %s\nReleased by %s at %s\nNote: %s\n", r.number,
        r.content.profile.c_str(), r.releasedBy.c_str(), r.releasedAt.c_str(), r.note.c_str());
    out += "QC profile: " + (r.content.qcProfile.empty() ? std::string("-") : r.content.qcProfile) +
           "\n";
    if (r.content.firmware) {
        out += platform::formatText("Firmware: %s, %zu bytes, SHA-256 %s\n",
                                    r.content.firmwarePath.c_str(), r.content.firmware->size(),
                                    r.content.firmwareSha256.c_str());
    } else {
        out += "Firmware: none (the profile does not update firmware)\n";
    }
    std::string section;
    for (const IniKey& k : r.content.mpSettings) {
        if (k.section != section) {
            section = k.section;
            out += "[" + section + "]\n";
        }
        out += "  " + k.key + "=" + k.value + "\n";
    }
    if (!r.content.qcSettings.empty()) {
        out += "[QC_SETTING] of " + r.content.qcProfile + "\n";
        for (const IniKey& k : r.content.qcSettings) {
            out += "  " + k.key + "=" + k.value + "\n";
        }
    }
    return out;
}

}  // namespace qv::linedb
