// SPDX-License-Identifier: Apache-2.0
#include "ui/statistics_charts.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QLineSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtSvg/QSvgGenerator>
#include <QtWidgets/QGraphicsScene>
#include <algorithm>

namespace qv::ui {
namespace {

// Builds the statistics charts and renders a chart to SVG. Each make function reads the
// Statistics, fills series, and returns charts the caller owns; sets, series and axes are handed
// over to their chart. A series must be added to the chart before axes are attached to it, and
// fontAxes() reaches only axes already added. chartToSvg() works for any kind of chart: it borrows
// one, draws it once in a temporary scene and returns the bytes.
constexpr int kTitlePixels = 16;
constexpr int kTextPixels = 13;
// A reason's label is cut after this many characters (with its code kept).
constexpr int kReasonChars = 40;

QString slotLabel(int slot) {
    return slot == 0 ? QStringLiteral("?") : QString::number(slot);
}

// Lists the slots in display order, index 0 last, and leaves out slots without rows.
std::vector<int> slotsWithRows(const records::Statistics& stats) {
    std::vector<int> slots;
    for (int s = 1; s <= records::kStatSlots; ++s) {
        if (stats.slots[s].total() > 0) {
            slots.push_back(s);
        }
    }
    if (stats.slots[0].total() > 0) {
        slots.push_back(0);
    }
    return slots;
}

// A count axis from 0 with whole-number ticks (1, 2, 5, 10, 20 ... apart).
QValueAxis* countAxis(int most, const QString& title) {
    auto* axis = new QValueAxis;
    int step = 1;
    // Tries 1, 2, 5, 10, 20, 50 and so on until most / step is at most 8. For most = 45, steps 1,
    // 2 and 5 give 45, 22 and 9, and step 10 gives 4. The inner break keeps the step that fits,
    // and the outer condition then ends the search.
    for (int factor = 1; most / step > 8; factor *= 10) {
        for (const int s : {1, 2, 5}) {
            step = s * factor;
            if (most / step <= 8) {
                break;
            }
        }
    }
    // Rounds up to a whole number of steps: 45 with step 10 gives (45 + 9) / 10 * 10 = 50. With
    // most = 0 the range would be empty, which is why the callers start it at 1.
    const int top = (most + step - 1) / step * step;
    axis->setRange(0, top);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTitleText(title);
    return axis;
}

// The generic family by its CSS name: fontconfig resolves it for the
// window, and an SVG keeps it as the browser's own sans-serif face (the
// platform's "Sans Serif" is no CSS family, so browsers drew a serif one).
QFont chartFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

std::unique_ptr<QChart> newChart(const QString& title) {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setTitleFont(chartFont(kTitlePixels, true));
    // chartToSvg() paints once, so the bars must have their final height from the first frame.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(chartFont(kTextPixels));
    return chart;
}

// Axis labels and titles in the chart face, once the axes are in place.
void fontAxes(QChart& chart) {
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsFont(chartFont(kTextPixels));
        axis->setTitleFont(chartFont(kTextPixels, true));
    }
}

// A reason's label: its text (cut after kReasonChars) and code, broken into
// lines of about `lineChars` at its spaces, as the axis's rich text.
QString shortReason(const records::ReasonCount& r, int lineChars) {
    QString text = QString::fromStdString(r.reason);
    // A text of 41 characters or more keeps its first 39 and gains an ellipsis, 40 in all. The
    // code is appended after the cut, so it is not shortened.
    if (text.size() > kReasonChars) {
        text = text.left(kReasonChars - 1) + QChar(0x2026);
    }
    text += QStringLiteral(" (") + QString::fromStdString(r.errorCode) + QStringLiteral(")");
    QStringList lines;
    // Fills each line while the next word still fits. With lineChars = 12, "Write speed too low
    // (E12)" becomes "Write speed", "too low" and "(E12)". A word longer than the limit gets a
    // line of its own and is not split.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && lines.back().size() + 1 + word.size() <= lineChars) {
            lines.back() += QLatin1Char(' ') + word;
        } else {
            lines << word;
        }
    }
    // Escaping comes after wrapping, so entities do not count towards the line length, and before
    // the join, so the line breaks stay markup.
    for (QString& line : lines) {
        line = line.toHtmlEscaped();
    }
    return lines.join(QStringLiteral("<br>"));
}

}  // namespace

