// SPDX-License-Identifier: Apache-2.0
// The line link against a real PostgreSQL server: serial reservations,
// schema checks, refusals, and the results queue with the server away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "line_db/line_server.h"
#include "linedb/line_report.h"
#include "linedb/line_schema.h"
#include "linedb/pg_line_link.h"
#include "linedb/serial_counter_store.h"
#include "platform/clock.h"

namespace qv::linedb {
namespace {

using station::ReservationStatus;
using testing::LineServer;
using testing::serverScript;

// The fixture's constructor calls this, which works because GoogleTest sets the current test
// before it builds the fixture.
std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A request as a station would make it from its own counter file: its next serial, how many it
// believes are left, and how many it wants now.
station::SerialReservationRequest decimalRequest(const std::string& next, int range, int count) {
    station::SerialReservationRequest r;
    r.profileName = "Chip";
    r.serialType = 3;
    r.localNext = next;
    r.localRange = range;
    r.count = count;
    return r;
}

// Gives each test its own database and folder, and links that act as separate stations on them.
// The links use the fixture's clock, which moves only when a test advances it.
class LineLinkTest : public ::testing::Test {
  protected:
    LineLinkTest() : server_(testName()) {}

    // The station name also names the folder below the server's, so two links in one test do not
    // share their files.
    PgLineLink makeLink(const std::string& station, const std::string& service = "line") {
        return PgLineLink({"service=" + service, station}, clock_,
                          (server_.folder() / station).string());
    }

