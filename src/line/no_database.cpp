// The line layer of a build without libpq (Windows: Debian ships no libpq
// for it). The settings are still read, so a station whose Other.ini names
// a line database refuses to start instead of running without its line.
#include "line/line_link_factory.h"

namespace qv::line {

std::unique_ptr<station::LineLink> makeLineLink(const LineSettings&, platform::Clock&,
                                                const std::string&, std::string& error) {
    error =
        "Other.ini names a line database ([Database]), but this build has none (no libpq); run "
        "this station without [Database] or use the Linux build";
    return nullptr;
}

}  // namespace qv::line
