// SPDX-License-Identifier: Apache-2.0
// The statistics page and dialog read back from the fixture Log folder: the
// HTML report parsed as XML, and the dialog on the offscreen platform.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <QAbstractButton>
#include <QDateEdit>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QXmlStreamReader>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "config_test_support.h"
#include "records/result_statistics.h"
#include "records/result_table_reader.h"
#include "records/statistics_text.h"
#include "station_window.h"
#include "support/result_table_fixture.h"
#include "ui/report_html.h"
#include "ui/statistics_charts.h"
#include "ui/statistics_dialog.h"

namespace qv::ui {
namespace {

using Table = std::vector<QStringList>;

// Checks the result statistics where a user meets them: the HTML report, the SVG charts and the
// dialog. Fixture tables in a temporary Log folder are read into records::Statistics; parsePage()
// then takes the report apart into tables, images and outlier lines that can be compared cell by
// cell. The dialog reads on a worker thread, so its tests go through shownAfter() and waitUntil(),
// which keep the event loop turning until the result has arrived. HeldSource stops a read half way
// to make the busy state observable.
struct ParsedPage {
    std::map<QString, Table> tables;  // by id; each row's cell texts
    QStringList images;               // decoded SVG documents
    QStringList outliers;
    QString error;
};

// One forward pass over the start tags. `table` keeps the id of the table opened last, and rows
// and cells are filed under it. Header rows are kept too, so data starts at index 1 in a table
// that has one.
ParsedPage parsePage(const std::string& html) {
    ParsedPage page;
    QXmlStreamReader xml(QByteArray::fromStdString(html));
    QString table;
    // atEnd() also turns true on a parse error, so broken markup ends the loop and is reported
    // below. Tables read up to then stay in the result.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("table")) {
            table = xml.attributes().value(QLatin1String("id")).toString();
        } else if (name == QLatin1String("tr")) {
            page.tables[table].push_back({});
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            // readElementText() consumes up to the end tag and raises an error on a child element,
            // so cells must hold plain text.
            page.tables[table].back() << xml.readElementText();
        } else if (name == QLatin1String("img")) {
            const QString src = xml.attributes().value(QLatin1String("src")).toString();
            const QString prefix = QStringLiteral("data:image/svg+xml;base64,");
            if (src.startsWith(prefix)) {
                page.images << QString::fromUtf8(
                    QByteArray::fromBase64(src.mid(prefix.size()).toLatin1()));
            }
        } else if (name == QLatin1String("p") &&
                   xml.attributes().value(QLatin1String("class")) == QLatin1String("outlier")) {
            page.outliers << xml.readElementText();
        }
    }
    if (xml.hasError()) {
        page.error = xml.errorString();
    }
    return page;
}

// Eight runs in which slot 3 fails every time and the others never.
void writeBadPortTable(const qv::testing::TempDir& dir) {
    std::vector<qv::testing::FixtureRow> rows;
    for (int run = 0; run < 8; ++run) {
        for (int slot = 1; slot <= 8; ++slot) {
            // Slot 3 fails 8 of 8 and the other seven slots pass 8 of 8. The time stamp alternates
            // between two values, so neighbouring runs never share one, while all rows of a run
            // do.
            const bool bad = slot == 3;
            rows.push_back({slot, run % 2 == 0 ? "20261218-110000.000" : "20261218-120000.000",
                            "20261218", bad ? "FAIL" : "PASS", "----", bad ? "20" : "0", "----",
                            "----", "----"});
        }
    }
    qv::testing::writeFixtureTable(dir.file("Log/BADPORT.txt"), rows);
}

records::Statistics fixtureStatistics(const std::string& log) {
    records::LogFolderSource source(log);
    // Starts at -1 so that a read which never sets it fails the check below.
    int error = -1;
    records::Statistics stats = records::statisticsFrom(source, {}, error);
    EXPECT_EQ(error, 0);
    return stats;
}

