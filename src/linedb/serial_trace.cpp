// SPDX-License-Identifier: Apache-2.0
#include "linedb/serial_trace.h"

#include "platform/format.h"
#include "records/result_table_reader.h"
#include "station/result_record.h"

namespace qv::linedb {
namespace {

using station::ResultField;

// Gathers the result rows that name one serial number, whether as the programmed or the verified
// one, and turns them into a printable trace. The two trace functions fill the same structure, one
// with a single SQL query and the other by filtering a station's result tables row by row. Both
// reset the trace first, so its earlier content is lost, and both set the failure text when they
// return false. Fields a source has no value for stay empty, and formatTrace prints a dash for
// them, so it works on either source.
std::string orEmpty(const PgResult& r, int row, int column) {
    return r.isNull(row, column) ? std::string() : r.text(row, column);
}

bool filled(const std::string& text) {
    return !station::isUnfilledField(text);
}

std::string shown(const std::string& text) {
    return filled(text) ? text : "-";
}

// A table's speed column, or the QC test's when the run measured no other.
std::string firstSpeed(const station::ResultRecord& r, std::initializer_list<ResultField> fields) {
    // The order of the list is the priority: the first filled field wins and later ones are not
    // looked at. With none filled the result is an empty string, which matches what the database
    // path gives for a NULL speed.
    for (ResultField f : fields) {
        if (filled(r[f])) {
            return r[f];
        }
    }
    return {};
}

}  // namespace

bool traceFromDatabase(PgConnection& connection, const std::string& serial, Trace& trace,
                       std::string& failure) {
    trace = {};
    trace.serial = serial;
    trace.source = "the line database";
    // The column order is a contract with the indexes 0 to 14 read below, so a column added in the
    // middle shifts the ones after it. A row whose two serial columns both match still comes back
    // once, because one OR condition selects it. Rows with equal finish times are ordered by seq.
    const PgResult r = connection.exec(
        "SELECT station, slot, hub_port, hub_path, run_id, "
        "to_char(finished_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), profile, "
        "CASE WHEN passed THEN 'PASS' ELSE 'FAIL' END, reason, error_code, "
        "coalesce(read_speed, qc_sata_read, qc35_pata_read, qc25_pata_read), "
        "coalesce(write_speed, qc_sata_write, qc35_pata_write, qc25_pata_write), "
        "release, firmware_sha256, coalesce(verify_firmware, firmware) "
        "FROM results WHERE serial_number = $1 OR verify_sn = $1 "
        "ORDER BY finished_at NULLS FIRST, seq",
        {serial});
    if (!r.ok()) {
        // The result's own error text is preferred; the connection's text fills in when the result
        // carries none.
        failure = r.error().empty() ? connection.error() : r.error();
        return false;
    }
    for (int row = 0; row < r.rows(); ++row) {
        TraceEntry e;
        e.station = r.text(row, 0);
        e.slot = static_cast<int>(r.integer(row, 1));
        e.hubPort = orEmpty(r, row, 2);
        e.hubPath = orEmpty(r, row, 3);
        e.runId = r.text(row, 4);
        e.time = orEmpty(r, row, 5);
        e.profile = orEmpty(r, row, 6);
        // Cannot be NULL: the CASE gives FAIL for a NULL passed as well as for false.
        e.result = r.text(row, 7);
        e.reason = orEmpty(r, row, 8);
        e.errorCode = orEmpty(r, row, 9);
        e.readSpeed = orEmpty(r, row, 10);
        e.writeSpeed = orEmpty(r, row, 11);
        e.release = orEmpty(r, row, 12);
        e.firmwareSha256 = orEmpty(r, row, 13);
        e.firmwareVersion = orEmpty(r, row, 14);
        trace.entries.push_back(std::move(e));
    }
    return true;
}

bool traceFromTables(const std::string& logFolder, const std::string& station,
                     const std::string& serial, Trace& trace, std::string& failure) {
    trace = {};
    trace.serial = serial;
    trace.source = "the result tables in " + logFolder;
    records::LogFolderSource source(logFolder);
    records::SourceNotes notes;
    // The lambda runs for the rows the reader delivers and appends matches straight to the trace,
    // so entries keep the order in which the reader hands them over. No sorting follows.
    const int error = source.readRows(
        {},
        [&](const records::ResultRow& row) {
            const station::ResultRecord& r = row.record;
            if (r[ResultField::kSerialNumber] != serial && r[ResultField::kVerifySn] != serial) {
                return;
            }
            TraceEntry e;
            e.station = station;
            e.slot = row.slot;
            e.runId = row.run;
            const std::string& d = r[ResultField::kDate];
            // An eight-character date is split for display: 20240131 with time 10:20:30 becomes
            // "2024-01-31 10:20:30 (local)". A date of another length is dropped and the time
            // stands alone. The suffix sets station time apart from the UTC times of the database.
            e.time = d.size() == 8 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) +
                                         " " + r[ResultField::kTime] + " (local)"
                                   : r[ResultField::kTime];
            e.result = r[ResultField::kResult];
            // An unfilled reason is stored as empty, while the error code below is copied as it
            // stands; formatTrace shows a dash for an unfilled code.
            e.reason = filled(r[ResultField::kReason]) ? r[ResultField::kReason] : "";
            e.errorCode = r[ResultField::kErrorCode];
            e.readSpeed = firstSpeed(r, {ResultField::kReadSpeed, ResultField::kQcSataRead,
                                         ResultField::kQc35PataRead, ResultField::kQc25PataRead});
            e.writeSpeed =
                firstSpeed(r, {ResultField::kWriteSpeed, ResultField::kQcSataWrite,
                               ResultField::kQc35PataWrite, ResultField::kQc25PataWrite});
            // The version read at verify takes precedence over the firmware field, like the
            // coalesce in the query.
            e.firmwareVersion =
                filled(r[ResultField::kVerifyFirmware])
                    ? r[ResultField::kVerifyFirmware]
                    : (filled(r[ResultField::kFirmware]) ? r[ResultField::kFirmware] : "");
            trace.entries.push_back(std::move(e));
        },
        notes);
    // Code 3 is accepted like 0, and the entries gathered are returned. Other codes fail, and
    // matches found before the error remain in the trace, so callers must go by the return value.
    if (error != 0 && error != 3) {
        failure = "cannot read the result tables in " + logFolder + " (error " +
                  std::to_string(error) + ")";
        return false;
    }
    return true;
}

