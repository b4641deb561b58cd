// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line's tables, created or brought up to date by the first station that
// meets the database, in one transaction under an advisory lock so that
// stations starting together do not race.
#include <memory>
#include <string>

#include "linedb/pg_connection.h"

namespace qv::linedb {

inline constexpr int kSchemaVersion = 3;

// 0 when the schema is at kSchemaVersion afterwards; otherwise `failure`
// says why (a version this station cannot migrate, or a server error) and
// nothing was changed.
int ensureSchema(PgConnection& connection, std::string& failure);

// `held` while it is still connected; otherwise a fresh connection to
// `conninfo` with its schema ensured, kept in `held`. nullptr (and `held`
// emptied) with `failure` when either step fails.
PgConnection* connectionWithSchema(std::unique_ptr<PgConnection>& held, const std::string& conninfo,
                                   std::string& failure);

}  // namespace qv::linedb
