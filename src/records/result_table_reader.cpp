/*
 * Turns stored tables back into rows for a date range. LogFolderSource::readRows lists the folder,
 * passes over by-date tables outside the range and gives the bytes of each remaining file to
 * parseResultTable; it then joins slot and run from the index by NO. and hands the matching rows
 * to the sink. The std::stoi calls would throw on text that is no number, so they rely on
 * isLogFileName, parseRow and parseSlotIndex having tested the digits first.
 */
#include "records/result_table_reader.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "platform/text_codec.h"
#include "records/result_table.h"

namespace qv::records {
namespace {

using station::ResultField;

// An empty text with length 0 passes, so callers that take the length from the text itself must
// test for empty separately.
bool allDigits(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The size test runs first and keeps the indexing and substr calls in range. Only the shape is
// checked, so "99:99:99" passes.
bool isTime(std::string_view text) {
    return text.size() == 8 && text[2] == ':' && text[5] == ':' &&
           allDigits(text.substr(0, 2), 2) && allDigits(text.substr(3, 2), 2) &&
           allDigits(text.substr(6, 2), 2);
}

// Empty fields are kept so that a field's index stays tied to its column: "a\t\tb" gives "a", ""
// and "b", and an empty line gives one empty field. The views point into the caller's text and
// must not outlive it.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// The size test keeps a lone apostrophe from serving as both ends. One pair comes off: "'AB'"
// gives "AB", and "''" gives an empty string.
std::string unwrapApostrophes(std::string_view text) {
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

// A whole row: 35 fields, NO., Date, Time and Result as the writer makes them.
bool parseRow(std::string_view line, station::ResultRecord& record) {
    const std::vector<std::string_view> fields = splitTabs(line);
    if (static_cast<int>(fields.size()) != station::kResultFieldCount) {
        return false;
    }
    const std::string_view number = fields[0];
    // Nine digits fit a 32-bit int whatever they are (999999999 is below 2147483647); readRows
    // later converts NO. with std::stoi.
    if (number.empty() || number.size() > 9 || !allDigits(number, number.size()) ||
        !allDigits(fields[1], 8) || !isTime(fields[2]) ||
        (fields[3] != "PASS" && fields[3] != "FAIL")) {
        return false;
    }
    // The record is filled only after the checks have passed, so a failed try leaves it untouched
    // and recoverGluedRow can reuse it for the next one.
    for (int column = 1; column <= station::kResultFieldCount; ++column) {
        record[station::fieldAtColumn(column)] = std::string(fields[column - 1]);
    }
    for (const ResultField field : kResultTableTextFields) {
        record[field] = unwrapApostrophes(record[field]);
    }
    return true;
}

// A row appended behind a torn line by a writer that did not end the torn
// line first: the first place where a whole row begins.
bool recoverGluedRow(std::string_view line, station::ResultRecord& record) {
    // Starts at 1 because parseResultTable has already tried the line from 0. In
    // "0007\t20240102\t0008\t20240102\t..." position 5 leaves 36 fields and fails; position 14
    // leaves the 35 of row 0008 and ends the search.
    for (std::size_t pos = 1; pos + 1 < line.size(); ++pos) {
        // Only the start of a run of digits is tried; otherwise the last nine digits of a longer
        // run could pass as a NO.
        const bool startsNumber =
            line[pos] >= '0' && line[pos] <= '9' && !(line[pos - 1] >= '0' && line[pos - 1] <= '9');
        if (startsNumber && parseRow(line.substr(pos), record)) {
            return true;
        }
    }
    return false;
}

std::string readWholeFile(const std::filesystem::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int32_t dateNumber(const std::string& date) {
    return std::stoi(date);
}

// A by-date table holds the rows of its day and, for a run that went past
// midnight, of the next day; a table that can hold no row of the range is
// not read at all (a year of tables, and the window asks for today).
bool dateTableMayHold(std::string_view name, const DateRange& range) {
    // Other names, such as those by serial number, tell nothing about dates, so their tables have
    // to be read.
    if (name.size() != 12 || name.substr(8) != ".log") {
        return true;
    }
    const int value = std::stoi(std::string(name.substr(0, 8)));
    const std::chrono::year_month_day day{std::chrono::year(value / 10000),
                                          std::chrono::month(value / 100 % 100),
                                          std::chrono::day(value % 100)};
    // Eight digits need not be a date: 20240230 has no next day to work out, so its table is read
    // rather than skipped.
    if (!day.ok()) {
        return true;
    }
    // Going through sys_days carries over month and year ends: 20231231 gives 20240101.
    const std::chrono::year_month_day next{std::chrono::sys_days(day) + std::chrono::days(1)};
    const std::int32_t nextValue = static_cast<int>(next.year()) * 10000 +
                                   static_cast<int>(static_cast<unsigned>(next.month())) * 100 +
                                   static_cast<int>(static_cast<unsigned>(next.day()));
    // A bound of 0 leaves that side open. With range.from 20240201 the table 20240131 is still
    // read, because its nextValue is 20240201.
    return (range.to == 0 || value <= range.to) && (range.from == 0 || nextValue >= range.from);
}

}  // namespace

// An index name such as "20240131.log.slots" fails both tests, so readRows does not take an index
// for a table.
bool isLogFileName(std::string_view name) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") {
        return true;
    }
    return name.size() == 12 && name.substr(8) == ".log" && allDigits(name.substr(0, 8), 8);
}

ParsedTable parseResultTable(std::string_view bytes, const std::string& name) {
    ParsedTable table;
    const std::string text = platform::cp950ToUtf8(bytes);
    std::string_view header = resultTableHeader();
    header.remove_suffix(1);  // its "\n"

    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const bool complete = end != std::string::npos;
        std::string_view line(text.data() + start, (complete ? end : text.size()) - start);
        start = complete ? end + 1 : text.size();
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++lineNumber;
        if (lineNumber == 1) {
            // The match must be exact, and a mismatch ends parsing with no rows. An empty file
            // never gets here and keeps isTable false.
            table.isTable = line == header;
            if (!table.isTable) {
                return table;
            }
            continue;
        }
        if (line.empty() && complete) {
            continue;  // a blank line carries nothing
        }
        ResultRow row;
        const bool whole = complete && parseRow(line, row.record);
        if (!whole) {
            // A line counts as torn even when its row is recovered below, so a glued line can add
            // both a torn line and a row.
            ++table.tornLines;
            table.tornOrigins.push_back(name + " line " + std::to_string(lineNumber));
            if (!complete || !recoverGluedRow(line, row.record)) {
                continue;
            }
        }
        row.origin = name + ":" + row.record[ResultField::kNo];
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::vector<SlotIndexEntry> parseSlotIndex(std::string_view bytes) {
    std::vector<SlotIndexEntry> entries;
    const std::string text(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // cut short: its run stamp may be incomplete
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> fields = splitTabs(line);
        // The one-character test on fields[1] comes before its digit is compared, so an empty slot
        // field is rejected without being indexed. A bad line is skipped and the rest are still
        // used.
        if (fields.size() != 3 || fields[0].empty() || fields[0].size() > 9 ||
            !allDigits(fields[0], fields[0].size()) || !allDigits(fields[1], 1) ||
            fields[1][0] < '1' || fields[1][0] > '8') {
            continue;
        }
        entries.push_back(
            {std::stoi(std::string(fields[0])), fields[1][0] - '0', std::string(fields[2])});
    }
    return entries;
}

int LogFolderSource::readRows(const DateRange& range, const RowSink& sink, SourceNotes& notes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        return 3;  // path not found
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isLogFileName(name) && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return 5;  // access denied
    }
    // Directory order is unspecified; sorting makes the order of rows repeatable and puts by-date
    // tables in date order.
    std::sort(files.begin(), files.end());

    for (const fs::path& path : files) {
        if (!dateTableMayHold(path.filename().string(), range)) {
            continue;
        }
        bool ok = false;
        const std::string bytes = readWholeFile(path, ok);
        if (!ok) {
            ++notes.unreadable;
            continue;
        }
        const std::string name = path.filename().string();
        ParsedTable table = parseResultTable(bytes, name);
        if (!table.isTable) {
            continue;
        }
        ++notes.tablesRead;
        notes.tornLines += table.tornLines;
        notes.tornOrigins.insert(notes.tornOrigins.end(), table.tornOrigins.begin(),
                                 table.tornOrigins.end());

        bool indexOk = false;
        // A missing index is no error: the rows are still delivered, with slot and run left at
        // their defaults.
        const std::string indexBytes = readWholeFile(resultSlotIndexPath(path.string()), indexOk);
        std::map<int, SlotIndexEntry> byNumber;
        if (indexOk) {
            for (SlotIndexEntry& entry : parseSlotIndex(indexBytes)) {
                // If a NO. occurs twice in the index, the later line wins.
                byNumber[entry.number] = std::move(entry);
            }
        }
        for (ResultRow& row : table.rows) {
            // The file name only rules out whole tables, so each row's own date is tested here.
            if (!range.contains(dateNumber(row.record[ResultField::kDate]))) {
                continue;
            }
            const auto it = byNumber.find(std::stoi(row.record[ResultField::kNo]));
            if (it != byNumber.end()) {
                row.slot = it->second.slot;
                row.run = it->second.run;
            }
            sink(row);
        }
    }
    return 0;
}

}  // namespace qv::records
