// SPDX-License-Identifier: Apache-2.0
#include "records/result_table_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/text_codec.h"
#include "platform/utf8_path.h"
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

// Only bytes below 0x80 pass unchanged through CP950; a field without any
// other byte needs no conversion.
void assignDecoded(std::string& out, std::string_view cp950) {
    const bool ascii = std::all_of(cp950.begin(), cp950.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out.assign(cp950);
    } else {
        out = platform::cp950ToUtf8(cp950);
    }
}

// Per column of the row (0-based): its field and whether it is stored
// between apostrophes. Built once; read from any thread.
struct ColumnInfo {
    ResultField field;
    bool text;
};
const std::array<ColumnInfo, station::kResultFieldCount>& columnInfo() {
    static const std::array<ColumnInfo, station::kResultFieldCount> info = [] {
        std::array<ColumnInfo, station::kResultFieldCount> out{};
        for (int column = 1; column <= station::kResultFieldCount; ++column) {
            const ResultField field = station::fieldAtColumn(column);
            const bool text =
                std::find(std::begin(kResultTableTextFields), std::end(kResultTableTextFields),
                          field) != std::end(kResultTableTextFields);
            out[static_cast<std::size_t>(column - 1)] = {field, text};
        }
        return out;
    }();
    return info;
}

// Splits one raw line into exactly 35 fields; false for any other count.
bool splitFields(std::string_view line,
                 std::array<std::string_view, station::kResultFieldCount>& out) {
    std::size_t start = 0;
    for (int i = 0; i < station::kResultFieldCount; ++i) {
        const std::size_t tab = line.find('\t', start);
        const bool last = i == station::kResultFieldCount - 1;
        if (last != (tab == std::string_view::npos)) {
            return false;
        }
        out[static_cast<std::size_t>(i)] =
            line.substr(start, last ? std::string_view::npos : tab - start);
        start = tab + 1;
    }
    return true;
}

// A whole row: 35 fields, NO., Date, Time and Result as the writer makes
// them. Only the columns in `columns` are decoded into the record (the rest
// keep whatever they held); the line's bytes are CP950.
bool parseRow(std::string_view line, station::ResultRecord& record, const ColumnMask& columns) {
    std::array<std::string_view, station::kResultFieldCount> fields;
    if (!splitFields(line, fields)) {
        return false;
    }
    const std::string_view number = fields[0];
    if (number.empty() || number.size() > 9 || !allDigits(number, number.size()) ||
        !allDigits(fields[1], 8) || !isTime(fields[2]) ||
        (fields[3] != "PASS" && fields[3] != "FAIL")) {
        return false;
    }
    const auto& info = columnInfo();
    for (std::size_t column = 0; column < info.size(); ++column) {
        const ResultField field = info[column].field;
        if (!columns.test(static_cast<std::size_t>(field))) {
            continue;
        }
        std::string_view text = fields[column];
        if (info[column].text) {
            text = station::unwrappedFromApostrophes(text);
        }
        assignDecoded(record[field], text);
    }
    return true;
}

// A row appended behind a torn line by a writer that did not end the torn
// line first: the first place where a whole row begins.
bool recoverGluedRow(std::string_view line, station::ResultRecord& record,
                     const ColumnMask& columns) {
    for (std::size_t pos = 1; pos + 1 < line.size(); ++pos) {
        const bool startsNumber =
            line[pos] >= '0' && line[pos] <= '9' && !(line[pos - 1] >= '0' && line[pos - 1] <= '9');
        if (startsNumber && parseRow(line.substr(pos), record, columns)) {
            return true;
        }
    }
    return false;
}

// Hands the lines of a file to `take` one by one (without CR LF; `complete`
// false for a last line without its line end), reading a block at a time.
template <typename Take>
bool forEachLine(const std::filesystem::path& path, Take take) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    constexpr std::size_t kBlock = 1 << 20;
    std::string buffer;
    std::string pending;  // a line cut by the block's end
    buffer.resize(kBlock);
    bool going = true;
    while (going && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(kBlock));
        const auto got = static_cast<std::size_t>(in.gcount());
        std::string_view block(buffer.data(), got);
        while (going) {
            const std::size_t end = block.find('\n');
            if (end == std::string_view::npos) {
                pending.append(block);
                break;
            }
            std::string_view line = block.substr(0, end);
            if (!pending.empty()) {
                pending.append(line);
                line = pending;
            }
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            going = take(line, true);
            pending.clear();
            block.remove_prefix(end + 1);
        }
    }
    if (going && !pending.empty()) {
        std::string_view line = pending;
        take(line, false);
    }
    return true;
}

bool parseSlotIndexLine(std::string_view line, SlotIndexEntry& entry) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view number = line.substr(0, first);
    const std::string_view slot = line.substr(first + 1, second - first - 1);
    if (number.empty() || number.size() > 9 || !allDigits(number, number.size()) ||
        !allDigits(slot, 1) || slot[0] < '1' || slot[0] > '8') {
        return false;
    }
    entry.number = 0;
    for (const char c : number) {
        entry.number = entry.number * 10 + (c - '0');
    }
    entry.slot = slot[0] - '0';
    entry.run.assign(line.substr(second + 1));
    return true;
}

