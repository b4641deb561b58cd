// SPDX-License-Identifier: Apache-2.0
#include "records/counters.h"

#include <algorithm>
#include <cerrno>

#include "station/write_failure.h"

namespace qv::records {
namespace {
// Section and keys are part of the stored format of Other.ini.
constexpr const char* kSection = "Record";
constexpr const char* kPassKey = "PASS";
constexpr const char* kFailKey = "FAIL";
constexpr const char* kOtherIniName = "Other.ini";
constexpr const char* kCountedKey = "CountedSlots";
// Length limit passed along when the CountedSlots list is read: 65536.
constexpr std::size_t kCountedChars = std::size_t{64} * 1024;

// Cuts the stored list at spaces. An empty piece is skipped, so leading, trailing or doubled
// spaces yield no empty ids: "a  b " gives "a" and "b". An id must hold no space itself, or it
// would come back as two and never be found again.
std::vector<std::string> splitIds(const std::string& text) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            ids.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return ids;
}

// For callers that have no use for the error code: a failed write only shows as the notice posted
// to the sink.
void storeTotals(platform::IniStore& ini, const std::string& otherIniPath, std::int32_t pass,
                 std::int32_t fail, station::NotificationSink& sink) {
    if (const int error = writeRecordCounters(ini, otherIniPath, pass, fail)) {
        station::postWriteFailure(sink, kOtherIniName, error);
    }
}

}  // namespace

RecordTotals readRecordCounters(platform::IniStore& ini, const std::string& otherIniPath) {
    return {ini.getInt(otherIniPath, kSection, kPassKey, 0),
            ini.getInt(otherIniPath, kSection, kFailKey, 0)};
}

int writeRecordCounters(platform::IniStore& ini, const std::string& otherIniPath, std::int32_t pass,
                        std::int32_t fail) {
    platform::IniStore::Batch batch = ini.beginBatch(otherIniPath);
    batch.writeInt(kSection, kPassKey, pass);
    batch.writeInt(kSection, kFailKey, fail);
    return batch.commit() ? 0 : batch.error();
}

int addToRecordCounters(platform::IniStore& ini, const std::string& otherIniPath, bool passed,
                        station::NotificationSink& sink) {
    // Read and write under the batch's lock of the file, so two slots ending
    // together both count.
    platform::IniStore::Batch batch = ini.beginBatch(otherIniPath);
    // Just the key of this outcome is read and written; the other total is left as the file has
    // it.
    const char* key = passed ? kPassKey : kFailKey;
    // Unsigned arithmetic wraps like the stored 32-bit total instead of
    // overflowing.
    const auto raised = static_cast<std::uint32_t>(batch.getInt(kSection, key, 0)) + 1u;
    // At the top of the range 2147483647 + 1 becomes 2147483648 unsigned, which is stored as
    // -2147483648.
    batch.writeInt(kSection, key, static_cast<std::int32_t>(raised));
    if (batch.commit()) {
        return 0;
    }
    station::postWriteFailure(sink, kOtherIniName, batch.error());
    return batch.error();
}

// Looks the id up, rebuilds the list and raises the total inside one batch. The id goes in with
// the same commit as the total: with two commits, a kill between them could leave a device counted
// without its id, and the next try would count it again.
int countSlotRecordOnce(platform::IniStore& ini, const std::string& otherIniPath,
                        const std::string& id, bool passed, const std::vector<std::string>& waiting,
                        const std::function<bool()>& beforeWrite) {
    platform::IniStore::Batch batch = ini.beginBatch(otherIniPath);
    const std::vector<std::string> counted =
        splitIds(batch.getString(kSection, kCountedKey, "", kCountedChars));
    // An id already in the list is success, not an error: the batch is left uncommitted and
    // neither total nor list changes.
    if (std::find(counted.begin(), counted.end(), id) != counted.end()) {
        return 0;
    }
    // Only ids still waiting are carried over, which keeps the list from growing without end. With
    // "a b c" stored, b waiting and d as the new id, the list becomes "b d". The new id goes in
    // whether or not `waiting` names it.
    std::string kept;
    for (const std::string& other : counted) {
        if (std::find(waiting.begin(), waiting.end(), other) != waiting.end()) {
            kept += other + " ";
        }
    }
    kept += id;
    // Runs before the first write to the batch, so stopping here leaves both the total and the
    // list as they were. An empty function is skipped.
    if (beforeWrite && !beforeWrite()) {
        return ECANCELED;
    }
    const char* key = passed ? kPassKey : kFailKey;
    const auto raised = static_cast<std::uint32_t>(batch.getInt(kSection, key, 0)) + 1u;
    batch.writeInt(kSection, key, static_cast<std::int32_t>(raised));
    batch.writeString(kSection, kCountedKey, kept);
    // Unlike addToRecordCounters, nothing is posted on failure; the caller has to report the
    // returned error.
    return batch.commit() ? 0 : batch.error();
}

RecordTotals loadRecordCounters(platform::IniStore& ini, const std::string& otherIniPath,
                                station::NotificationSink& sink) {
    const RecordTotals stored = readRecordCounters(ini, otherIniPath);
    // The totals just read are returned even if this write fails.
    storeTotals(ini, otherIniPath, stored.pass, stored.fail, sink);
    return stored;
}

void clearRecordCounters(platform::IniStore& ini, const std::string& otherIniPath,
                         station::NotificationSink& sink) {
    storeTotals(ini, otherIniPath, 0, 0, sink);
}

station::Counters publishCounters(station::StationContext& context) {
    platform::IniStore& ini = context.services.ini;
    station::Counters counters;
    {
        // The lock covers just the copy of the two run counts and is released before the file is
        // read or anything is posted.
        std::lock_guard lock(context.logLock);
        counters.lastPass = context.runPassCount;
        counters.lastFail = context.runFailCount;
    }
    const RecordTotals stored = readRecordCounters(ini, context.otherIniPath);
    counters.totalPass = stored.pass;
    counters.totalFail = stored.fail;
    // Posted ahead of the write, so the totals are sent even if Other.ini cannot be written; the
    // failure notice then follows them.
    context.sink.post({station::WindowMessage::kCounters, counters});
    storeTotals(ini, context.otherIniPath, counters.totalPass, counters.totalFail, context.sink);
    return counters;
}

void resetRecord(station::StationContext& context) {
    context.sink.post({station::WindowMessage::kCounters, station::Counters{}});
    clearRecordCounters(context.services.ini, context.otherIniPath, context.sink);
}

}  // namespace qv::records
