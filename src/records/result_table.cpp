#include "records/result_table.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/format.h"
#include "records/run_log_file.h"

namespace qv::records {
namespace {

using station::ResultField;

struct LineCount {
    std::uint64_t newlines = 0;
    bool endsWithNewline = true;  // also true for an empty file
};

bool countLines(const std::string& path, LineCount& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    char buffer[64 * 1024];
    LineCount count;
    char last = '\n';
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                ++count.newlines;
            }
        }
        if (got > 0) {
            last = buffer[got - 1];
        }
    }
    count.endsWithNewline = last == '\n';
    out = count;
    return true;
}

// A first line that can be read makes NO. 1 + the lines after it, which is
// the number of lines; a last line without its line end still counts.
std::uint64_t lineTotal(const LineCount& count) {
    return count.newlines + (count.endsWithNewline ? 0 : 1);
}

bool fileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    (void)std::fclose(f);  // opened for reading only
    return true;
}

}  // namespace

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
        record[field] = "'" + record[field] + "'";
    }
}

AppendedRow ResultTableWriter::appendResultRow(station::ResultRecord& record,
                                               const std::string& path, platform::Clock& clock) {
    const platform::CalendarTime now = clock.localTime();
    record[ResultField::kDate] = platform::formatText("%04d%02d%02d", now.year, now.month, now.day);
    record[ResultField::kTime] =
        platform::formatText("%02d:%02d:%02d", now.hour, now.minute, now.second);

    std::error_code ec;
    std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) {
        key = path;
    }

    std::lock_guard lock(mutex_);
    // An empty file (a kill between creating it and writing its header) is
    // new too: otherwise its rows would have no header and start at NO. 0.
    std::error_code sizeError;
    const bool isNew = !fileExists(path) || std::filesystem::file_size(path, sizeError) == 0;
    LineCount count;
    if (isNew) {
        count = {1, true};  // the header about to be written
    } else {
        const auto size = std::filesystem::file_size(path, ec);
        const auto modified = std::filesystem::last_write_time(path, ec);
        const auto it = known_.find(key);
        if (!ec && it != known_.end() && it->second.size == size &&
            it->second.modified == modified) {
            count = {it->second.newlines, it->second.endsWithNewline};
        } else {
            ++fullCounts_;
            if (!countLines(path, count)) {
                known_.erase(key);
                return {-1, errno != 0 ? errno : EIO};
            }
        }
    }

    const int number = static_cast<int>(lineTotal(count));
    record[ResultField::kNo] = platform::formatText("%04d", number);
    wrapTextFieldsInApostrophes(record);

    std::string text = isNew ? resultTableHeader() : std::string();
    // A row cut short by a crash or a full disk has no line end; without one
    // the new row would be glued onto it and lost to every reader.
    const bool closeTornLine = !isNew && !count.endsWithNewline;
    if (closeTornLine) {
        text += '\n';
    }
    text += buildResultRow(record);
    if (const int error = appendToFile(path, encodeLogText(text)); error != 0) {
        known_.erase(key);
        return {-1, error};
    }

    Known known;
    known.size = std::filesystem::file_size(path, ec);
    known.modified = std::filesystem::last_write_time(path, ec);
    known.newlines = count.newlines + (closeTornLine ? 2 : 1);
    known.endsWithNewline = true;
    if (ec) {
        known_.erase(key);
    } else {
        known_[key] = known;
    }
    return {number, 0};
}

std::uint64_t ResultTableWriter::fullCounts() const {
    std::lock_guard lock(mutex_);
    return fullCounts_;
}

}  // namespace qv::records