// The slot index beside a table, read alongside its rows: both are written
// in the same order, so the entry of a row is found by moving forward only.
class SlotIndexCursor {
  public:
    explicit SlotIndexCursor(const std::string& path)
        : in_(platform::pathFromUtf8(path), std::ios::binary) {}
    // The entry for NO `number`, if the index holds it at this point.
    const SlotIndexEntry* find(int number) {
        while (fill() && current_.number < number) {
            loaded_ = false;
        }
        if (!fill() || current_.number != number) {
            return nullptr;
        }
        loaded_ = false;
        return &current_;
    }

  private:
    bool fill() {
        while (!loaded_ && std::getline(in_, line_)) {
            if (in_.eof()) {
                return false;  // cut short: its run stamp may be incomplete
            }
            loaded_ = parseSlotIndexLine(line_, current_);
        }
        return loaded_;
    }
    std::ifstream in_;
    std::string line_;
    SlotIndexEntry current_;
    bool loaded_ = false;
};

// Digits only (the row check made sure), at most nine of them.
std::int32_t numberOf(const std::string& digits) {
    std::int32_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::int32_t dateNumber(const std::string& date) {
    return numberOf(date);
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

// The lines of one table in order: the header first, then rows; torn lines
// counted. One row record is reused, so a table of any length costs one.
class TableLines {
  public:
    TableLines(std::string name, const ColumnMask& columns)
        : name_(std::move(name)), columns_(columns) {}

    // false once the first line shows the file is no result table.
    template <typename Hand>
    bool take(std::string_view line, bool complete, Hand&& hand) {
        ++lineNumber_;
        if (lineNumber_ == 1) {
            isTable_ = platform::cp950ToUtf8(line) == headerLine();
            return isTable_;
        }
        if (line.empty() && complete) {
            return true;  // a blank line carries nothing
        }
        const bool whole = complete && parseRow(line, row_.record, columns_);
        if (!whole) {
            ++tornLines_;
            if (tornOrigins_.size() < kTornOriginsKept) {
                tornOrigins_.push_back(name_ + " line " + std::to_string(lineNumber_));
            }
            if (!complete || !recoverGluedRow(line, row_.record, columns_)) {
                return true;
            }
        }
        row_.origin.assign(name_).append(":").append(row_.record[ResultField::kNo]);
        hand(row_);
        return true;
    }
    bool isTable() const { return isTable_; }
    int tornLines() const { return tornLines_; }
    const std::vector<std::string>& tornOrigins() const { return tornOrigins_; }

  private:
    static std::string_view headerLine() {
        std::string_view header = resultTableHeader();
        header.remove_suffix(1);  // its "\n"
        return header;
    }
    std::string name_;
    ColumnMask columns_;
    ResultRow row_;
    int lineNumber_ = 0;
    bool isTable_ = false;
    int tornLines_ = 0;
    std::vector<std::string> tornOrigins_;
};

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
    TableLines lines(name, kAllColumns);
    std::size_t start = 0;
    bool going = true;
    while (going && start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const bool complete = end != std::string_view::npos;
        std::string_view line = bytes.substr(start, (complete ? end : bytes.size()) - start);
        start = complete ? end + 1 : bytes.size();
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        going = lines.take(line, complete, [&table](ResultRow& row) { table.rows.push_back(row); });
    }
    table.isTable = lines.isTable();
    table.tornLines = lines.tornLines();
    table.tornOrigins = lines.tornOrigins();
    return table;
}

std::vector<SlotIndexEntry> parseSlotIndex(std::string_view bytes) {
    std::vector<SlotIndexEntry> entries;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            break;  // cut short: its run stamp may be incomplete
        }
        SlotIndexEntry entry;
        if (parseSlotIndexLine(bytes.substr(start, end - start), entry)) {
            entries.push_back(std::move(entry));
        }
        start = end + 1;
    }
    return entries;
}

int LogFolderSource::readRows(const DateRange& range, const RowSink& sink, SourceNotes& notes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = platform::pathFromUtf8(folder_);
    if (!fs::is_directory(folder, ec)) {
        return 3;  // path not found
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = platform::utf8FromPath(it->path().filename());
        if (isLogFileName(name) && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return 5;  // access denied
    }
    std::sort(files.begin(), files.end());

    ColumnMask columns = columns_;
    columns.set(static_cast<std::size_t>(ResultField::kNo));
    columns.set(static_cast<std::size_t>(ResultField::kDate));
    for (const fs::path& path : files) {
        const std::string name = platform::utf8FromPath(path.filename());
        if (!dateTableMayHold(name, range)) {
            continue;
        }
        TableLines lines(name, columns);
        SlotIndexCursor index(resultSlotIndexPath(platform::utf8FromPath(path)));
        const auto hand = [&](ResultRow& row) {
            if (!range.contains(dateNumber(row.record[ResultField::kDate]))) {
                return;
            }
            const SlotIndexEntry* entry = index.find(numberOf(row.record[ResultField::kNo]));
            row.slot = entry != nullptr ? entry->slot : 0;
            if (entry != nullptr) {
                row.run.assign(entry->run);
            } else {
                row.run.clear();
            }
            sink(row);
        };
        const bool opened = forEachLine(path, [&](std::string_view line, bool complete) {
            return lines.take(line, complete, hand);
        });
        if (!opened) {
            ++notes.unreadable;
            continue;
        }
        if (!lines.isTable()) {
            continue;
        }
        ++notes.tablesRead;
        notes.tornLines += lines.tornLines();
        for (const std::string& origin : lines.tornOrigins()) {
            if (notes.tornOrigins.size() < kTornOriginsKept) {
                notes.tornOrigins.push_back(origin);
            }
        }
    }
    return 0;
}

}  // namespace qv::records
