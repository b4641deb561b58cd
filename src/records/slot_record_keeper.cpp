// SPDX-License-Identifier: Apache-2.0
#include "records/slot_record_keeper.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>

#include "platform/format.h"
#include "platform/utf8_path.h"
#include "records/counters.h"
#include "records/result_table.h"
#include "records/slot_record_files.h"
#include "station/write_failure.h"

namespace qv::records {
namespace {

// Carries finished slots' records from memory into the journal, and from there to the log or
// table, the totals in Other.ini and the line. Records queue in unkept_, keepUnkept moves them
// into the journal in order, and completeWaiting reads the journal back and lets completeOne apply
// the effects, retiring a record only when all of them worked. prepare, beginRun, keep and
// complete take mutex_; the helpers they call rely on it being held. Writing steps ask reached()
// first, and once it has refused, stopped_ holds back the later ones too.
constexpr const char* kOtherIniName = "Other.ini";

}  // namespace

// Builds a hook from "point:n". "row:3" lets the first two arrivals at "row" pass, then calls
// `stop` and returns false from the third on. Text that does not fit the form, such as "row",
// ":3", "row:0" or "row:3x", gives an empty hook, which reached() treats as no stop at all.
WritePointHook hookAtWritePoint(std::string_view killAt, std::function<void()> stop) {
    const std::size_t colon = killAt.find(':');
    int n = 0;
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    const std::string_view count = killAt.substr(colon + 1);
    const auto parsed = std::from_chars(count.data(), count.data() + count.size(), n);
    if (parsed.ec != std::errc() || parsed.ptr != count.data() + count.size() || n < 1) {
        return {};
    }
    // Shared, because a std::function may be copied; all copies then count the same arrivals.
    auto seen = std::make_shared<int>(0);
    return [point = std::string(killAt.substr(0, colon)), n, seen,
            stop = std::move(stop)](std::string_view reached) {
        // The count rises only when the point matches, so arrivals at other points do not use it
        // up.
        if (reached != point || ++*seen < n) {
            return true;
        }
        if (stop) {
            stop();
        }
        return false;
    };
}

SlotRecordKeeper::SlotRecordKeeper(const std::string& workDir, WritePointHook hook)
    : workDir_(workDir),
      journal_(platform::joinUtf8Path(workDir, kJournalFolderName)),
      hook_(std::move(hook)) {}

// Latches: after the first refusal the hook is not asked again, and every later point is refused.
bool SlotRecordKeeper::reached(std::string_view point) {
    if (!stopped_ && hook_ && !hook_(point)) {
        stopped_ = true;
    }
    return !stopped_;
}

void SlotRecordKeeper::noteFailure(station::NotificationSink& sink, const std::string& file,
                                   int error, std::string& first) {
    // Every failure is posted, but `first` keeps only the earliest text until beginRun clears it.
    const std::string text = station::writeFailureText(file, error);
    if (first.empty()) {
        first = text;
    }
    station::postMessageLine(sink, text, station::LineKind::kAlert);
}

void SlotRecordKeeper::prepare(SlotRecord& record) {
    std::lock_guard lock(mutex_);
    // An early place holds only if nothing waits ahead, since the appends of earlier records would
    // move the end of the file. Otherwise the record stays unplaced and completeFile places it in
    // its turn.
    if (unkept_.empty() && journal_.empty()) {
        (void)placeFileAppends(record);  // a table that cannot be read is placed later
    }
}

void SlotRecordKeeper::beginRun() {
    std::lock_guard lock(mutex_);
    failure_.clear();
    journalFailure_.clear();
    lost_ = 0;
}

void SlotRecordKeeper::keep(SlotRecord record, const RecordTargets& targets) {
    std::lock_guard lock(mutex_);
    // Queued before the journal is tried, so a record whose write fails stays in memory for the
    // next keep() or complete().
    unkept_.push_back(std::move(record));
    keepUnkept(targets);
    (void)completeWaiting(targets);
}

RecordsLeft SlotRecordKeeper::complete(const RecordTargets& targets, bool atRunEnd) {
    std::lock_guard lock(mutex_);
    keepUnkept(targets);
    const int completed = completeWaiting(targets);
    if (atRunEnd) {
        // These records exist only in memory, so at the run's end they are counted as lost and
        // dropped.
        lost_ += static_cast<int>(unkept_.size());
        unkept_.clear();
    }
    RecordsLeft left;
    left.completed = completed;
    std::vector<std::string> unreadable;
    // Read again after the pass, so this counts the records still left in the journal.
    left.waiting = static_cast<int>(journal_.pending(unreadable).size());
    // Made again only at a start: a run on a full disk that used it up must
    // not take the room back from the next record.
    if (!atRunEnd && left.waiting == 0 && unkept_.empty() && !stopped_) {
        journal_.ensureReserve();
    }
    // No record counts twice: two unkept records at the run's end raise lost_ by 2 and leave
    // unkept_ empty, while in mid-run they count only through unkept_.
    left.lost = lost_ + static_cast<int>(unkept_.size());
    left.waitingFailure = failure_.empty() ? journalFailure_ : failure_;
    // Lost records are explained by the journal's failure; otherwise the text is that of the
    // waiting ones, where a failed effect goes before a failed journal write.
    left.failure =
        left.lost > 0 && !journalFailure_.empty() ? journalFailure_ : left.waitingFailure;
    return left;
}

void SlotRecordKeeper::keepUnkept(const RecordTargets& targets) {
    // In their order: a record that cannot be kept holds back the later
    // ones, so the journal never has them out of order.
    while (!unkept_.empty() && reached("journal")) {
        SlotRecord& record = unkept_.front();
        if (record.fileAppend.offset >= 0 && !journal_.empty()) {
            // Its place was taken while it waited; it gets one when its turn comes.
            record.fileAppend.offset = -1;
            record.indexAppend.offset = -1;
        }
        // Taken before keep(), because a success moves the number on and nextPath() would then
        // name the following file.
        const std::string path = journal_.nextPath();
        if (const int error = journal_.keep(record)) {
            noteFailure(targets.sink, station::pathInWorkDir(workDir_, path), error,
                        journalFailure_);
            return;
        }
        if (journal_.takeReserveUsed()) {
            station::postMessageLine(
                targets.sink,
                station::writeFailureText(station::pathInWorkDir(workDir_, path), ENOSPC) +
                    " (kept in the room the journal had set aside; make room on the disk)",
                station::LineKind::kAlert);
        }
        // Leaves the queue only once the journal holds it; the return above keeps a failed record
        // at the front.
        unkept_.erase(unkept_.begin());
    }
}

int SlotRecordKeeper::completeWaiting(const RecordTargets& targets) {
    if (stopped_) {
        return 0;
    }
    std::vector<std::string> unreadable;
    std::vector<SlotRecord> records = journal_.pending(unreadable);
    for (const std::string& path : unreadable) {
        station::postMessageLine(
            targets.sink,
            "Unreadable slot record kept as " + station::pathInWorkDir(workDir_, path) + ".bad",
            station::LineKind::kAlert);
    }
    std::vector<std::string> waitingIds;
    waitingIds.reserve(records.size());
    for (const SlotRecord& record : records) {
        waitingIds.push_back(record.id);
    }
    // A file or Other.ini that failed once in this pass is not tried again
    // for later records, so each file takes its effects in record order.
    std::vector<std::string> blocked;
    int completed = 0;
    for (SlotRecord& record : records) {
        // A record that fails does not end the pass, so later ones with other files can still
        // finish; only a stop does.
        if (completeOne(record, targets, waitingIds, blocked)) {
            ++completed;
        } else if (stopped_) {
            break;
        }
    }
    return completed;
}

// Applies the effects in the order file, totals, line, retire. A failed file does not hold back
// the count; the record then stays in the journal and a later pass goes through all of it again,
// finding by offset or id what is already done. False means that the record still waits.
bool SlotRecordKeeper::completeOne(SlotRecord& record, const RecordTargets& targets,
                                   const std::vector<std::string>& waitingIds,
                                   std::vector<std::string>& blocked) {
    const auto isBlocked = [&](const std::string& name) {
        return std::find(blocked.begin(), blocked.end(), name) != blocked.end();
    };
    bool done = true;
    if (record.kind != SlotRecordKind::kNone) {
        // The failure was reported when the file was blocked, so later records for it wait without
        // another message.
        if (isBlocked(record.file)) {
            done = false;
        } else if (const int error = completeFile(record)) {
            // After a stop the code is only ECANCELED, not a disk failure, so it is neither noted
            // nor shown.
            if (stopped_) {
                return false;
            }
            blocked.push_back(record.file);
            noteFailure(targets.sink, record.file, error, failure_);
            if (record.kind == SlotRecordKind::kBlock) {
                station::postMessageBox(targets.sink, "Fail to Write Log");
            }
            done = false;
        }
    }
    if (isBlocked(kOtherIniName)) {
        done = false;
    } else if (const int error =
                   countSlotRecordOnce(targets.ini, targets.otherIniPath, record.id, record.passed,
                                       waitingIds, [this] { return reached("totals"); })) {
        if (stopped_) {
            return false;
        }
        blocked.emplace_back(kOtherIniName);
        noteFailure(targets.sink, kOtherIniName, error, failure_);
        done = false;
    }
    // The line gets its row only when file and totals are in place. With no line, or an empty row,
    // the step is passed over and the record can still retire.
    if (done && targets.line != nullptr && !record.lineRow.empty()) {
        if (!reached("line")) {
            return false;
        }
        std::string failure;
        if (!targets.line->keepLineRow(record.lineRow, failure)) {
            const std::string text =
                platform::formatText("Device%02d: result not kept for the line: ",
                                     record.slot + 1) +
                failure;
            if (failure_.empty()) {
                failure_ = text;
            }
            station::postMessageLine(targets.sink, text, station::LineKind::kAlert);
            done = false;
        }
    }
    if (done) {
        if (!reached("retire")) {
            return false;
        }
        (void)journal_.retire(record);  // one left behind is completed again, harmlessly
    }
    return done;
}

// Brings the block, or the row and then its index line, into the file, and returns 0 once they are
// there. Each append is placed, saved in the journal and only then written. After a kill between
// row and index line, the next pass finds the row kPresent and appends just the index line.
int SlotRecordKeeper::completeFile(SlotRecord& record) {
    const std::string& file = record.file;
    // A place from an earlier pass is kept as long as the file still fits it; placing again would
    // repeat text that is already there.
    if (record.fileAppend.offset < 0 ||
        appendStateOf(file, record.fileAppend) == AppendState::kMoved) {
        // Placed now; kept placed before the append, so that a kill after
        // it finds the append where the record says.
        if (const int error = placeFileAppends(record)) {
            return error;
        }
        if (!reached("journal")) {
            return ECANCELED;
        }
        if (const int error = journal_.rewrite(record)) {
            return error;
        }
    }
    // Asked again, as the place may be new. kPresent skips the append, which is what prevents a
    // second copy after a kill.
    if (appendStateOf(file, record.fileAppend) == AppendState::kAbsent) {
        if (!reached(record.kind == SlotRecordKind::kRow ? "row" : "block")) {
            return ECANCELED;
        }
        if (const int error = appendDurably(file, record.fileAppend)) {
            return error;
        }
    }
    if (record.kind != SlotRecordKind::kRow) {
        return 0;
    }
    const std::string index = resultSlotIndexPath(file);
    // Checked apart from the row, because the index file can change on its own. Only the index
    // line is placed anew, so it keeps the NO. the row already has in the table.
    if (appendStateOf(index, record.indexAppend) == AppendState::kMoved) {
        if (const int error = placeIndexAppend(record)) {
            return error;
        }
        if (!reached("journal")) {
            return ECANCELED;
        }
        // Saved before the append for the same reason as the row's place: a kill after the append
        // must find the line where the record says.
        if (const int error = journal_.rewrite(record)) {
            return error;
        }
    }
    if (appendStateOf(index, record.indexAppend) == AppendState::kAbsent) {
        if (!reached("index")) {
            return ECANCELED;
        }
        return appendDurably(index, record.indexAppend);
    }
    return 0;
}

}  // namespace qv::records