TEST(StatisticsHtml, TheTablesOfThePageHoldTheFixtureFigures) {
    qv::testing::TempDir dir;
    const ParsedPage page =
        parsePage(ui::buildHtmlReport(fixtureStatistics(qv::testing::writeFixtureLog(dir))));
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();

    std::map<QString, QString> summary;
    // at() throws if the report has no such table, where [] would quietly add an empty one.
    for (const QStringList& row : page.tables.at(QStringLiteral("summary"))) {
        summary[row.at(0)] = row.at(1);
    }
    EXPECT_EQ(summary[QStringLiteral("Runs")], QStringLiteral("3"));
    EXPECT_EQ(summary[QStringLiteral("Slot results")], QStringLiteral("13"));
    EXPECT_EQ(summary[QStringLiteral("PASS")], QStringLiteral("10"));
    EXPECT_EQ(summary[QStringLiteral("FAIL")], QStringLiteral("3"));
    EXPECT_EQ(summary[QStringLiteral("Torn lines skipped")], QStringLiteral("1"));
    EXPECT_EQ(summary[QStringLiteral("Serial numbers used")], QStringLiteral("12"));

    const Table& slots = page.tables.at(QStringLiteral("slots"));
    ASSERT_EQ(slots.size(), 6u);  // header, slots 1 to 4, then the unknown slot
    // Slot 3 has 3 results, 1 PASS and 2 FAIL, and 1 of 3 gives 33.3.
    EXPECT_EQ(slots[3], (QStringList{"3", "3", "1", "2", "33.3"}));
    EXPECT_EQ(slots[5], (QStringList{"?", "1", "1", "0", "100.0"}));

    const Table& reasons = page.tables.at(QStringLiteral("reasons"));
    ASSERT_EQ(reasons.size(), 3u);
    // The count, then the running share of the 3 failures: 2 of 3 is 66.7, and the next row adds
    // the last one to reach 100.0.
    EXPECT_EQ(reasons[1], (QStringList{"2", "66.7", "452",
                                       "No disk with the profile's volume label was found."}));
    EXPECT_EQ(reasons[2], (QStringList{"1", "100.0", "112", "Write Flash Fail"}));

    const Table& speeds = page.tables.at(QStringLiteral("speeds"));
    const QStringList slot1Read{"SATA", "read", "1", "3", "300.20", "302.00", "303.80"};
    // Searched for as a whole row, so its place in the table does not matter.
    EXPECT_NE(std::find(speeds.begin(), speeds.end(), slot1Read), speeds.end());

    const Table& duplicates = page.tables.at(QStringLiteral("duplicates"));
    ASSERT_EQ(duplicates.size(), 2u);
    EXPECT_EQ(duplicates[1],
              (QStringList{"0099", "2", "0099.txt:0001 (PASS), 20261218.log:0002 (PASS)"}));

    // Yield, reasons, SATA read and write: each a whole SVG document.
    ASSERT_EQ(page.images.size(), 4);
    for (const QString& svg : page.images) {
        EXPECT_TRUE(svg.contains(QStringLiteral("<svg"))) << svg.left(80).toStdString();
        EXPECT_TRUE(svg.trimmed().endsWith(QStringLiteral("</svg>")));
    }
    EXPECT_TRUE(page.outliers.isEmpty());  // slot 3's 2 of 3 is too few to judge
}

TEST(StatisticsHtml, ABadPortIsNamedAtTheTopAndTextIsEscaped) {
    qv::testing::TempDir dir;
    qv::testing::writeFixtureLog(dir);
    writeBadPortTable(dir);
    records::Statistics stats = fixtureStatistics(dir.file("Log"));
    // Added after the reading, with characters that markup must escape. Left raw they would break
    // the parse; escaped twice they would come back as entities. Only one round of escaping
    // returns the same text.
    stats.reasons.push_back({"<b>&\"x'", "7", 1, 100});
    const ParsedPage page = parsePage(ui::buildHtmlReport(stats));
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    // Slot 3 now fails 10 of 11: 2 of 3 in the fixture and 8 of 8 in the added table.
    ASSERT_EQ(page.outliers.size(), 1);
    EXPECT_TRUE(page.outliers[0].startsWith(QStringLiteral("Slot 3 fails far more often")));
    EXPECT_EQ(page.tables.at(QStringLiteral("reasons")).back().at(3), QStringLiteral("<b>&\"x'"));
}

// No serial used twice: the page says so in the text report's words, no
// empty table.
TEST(StatisticsHtml, NoRepeatedSerialIsASentence) {
    qv::testing::TempDir dir;
    records::Statistics stats = fixtureStatistics(qv::testing::writeFixtureLog(dir));
    // The fixture repeats serial 0099, so the list is emptied by hand.
    stats.duplicates.clear();
    const std::string html = ui::buildHtmlReport(stats);
    const ParsedPage page = parsePage(html);
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    // parsePage() files only table ids, so the paragraph with the same id does not count here.
    EXPECT_EQ(page.tables.count(QStringLiteral("duplicates")), 0u);
    EXPECT_NE(
        html.find(std::string("<p id=\"duplicates\">") + records::kNoDuplicateSerialText + "</p>"),
        std::string::npos);
}

