// report --db in a build without the line database (no libpq: Windows).
#include "app/report_database.h"

namespace qv::app {

int readDatabaseReport(const std::string&, const records::DateRange&, DatabaseReport&,
                       std::string& error) {
    error = "this build has no line database (no libpq); report --db needs the Linux build";
    return 1;
}

// No database report is ever read in this build, so there are no figures.
std::string formatLineFigures(const line::LineReport&) {
    return {};
}

}  // namespace qv::app
