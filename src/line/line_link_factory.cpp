#include "line/line_link_factory.h"

#include "line/pg_line_link.h"

namespace qv::line {

std::unique_ptr<station::LineLink> makeLineLink(const LineSettings& settings,
                                                platform::Clock& clock, const std::string& workDir,
                                                std::string&) {
    return std::make_unique<PgLineLink>(settings, clock, workDir);
}

}  // namespace qv::line
