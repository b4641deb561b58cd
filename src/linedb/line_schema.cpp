// SPDX-License-Identifier: Apache-2.0
#include "linedb/line_schema.h"

#include <array>
#include <utility>
#include <vector>

namespace qv::linedb {
namespace {

// Any fixed number; every station of the line takes the same lock.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(250250018)";

// Migration n brings a schema of version n - 1 to version n; version 0 is an
// empty database.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    R"sql(
CREATE TABLE serial_counters (
    profile     text PRIMARY KEY,
    serial_type integer NOT NULL,
    next_serial text NOT NULL,
    range_left  integer NOT NULL,
    updated_at  timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE serial_reservations (
    id          bigserial PRIMARY KEY,
    profile     text NOT NULL REFERENCES serial_counters (profile),
    station     text NOT NULL,
    first_serial text NOT NULL,
    serial_count integer NOT NULL,
    reserved_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE results (
    seq               bigserial PRIMARY KEY,
    row_id            text NOT NULL UNIQUE,
    station           text NOT NULL,
    run_id            text NOT NULL,
    slot              integer NOT NULL,
    hub_path          text,
    hub_port          integer,
    profile           text,
    started_at        timestamptz,
    finished_at       timestamptz,
    passed            boolean NOT NULL,
    table_no          integer,
    table_time        timestamp,
    result            text,
    reason            text,
    error_code        integer NOT NULL,
    system_error_code bigint NOT NULL,
    product_code      text,
    serial_number     text,
    pid               text,
    vid               text,
    product           text,
    vendor            text,
    reversion         text,
    firmware          text,
    verify_sn         text,
    verify_pid        text,
    verify_vid        text,
    verify_product    text,
    verify_vendor     text,
    verify_reversion  text,
    verify_firmware   text,
    virtual_odd       text,
    initialize        text,
    file_system       text,
    volume_label      text,
    read_speed        double precision,
    write_speed       double precision,
    copy_file         text,
    qc_sata_read      double precision,
    qc_sata_write     double precision,
    qc35_pata_read    double precision,
    qc35_pata_write   double precision,
    qc25_pata_read    double precision,
    qc25_pata_write   double precision,
    received_at       timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX results_station_time ON results (station, finished_at);
)sql",
    // Serials given back by a START that did not run, and handed out again.
    R"sql(
ALTER TABLE serial_reservations
    ADD COLUMN returned_at timestamptz,
    ADD COLUMN reused_at   timestamptz,
    ADD COLUMN reused_from bigint REFERENCES serial_reservations (id);
CREATE INDEX serial_reservations_returned ON serial_reservations (profile, id)
    WHERE returned_at IS NOT NULL AND reused_at IS NULL;
)sql",
    // Released profiles, the release and firmware each row ran with, and the
    // stations' live slots for the line page.
    R"sql(
CREATE TABLE releases (
    number          bigserial PRIMARY KEY,
    profile         text NOT NULL,
    mp_settings     text NOT NULL,
    qc_profile      text NOT NULL,
    qc_settings     text NOT NULL,
    firmware_path   text NOT NULL,
    firmware        bytea,
    firmware_sha256 text,
    released_by     text NOT NULL,
    released_at     timestamptz NOT NULL DEFAULT now(),
    note            text NOT NULL DEFAULT ''
);
CREATE INDEX releases_profile ON releases (profile, number);
ALTER TABLE results ADD COLUMN release bigint;
ALTER TABLE results ADD COLUMN firmware_sha256 text;
CREATE INDEX results_serial ON results (serial_number);
CREATE INDEX results_verify_sn ON results (verify_sn);
CREATE TABLE station_status (
    station     text NOT NULL,
    slot        integer NOT NULL,
    state       text NOT NULL DEFAULT '',
    caption     text NOT NULL DEFAULT '',
    progress    integer NOT NULL DEFAULT 0,
    profile     text NOT NULL DEFAULT '',
    release     bigint,
    updated_at  timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (station, slot)
);
)sql",
};

}  // namespace

