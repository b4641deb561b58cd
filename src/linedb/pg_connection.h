// SPDX-License-Identifier: Apache-2.0
#pragma once
// One libpq connection and its results, as RAII handles. Every statement
// takes its values as parameters; no SQL text is ever built from outside
// text.
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::linedb {

using SqlValue = std::optional<std::string>;  // nullopt is SQL NULL

class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : result_(result) {}  // takes ownership
    // The statement ran (with or without rows); false for no answer at all.
    bool ok() const;
    int rows() const;
    // Values in text form; row and column must exist. NULL (or no answer)
    // reads as "" and 0, a non-number integer as its leading digits.
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    long long integer(int row, int column) const;
    // The server's message, first line only ("" when ok).
    std::string error() const;
    // SQLSTATE of a failed statement ("" when none).
    std::string sqlState() const;

  private:
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    std::unique_ptr<PGresult, Clear> result_;
};

class PgConnection {
  public:
    // `conninfo` is "service=NAME" or a URL; libpq reads the rest (host,
    // TLS, password) from pg_service.conf, .pgpass and its environment.
    // Check connected() and error() after.
    explicit PgConnection(const std::string& conninfo);
    bool connected() const;
    // True once the server has gone away (a statement failed for it).
    bool broken() const { return !connected(); }
    // libpq's last message, first line, without the password-free conninfo.
    std::string error() const;

    // One statement of fixed text with $1.. parameters sent apart from it,
    // so outside text never becomes SQL. Never throws: a failure is a
    // result that is not ok, with the server's error().
    PgResult exec(const char* sql, const std::vector<SqlValue>& params = {});
    // Statements sent together and answered together (one round trip);
    // after a failed one the rest are not run and answer not ok. Empty when
    // the connection could not take them.
    struct Statement {
        const char* sql;
        std::vector<SqlValue> params;
    };
    std::vector<PgResult> execTogether(const std::vector<Statement>& statements);
    // Several statements of fixed text, no parameters (the schema scripts).
    bool runScript(const char* sql, std::string& failure);
    // A statement that returns no rows; false with `failure` set on error.
    bool run(const char* sql, const std::vector<SqlValue>& params, std::string& failure);
    // How many notifications of LISTENed channels have come since the last
    // call; reads what the server sent without waiting. -1 once broken.
    int takeNotifications();

  private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> conn_;
};

// Rolls back unless commit() succeeded.
class PgTransaction {
  public:
    // `sendBegin` false: the caller has sent BEGIN with its first statements.
    explicit PgTransaction(PgConnection& connection, bool sendBegin = true);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    bool begun() const { return begun_; }
    bool commit(std::string& failure);
    // The caller's own COMMIT went through.
    void committed();

  private:
    PgConnection& connection_;
    bool begun_ = false;
    bool done_ = false;
};

// libpq's text up to its first line end, trimmed.
std::string firstLine(const char* text);

}  // namespace qv::linedb
