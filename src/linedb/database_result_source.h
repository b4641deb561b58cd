// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line's `results` table as a source of result rows, so the report
// reads the database as it reads Log/: the same 35 texts per finished slot
// ("----" where the table holds NULL), dated by the row's local table date,
// read through a cursor so a year of rows never sits in memory at once.
#include <string>

#include "linedb/pg_connection.h"
#include "records/result_source.h"

namespace qv::linedb {

class DatabaseResultSource final : public records::ResultSource {
  public:
    explicit DatabaseResultSource(PgConnection& connection) : connection_(connection) {}
    // Error 1167 (not connected) when the query fails; `failure()` says why.
    int readRows(const records::DateRange& range, const records::RowSink& sink,
                 records::SourceNotes& notes) override;
    const std::string& failure() const { return failure_; }

  private:
    PgConnection& connection_;
    std::string failure_;
};

}  // namespace qv::linedb
