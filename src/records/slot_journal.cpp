// SPDX-License-Identifier: Apache-2.0
#include "records/slot_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/durable_file.h"
#include "platform/utf8_path.h"

namespace qv::records {
namespace {

namespace fs = std::filesystem;

// Keeps each finished slot's record as its own numbered file in one folder, so the folder itself
// is the waiting queue. Construction scans it for the next free number, keep() writes a record
// under that number, pending() reads the files back in number order and retire() deletes one. The
// mutex guards next_ and reserveUsed_; rewrite() and retire() work without it and find their file
// through record.sequence, which keep() or pending() must have set. A separate reserve file holds
// disk space that keep() gives up when the disk is full.
constexpr const char* kSuffix = ".slot";
constexpr const char* kReserveName = "reserve";
// Room for a few records with their rows, index lines and Other.ini.
constexpr std::size_t kReserveBytes = std::size_t{256} * 1024;

// The number of a journal file name ("00000000000000000042.slot"), or 0.
std::uint64_t sequenceOf(const fs::path& path) {
    // The reserve file and a set-aside "….slot.bad" (extension ".bad") both give 0 here, so no
    // scan takes them for records. 0 is free for this use because numbering starts at 1.
    if (path.extension() != kSuffix) {
        return 0;
    }
    const std::string stem = platform::utf8FromPath(path.stem());
    // 20 digits are enough for the largest 64-bit number. The digit test also refuses the signs
    // and leading blanks that strtoull would accept.
    if (stem.empty() || stem.size() > 20 ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::strtoull(stem.c_str(), nullptr, 10);
}

std::string fileName(std::uint64_t sequence) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "%020llu", static_cast<unsigned long long>(sequence));
    return std::string(name) + kSuffix;
}

}  // namespace

SlotJournal::SlotJournal(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder_), ec)) {
        // With files 41 and 42 next_ becomes 43, so a waiting record is not overwritten. A foreign
        // file gives 0 + 1 and changes nothing, and a folder that cannot be opened leaves next_ at
        // 1.
        next_ = std::max(next_, sequenceOf(entry.path()) + 1);
    }
}

std::string SlotJournal::pathOf(const SlotRecord& record) const {
    return platform::joinUtf8Path(folder_, fileName(record.sequence));
}

std::string SlotJournal::nextPath() const {
    std::lock_guard lock(mutex_);
    return platform::joinUtf8Path(folder_, fileName(next_));
}

int SlotJournal::keep(SlotRecord& record) {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::create_directories(platform::pathFromUtf8(folder_), ec);
    record.sequence = next_;
    const std::string path = platform::joinUtf8Path(folder_, fileName(next_));
    const std::string bytes = encodeSlotRecord(record);
    int error = platform::replaceFileDurably(path, bytes);
    // remove() is true only if a reserve was there and is now gone, so the second try happens only
    // when room was really freed. Without a reserve the ENOSPC stands.
    if (error == ENOSPC && fs::remove(platform::pathFromUtf8(reservePath()), ec)) {
        reserveUsed_ = true;
        error = platform::replaceFileDurably(path, bytes);
    }
    // The number is used up only by a successful write. After a failure the next try takes the
    // same number, and nextPath() still names the file that failed.
    if (error == 0) {
        ++next_;
    } else {
        record.sequence = 0;
    }
    return error;
}

bool SlotJournal::takeReserveUsed() {
    std::lock_guard lock(mutex_);
    const bool used = reserveUsed_;
    reserveUsed_ = false;
    return used;
}

int SlotJournal::rewrite(const SlotRecord& record) {
    return platform::replaceFileDurably(pathOf(record), encodeSlotRecord(record));
}

std::vector<SlotRecord> SlotJournal::pending(std::vector<std::string>& unreadable) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint64_t, fs::path>> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder_), ec)) {
        if (const std::uint64_t n = sequenceOf(entry.path()); n != 0) {
            files.emplace_back(n, entry.path());
        }
    }
    // A directory is listed in no particular order; sorting by number restores the order in which
    // the records were kept.
    std::sort(files.begin(), files.end());
    std::vector<SlotRecord> records;
    for (const auto& [sequence, path] : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        SlotRecord record;
        // The number comes from the file name, as the text does not hold it; decodeSlotRecord
        // carries it over into the decoded record.
        record.sequence = sequence;
        const bool read = static_cast<bool>(in);
        in.close();  // Windows renames no file that is open
        if (!read || !decodeSlotRecord(bytes.str(), record)) {
            const std::string name = platform::utf8FromPath(path);
            // The new extension hides the file from later scans while its bytes stay on the disk.
            // The caller gets the name without ".bad".
            fs::rename(path, platform::pathFromUtf8(name + ".bad"), ec);
            unreadable.push_back(name);
            continue;
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool SlotJournal::empty() const {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder_), ec)) {
        // Only numbered files count, so a folder holding just the reserve is empty, and so is one
        // that does not exist yet.
        if (sequenceOf(entry.path()) != 0) {
            return false;
        }
    }
    return true;
}

int SlotJournal::retire(const SlotRecord& record) {
    std::error_code ec;
    // No flush: a removal lost in a power cut only completes the record
    // again, which finds every effect in place.
    fs::remove(platform::pathFromUtf8(pathOf(record)), ec);
    // Removing a file that is already gone sets no error, so retiring a record twice gives 0.
    return ec ? ec.value() : 0;
}

std::string SlotJournal::reservePath() const {
    return platform::joinUtf8Path(folder_, kReserveName);
}

void SlotJournal::ensureReserve() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    if (fs::exists(platform::pathFromUtf8(reservePath()), ec)) {
        return;
    }
    fs::create_directories(platform::pathFromUtf8(folder_), ec);
    // Written, not sized: a sparse file would give nothing back.
    (void)platform::replaceFileDurably(reservePath(), std::string(kReserveBytes, '\0'));
}

void SlotJournal::removeStaleTempFiles() {
    platform::removeStaleTempFiles(folder_);
}

}  // namespace qv::records
