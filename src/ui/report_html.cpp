// SPDX-License-Identifier: Apache-2.0
#include "ui/report_html.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtWidgets/QApplication>
#include <cstdlib>
#include <memory>

#include "platform/format.h"
#include "records/statistics_text.h"
#include "ui/statistics_charts.h"

namespace qv::ui {
namespace {

using platform::formatText;

// Turns a Statistics value into one HTML page and writes it to a path. buildHtmlReport() joins the
// strings of the section builders, which only read the statistics and return markup. Charts arrive
// as QChart objects, pass through image() to become embedded SVG, and are freed afterwards.
// writeHtmlReport() has to make sure that a QApplication exists before it builds the page, and
// then picks the way of writing by what the path refers to.
const QSize kChartSize(760, 380);

// Replaces characters in a single pass, so the ampersand of an inserted entity is not escaped
// again. Both kinds of quotes are covered, which lets image() put the result inside an attribute.
// Other bytes are copied unchanged, so UTF-8 sequences stay whole.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Base64 keeps the SVG's own quotes and angle brackets out of the HTML, so the image data needs no
// escaping. chartToSvg() resizes the chart but leaves it with the caller.
std::string image(QChart& chart) {
    const QByteArray svg = chartToSvg(chart, kChartSize);
    return "<img alt=\"" + escapeHtml(chart.title().toStdString()) +
           "\" src=\"data:image/svg+xml;base64," + svg.toBase64().toStdString() + "\"/>\n";
}

// Escapes its argument, so callers pass plain text, not ready markup. Columns with the
// left-aligned text class build their own cell and call escapeHtml() themselves.
std::string cell(const std::string& text) {
    return "<td>" + escapeHtml(text) + "</td>";
}
std::string number(double value) {
    return formatText("%.2f", value);
}
std::string slotName(int slot) {
    return slot == 0 ? std::string("?") : std::to_string(slot);
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#1d2630}"
    "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "th,td{border:1px solid #b8c2cc;padding:0.25em 0.7em;text-align:right}"
    "th{background:#e8edf2}td.text{text-align:left}"
    ".outlier{background:#fde2e2;border-left:6px solid #d03b3b;padding:0.6em 1em;"
    "font-weight:bold}"
    "img{display:block;margin:0.5em 0}";

// The page's head, title, the tables' range and a warning per outlier slot.
std::string headSection(const records::Statistics& stats) {
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
    html += "<title>QV250 MP station report</title>\n<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<h1>QV250 MP station report</h1>\n";
    html +=
        "<p class=\"range\">Result tables in Log/, " + records::rangeText(stats.range) + "</p>\n";
    // The two rates are fractions, so 0.25 is printed as 25.0 %.
    for (const records::SlotOutlier& o : stats.outliers) {
        html += formatText(
            "<p class=\"outlier\">Slot %d fails far more often than the others: %.1f %% against "
            "%.1f %% (one-sided Fisher exact test, p = %.2g, Bonferroni over the slots)</p>\n",
            o.slot, 100 * o.failRate, 100 * o.othersFailRate, o.pValue);
    }
    return html;
}

std::string summaryTable(const records::Statistics& stats) {
    std::string html = "<table id=\"summary\">\n";
    const auto summaryRow = [&html](const char* name, int value) {
        html += formatText("<tr><th>%s</th><td>%d</td></tr>\n", name, value);
    };
    summaryRow("Tables read", stats.notes.tablesRead);
    summaryRow("Torn lines skipped", stats.notes.tornLines);
    summaryRow("Runs", stats.runs);
    summaryRow("Rows of unknown runs", stats.rowsWithoutRun);
    summaryRow("Slot results", stats.rows);
    summaryRow("PASS", stats.pass);
    summaryRow("FAIL", stats.fail);
    summaryRow("Serial numbers used", stats.serialsUsed);
    html += "</table>\n";
    return html;
}

// Slots 1 to kStatSlots, then the rows of no known slot ("?").
std::string yieldSection(const records::Statistics& stats) {
    std::string html = "<h2>Yield per slot</h2>\n";
    // The temporary chart lives until the end of this statement, long enough to be drawn.
    html += image(*makeYieldChart(stats));
    html +=
        "<table id=\"slots\">\n<tr><th>Slot</th><th>Rows</th><th>PASS</th><th>FAIL</th>"
        "<th>Yield %</th></tr>\n";
    // The modulo puts index 0 last: with four slots, s would run from 1 to 5 and slot would take
    // 1, 2, 3, 4, 0.
    for (int s = 1; s <= records::kStatSlots + 1; ++s) {
        const int slot = s % (records::kStatSlots + 1);
        const records::SlotTally& t = stats.slots[slot];
        // Skipping empty slots also keeps the yield below from dividing by zero. 47 passes out of
        // 50 give 94.0; the 100.0 makes it a floating-point division.
        if (t.total() == 0) {
            continue;
        }
        html += "<tr>" + cell(slotName(slot)) + cell(std::to_string(t.total())) +
                cell(std::to_string(t.pass)) + cell(std::to_string(t.fail)) +
                cell(formatText("%.1f", 100.0 * t.pass / t.total())) + "</tr>\n";
    }
    html += "</table>\n";
    return html;
}

std::string reasonsSection(const records::Statistics& stats) {
    std::string html = "<h2>Failure reasons</h2>\n";
    html += image(*makeReasonsChart(stats));
    html +=
        "<table id=\"reasons\">\n<tr><th>Count</th><th>Cumulative %</th><th>Error code</th>"
        "<th>Reason</th></tr>\n";
    for (const records::ReasonCount& r : stats.reasons) {
        html += "<tr>" + cell(std::to_string(r.count)) +
                cell(formatText("%.1f", r.cumulativePercent)) + cell(r.errorCode) +
                "<td class=\"text\">" + escapeHtml(r.reason) + "</td></tr>\n";
    }
    html += "</table>\n";
    return html;
}

// Per QC type and direction: all slots, then each slot that has figures.
std::string speedsSection(const records::Statistics& stats) {
    std::string html = "<h2>Speeds</h2>\n";
    for (const auto& chart : makeSpeedCharts(stats)) {
        html += image(*chart);
    }
    html +=
        "<table id=\"speeds\">\n<tr><th>QC type</th><th>Direction</th><th>Slot</th>"
        "<th>n</th><th>P5 MB/s</th><th>Median MB/s</th><th>P95 MB/s</th></tr>\n";
    for (const records::QcTypeSpeeds& type : stats.speeds) {
        for (const bool read : {true, false}) {
            const records::SpeedFigures& f = read ? type.read : type.write;
            // A spread without samples adds no row, so neither "all" nor a single slot is listed
            // with speeds that were not measured.
            const auto row = [&](const std::string& slot, const records::Spread& s) {
                if (s.count == 0) {
                    return;
                }
                html += "<tr><td class=\"text\">" + escapeHtml(type.name) + "</td>" +
                        cell(read ? "read" : "write") + cell(slot) + cell(std::to_string(s.count)) +
                        cell(number(s.p5)) + cell(number(s.median)) + cell(number(s.p95)) +
                        "</tr>\n";
            };
            row("all", f.all);
            for (int s = 1; s <= records::kStatSlots + 1; ++s) {
                const int slot = s % (records::kStatSlots + 1);
                row(slotName(slot), f.perSlot[slot]);
            }
        }
    }
    html += "</table>\n";
    return html;
}

std::string duplicatesSection(const records::Statistics& stats) {
    std::string html = "<h2>Serial numbers used more than once</h2>\n";
    // Either this paragraph or the table carries the id "duplicates", so the id occurs once in the
    // page.
    if (stats.duplicates.empty()) {
        html += "<p id=\"duplicates\">" + escapeHtml(records::kNoDuplicateSerialText) + "</p>\n";
        return html;
    }
    html +=
        "<table id=\"duplicates\">\n"
        "<tr><th>Serial number</th><th>Times</th><th>Rows</th></tr>\n";
    for (const records::DuplicateSerial& d : stats.duplicates) {
        html += "<tr><td class=\"text\">" + escapeHtml(d.serial) + "</td>" +
                cell(std::to_string(d.origins.size())) + "<td class=\"text\">" +
                escapeHtml(records::duplicateRowsText(d, ", ")) + "</td></tr>\n";
    }
    html += "</table>\n";
    return html;
}

}  // namespace

// The call order is the page order. headSection() opens html and body and the closing tags are
// added here, so it has to stay first and they last.
std::string buildHtmlReport(const records::Statistics& stats) {
    std::string html = headSection(stats);
    html += summaryTable(stats);
    html += yieldSection(stats);
    html += reasonsSection(stats);
    html += speedsSection(stats);
    html += duplicatesSection(stats);
    html += "</body>\n</html>\n";
    return html;
}

int writeHtmlReport(const records::Statistics& stats, const std::string& path, std::string& error) {
    // Declared before the page is built, so an application created here outlives the charts and is
    // destroyed on return. One that already runs is used and left alone.
    std::unique_ptr<QApplication> app;
    if (QApplication::instance() == nullptr) {
        // The page is drawn off any screen, so a station without a display
        // writes it too.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so they are static;
        // locals of this block would be gone before the page is drawn.
        static int argc = 1;
        static char name[] = "qv250-mp";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    const std::string html = buildHtmlReport(stats);
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    // Missing paths, regular files and directories go on to QSaveFile below; for a directory its
    // open() fails and the error is reported.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A device or FIFO (/dev/stdout, a pipe) is written straight: a
        // replace would put a regular file where the node was.
        QFile node(name);
        // A short write counts as a failure. QFile buffers, so flush() is needed to see an error
        // of the device before success is returned.
        if (!node.open(QIODevice::WriteOnly) ||
            node.write(html.data(), static_cast<qint64>(html.size())) !=
                static_cast<qint64>(html.size()) ||
            !node.flush()) {
            error = "cannot write " + path + ": " + node.errorString().toStdString();
            return 1;
        }
        return 0;
    }
    // QSaveFile writes to a temporary file, and commit() renames it over the target. If a step
    // fails, an earlier report at this path stays as it was and the temporary file is discarded.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(html.data(), static_cast<qint64>(html.size())) !=
            static_cast<qint64>(html.size()) ||
        !file.commit()) {
        error = "cannot write " + path + ": " + file.errorString().toStdString();
        return 1;
    }
    return 0;
}

}  // namespace qv::ui
