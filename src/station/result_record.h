#pragma once
// One text per result-table column for each slot; "----" until filled.
#include <array>
#include <string>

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

// Every field "----".
void resetResultRecord(ResultRecord& record);
// Header text of a field ("Date    ", "PID   ", "WriteSpeed", ...).
const char* resultHeaderText(ResultField field);
// 1-based column of a field in a table row.
int rowColumn(ResultField field);
// The field at a 1-based row column.
ResultField fieldAtColumn(int column);

}  // namespace qv::station
