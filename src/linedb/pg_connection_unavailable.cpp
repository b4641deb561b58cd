// SPDX-License-Identifier: Apache-2.0
// The line database's connection in a build without libpq (Windows): no
// connection ever opens, and every use says why.
#include "linedb/pg_connection.h"

namespace qv::linedb {
namespace {

// Gives the members that pg_connection.h declares fixed failure answers, so callers build
// unchanged and take their ordinary no-connection paths. connected() is false, which makes
// broken() true, and takeNotifications() returns the -1 that means broken. A result from exec() is
// not ok and carries the text below as its error(), while the calls with a `failure` argument copy
// the same text into it.
constexpr const char* kNoDatabase =
    "this build has no line database (no libpq; see docs/windows.md)";

}  // namespace

// Cuts at the first line feed, then drops spaces and carriage returns from the end: "lost
// \r\nmore" becomes "lost". Leading blanks stay.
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
    return false;
}
int PgResult::rows() const {
    return 0;
}
bool PgResult::isNull(int, int) const {
    return true;
}
std::string PgResult::text(int, int) const {
    return {};
}
long long PgResult::integer(int, int) const {
    return 0;
}
std::string PgResult::error() const {
    return kNoDatabase;
}
std::string PgResult::sqlState() const {
    return {};
}

PgConnection::PgConnection(const std::string&) {}

bool PgConnection::connected() const {
    return false;
}

std::string PgConnection::error() const {
    return kNoDatabase;
}

PgResult PgConnection::exec(const char*, const std::vector<SqlValue>&) {
    return PgResult();
}

// An empty list, not one failed result per statement: a caller has to compare the size with its
// batch before indexing.
std::vector<PgResult> PgConnection::execTogether(const std::vector<Statement>&) {
    return {};
}

bool PgConnection::run(const char*, const std::vector<SqlValue>&, std::string& failure) {
    failure = kNoDatabase;
    return false;
}

bool PgConnection::runScript(const char*, std::string& failure) {
    failure = kNoDatabase;
    return false;
}

int PgConnection::takeNotifications() {
    return -1;
}

PgTransaction::PgTransaction(PgConnection& connection, bool sendBegin)
    : connection_(connection), begun_(false) {
    (void)sendBegin;
}

PgTransaction::~PgTransaction() = default;

void PgTransaction::committed() {
    done_ = true;
}

bool PgTransaction::commit(std::string& failure) {
    done_ = true;
    return connection_.run("COMMIT", {}, failure);
}

}  // namespace qv::linedb

// The handles are never made, so there is nothing to release.
void PQclear(PGresult*) {}
// The unique_ptr deleters in the header name both functions, so the link needs them although a
// null handle never reaches its deleter.
void PQfinish(PGconn*) {}