std::unique_ptr<QChart> makeYieldChart(const records::Statistics& stats) {
    auto chart = newChart(QStringLiteral("Yield per slot"));
    auto* pass = new QBarSet(QStringLiteral("PASS"));
    auto* fail = new QBarSet(QStringLiteral("FAIL"));
    pass->setColor(QColor(0x3f, 0xa3, 0x5b));
    fail->setColor(QColor(0xd0, 0x3b, 0x3b));
    QStringList categories;
    int most = 1;
    for (const int slot : slotsWithRows(stats)) {
        const records::SlotTally& t = stats.slots[slot];
        *pass << t.pass;
        *fail << t.fail;
        categories << slotLabel(slot);
        // PASS and FAIL are stacked, so the axis must reach their total, not the larger of the
        // two.
        most = std::max(most, t.total());
    }
    auto* series = new QStackedBarSeries;
    series->append(pass);
    series->append(fail);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QStringLiteral("slot"));
    auto* y = countAxis(most, QStringLiteral("devices"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    fontAxes(*chart);
    return chart;
}

std::unique_ptr<QChart> makeReasonsChart(const records::Statistics& stats) {
    auto chart = newChart(QStringLiteral("Failure reasons (Pareto)"));
    auto* counts = new QBarSet(QStringLiteral("failures"));
    counts->setColor(QColor(0xd0, 0x3b, 0x3b));
    auto* cumulative = new QLineSeries;
    cumulative->setName(QStringLiteral("cumulative %"));
    cumulative->setPointsVisible(true);  // one reason is a point, not a line
    cumulative->setColor(QColor(0x24, 0x40, 0x5e));
    QStringList categories;
    int most = 1;
    for (std::size_t i = 0; i < stats.reasons.size(); ++i) {
        const records::ReasonCount& r = stats.reasons[i];
        *counts << r.count;
        // Bar categories are centred on 0, 1, 2 and so on, so using the index as x puts each point
        // over its own bar. The label width below is 80 divided by the number of reasons: 5
        // reasons give 16 characters, while 8 would give 10 and are raised to 12.
        cumulative->append(static_cast<qreal>(i), r.cumulativePercent);
        // About the width of a bar in a 760-pixel chart, at least 12.
        categories << shortReason(
            r, std::max(12, 80 / std::max<int>(1, static_cast<int>(stats.reasons.size()))));
        most = std::max(most, r.count);
    }
    auto* bars = new QBarSeries;
    bars->append(counts);
    chart->addSeries(bars);
    chart->addSeries(cumulative);
    auto* x = new QBarCategoryAxis;
    x->append(categories.isEmpty() ? QStringList{QStringLiteral("no failures")} : categories);
    auto* y = countAxis(most, QStringLiteral("failures"));
    auto* yPercent = new QValueAxis;
    yPercent->setRange(0, 100);
    yPercent->setLabelFormat(QStringLiteral("%d %%"));
    yPercent->setGridLineVisible(false);  // the count axis draws the grid
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(yPercent, Qt::AlignRight);
    bars->attachAxis(x);
    bars->attachAxis(y);
    cumulative->attachAxis(x);
    cumulative->attachAxis(yPercent);
    fontAxes(*chart);
    // Slanted, the labels of many or long reasons each keep their whole
    // text instead of being cut to the width of their bar.
    x->setTruncateLabels(false);  // the labels are wrapped to their bars instead
    return chart;
}

std::vector<std::unique_ptr<QChart>> makeSpeedCharts(const records::Statistics& stats) {
    std::vector<std::unique_ptr<QChart>> charts;
    for (const records::QcTypeSpeeds& type : stats.speeds) {
        for (const bool read : {true, false}) {
            const records::SpeedFigures& figures = read ? type.read : type.write;
            // A direction without figures gets no chart, so the result can be shorter than twice
            // the number of types, or empty.
            if (figures.all.count == 0) {
                continue;
            }
            auto chart = newChart(QString::fromStdString(type.name) +
                                  (read ? QStringLiteral(" read speed (MB/s)")
                                        : QStringLiteral(" write speed (MB/s)")));
            auto* series = new QBoxPlotSeries;
            series->setName(QStringLiteral("P5, quartiles, median, P95"));
            QStringList categories;
            const auto addBox = [&](const QString& label, const records::Spread& s) {
                // QBoxSet takes lower extreme, lower quartile, median, upper quartile and upper
                // extreme, in that order; the whiskers therefore end at P5 and P95, not at the
                // smallest and largest value.
                auto* box = new QBoxSet(s.p5, s.p25, s.median, s.p75, s.p95, label);
                box->setBrush(read ? QColor(0x4a, 0x7f, 0xc1) : QColor(0xe0, 0x8a, 0x2c));
                series->append(box);
                categories << label;
            };
            addBox(QStringLiteral("all"), figures.all);
            for (int s = 1; s <= records::kStatSlots + 1; ++s) {
                const int slot = s % (records::kStatSlots + 1);
                if (figures.perSlot[slot].count > 0) {
                    addBox(slotLabel(slot), figures.perSlot[slot]);
                }
            }
            chart->addSeries(series);
            auto* x = new QBarCategoryAxis;
            x->append(categories);
            x->setTitleText(QStringLiteral("slot"));
            auto* y = new QValueAxis;
            const double low = figures.lowest;
            const double high = figures.highest;
            // A tenth of the spread, but at least 1, keeps the boxes off the edges: 100 to 120
            // becomes 98 to 122, and a lone value of 50 becomes 49 to 51. The lower end stops at
            // 0, and applyNiceNumbers() may then widen the range to round ticks.
            const double pad = std::max(1.0, (high - low) * 0.1);
            y->setRange(std::max(0.0, low - pad), high + pad);
            y->applyNiceNumbers();
            y->setTitleText(QStringLiteral("MB/s"));
            chart->addAxis(x, Qt::AlignBottom);
            chart->addAxis(y, Qt::AlignLeft);
            series->attachAxis(x);
            series->attachAxis(y);
            fontAxes(*chart);
            chart->legend()->hide();
            charts.push_back(std::move(chart));
        }
    }
    return charts;
}

QByteArray chartToSvg(QChart& chart, QSize size) {
    QGraphicsScene scene;
    scene.addItem(&chart);
    // The geometry equals the scene area rendered below, so the drawing is neither scaled nor
    // cropped. The chart keeps this size afterwards.
    chart.setGeometry(QRectF(QPointF(0, 0), size));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(chart.title());
    {
        // The painter has to end before the buffer is read, because the generator writes the
        // finished document when painting ends.
        QPainter painter(&generator);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    // A scene deletes the items it still holds, so without this the chart would be freed twice.
    scene.removeItem(&chart);  // the caller keeps the chart
    return buffer.data();
}

}  // namespace qv::ui