    LineServer server_;
    platform::ManualClock clock_;
};

// The first request starts the line's counter from the station's own values; from then on the
// local values no longer matter, whichever station asks.
TEST_F(LineLinkTest, ReservationsFollowEachOtherAcrossStationsAndTheLineCounterWins) {
    PgLineLink a = makeLink("a");
    PgLineLink b = makeLink("b");
    station::SerialReservation got;
    std::string failure;
    ASSERT_EQ(a.reserveSerials(decimalRequest("0099", 100, 8), got, failure),
              ReservationStatus::kReserved)
        << failure;
    EXPECT_EQ(got.first, "0099");
    EXPECT_EQ(got.rangeBefore, 100);
    // Station b's own file says something else: the line's counter holds.
    ASSERT_EQ(b.reserveSerials(decimalRequest("5000", 10, 8), got, failure),
              ReservationStatus::kReserved);
    // 0099 plus the 8 serials taken by station a gives 0107, and 100 - 8 leaves 92. Station b's
    // 5000 and 10 are not used.
    EXPECT_EQ(got.first, "0107");
    EXPECT_EQ(got.rangeBefore, 92);
    // 90 serials are wanted and 84 are left. Nothing is handed out in part, but the answer still
    // tells where the counter stands.
    ASSERT_EQ(a.reserveSerials(decimalRequest("0099", 100, 90), got, failure),
              ReservationStatus::kRangeExhausted);
    EXPECT_EQ(got.first, "0115");
    EXPECT_EQ(got.rangeBefore, 84);

    PgConnection c = server_.connect();
    const LineCounter counter = readLineCounter(c, "Chip", failure);
    EXPECT_EQ(counter.next, "0115");
    EXPECT_EQ(counter.rangeLeft, 84);
    // The refused request leaves no reservation behind, and the counter above has not moved.
    EXPECT_EQ(server_.count("SELECT count(*) FROM serial_reservations"), 2);
    EXPECT_EQ(server_.count("SELECT max(version) FROM schema_version"), kSchemaVersion);
}

TEST_F(LineLinkTest, SerialsGivenBackGoOutAgainBeforeNewOnes) {
    PgLineLink a = makeLink("a");
    PgLineLink b = makeLink("b");
    station::SerialReservation eight;
    std::string failure;
    ASSERT_EQ(a.reserveSerials(decimalRequest("0099", 100, 8), eight, failure),
              ReservationStatus::kReserved)
        << failure;
    // Giving back makes the 8 serials available again without moving the counter's position: the
    // first new serial further down is still 0107.
    ASSERT_TRUE(a.returnSerials(eight, failure)) << failure;
    ASSERT_TRUE(a.returnSerials(eight, failure)) << failure;  // twice changes nothing
    PgConnection c = server_.connect();
    EXPECT_EQ(readLineCounter(c, "Chip", failure).rangeLeft, 100);

    // Another station takes three of them, then five: the given-back block
    // first, split, and only then new serials.
    station::SerialReservation got;
    // Takes 0099 to 0101 out of the returned block of eight, leaving 0102 to 0106.
    ASSERT_EQ(b.reserveSerials(decimalRequest("5000", 10, 3), got, failure),
              ReservationStatus::kReserved);
    EXPECT_EQ(got.first, "0099");
    EXPECT_EQ(got.rangeBefore, 100);
    // Exactly the five left over, with 100 - 3 = 97 serials available before the request.
    ASSERT_EQ(b.reserveSerials(decimalRequest("5000", 10, 5), got, failure),
              ReservationStatus::kReserved);
    EXPECT_EQ(got.first, "0102");
    EXPECT_EQ(got.rangeBefore, 97);
    // The returned block is used up, so this is the first request to get new serials: 0107 and
    // 0108, with 97 - 5 = 92 available before it.
    ASSERT_EQ(b.reserveSerials(decimalRequest("5000", 10, 2), got, failure),
              ReservationStatus::kReserved);
    EXPECT_EQ(got.first, "0107");
    EXPECT_EQ(got.rangeBefore, 92);
    EXPECT_EQ(readLineCounter(c, "Chip", failure).rangeLeft, 90);
    EXPECT_EQ(readLineCounter(c, "Chip", failure).next, "0109");

    // Every reservation is on record: the one given back, the ones that
    // took it again (and from which), and none left to hand out.
    EXPECT_EQ(
        server_.count("SELECT count(*) FROM serial_reservations WHERE returned_at IS NOT NULL "
                      "AND reused_at IS NULL"),
        0);
    EXPECT_EQ(
        server_.count("SELECT count(*) FROM serial_reservations WHERE reused_from IS NOT NULL"), 2);
    // One block was given back, but it counts as two rows because it was split into parts of three
    // and five.
    EXPECT_EQ(
        server_.count("SELECT count(*) FROM serial_reservations WHERE returned_at IS NOT NULL"), 2);
}

// Types 4 and 5 count in base 16 with lower and upper case digits, and the width of the number
// stays the same.
TEST_F(LineLinkTest, HexadecimalCountersKeepTheirCase) {
    PgLineLink link = makeLink("a");
    station::SerialReservation got;
    std::string failure;
    station::SerialReservationRequest lower = decimalRequest("0ffffffe", 10, 3);
    lower.serialType = 4;
    ASSERT_EQ(link.reserveSerials(lower, got, failure), ReservationStatus::kReserved) << failure;
    PgConnection c = server_.connect();
    // The three serials are 0ffffffe, 0fffffff and 10000000, so the carry runs through all the
    // digits.
    EXPECT_EQ(readLineCounter(c, "Chip", failure).next, "10000001");
    // Counters are kept per profile, so a new name starts from its own local value.
    lower.profileName = "Upper";
    lower.serialType = 5;
    lower.localNext = "00FE";
    ASSERT_EQ(link.reserveSerials(lower, got, failure), ReservationStatus::kReserved);
    // 00FE, 00FF and 0100 are taken, which leaves 0101.
    EXPECT_EQ(readLineCounter(c, "Upper", failure).next, "0101");
}

// A cause that keeps a station from using the line, with the words by which the operator can
// recognise it.
struct Refusal {
    const char* name;
    const char* service;
    const char* schemaVersion;  // written before the station connects, or nullptr
    const char* expected;       // part of the failure text
};

// GoogleTest finds this by its name and parameter type and uses it in messages, instead of dumping
// the bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class LineRefusalTest : public LineLinkTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LineRefusalTest, GivesTheCauseAndReservesNothing) {
    const Refusal& p = GetParam();
    // The version row has to exist before the link first connects, because the link checks the
    // schema it finds and creates one only where there is none.
    if (p.schemaVersion != nullptr) {
        PgConnection c = server_.connect();
        std::string failure;
        ASSERT_TRUE(c.run("CREATE TABLE schema_version (version integer NOT NULL)", {}, failure));
        ASSERT_TRUE(
            c.run("INSERT INTO schema_version VALUES ($1::integer)", {p.schemaVersion}, failure));
    }
    // Connects through the service named by the case, while the checks use the fixture's direct
    // connection, which works even when the service is refused.
    PgLineLink link = makeLink("a", p.service);
    station::SerialReservation got;
    std::string failure;
    EXPECT_EQ(link.reserveSerials(decimalRequest("0099", 100, 8), got, failure),
              ReservationStatus::kUnavailable);
    EXPECT_NE(failure.find(p.expected), std::string::npos) << failure;
    // The refusal must come before any table is made: a database with a foreign schema version is
    // left as it was.
    EXPECT_EQ(server_.count("SELECT count(*) FROM pg_tables WHERE tablename = 'serial_counters'"),
              0);
}

// The "password" service exists in the test's service file but its login is refused; "nosuch" has
// no entry at all. NewerSchema only holds while kSchemaVersion is below 7. The lambda's names
// become part of the test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Causes, LineRefusalTest,
    ::testing::Values(
        Refusal{"WrongService", "nosuch", nullptr, "definition of service \"nosuch\" not found"},
        Refusal{"RefusedPassword", "password", nullptr, "password authentication failed"},
        Refusal{"OlderSchema", "line", "0", "schema is version 0, older than any"},
        Refusal{"NewerSchema", "line", "7", "schema is version 7, newer than this station"}),
    [](const auto& info) { return std::string(info.param.name); });