std::string formatTrace(const Trace& t) {
    std::string out =
        platform::formatText("Serial %s: %zu %s in %s\n", t.serial.c_str(), t.entries.size(),
                             t.entries.size() == 1 ? "row" : "rows", t.source.c_str());
    int n = 0;
    for (const TraceEntry& e : t.entries) {
        // The c_str() pointers come from temporaries, which live until the end of the whole
        // statement and so outlast the call. Slot 0 means not known and prints as a dash.
        out += platform::formatText("%d. %s  %s  station %s  slot %s  hub port %s  run %s\n", ++n,
                                    shown(e.time).c_str(), e.result.c_str(), e.station.c_str(),
                                    e.slot > 0 ? std::to_string(e.slot).c_str() : "-",
                                    shown(e.hubPort).c_str(), shown(e.runId).c_str());
        out += platform::formatText(
            "   reason %s (code %s)  read %s MB/s  write %s MB/s  profile %s\n",
            shown(e.reason).c_str(), shown(e.errorCode).c_str(), shown(e.readSpeed).c_str(),
            shown(e.writeSpeed).c_str(), shown(e.profile).c_str());
        out += platform::formatText("   release %s  firmware SHA-256 %s  firmware %s\n",
                                    shown(e.release).c_str(), shown(e.firmwareSha256).c_str(),
                                    shown(e.firmwareVersion).c_str());
    }
    return out;
}

}  // namespace qv::linedb
