// SPDX-License-Identifier: Apache-2.0
#pragma once
// The live slot view for a person at a terminal: one line per slot (number,
// caption, status, progress bar, last message) redrawn in place, alerts and
// boxes printed above it, and a summary at the end. Where the terminal
// cannot redraw, the same facts come as plain appended lines.
#include <chrono>
#include <functional>
#include <memory>

#include "app/headless_output.h"

namespace qv::app {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// `now` paces the redraws (at most one per 100 ms between flushes).
std::unique_ptr<HeadlessOutput> makeHumanOutput(TextSink sink, TerminalTraits traits,
                                                SteadyClock now);

// "8 PASS, 0 FAIL in 41.2 s" and the like: the first line of the summary.
std::string summaryHeadline(const CommandSummary& summary);

}  // namespace qv::app
