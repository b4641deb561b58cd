#pragma once
// The station's link to its line, made from its [Database] settings.
#include <memory>
#include <string>

#include "line/line_settings.h"
#include "platform/clock.h"
#include "station/line_link.h"

namespace qv::line {

// The database link; nullptr with `error` in a build without the line
// database (no libpq: the Windows build).
std::unique_ptr<station::LineLink> makeLineLink(const LineSettings& settings,
                                                platform::Clock& clock, const std::string& workDir,
                                                std::string& error);

}  // namespace qv::line
