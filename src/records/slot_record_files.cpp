// SPDX-License-Identifier: Apache-2.0
#include "records/slot_record_files.h"

#include <filesystem>
#include <fstream>

#include "platform/durable_file.h"
#include "platform/format.h"
#include "platform/utf8_path.h"
#include "records/result_table.h"
#include "records/run_log_file.h"

namespace qv::records {
namespace {

namespace fs = std::filesystem;

// Finds where a record's text goes at the end of its files, tells whether it is already there, and
// appends it. Placing only reads the files and sets offsets and texts in the record; nothing is
// written until appendDurably. The caller saves the placed record before appending, so that
// appendStateOf can compare the file with the stored offset after an interruption. A missing file
// counts as an empty one that needs no line end first.
struct FileEnd {
    std::int64_t size = 0;
    bool endsWithNewline = true;
    int error = 0;
};

FileEnd fileEnd(const std::string& utf8Path) {
    FileEnd end;
    const fs::path path = platform::pathFromUtf8(utf8Path);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return end;
    }
    end.size = static_cast<std::int64_t>(fs::file_size(path, ec));
    if (ec) {
        end.error = ec.value();
        return end;
    }
    if (end.size > 0) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(end.size - 1);
        char last = '\n';
        if (!in.get(last)) {
            end.error = EIO;
        }
        end.endsWithNewline = last == '\n';
    }
    return end;
}

}  // namespace

// The index line repeats the row's NO. from the record's fields, so the row must have been placed
// before this is called.
int placeIndexAppend(SlotRecord& record) {
    const std::string index = resultSlotIndexPath(record.file);
    const FileEnd end = fileEnd(index);
    if (end.error != 0) {
        return end.error;
    }
    record.indexAppend.offset = end.size;
    // If the last line was left open, a line end goes first. For a file of 120 bytes without one,
    // slot 2 gets offset 120 and the text "\n<NO.>\t3\t<stamp>\n".
    record.indexAppend.text =
        std::string(end.endsWithNewline ? "" : "\n") +
        platform::formatText("%s\t%d\t%s\n", record.fields[station::ResultField::kNo].c_str(),
                             record.slot + 1, record.runStamp.c_str());
    return 0;
}

int placeFileAppends(SlotRecord& record) {
    if (record.kind == SlotRecordKind::kBlock) {
        const FileEnd end = fileEnd(record.file);
        // A block keeps its text and only gets an offset; a row's text is built anew at each
        // placing, since it depends on the table's tail.
        record.fileAppend.offset = end.size;
        return end.error;
    }
    if (record.kind != SlotRecordKind::kRow) {
        return 0;
    }
    const TableTail tail = readTableTail(record.file);
    if (tail.error != 0) {
        return tail.error;
    }
    record.fileAppend.text = rowAppendText(record.fields, tail);
    record.fileAppend.offset = static_cast<std::int64_t>(tail.size);
    return placeIndexAppend(record);
}

AppendState appendStateOf(const std::string& utf8Path, const PlacedAppend& append) {
    const fs::path path = platform::pathFromUtf8(utf8Path);
    // Compared in the encoded form that appendDurably writes, because offsets and sizes count the
    // bytes in the file.
    const std::string bytes = encodeLogText(append.text);
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    const auto size = exists ? static_cast<std::int64_t>(fs::file_size(path, ec)) : 0;
    if (ec || append.offset < 0) {
        return AppendState::kMoved;
    }
    // The file may have grown past the append since. With offset 100 and 40 bytes, a size of 150
    // is kPresent if bytes 100 to 139 match; size 100 is kAbsent; size 120, or 150 with other
    // bytes, is kMoved.
    if (size >= append.offset + static_cast<std::int64_t>(bytes.size())) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(append.offset);
        std::string there(bytes.size(), '\0');
        in.read(there.data(), static_cast<std::streamsize>(there.size()));
        if (in && there == bytes) {
            return AppendState::kPresent;
        }
    }
    return size == append.offset ? AppendState::kAbsent : AppendState::kMoved;
}

// The text goes to the file's end, not to append.offset, so call this only when appendStateOf has
// just given kAbsent.
int appendDurably(const std::string& path, const PlacedAppend& append) {
    if (const int error = appendToFile(path, encodeLogText(append.text))) {
        return error;
    }
    return platform::syncFile(path, append.offset == 0);
}

}  // namespace qv::records