// Takes the lock, reads the stored version and runs whatever migrations are missing, all inside
// one transaction. The lock is transaction-scoped, so COMMIT or ROLLBACK releases it and no path
// has to unlock. A station that waited on the lock reads the version afterwards, finds the work
// already done and only commits. Safe to call again on a current schema, as it then just confirms
// the version.
int ensureSchema(PgConnection& connection, std::string& failure) {
    // The checks of every connect go in one round trip.
    std::vector<PgResult> opened = connection.execTogether(
        {{"BEGIN", {}},
         {kSchemaLock, {}},
         {"CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", {}},
         {"SELECT max(version), count(*) FROM schema_version", {}}});
    // execTogether returns either one result per statement or none. The BEGIN is checked before
    // the guard below is built, because the guard assumes an open transaction and would otherwise
    // roll back one that never started.
    if (opened.size() != 4 || !opened[0].ok()) {
        failure = opened.empty() ? connection.error() : opened[0].error();
        return 1;
    }
    // `false` because BEGIN has already gone out with the batch. From here on each early return
    // rolls back through the destructor, including the schema_version table if this call created
    // it.
    PgTransaction transaction(connection, false);
    // Walked in order so that the message comes from the statement that failed first. Those after
    // it in the pipeline are merely skipped by the server and would report less useful errors.
    for (const PgResult& r : opened) {
        if (!r.ok()) {
            failure = r.error();
            return 1;
        }
    }
    const PgResult& current = opened[3];
    // max() over no rows is NULL, which integer() turns into 0, so the row count is what tells a
    // new database from one that really stores 0.
    const bool empty = current.integer(0, 1) == 0;
    const long long version = empty ? 0 : current.integer(0, 0);
    // The commit is needed even with nothing to migrate, since it ends the transaction and lets go
    // of the lock other stations may be waiting for.
    if (version == kSchemaVersion) {
        return transaction.commit(failure) ? 0 : 1;
    }
    if (version > kSchemaVersion) {
        failure = "the database schema is version " + std::to_string(version) +
                  ", newer than this station's " + std::to_string(kSchemaVersion) +
                  "; update the station";
        return 1;
    }
    // A stored row with 0 or a negative number is refused rather than treated as a new database.
    // It would also be a wrong index into kMigrations.
    if (!empty && version < 1) {
        failure = "the database schema is version " + std::to_string(version) +
                  ", older than any this station can migrate (1 to " +
                  std::to_string(kSchemaVersion) + ")";
        return 1;
    }
    // Entry v leads from version v to v + 1. A new database runs entries 0, 1 and 2; one at
    // version 2 runs only entry 2. A new migration therefore goes at the end of the array,
    // together with a higher kSchemaVersion, and the existing entries keep their places.
    for (long long v = version; v < kSchemaVersion; ++v) {
        if (!connection.runScript(kMigrations[static_cast<std::size_t>(v)], failure)) {
            failure =
                "schema migration to version " + std::to_string(v + 1) + " failed: " + failure;
            return 1;
        }
    }
    // Replaces whatever was stored, so the table holds a single row after a migration. The
    // parameter travels as text, hence the cast. This shares the transaction with the migrations,
    // so the version and the tables change together or not at all.
    if (!connection.run("DELETE FROM schema_version", {}, failure) ||
        !connection.run("INSERT INTO schema_version (version) VALUES ($1::integer)",
                        {std::to_string(kSchemaVersion)}, failure)) {
        return 1;
    }
    return transaction.commit(failure) ? 0 : 1;
}

// The returned pointer is borrowed: `held` keeps ownership, and the pointer is valid only until
// `held` is reset or replaced by a later call.
PgConnection* connectionWithSchema(std::unique_ptr<PgConnection>& held, const std::string& conninfo,
                                   std::string& failure) {
    // The schema is checked once per connection, not per call. connected() reads libpq's local
    // state without asking the server, so a dropped link shows up here only after some earlier
    // operation has noticed it.
    if (held && held->connected()) {
        return held.get();
    }
    auto fresh = std::make_unique<PgConnection>(conninfo);
    if (!fresh->connected()) {
        failure = fresh->error();
        held.reset();
        return nullptr;
    }
    // `held` receives the new connection only after this succeeds, so a connection kept there by
    // this function has had its schema ensured.
    if (ensureSchema(*fresh, failure) != 0) {
        held.reset();
        return nullptr;
    }
    held = std::move(fresh);
    return held.get();
}

}  // namespace qv::linedb