// Slots count from 0 here and from 1 in the database. Slot 2 is the one that fails, with codes 450
// and 31; every other slot passes.
station::FinishedSlot finishedSlot(int slot) {
    station::FinishedSlot s;
    s.slot = slot;
    s.hubPath = "sim-hub-1";
    s.hubPort = slot + 1;
    s.profileName = "Chip";
    s.startedUtc = {2026, 12, 18, 9, 30, 0, 0};
    s.finishedUtc = {2026, 12, 18, 9, 30, 2, 500};
    s.passed = slot != 2;
    s.errorCode = slot == 2 ? 450 : 0;
    s.systemErrorCode = slot == 2 ? 31 : 0;
    // Must come before the fields are set, since it resets the whole record.
    station::resetResultRecord(s.record);
    using station::ResultField;
    s.record[ResultField::kNo] = "0001";
    s.record[ResultField::kDate] = "20261218";
    s.record[ResultField::kTime] = "10:30:02";
    // The serial carries quotes as in the result table; the stored row is without them, so slot 2
    // arrives as 102.
    s.record[ResultField::kSerialNumber] = "'" + std::to_string(100 + slot) + "'";
    s.record[ResultField::kQcSataRead] = "123.456000";
    // Text that is not a number has to arrive as NULL and must not keep the row from being stored.
    s.record[ResultField::kQcSataWrite] = "not a number";
    return s;
}

