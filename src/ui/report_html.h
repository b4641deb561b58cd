// SPDX-License-Identifier: Apache-2.0
#pragma once
// The statistics as one self-contained HTML page: the report's tables and
// its charts as SVG images embedded in the page.
#include <string>

#include "records/result_statistics.h"

namespace qv::ui {

// The page's text. Needs a QApplication (the charts are drawn).
std::string buildHtmlReport(const records::Statistics& stats);

// Makes an offscreen QApplication when none runs, builds the page and
// writes it to `path`. 0, or 1 with a message.
int writeHtmlReport(const records::Statistics& stats, const std::string& path, std::string& error);

}  // namespace qv::ui
