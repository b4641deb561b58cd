// SPDX-License-Identifier: Apache-2.0
#include "records/result_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/format.h"
#include "platform/utf8_path.h"
#include "records/run_log_file.h"

namespace qv::records {
namespace {

using station::ResultField;

namespace fs = std::filesystem;

// Numbers and appends rows of a tab-separated table file. appendResultRow fills in date, time and
// apostrophes, reads the end of the file with readTableTail, lets rowAppendText turn that tail
// into NO. and the text to append, then encodes and appends it. The next number is taken from the
// file at every append and not kept in memory, so the read and the append have to stay under one
// lock. Fields pass through the caller's record, which is changed along the way.
constexpr std::size_t kTailWindow = std::size_t{64} * 1024;

// The lines of a whole file: newlines, plus a last line without its end.
bool countLines(std::ifstream& in, std::uint64_t& lines) {
    in.clear();
    in.seekg(0);
    char buffer[64 * 1024];
    std::uint64_t newlines = 0;
    // Starting as a line end makes an empty file count 0 lines, while "a\nb" gives one newline
    // plus one unfinished line, 2.
    char last = '\n';
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        newlines += static_cast<std::uint64_t>(std::count(buffer, buffer + got, '\n'));
        if (got > 0) {
            last = buffer[got - 1];
        }
    }
    // Reaching the end of the file also stops the loop, but sets only the eof and fail bits; the
    // bad bit alone means a read error.
    if (in.bad()) {
        return false;
    }
    lines = newlines + (last == '\n' ? 0 : 1);
    return true;
}

// NO. of a row this station wrote ("0042\t..."), or -1.
int rowNumberOf(std::string_view line) {
    const std::size_t tab = line.find('\t');
    // Nine digits at most keep the value within a 32-bit int. The header line passes this test but
    // fails on the "N" of "NO." below.
    if (tab == 0 || tab == std::string_view::npos || tab > 9) {
        return -1;
    }
    int number = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return -1;
        }
        number = number * 10 + (line[i] - '0');
    }
    return number;
}

}  // namespace

// The reader compares a table's first line with this whole string, padding spaces included, so
// changing one character makes it skip the tables already stored. The names must stay in the
// column order of fieldAtColumn, which buildResultRow follows.
const std::string& resultTableHeader() {
    static const std::string header =
        "NO.\tDate    \tTime    \tResult\tReason\tProduct Code\tSerial Number\tPID   \tVID   "
        "\tProduct\tVendor\tReversion\tFirmware\t"
        "Verify SN\tVerify PID\tVerify VID\tVerify Product\tVerify Vendor\tVerify "
        "Reversion\tVerify Firmware\t"
        "Virtual ODD\t"
        "Initialize\tFile System\tVolume Label\t"
        "Read Speed\tWriteSpeed\t"
        "Copy File\t"
        "QC SATA Read\tQC SATA Write\tQC 3.5\"PATA Read\tQC 3.5\"PATA Write\t"
        "QC 2.5\"PATA Read\tQC 2.5\"PATA Write\tError Code\tSystem Error Code\n";
    return header;
}

std::string buildResultRow(const station::ResultRecord& record) {
    std::string row;
    for (int column = 1; column <= station::kResultFieldCount; ++column) {
        if (column > 1) {
            row += '\t';
        }
        for (const char c : record[station::fieldAtColumn(column)]) {
            row += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
        }
    }
    row += '\n';
    return row;
}

std::string resultSlotIndexPath(const std::string& tablePath) {
    return tablePath + ".slots";
}

void wrapTextFieldsInApostrophes(station::ResultRecord& record) {
    for (const ResultField field : kResultTableTextFields) {
        record[field] = station::wrappedInApostrophes(record[field]);
    }
}

