// SPDX-License-Identifier: Apache-2.0
#pragma once
// The statistics charts, drawn with Qt Charts for the window's dialog and
// the HTML report alike.
#include <QtCharts/QChart>
#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <memory>
#include <vector>

#include "records/result_statistics.h"

namespace qv::ui {

// PASS and FAIL bars per slot (slot "?" when rows without a known slot exist).
std::unique_ptr<QChart> makeYieldChart(const records::Statistics& stats);
// Failure reasons, most frequent first, with the cumulative percentage line.
std::unique_ptr<QChart> makeReasonsChart(const records::Statistics& stats);
// One box chart per QC type and direction that has speeds: per slot the
// 5th percentile, quartiles, median and 95th percentile.
std::vector<std::unique_ptr<QChart>> makeSpeedCharts(const records::Statistics& stats);

// The chart as a standalone SVG document. Needs a QApplication.
QByteArray chartToSvg(QChart& chart, QSize size);

}  // namespace qv::ui