TEST_F(LineLinkTest, RowsArriveTypedAndOnceEvenWhenSentTwice) {
    PgLineLink link = makeLink("a");
    link.runStarted();
    std::string failure;
    ASSERT_TRUE(link.keepLineRow(link.lineRowOf(finishedSlot(2)), failure)) << failure;
    // A crash after the commit and before the queue file went: the same row
    // is sent again.
    std::vector<std::string> unreadable;
    const std::vector<QueuedRow> queued = link.queue().pending(unreadable);
    ASSERT_EQ(queued.size(), 1u);
    // Kept before the delivery, which removes the queue file once the row is stored.
    const std::string bytes = encodeRow(queued[0].values);
    ASSERT_TRUE(link.deliver(failure)) << failure;
    // Puts the same row back under the same path. The temporary stream closes at the end of the
    // statement, so the file is complete before the next delivery reads it.
    std::ofstream(queued[0].path) << bytes;
    ASSERT_TRUE(link.deliver(failure)) << failure;

    EXPECT_EQ(server_.count("SELECT count(*) FROM results"), 1);
    PgConnection c = server_.connect();
    // Finish time is asked for in UTC, so the expected text does not depend on the time zone of
    // the session.
    const PgResult r = c.exec(
        "SELECT station, slot, hub_port, passed, error_code, system_error_code, serial_number, "
        "qc_sata_read, qc_sata_write IS NULL, verify_sn IS NULL, result, table_no, "
        "table_time::text, finished_at AT TIME ZONE 'UTC' FROM results");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.text(0, 0), "a");
    EXPECT_EQ(r.text(0, 1), "3");
    EXPECT_EQ(r.text(0, 2), "3");
    EXPECT_EQ(r.text(0, 3), "f");
    EXPECT_EQ(r.text(0, 4), "450");
    EXPECT_EQ(r.text(0, 5), "31");
    EXPECT_EQ(r.text(0, 6), "102");
    EXPECT_EQ(r.text(0, 7), "123.456");
    EXPECT_EQ(r.text(0, 8), "t");
    EXPECT_EQ(r.text(0, 9), "t");
    EXPECT_EQ(r.text(0, 10), "FAIL");
    EXPECT_EQ(r.text(0, 11), "1");
    // Built from the record's own date and time columns, so it keeps the station's 10:30 while the
    // finish time below is 09:30 UTC, with 500 ms shown as .5.
    EXPECT_EQ(r.text(0, 12), "2026-12-18 10:30:02");
    EXPECT_EQ(r.text(0, 13), "2026-12-18 09:30:02.5");
}

TEST_F(LineLinkTest, ABarcodeIsRecordedPassWhenAnyStationPassedIt) {
    PgLineLink a = makeLink("a");
    a.runStarted();
    std::string failure;
    for (int slot : {1, 2}) {  // serial 101 passes, 102 fails
        ASSERT_TRUE(a.keepLineRow(a.lineRowOf(finishedSlot(slot)), failure)) << failure;
    }
    ASSERT_TRUE(a.deliver(failure)) << failure;

    PgLineLink b = makeLink("b");
    EXPECT_EQ(b.serialRecordedPass("101", failure), std::optional<bool>(true)) << failure;
    EXPECT_EQ(b.serialRecordedPass("102", failure), std::optional<bool>(false)) << failure;
    // The quotes are compared as part of the serial, and stored serials have none, so nothing
    // matches and the answer is false.
    EXPECT_EQ(b.serialRecordedPass("'101'", failure), std::optional<bool>(false)) << failure;

    PgLineLink away = makeLink("c", "no-such-service");
    // Emptied so that the text checked below can only come from this call.
    failure.clear();
    // No answer is kept apart from false: a line that cannot be reached must not look like a
    // serial that never passed.
    EXPECT_EQ(away.serialRecordedPass("101", failure), std::nullopt);
    EXPECT_FALSE(failure.empty());
}

TEST_F(LineLinkTest, WhileTheServerIsAwayRowsWaitAndThenGoInOrder) {
    PgLineLink link = makeLink("a");
    link.runStarted();
    std::string failure;
    ASSERT_TRUE(link.deliver(failure)) << failure;  // connected once, schema made
    // Pausing affects the server that all these tests share, so it has to be resumed on every way
    // out of this test.
    ASSERT_EQ(serverScript("pause"), 0);
    // The server comes back whatever this test's checks say.
    struct Resume {
        // A failed ASSERT returns from the test at once; the destructor then resumes the server.
        // Once the test resumes it itself, the flag is cleared.
        bool armed = true;
        ~Resume() {
            if (armed) {
                serverScript("resume");
            }
        }
    } resume;
    // Deliberately not in slot order, so that a delivery sorted by slot would be noticed.
    for (int slot : {5, 0, 7}) {
        ASSERT_TRUE(link.keepLineRow(link.lineRowOf(finishedSlot(slot)), failure)) << failure;
    }
    EXPECT_FALSE(link.deliver(failure));
    EXPECT_FALSE(failure.empty());
    station::SerialReservation got;
    EXPECT_EQ(link.reserveSerials(decimalRequest("0099", 100, 8), got, failure),
              ReservationStatus::kUnavailable);
    // The failed delivery has not dropped any row.
    EXPECT_EQ(link.queue().size(), 3u);

    resume.armed = false;
    ASSERT_EQ(serverScript("resume"), 0);
    // The same link connects again by itself; it does not have to be rebuilt after an outage.
    ASSERT_TRUE(link.deliver(failure)) << failure;
    EXPECT_EQ(link.queue().size(), 0u);
    PgConnection c = server_.connect();
    // Ordered by the database's own sequence, which shows the order of arrival. Slots 5, 0 and 7
    // are stored as 6, 1 and 8.
    const PgResult r = c.exec("SELECT string_agg(slot::text, ',' ORDER BY seq) FROM results");
    EXPECT_EQ(r.text(0, 0), "6,1,8");
}

}  // namespace
}  // namespace qv::linedb

