// SPDX-License-Identifier: Apache-2.0
#include "station/result_record.h"

namespace qv::station {
namespace {

// Translates result fields between their memory order and their 1-based column in a table row, and
// handles the filler and apostrophe conventions of the texts. The rows of kFields must stay in
// ResultField order, because lookups use the enumerator itself as the index. The two error codes
// cause the difference: they have indexes 5 and 6 but columns 34 and 35, so kProductCode at index
// 7 is column 6.
struct FieldInfo {
    const char* header;
    int column;
};

// Memory order; the second value is the field's 1-based column in a row.
constexpr FieldInfo kFields[kResultFieldCount] = {
    {"NO.", 1},
    {"Date    ", 2},
    {"Time    ", 3},
    {"Result", 4},
    {"Reason", 5},
    {"Error Code", 34},
    {"System Error Code", 35},
    {"Product Code", 6},
    {"Serial Number", 7},
    {"PID   ", 8},
    {"VID   ", 9},
    {"Product", 10},
    {"Vendor", 11},
    {"Reversion", 12},
    {"Firmware", 13},
    {"Verify SN", 14},
    {"Verify PID", 15},
    {"Verify VID", 16},
    {"Verify Product", 17},
    {"Verify Vendor", 18},
    {"Verify Reversion", 19},
    {"Verify Firmware", 20},
    {"Virtual ODD", 21},
    {"Initialize", 22},
    {"File System", 23},
    {"Volume Label", 24},
    {"Read Speed", 25},
    {"WriteSpeed", 26},
    {"Copy File", 27},
    {"QC SATA Read", 28},
    {"QC SATA Write", 29},
    {"QC 3.5\"PATA Read", 30},
    {"QC 3.5\"PATA Write", 31},
    {"QC 2.5\"PATA Read", 32},
    {"QC 2.5\"PATA Write", 33},
};

}  // namespace

void resetResultRecord(ResultRecord& record) {
    for (std::string& field : record.fields) {
        field = kUnfilledField;
    }
}

bool isUnfilledField(std::string_view text) {
    return text.empty() || text == kUnfilledField;
}

std::string wrappedInApostrophes(std::string_view text) {
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '\'';
    wrapped += text;
    wrapped += '\'';
    return wrapped;
}

std::string_view unwrappedFromApostrophes(std::string_view text) {
    // The size check leaves a lone apostrophe alone, which would otherwise match as both front and
    // back. Just the outer pair comes off, and the result views the caller's characters, so it
    // must not outlive them.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

const char* resultHeaderText(ResultField field) {
    return kFields[static_cast<int>(field)].header;
}

int rowColumn(ResultField field) {
    return kFields[static_cast<int>(field)].column;
}

ResultField fieldAtColumn(int column) {
    for (int i = 0; i < kResultFieldCount; ++i) {
        if (kFields[i].column == column) {
            return static_cast<ResultField>(i);
        }
    }
    // A column outside the table, such as 0 or 36, gives the same answer as column 1.
    return ResultField::kNo;
}

}  // namespace qv::station
