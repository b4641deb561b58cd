// SPDX-License-Identifier: Apache-2.0
// The slot index beside a result table, of any bytes: every entry read names
// a slot 1 to 8 and a NO. from whole lines, and a line this station writes
// after any bytes (with the line end a torn last line needs) is read back.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "records/result_table_reader.h"
#include "records/run_log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto entries = qv::records::parseSlotIndex(bytes);
    std::size_t lines = 0;
    for (const char c : bytes) {
        lines += c == '\n' ? 1 : 0;
    }
    FUZZ_CHECK(entries.size() <= lines);
    for (const auto& entry : entries) {
        FUZZ_CHECK(entry.slot >= 1 && entry.slot <= 8);
        FUZZ_CHECK(entry.number >= 0);
        FUZZ_CHECK(entry.run.find('\n') == std::string::npos);
        FUZZ_CHECK(entry.run.find('\t') == std::string::npos);
    }
    const bool torn = !bytes.empty() && bytes.back() != '\n';
    const std::string line = std::string(torn ? "\n" : "") + "0042\t3\t20240131-010000.000\n";
    const auto after = qv::records::parseSlotIndex(bytes + qv::records::encodeLogText(line));
    FUZZ_CHECK(!after.empty());
    FUZZ_CHECK(after.back().number == 42 && after.back().slot == 3 &&
               after.back().run == "20240131-010000.000");
    return 0;
}
