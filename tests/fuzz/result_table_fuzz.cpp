// SPDX-License-Identifier: Apache-2.0
// A result table of any bytes, as `report` and the next row's numbering meet
// whatever lies in Log/: the reader keeps whole rows of 35 fields, the tail
// numbering agrees with a plain count, and a row appended after any tail is
// read back whole with the NO. it was given.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/format.h"
#include "records/result_table.h"
#include "records/result_table_reader.h"
#include "records/run_log_file.h"
#include "scratch_folder.h"

namespace {

using qv::station::ResultField;

bool numbered(std::string_view line, int& number) {
    const std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos || tab > 9) {
        return false;
    }
    number = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
        number = number * 10 + (line[i] - '0');
    }
    return true;
}

// The next NO. by reading every line: the last numbered whole line plus
// the lines after it, or the number of lines.
int referenceNextNumber(const std::string& bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.emplace_back(bytes.data() + start, end - start);
    }
    const int torn = start < bytes.size() ? 1 : 0;
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (int n = 0; numbered(lines[i], n)) {
            return n + 1 + static_cast<int>(lines.size() - 1 - i) + torn;
        }
    }
    return std::max(1, static_cast<int>(lines.size()) + torn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const qv::records::ParsedTable parsed = qv::records::parseResultTable(bytes, "20240131.log");
    FUZZ_CHECK(parsed.isTable || parsed.rows.empty());
    for (const qv::records::ResultRow& row : parsed.rows) {
        FUZZ_CHECK(!row.origin.empty());
        for (const std::string& field : row.record.fields) {
            FUZZ_CHECK(field.find('\n') == std::string::npos);
        }
    }

    const std::string path = (qv::fuzz::scratchFolder("result_table") / "t.log").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const qv::records::TableTail tail = qv::records::readTableTail(path);
    FUZZ_CHECK(tail.error == 0 && tail.exists && tail.size == bytes.size());
    FUZZ_CHECK(tail.endsWithNewline == (bytes.empty() || bytes.back() == '\n'));
    if (bytes.size() <= 64 * 1024 && !bytes.empty()) {
        FUZZ_CHECK(tail.nextNumber == referenceNextNumber(bytes));
    }

    if (parsed.isTable && tail.nextNumber < 100000000) {
        qv::station::ResultRecord record;
        qv::station::resetResultRecord(record);
        record[ResultField::kResult] = "PASS";
        record[ResultField::kDate] = "20240131";
        record[ResultField::kTime] = "01:02:03";
        const std::string text = qv::records::rowAppendText(record, tail);
        const qv::records::ParsedTable after =
            qv::records::parseResultTable(bytes + qv::records::encodeLogText(text), "20240131.log");
        FUZZ_CHECK(after.isTable && after.rows.size() >= parsed.rows.size() + 1);
        FUZZ_CHECK(after.rows.back().record[ResultField::kNo] ==
                   qv::platform::formatText("%04d", tail.nextNumber));
    }
    return 0;
}
