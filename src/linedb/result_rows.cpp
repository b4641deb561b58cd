// SPDX-License-Identifier: Apache-2.0
#include "linedb/result_rows.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/format.h"
#include "station/result_record.h"

namespace qv::linedb {
namespace {

using station::ResultField;

enum class Kind { kText, kInteger, kFloat };

struct FieldColumn {
    ResultField field;
    Kind kind;
};

// The record's columns after the row's own ones, in table order.
constexpr FieldColumn kFieldColumns[] = {
    {ResultField::kResult, Kind::kText},
    {ResultField::kReason, Kind::kText},
    {ResultField::kProductCode, Kind::kText},
    {ResultField::kSerialNumber, Kind::kText},
    {ResultField::kPid, Kind::kText},
    {ResultField::kVid, Kind::kText},
    {ResultField::kProduct, Kind::kText},
    {ResultField::kVendor, Kind::kText},
    {ResultField::kReversion, Kind::kText},
    {ResultField::kFirmware, Kind::kText},
    {ResultField::kVerifySn, Kind::kText},
    {ResultField::kVerifyPid, Kind::kText},
    {ResultField::kVerifyVid, Kind::kText},
    {ResultField::kVerifyProduct, Kind::kText},
    {ResultField::kVerifyVendor, Kind::kText},
    {ResultField::kVerifyReversion, Kind::kText},
    {ResultField::kVerifyFirmware, Kind::kText},
    {ResultField::kVirtualOdd, Kind::kText},
    {ResultField::kInitialize, Kind::kText},
    {ResultField::kFileSystem, Kind::kText},
    {ResultField::kVolumeLabel, Kind::kText},
    {ResultField::kReadSpeed, Kind::kFloat},
    {ResultField::kWriteSpeed, Kind::kFloat},
    {ResultField::kCopyFile, Kind::kText},
    {ResultField::kQcSataRead, Kind::kFloat},
    {ResultField::kQcSataWrite, Kind::kFloat},
    {ResultField::kQc35PataRead, Kind::kFloat},
    {ResultField::kQc35PataWrite, Kind::kFloat},
    {ResultField::kQc25PataRead, Kind::kFloat},
    {ResultField::kQc25PataWrite, Kind::kFloat},
};

constexpr const char* kInsert =
    "INSERT INTO results (row_id, station, run_id, slot, hub_path, hub_port, profile, "
    "started_at, finished_at, passed, table_no, table_time, error_code, system_error_code, "
    "result, reason, product_code, serial_number, pid, vid, product, vendor, reversion, "
    "firmware, verify_sn, verify_pid, verify_vid, verify_product, verify_vendor, "
    "verify_reversion, verify_firmware, virtual_odd, initialize, file_system, volume_label, "
    "read_speed, write_speed, copy_file, qc_sata_read, qc_sata_write, qc35_pata_read, "
    "qc35_pata_write, qc25_pata_read, qc25_pata_write, release, firmware_sha256) VALUES ($1, $2, "
    "$3, $4::integer, $5, "
    "$6::integer, $7, $8::timestamptz, $9::timestamptz, $10::boolean, $11::integer, "
    "$12::timestamp, $13::integer, $14::bigint, $15, $16, $17, $18, $19, $20, $21, $22, $23, "
    "$24, $25, $26, $27, $28, $29, $30, $31, $32, $33, $34, $35, $36::float8, $37::float8, $38, "
    "$39::float8, $40::float8, $41::float8, $42::float8, $43::float8, $44::float8, $45::bigint, "
    "$46) "
    "ON CONFLICT (row_id) DO NOTHING";

SqlValue textOrNull(const std::string& text) {
    return station::isUnfilledField(text)
               ? SqlValue()
               : SqlValue(std::string(station::unwrappedFromApostrophes(text)));
}

SqlValue utcStamp(const platform::CalendarTime& t) {
    if (t.year == 0) {
        return std::nullopt;
    }
    return platform::formatText("%04d-%02d-%02d %02d:%02d:%02d.%03d+00", t.year, t.month, t.day,
                                t.hour, t.minute, t.second, t.millisecond);
}

// The row's local "YYYYMMDD" and "HH:MM:SS".
SqlValue tableTime(const station::ResultRecord& record) {
    const std::string& date = record[ResultField::kDate];
    const std::string& time = record[ResultField::kTime];
    if (date.size() != 8 || time.size() != 8 || !numberOrNull(date)) {
        return std::nullopt;
    }
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " + time;
}

SqlValue integerOrNull(const std::string& text) {
    if (station::isUnfilledField(text)) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return std::to_string(value);
}

}  // namespace

SqlValue numberOrNull(const std::string& text) {
    if (station::isUnfilledField(text)) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return text;
}

const char* insertResultSql() {
    return kInsert;
}

std::vector<SqlValue> resultRowValues(const RowIdentity& identity,
                                      const station::FinishedSlot& slot) {
    const station::ResultRecord& record = slot.record;
    std::vector<SqlValue> v;
    v.reserve(kResultRowValueCount);
    v.emplace_back(identity.rowId);
    v.emplace_back(identity.station);
    v.emplace_back(identity.runId);
    v.emplace_back(std::to_string(slot.slot + 1));
    v.push_back(slot.hubPath.empty() ? SqlValue() : SqlValue(slot.hubPath));
    v.push_back(slot.hubPort < 0 ? SqlValue() : SqlValue(std::to_string(slot.hubPort)));
    v.push_back(slot.profileName.empty() ? SqlValue() : SqlValue(slot.profileName));
    v.push_back(utcStamp(slot.startedUtc));
    v.push_back(utcStamp(slot.finishedUtc));
    v.emplace_back(slot.passed ? "true" : "false");
    v.push_back(integerOrNull(record[ResultField::kNo]));
    v.push_back(tableTime(record));
    v.emplace_back(std::to_string(slot.errorCode));
    v.emplace_back(std::to_string(slot.systemErrorCode));
    for (const FieldColumn& column : kFieldColumns) {
        const std::string& text = record[column.field];
        switch (column.kind) {
            case Kind::kText:
                v.push_back(textOrNull(text));
                break;
            case Kind::kInteger:
                v.push_back(integerOrNull(text));
                break;
            case Kind::kFloat:
                v.push_back(numberOrNull(text));
                break;
        }
    }
    if (station::isUnfilledField(record[ResultField::kResult])) {
        v[14] = slot.passed ? "PASS" : "FAIL";
    }
    v.push_back(identity.release ? SqlValue(std::to_string(*identity.release)) : SqlValue());
    v.push_back(identity.firmwareSha256.empty() ? SqlValue() : SqlValue(identity.firmwareSha256));
    return v;
}

void completeRowValues(std::vector<SqlValue>& values) {
    if (values.size() < kResultRowValueCount) {
        values.resize(kResultRowValueCount);
    }
}

}  // namespace qv::linedb
