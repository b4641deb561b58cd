// SPDX-License-Identifier: Apache-2.0
#include "linedb/pg_connection.h"

#include <cstdlib>

namespace qv::linedb {

// Wraps libpq so that callers see results, messages and transactions instead of raw handles.
// Statements go out through exec, run, runScript or, several in one round trip, execTogether;
// failures come back as values to be checked with ok() or as a `failure` text, not as exceptions.
// A missing result or connection handle is given a meaning here rather than left to callers.
// PgTransaction sits on top and rolls back unless it was marked as finished.
std::string firstLine(const char* text) {
    if (text == nullptr) {
        return {};
    }
    std::string s(text);
    const std::size_t end = s.find('\n');
    if (end != std::string::npos) {
        s.resize(end);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

bool PgResult::ok() const {
    // No handle, as when libpq could not produce a result, counts as a failure.
    if (!result_) {
        return false;
    }
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PgResult::rows() const {
    return result_ ? PQntuples(result_.get()) : 0;
}

bool PgResult::isNull(int row, int column) const {
    return !result_ || PQgetisnull(result_.get(), row, column) != 0;
}

// NULL and empty text both come back as ""; where the difference matters, ask isNull first.
std::string PgResult::text(int row, int column) const {
    return isNull(row, column) ? std::string()
                               : std::string(PQgetvalue(result_.get(), row, column));
}

// NULL gives 0, and so does text that does not start with a number, such as a boolean's "t".
long long PgResult::integer(int row, int column) const {
    return isNull(row, column) ? 0
                               : std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

std::string PgResult::error() const {
    if (!result_) {
        return "no answer from the server";
    }
    return firstLine(PQresultErrorMessage(result_.get()));
}

std::string PgResult::sqlState() const {
    if (!result_) {
        return {};
    }
    // Errors raised by libpq itself carry no SQLSTATE, and the field is then null.
    const char* state = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    return state ? state : "";
}

namespace {

// The server's notices ("relation already exists, skipping") are for a
// console, not for the station's output.
void ignoreNotice(void*, const char*) {}

}  // namespace

// Blocks until the attempt is over. A refused connection still yields a handle, which holds the
// message error() reads; null means only that memory ran out.
PgConnection::PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (conn_) {
        PQsetNoticeProcessor(conn_.get(), ignoreNotice, nullptr);
    }
}

bool PgConnection::connected() const {
    return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

std::string PgConnection::error() const {
    if (!conn_) {
        return "out of memory";
    }
    std::string message = firstLine(PQerrorMessage(conn_.get()));
    return message.empty() ? "connection lost" : message;
}

PgResult PgConnection::exec(const char* sql, const std::vector<SqlValue>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const SqlValue& p : params) {
        // These pointers borrow from `params`, which outlives the call. A null pointer is sent as
        // SQL NULL.
        values.push_back(p ? p->c_str() : nullptr);
    }
    return PgResult(PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0));
}

std::vector<PgResult> PgConnection::execTogether(const std::vector<Statement>& statements) {
    std::vector<PgResult> results;
    PGconn* c = conn_.get();
    // Fails on a broken connection or one that is not idle; the empty list tells the caller that
    // nothing was sent.
    if (PQenterPipelineMode(c) != 1) {
        return results;
    }
    bool sent = true;
    for (const Statement& s : statements) {
        std::vector<const char*> values;
        for (const SqlValue& p : s.params) {
            values.push_back(p ? p->c_str() : nullptr);
        }
        // libpq copies the values while queueing, so `values` may go away at the end of each pass.
        // After one failed send the others are skipped.
        sent = sent && PQsendQueryParams(c, s.sql, static_cast<int>(values.size()), nullptr,
                                         values.data(), nullptr, nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(c) == 1;
    if (sent) {
        // Each statement answers with its result and a null; the sync ends it.
        for (std::size_t i = 0; i < statements.size(); ++i) {
            results.emplace_back(PQgetResult(c));
            while (PGresult* extra = PQgetResult(c)) {
                PQclear(extra);
            }
        }
        // The sync result has to be read as well, or leaving pipeline mode below fails.
        PgResult sync(PQgetResult(c));
    }
    if (PQexitPipelineMode(c) != 1) {
        // Answers left over (a connection that broke halfway): read them off.
        for (int i = 0; i < 64 && PQexitPipelineMode(c) != 1; ++i) {
            // The loop is bounded so that a dead connection cannot hold the station here.
            PgResult left(PQgetResult(c));
        }
    }
    // All or nothing: one result per statement, in order, or an empty list. A statement the server
    // rejected still has its entry, with ok() false.
    if (!sent || results.size() != statements.size()) {
        results.clear();
    }
    return results;
}

bool PgConnection::run(const char* sql, const std::vector<SqlValue>& params, std::string& failure) {
    const PgResult result = exec(sql, params);
    if (!result.ok()) {
        failure = result.error();
        return false;
    }
    return true;
}

// PQexec accepts several statements in one string, which PQexecParams does not; the migrations
// depend on that. It takes no parameters.
bool PgConnection::runScript(const char* sql, std::string& failure) {
    const PgResult result(PQexec(conn_.get(), sql));
    if (!result.ok()) {
        failure = result.error();
        return false;
    }
    return true;
}

// Does not wait: 0 means nothing has arrived, -1 that the connection is lost.
int PgConnection::takeNotifications() {
    PGconn* c = conn_.get();
    if (c == nullptr || PQconsumeInput(c) != 1 || PQstatus(c) != CONNECTION_OK) {
        return -1;
    }
    int count = 0;
    while (PGnotify* n = PQnotifies(c)) {
        PQfreemem(n);
        ++count;
    }
    return count;
}

PgTransaction::PgTransaction(PgConnection& connection, bool sendBegin)
    : connection_(connection), begun_(!sendBegin) {
    if (sendBegin) {
        std::string ignored;
        begun_ = connection_.run("BEGIN", {}, ignored);
    }
}

PgTransaction::~PgTransaction() {
    // A transaction that never began, or whose COMMIT was already sent, gets no ROLLBACK.
    if (begun_ && !done_) {
        std::string ignored;
        connection_.run("ROLLBACK", {}, ignored);
    }
}

// Sends nothing; it only keeps the destructor from rolling back.
void PgTransaction::committed() {
    done_ = true;
}

bool PgTransaction::commit(std::string& failure) {
    // Set before the COMMIT, so even a failed one is not followed by a ROLLBACK.
    done_ = true;
    return connection_.run("COMMIT", {}, failure);
}

}  // namespace qv::linedb