TableTail readTableTail(const std::string& utf8Path) {
    const fs::path path = platform::pathFromUtf8(utf8Path);
    TableTail tail;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return tail;
    }
    tail.exists = true;
    tail.size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        // A failed open may leave errno at 0; EIO then keeps the error non-zero, which is what
        // appendResultRow tests.
        tail.error = ec ? ec.value() : (errno != 0 ? errno : EIO);
        return tail;
    }
    const std::uint64_t window = std::min<std::uint64_t>(tail.size, kTailWindow);
    std::string bytes(window, '\0');
    in.seekg(static_cast<std::streamoff>(tail.size - window));
    in.read(bytes.data(), static_cast<std::streamsize>(window));
    if (static_cast<std::uint64_t>(in.gcount()) != window) {
        tail.error = EIO;
        return tail;
    }
    tail.endsWithNewline = bytes.empty() || bytes.back() == '\n';
    // Lines that end in the window; the first one may have begun before it.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.emplace_back(bytes.data() + start, end - start);
    }
    const int torn = tail.endsWithNewline ? 0 : 1;
    // The first line of a partial window may have lost its front: "1042" cut after two digits
    // would read as row 42.
    const std::size_t firstWhole = window < tail.size ? 1 : 0;
    for (std::size_t i = lines.size(); i-- > firstWhole;) {
        if (const int number = rowNumberOf(lines[i]); number >= 0) {
            // Each line after the last numbered row uses up a number too. With row 41 followed by
            // two unnumbered lines and a torn one, the next is 41 + 1 + 2 + 1 = 45.
            tail.nextNumber = number + 1 + static_cast<int>(lines.size() - 1 - i) + torn;
            return tail;
        }
    }
    // This total is complete when the window covered the whole file; otherwise countLines replaces
    // it, and counts a torn last line itself.
    std::uint64_t total = lines.size() + torn;
    if (window < tail.size) {
        tail.readWhole = true;
        if (!countLines(in, total)) {
            tail.error = EIO;
            return tail;
        }
    }
    // The header takes the place of row 0, so a header alone gives 1, and a header with three
    // unnumbered lines gives 4.
    tail.nextNumber = static_cast<int>(std::max<std::uint64_t>(total, 1));
    return tail;
}

std::string rowAppendText(station::ResultRecord& record, const TableTail& tail) {
    const bool isNew = !tail.exists || tail.size == 0;
    // Four digits are a minimum width: 7 becomes "0007", 12345 stays as it is. An existing file of
    // zero bytes counts as new and gets the header as well.
    record[ResultField::kNo] = platform::formatText("%04d", isNew ? 1 : tail.nextNumber);
    std::string text = isNew ? resultTableHeader() : std::string();
    // A row cut short by a crash or a full disk has no line end; without one
    // the new row would be glued onto it and lost to every reader.
    if (!isNew && !tail.endsWithNewline) {
        text += '\n';
    }
    return text + buildResultRow(record);
}

void stampResultRecord(station::ResultRecord& record, platform::Clock& clock) {
    const platform::CalendarTime now = clock.localTime();
    record[ResultField::kDate] = platform::formatText("%04d%02d%02d", now.year, now.month, now.day);
    record[ResultField::kTime] =
        platform::formatText("%02d:%02d:%02d", now.hour, now.minute, now.second);
}

AppendedRow ResultTableWriter::appendResultRow(station::ResultRecord& record,
                                               const std::string& path, platform::Clock& clock) {
    stampResultRecord(record, clock);
    wrapTextFieldsInApostrophes(record);
    // Two threads sharing this writer would otherwise read the same tail and give two rows the
    // same NO.
    std::lock_guard lock(mutex_);
    const TableTail tail = readTableTail(path);
    fullCounts_ += tail.readWhole ? 1 : 0;
    if (tail.error != 0) {
        return {-1, tail.error};
    }
    const std::string text = rowAppendText(record, tail);
    if (const int error = appendToFile(path, encodeLogText(text)); error != 0) {
        return {-1, error};
    }
    return {std::atoi(record[ResultField::kNo].c_str()), 0};
}

std::uint64_t ResultTableWriter::fullCounts() const {
    std::lock_guard lock(mutex_);
    return fullCounts_;
}

}  // namespace qv::records