TEST(StatisticsHtml, ThePageIsWrittenWholeOrAnErrorIsSaid) {
    qv::testing::TempDir dir;
    const records::Statistics stats = fixtureStatistics(qv::testing::writeFixtureLog(dir));
    std::string error;
    ASSERT_EQ(ui::writeHtmlReport(stats, dir.file("report.html"), error), 0) << error;
    EXPECT_EQ(qv::testing::readBytes(dir.file("report.html")), ui::buildHtmlReport(stats));
    // The parent folder is missing, which has to come back as status 1 and a message.
    EXPECT_EQ(ui::writeHtmlReport(stats, dir.file("no/such/folder.html"), error), 1);
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// A device (/dev/stdout, /dev/full) is written into, never replaced by a
// regular file; one that takes nothing is an error. Nodes of our own, in a
// temporary folder, stand for the system's.
TEST(StatisticsHtml, ADeviceIsWrittenIntoNotReplaced) {
    qv::testing::TempDir dir;
    const records::Statistics stats = fixtureStatistics(qv::testing::writeFixtureLog(dir));
    const struct {
        const char* name;
        unsigned minor;  // of the memory devices: 3 null, 7 full
        int status;
    } cases[] = {{"null", 3, 0}, {"full", 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string node = dir.file(c.name);
        // Creating a device node normally takes privilege. GTEST_SKIP returns from the whole test,
        // so a refusal on the first node leaves out the second as well.
        if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0) {
            GTEST_SKIP() << "may not make device nodes here";
        }
        std::string error;
        EXPECT_EQ(ui::writeHtmlReport(stats, node, error), c.status) << error;
        struct stat st {};
        ASSERT_EQ(::stat(node.c_str(), &st), 0);
        // A report written to a temporary file and renamed over the node would show up here as a
        // regular file.
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        if (c.status != 0) {
            EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        }
    }
}

// Up to 2000 waits of 5 ms, about 10 seconds, before giving up. qWait() runs the event loop,
// without which timers and results posted from a worker would not arrive. `done` is asked again
// for the return value, so it must bear repeated calls.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        QTest::qWait(5);
    }
    return done();
}

// Runs `act` and waits until the dialog shows what its worker read.
void shownAfter(StatisticsDialog& dialog, const std::function<void()>& act) {
    // The spy exists before `act` runs. wait() counts only signals that arrive while it is
    // running, so `act` has to start the work and not emit shown() itself.
    QSignalSpy shown(&dialog, &StatisticsDialog::shown);
    act();
    ASSERT_TRUE(shown.wait(10000));
}

TEST(StatisticsCharts, TextIsSansSerifAndParetoLabelsAreWhole) {
    records::Statistics stats;
    const char* reasons[] = {"Fail: Chip Verify", "Found no matching disk for label", "User Stop",
                             "Over Retry Limit",  "Fail: Test Performance",           "Device DC"};
    int total = 0;
    for (int i = 0; i < 6; ++i) {
        total += 10 - i;
        stats.reasons.push_back({reasons[i], std::to_string(150 + i), 10 - i, 0});
    }
    for (records::ReasonCount& r : stats.reasons) {
        r.cumulativePercent = 100.0 * r.count / total;
    }
    const QString svg = QString::fromUtf8(chartToSvg(*makeReasonsChart(stats), QSize(760, 380)));
    // Every text element names the CSS generic face, which a browser has;
    // read in order, the texts hold each label whole (wrapped, never cut).
    const QRegularExpression text(
        QStringLiteral("<text [^>]*font-family=\"([^\"]*)\"[^>]*>([^<]*)</text>"));
    QStringList shown;
    for (auto it = text.globalMatch(svg); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        EXPECT_EQ(match.captured(1), QStringLiteral("sans-serif"));
        shown << match.captured(2).trimmed();
    }
    EXPECT_GT(shown.size(), 10);
    // Wrapped lines are separate text elements; joining them with a space restores "Fail: Chip
    // Verify (150)" wherever it was broken between words.
    const QString all = shown.join(QLatin1Char(' '));
    for (int i = 0; i < 6; ++i) {
        const QString label = QStringLiteral("%1 (%2)").arg(QLatin1String(reasons[i])).arg(150 + i);
        EXPECT_TRUE(all.contains(label)) << qPrintable(label) << " in " << qPrintable(all);
    }
}

