// SPDX-License-Identifier: Apache-2.0
#pragma once
// The write-ahead journal of finished slots: one file per slot in a folder
// of the working directory, named by a rising number, written durably
// before any effect of the slot and removed once all of them are in place.
// The station's instance lock keeps one process at a time on the folder.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "records/slot_record.h"

namespace qv::records {

inline constexpr const char* kJournalFolderName = "Journal";

class SlotJournal {
  public:
    explicit SlotJournal(std::string folder);
    const std::string& folder() const { return folder_; }
    // "Journal/00000000000000000042.slot" style path of a kept record.
    std::string pathOf(const SlotRecord& record) const;
    // The path the next keep() writes (for the red line of a failure).
    std::string nextPath() const;

    // Gives `record` the next number and writes it durably (fsynced file
    // and folder). On a full disk the reserve file is given up to make room
    // first. 0 or the errno of the failure.
    int keep(SlotRecord& record);
    // true once: the last keep() wrote into the room of the reserve.
    bool takeReserveUsed();
    // Writes a kept record again (after it was placed); durable as keep().
    int rewrite(const SlotRecord& record);
    // The kept records, oldest first. A file that does not read back as a
    // record is renamed to "<name>.bad" and named in `unreadable`.
    std::vector<SlotRecord> pending(std::vector<std::string>& unreadable);
    bool empty() const;
    // Removes a record whose effects are all in place. 0 or the errno.
    int retire(const SlotRecord& record);
    // Sets aside room for the records of a disk that fills up: a file the
    // journal gives up when it cannot write a record (kept while there is
    // room for it, made again once nothing waits).
    void ensureReserve();
    // Temporary files of a write a kill interrupted; call only with the
    // instance lock held.
    void removeStaleTempFiles();

  private:
    std::string folder_;
    mutable std::mutex mutex_;
    std::string reservePath() const;
    std::uint64_t next_ = 1;
    bool reserveUsed_ = false;
};

}  // namespace qv::records
