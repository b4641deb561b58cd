// SPDX-License-Identifier: Apache-2.0
#include "app/report_database.h"

#include <filesystem>

#include "linedb/database_result_source.h"
#include "linedb/line_schema.h"
#include "linedb/line_settings.h"
#include "platform/format.h"
#include "platform/host_name.h"
#include "platform/ini_store.h"
#include "platform/utf8_path.h"

namespace qv::app {
namespace {

// Gathers the report from the line's database and formats the figures per station and per slot.
// readDatabaseReport goes from Other.ini to the connection, the schema and then two reads, each
// step needing the one before; the first failure returns 1 with a message. Both reads get the same
// date range, but the second takes it as text, where an unset bound of 0 becomes an empty string.
std::string dateText(std::int32_t date) {
    return date == 0 ? std::string() : std::to_string(date);
}

// A whole of 0 gives "-" and avoids the division; 3 of 8 gives "37.5 %".
std::string percent(long long part, long long whole) {
    return whole == 0 ? std::string("-")
                      : platform::formatText("%.1f %%", 100.0 * static_cast<double>(part) /
                                                            static_cast<double>(whole));
}

}  // namespace

int readDatabaseReport(const std::string& workDir, const records::DateRange& range,
                       DatabaseReport& report, std::string& error) {
    platform::IniStore ini;
    const linedb::LineSettingsResult settings = linedb::readLineSettings(
        ini, platform::joinUtf8Path(workDir, "Other.ini"), platform::hostName());
    if (!settings.error.empty()) {
        error = settings.error;
        return 1;
    }
    // Settings can be absent without an error, so this second test is needed before they are
    // dereferenced below.
    if (!settings.settings) {
        error = "Other.ini in " + workDir + " names no [Database]";
        return 1;
    }
    linedb::PgConnection connection(settings.settings->conninfo);
    if (!connection.connected()) {
        error = "the line database is not usable: " + connection.error();
        return 1;
    }
    if (linedb::ensureSchema(connection, error) != 0) {
        error = "the line database is not usable: " + error;
        return 1;
    }
    linedb::DatabaseResultSource source(connection);
    int sourceError = 0;
    report.stats = records::statisticsFrom(source, range, sourceError);
    // statisticsFrom hands back only a number, so the wording comes from the source.
    if (sourceError != 0) {
        error = "the line database could not be read: " + source.failure();
        return 1;
    }
    // The statistics are already filled in at this point, so a caller should use `report` only
    // after a return of 0.
    if (linedb::readLineReport(connection, {dateText(range.from), dateText(range.to)}, report.line,
                               error) != 0) {
        error = "the line database could not be read: " + error;
        return 1;
    }
    return 0;
}

std::string formatLineFigures(const linedb::LineReport& line) {
    std::string out = "\nPer station\n  station                runs   rows   PASS   FAIL   yield\n";
    for (const linedb::StationFigures& s : line.stations) {
        // The yield here divides by the rows column, while the slot table below divides by passed
        // plus failed: 19 passed and 1 failed give 95.0 %. The widths must match the heading text.
        out +=
            platform::formatText("  %-20s %6lld %6lld %6lld %6lld %9s\n", s.station.c_str(), s.runs,
                                 s.slots, s.passed, s.failed, percent(s.passed, s.slots).c_str());
    }
    out += "\nPer station and slot\n  station              slot   PASS   FAIL   yield\n";
    for (const linedb::SlotFigures& s : line.slots) {
        out += platform::formatText("  %-20s %4d %6lld %6lld %9s\n", s.station.c_str(), s.slot,
                                    s.passed, s.failed,
                                    percent(s.passed, s.passed + s.failed).c_str());
    }
    return out;
}

}  // namespace qv::app