TEST(StatisticsDialogTest, TodayAndAChosenRangeWithTheBadPortOnTop) {
    qv::testing::TempDir dir;
    qv::testing::writeFixtureLog(dir);
    records::LogFolderSource source(dir.file("Log"));
    // The date passed in stands for today, so the test does not depend on the clock.
    StatisticsDialog dialog(source, QDate(2026, 12, 18));
    shownAfter(dialog, [&] { dialog.show(); });
    auto* summary = dialog.findChild<QLabel*>(QStringLiteral("summary"));
    auto* outlier = dialog.findChild<QLabel*>(QStringLiteral("outlier"));
    ASSERT_TRUE(summary && outlier);
    // The 18th alone has 2 runs with 9 results; the range from the 17th adds 1 run with 4, giving
    // the 3 and 13 below.
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("2 runs, 9 slot results")))
        << summary->text().toStdString();
    EXPECT_FALSE(outlier->isVisible());
    EXPECT_EQ(dialog.findChild<QTabWidget*>()->count(), 3);

    // Choosing a day switches to the range; Show reads it.
    dialog.findChild<QDateEdit*>(QStringLiteral("from"))->setDate(QDate(2026, 12, 17));
    shownAfter(dialog, [&] { dialog.findChild<QPushButton*>(QStringLiteral("show"))->click(); });
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("3 runs, 13 slot results")));
    EXPECT_TRUE(summary->text().contains(QStringLiteral("1 torn line")));

    writeBadPortTable(dir);
    shownAfter(dialog, [&] { dialog.refresh(); });
    EXPECT_TRUE(outlier->isVisible());
    EXPECT_TRUE(outlier->text().startsWith(QStringLiteral("Slot 3 fails far more often")));
}

// A source that holds its reader until the test lets it go.
class HeldSource final : public records::ResultSource {
  public:
    int readRows(const records::DateRange&, const records::RowSink& sink,
                 records::SourceNotes&) override {
        records::ResultRow row;
        station::resetResultRecord(row.record);
        // One row is handed over before blocking, so rowsRead() can reach 1 while the read is
        // still under way.
        sink(row);
        std::unique_lock lock(mutex_);
        // The predicate covers a release() that came before the wait, and a wake-up without one.
        released_.wait(lock, [this] { return open_; });
        return 0;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            // Never set back, so a read that follows the first runs straight through.
            open_ = true;
        }
        released_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

TEST(StatisticsDialogTest, ReadsOnAWorkerWhileTheWindowStaysLive) {
    // Declared before the dialog so that it is destroyed after it; the worker reads from this
    // object.
    HeldSource source;
    StatisticsDialog dialog(source, QDate(2026, 12, 18));  // returns while the worker reads
    dialog.show();
    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(dialog.busy());
    EXPECT_TRUE(progress->isVisible());
    // The window thread still turns: a timer of its fires meanwhile.
    bool ticked = false;
    QTimer::singleShot(20, [&ticked] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }));
    EXPECT_TRUE(waitUntil([&] { return dialog.rowsRead() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return progress->format().contains(QStringLiteral("1 rows")); }));
    dialog.refresh();  // asked again while reading: follows the first
    // Released inside shownAfter(), so the spy is listening before the worker can finish.
    shownAfter(dialog, [&] { source.release(); });
    // By now the refresh asked for during the first read must be done as well.
    EXPECT_FALSE(dialog.busy());
    EXPECT_FALSE(progress->isVisible());
}

class StatisticsMenu : public testing::StationWindow {};

TEST_F(StatisticsMenu, HelpStatisticsOpensTheDialog) {
    open();
    QAction* statistics = window_->findChild<QAction*>(QStringLiteral("statistics"));
    ASSERT_NE(statistics, nullptr);
    bool opened = false;
    // Set up before trigger(), which runs the dialog modally and returns only after reject()
    // closes it. `opened` stays false if no dialog comes up or its title differs.
    testing::whenModal<StatisticsDialog>([&opened](StatisticsDialog* dialog) {
        opened = dialog->windowTitle() == QStringLiteral("Statistics");
        dialog->reject();
    });
    statistics->trigger();
    EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace qv::ui
