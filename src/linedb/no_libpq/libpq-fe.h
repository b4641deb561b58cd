// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Windows build has no libpq (Debian ships none for it). These are the
// two handle types and their release calls that linedb/pg_connection.h names,
// so the line layer builds unchanged; pg_connection_unavailable.cpp opens
// no connection, and every caller meets "database not usable".
struct pg_conn;
struct pg_result;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

void PQclear(PGresult* result);
void PQfinish(PGconn* connection);
