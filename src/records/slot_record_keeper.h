// SPDX-License-Identifier: Apache-2.0
#pragma once
// Keeps every finished slot's record in the journal first and then puts its
// effects in place in one fixed order: the log block or table row, the slot
// index line, the count in Other.ini [Record], the line's row; then the
// journal file goes. A record whose effects could not all be written stays
// in the journal and is completed by the next call (the next slot, the end
// of the run, or the next start), each effect exactly once.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_store.h"
#include "records/slot_journal.h"
#include "station/line_link.h"
#include "station/notifications.h"

namespace qv::records {

// Called just before each write of a record with the write's name
// ("journal", "block", "row", "index", "totals", "line", "retire"); false
// stops every write from there on, as a kill at that point would (tests).
using WritePointHook = std::function<bool(std::string_view point)>;

// "POINT:N" (e.g. "row:2"): a hook that calls `stop` just before the N-th
// write named POINT and then stops the writes; an empty or malformed setting
// gives no hook.
WritePointHook hookAtWritePoint(std::string_view killAt, std::function<void()> stop);

struct RecordTargets {
    platform::IniStore& ini;
    std::string otherIniPath;
    station::LineLink* line = nullptr;  // nullptr: a station on its files alone
    station::NotificationSink& sink;
};

// What is left undone after a completion.
struct RecordsLeft {
    int waiting = 0;    // records in the journal for the next start
    int lost = 0;       // records the journal could not take
    int completed = 0;  // records of the journal this call completed
    // The red line text of what undid them: with records lost, the journal's
    // first failure (an earlier failure of Other.ini or a table lost none);
    // otherwise the first failure.
    std::string failure;
    std::string waitingFailure;  // the first failure of the records that wait
};

class SlotRecordKeeper {
  public:
    // The journal lives in `workDir`/Journal.
    explicit SlotRecordKeeper(const std::string& workDir, WritePointHook hook = {});
    const SlotJournal& journal() const { return journal_; }

    // Places the record's appends now when no record waits before it, so
    // its row's NO. is the one the table will show.
    void prepare(SlotRecord& record);
    // Keeps `record`, then completes every waiting record, oldest first;
    // each failure is posted to the targets' sink as a red line.
    void keep(SlotRecord record, const RecordTargets& targets);
    // Completes what the journal holds: at a start (`atRunEnd` false; the
    // journal's reserve is made again when nothing waits), or at the end of
    // a run, where records the journal could not take are tried once more
    // and then given up.
    RecordsLeft complete(const RecordTargets& targets, bool atRunEnd);
    // The journal's temporary files a killed write left (instance lock held).
    void removeStaleTempFiles() { journal_.removeStaleTempFiles(); }
    // Forgets the failures of the last run.
    void beginRun();

  private:
    bool reached(std::string_view point);
    void noteFailure(station::NotificationSink& sink, const std::string& file, int error,
                     std::string& first);
    void keepUnkept(const RecordTargets& targets);
    int completeWaiting(const RecordTargets& targets);  // how many it completed
    int completeFile(SlotRecord& record);
    bool completeOne(SlotRecord& record, const RecordTargets& targets,
                     const std::vector<std::string>& waitingIds, std::vector<std::string>& blocked);

    std::string workDir_;
    SlotJournal journal_;
    WritePointHook hook_;
    std::mutex mutex_;
    std::vector<SlotRecord> unkept_;  // the journal could not take them yet
    std::string failure_;             // the run's first failure completing a record
    std::string journalFailure_;      // the run's first failure keeping one in the journal
    int lost_ = 0;
    bool stopped_ = false;  // the hook stopped the writes
};

}  // namespace qv::records
