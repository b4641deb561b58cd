// SPDX-License-Identifier: Apache-2.0
#include "linedb/database_result_source.h"

#include "platform/format.h"
#include "station/result_record.h"

namespace qv::linedb {
namespace {

using station::ResultField;

constexpr int kNotConnected = 1167;

// The table's columns in the order the query names them, and the field of
// the record each one fills.
constexpr ResultField kFields[] = {
    ResultField::kResult,
    ResultField::kReason,
    ResultField::kErrorCode,
    ResultField::kSystemErrorCode,
    ResultField::kProductCode,
    ResultField::kSerialNumber,
    ResultField::kPid,
    ResultField::kVid,
    ResultField::kProduct,
    ResultField::kVendor,
    ResultField::kReversion,
    ResultField::kFirmware,
    ResultField::kVerifySn,
    ResultField::kVerifyPid,
    ResultField::kVerifyVid,
    ResultField::kVerifyProduct,
    ResultField::kVerifyVendor,
    ResultField::kVerifyReversion,
    ResultField::kVerifyFirmware,
    ResultField::kVirtualOdd,
    ResultField::kInitialize,
    ResultField::kFileSystem,
    ResultField::kVolumeLabel,
    ResultField::kReadSpeed,
    ResultField::kWriteSpeed,
    ResultField::kCopyFile,
    ResultField::kQcSataRead,
    ResultField::kQcSataWrite,
    ResultField::kQc35PataRead,
    ResultField::kQc35PataWrite,
    ResultField::kQc25PataRead,
    ResultField::kQc25PataWrite,
};

constexpr const char* kDeclare =
    "DECLARE line_rows NO SCROLL CURSOR FOR SELECT station, run_id, slot, table_no, "
    "to_char(table_time, 'YYYYMMDD'), "
    "to_char(table_time, 'HH24:MI:SS'), result, reason, error_code, system_error_code, "
    "product_code, serial_number, pid, vid, product, vendor, reversion, firmware, verify_sn, "
    "verify_pid, verify_vid, verify_product, verify_vendor, verify_reversion, verify_firmware, "
    "virtual_odd, initialize, file_system, volume_label, read_speed, write_speed, copy_file, "
    "qc_sata_read, qc_sata_write, qc35_pata_read, qc35_pata_write, qc25_pata_read, "
    "qc25_pata_write FROM results "
    "WHERE ($1::integer IS NULL OR to_char(table_time, 'YYYYMMDD')::integer >= $1::integer) "
    "AND ($2::integer IS NULL OR to_char(table_time, 'YYYYMMDD')::integer <= $2::integer) "
    "ORDER BY seq";

records::ResultRow rowAt(const PgResult& r, int i) {
    records::ResultRow row;
    station::resetResultRecord(row.record);
    auto text = [&](int column) {
        return r.isNull(i, column) ? std::string(station::kUnfilledField) : r.text(i, column);
    };
    row.origin = r.text(i, 0) + "/" + r.text(i, 1) + "/" + r.text(i, 2);
    row.run = r.text(i, 0) + "/" + r.text(i, 1);
    row.slot = static_cast<int>(r.integer(i, 2));
    row.record[ResultField::kNo] = r.isNull(i, 3) ? std::string(station::kUnfilledField)
                                                  : platform::formatText("%04lld", r.integer(i, 3));
    row.record[ResultField::kDate] = text(4);
    row.record[ResultField::kTime] = text(5);
    for (std::size_t f = 0; f < std::size(kFields); ++f) {
        row.record[kFields[f]] = text(6 + static_cast<int>(f));
    }
    return row;
}

SqlValue bound(std::int32_t date) {
    return date == 0 ? SqlValue() : SqlValue(std::to_string(date));
}

}  // namespace

int DatabaseResultSource::readRows(const records::DateRange& range, const records::RowSink& sink,
                                   records::SourceNotes& notes) {
    PgTransaction transaction(connection_);
    if (!transaction.begun()) {
        failure_ = connection_.error();
        return kNotConnected;
    }
    if (!connection_.run(kDeclare, {bound(range.from), bound(range.to)}, failure_)) {
        return kNotConnected;
    }
    notes.tablesRead = 1;
    for (;;) {
        const PgResult r = connection_.exec("FETCH 2000 FROM line_rows");
        if (!r.ok()) {
            failure_ = r.error();
            return kNotConnected;
        }
        for (int i = 0; i < r.rows(); ++i) {
            sink(rowAt(r, i));
        }
        if (r.rows() == 0) {
            break;
        }
    }
    return transaction.commit(failure_) ? 0 : kNotConnected;
}

}  // namespace qv::linedb
