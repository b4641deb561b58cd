// SPDX-License-Identifier: Apache-2.0
#pragma once
// One text per result-table column for each slot; "----" until filled.
#include <array>
#include <string>
#include <string_view>

namespace qv::station {

// Fields in memory order (the row order differs: see rowColumn()).
enum class ResultField : int {
    kNo = 0,
    kDate,
    kTime,
    kResult,
    kReason,
    kErrorCode,
    kSystemErrorCode,
    kProductCode,
    kSerialNumber,
    kPid,
    kVid,
    kProduct,
    kVendor,
    kReversion,
    kFirmware,
    kVerifySn,
    kVerifyPid,
    kVerifyVid,
    kVerifyProduct,
    kVerifyVendor,
    kVerifyReversion,
    kVerifyFirmware,
    kVirtualOdd,
    kInitialize,
    kFileSystem,
    kVolumeLabel,
    kReadSpeed,
    kWriteSpeed,
    kCopyFile,
    kQcSataRead,
    kQcSataWrite,
    kQc35PataRead,
    kQc35PataWrite,
    kQc25PataRead,
    kQc25PataWrite,
};
inline constexpr int kResultFieldCount = 35;

struct ResultRecord {
    std::array<std::string, kResultFieldCount> fields;
    std::string& operator[](ResultField f) { return fields[static_cast<int>(f)]; }
    const std::string& operator[](ResultField f) const { return fields[static_cast<int>(f)]; }
};

// What a field holds until it is filled.
inline constexpr const char* kUnfilledField = "----";
bool isUnfilledField(std::string_view text);  // empty or "----"

// Every field "----".
void resetResultRecord(ResultRecord& record);

// A table row keeps its text fields between apostrophes so a spreadsheet
// takes "0001" as text; readers take them off again.
std::string wrappedInApostrophes(std::string_view text);
std::string_view unwrappedFromApostrophes(std::string_view text);
// Header text of a field ("Date    ", "PID   ", "WriteSpeed", ...).
const char* resultHeaderText(ResultField field);
// 1-based column of a field in a table row.
int rowColumn(ResultField field);
// The field at a 1-based row column.
ResultField fieldAtColumn(int column);

}  // namespace qv::station
