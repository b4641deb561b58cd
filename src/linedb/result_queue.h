// SPDX-License-Identifier: Apache-2.0
#pragma once
// The rows that wait for the database: one file per row in a folder of the
// working directory, named by a rising number so that they go in the order
// in which the slots finished. A row is on the disk before push() returns
// and leaves only after the database has it, so neither a crash nor a lost
// server loses one; its row id makes a second delivery of the same row a
// no-op.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "linedb/pg_connection.h"

namespace qv::linedb {

inline constexpr const char* kQueueFolderName = "LineQueue";

struct QueuedRow {
    std::string path;
    std::vector<SqlValue> values;
};

class ResultQueue {
  public:
    explicit ResultQueue(std::string folder);
    const std::string& folder() const { return folder_; }

    // Thread-safe.
    bool push(const std::vector<SqlValue>& values, std::string& failure);
    // The waiting rows, oldest first. A file that does not read back as a
    // row is renamed to "<name>.bad" and named in `unreadable`.
    std::vector<QueuedRow> pending(std::vector<std::string>& unreadable);
    bool remove(const QueuedRow& row);
    std::size_t size() const;

  private:
    std::string folder_;
    mutable std::mutex mutex_;
    std::uint64_t next_ = 1;
};

std::string encodeRow(const std::vector<SqlValue>& values);
bool decodeRow(const std::string& bytes, std::vector<SqlValue>& values);

}  // namespace qv::linedb