namespace qv::linedb {
namespace {

TEST_F(LineLinkTest, TheReportCountsPerStationAndSlotWithinTheDates) {
    PgLineLink a = makeLink("a");
    PgLineLink b = makeLink("b");
    std::string failure;
    // a: two runs of slots 1 and 3 (slot 3 fails); b: one run, slot 1 on
    // the next day with a serial a already passed.
    for (int run = 0; run < 2; ++run) {
        a.runStarted();
        // The clock stands still otherwise, and both runs would start at the same moment.
        clock_.advanceMs(5);
        for (int slot : {0, 2}) {
            station::FinishedSlot row = finishedSlot(slot);
            // Gives the serials 0 and 2 in the first run and 10 and 12 in the second, so station a
            // has no duplicates of its own.
            row.record[station::ResultField::kSerialNumber] = std::to_string(run * 10 + slot);
            ASSERT_TRUE(a.keepLineRow(a.lineRowOf(row), failure));
        }
    }
    b.runStarted();
    station::FinishedSlot late = finishedSlot(0);
    late.record[station::ResultField::kDate] = "20261219";
    // Slot 0 of station a's second run passed with this serial, which makes it the one duplicate
    // in the report.
    late.record[station::ResultField::kSerialNumber] = "10";
    ASSERT_TRUE(b.keepLineRow(b.lineRowOf(late), failure));
    ASSERT_TRUE(a.deliver(failure)) << failure;
    ASSERT_TRUE(b.deliver(failure)) << failure;

    PgConnection c = server_.connect();
    LineReport report;
    // Empty dates set no limit, so both days are counted.
    ASSERT_EQ(readLineReport(c, {}, report, failure), 0) << failure;
    ASSERT_EQ(report.stations.size(), 2u);
    EXPECT_EQ(report.stations[0].station, "a");
    EXPECT_EQ(report.stations[0].runs, 2);
    EXPECT_EQ(report.stations[0].slots, 4);
    EXPECT_EQ(report.stations[0].passed, 2);
    EXPECT_EQ(report.stations[0].failed, 2);
    EXPECT_EQ(report.stations[1].slots, 1);
    // Slots are listed per station: a/1, a/3 and b/1. The failing slot 2 therefore appears as slot
    // 3 at index 1.
    ASSERT_EQ(report.slots.size(), 3u);
    EXPECT_EQ(report.slots[1].slot, 3);
    EXPECT_EQ(report.slots[1].failed, 2);
    EXPECT_EQ(report.duplicateSerials, 1);

    // Both ends of the range are included, so one day is given as the same date twice. Station b's
    // only row is from the 19th, so the station disappears from the list and the duplicate goes
    // with it.
    ASSERT_EQ(readLineReport(c, {"20261218", "20261218"}, report, failure), 0);
    ASSERT_EQ(report.stations.size(), 1u);
    EXPECT_EQ(report.duplicateSerials, 0);
    // Dates are accepted only as eight digits; the form with dashes is an error, not an empty
    // report.
    EXPECT_NE(readLineReport(c, {"2026-12-18", ""}, report, failure), 0);
}

}  // namespace
}  // namespace qv::linedb
