// SPDX-License-Identifier: Apache-2.0
// The stations' live status and the line page's server on a real server:
// few writes however fast the slots change, a database away that the
// station never waits for, a read-only role, and requests the page refuses.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "line_db/line_server.h"
#include "linedb/line_schema.h"
#include "linedb/station_status_publisher.h"
#include "web/line_view_server.h"

namespace qv::linedb {
namespace {

using namespace std::chrono_literals;
using testing::LineServer;
using testing::serverScript;

std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Polls the database until `sql` counts at least one row (10 s at most).
bool eventually(const LineServer& server, const std::string& sql) {
    for (int i = 0; i < 200; ++i) {
        PgConnection c = server.connect();
        const PgResult r = c.exec(sql.c_str());
        if (r.ok() && r.rows() > 0 && r.integer(0, 0) > 0) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void schema(const LineServer& server) {
    PgConnection c = server.connect();
    std::string failure;
    ASSERT_EQ(ensureSchema(c, failure), 0) << failure;
}

// The documented read-only role, on this test's database.
void viewerRole(const LineServer& server) {
    PgConnection c = server.connect();
    std::string failure;
    c.run(
        "DO $$ BEGIN CREATE ROLE qv_viewer LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; "
        "END $$",
        {}, failure);
    for (const std::string& sql :
         {"GRANT CONNECT ON DATABASE " + server.database() + " TO qv_viewer",
          std::string("GRANT USAGE ON SCHEMA public TO qv_viewer"),
          std::string("GRANT SELECT ON ALL TABLES IN SCHEMA public TO qv_viewer")}) {
        ASSERT_TRUE(c.run(sql.c_str(), {}, failure)) << failure;
    }
    server.addService("viewer", "qv_viewer");
}

station::Notification slotText(station::WindowMessage id, int slot, std::string text) {
    return {id, station::SlotText{slot, std::move(text)}};
}

TEST(StationStatus, FewWritesHoweverFastTheSlotsChange) {
    LineServer server(testName());
    schema(server);
    station::NotificationQueue queue;
    {
        StationStatusPublisher publisher("service=line", "fast", queue, 250);
        const auto start = std::chrono::steady_clock::now();
        int value = 0;
        while (std::chrono::steady_clock::now() - start < 1s) {
            publisher.post({station::WindowMessage::kSlotProgress,
                            station::SlotProgress{0, static_cast<std::uint8_t>(++value % 100)}});
            std::this_thread::sleep_for(1ms);
        }
        publisher.post(slotText(station::WindowMessage::kSlotCaption, 0, "PASS"));
        ASSERT_TRUE(
            eventually(server,
                       "SELECT count(*) FROM station_status WHERE station = 'fast' AND slot = 1 "
                       "AND caption = 'PASS' AND progress = " +
                           std::to_string(value % 100)));
        // Every notification still reached the window's queue.
        EXPECT_EQ(queue.size(), static_cast<std::size_t>(value + 1));
        EXPECT_LE(publisher.writes(), 7);
        EXPECT_GE(publisher.writes(), 2);
    }
    EXPECT_EQ(server.count("SELECT count(*) FROM station_status WHERE station = 'fast'"), 8);
}

TEST(StationStatus, AStationWhoseDatabaseIsAwayRunsOnAndCatchesUp) {
    LineServer server(testName());
    schema(server);
    station::NotificationQueue queue;
    StationStatusPublisher publisher("service=line", "away", queue, 100);
    ASSERT_TRUE(eventually(server, "SELECT count(*) FROM station_status WHERE station = 'away'"));
    ASSERT_EQ(serverScript("pause"), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        publisher.post(
            slotText(station::WindowMessage::kSlotStatus, 2, "step " + std::to_string(i)));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(queue.size(), 200u);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(serverScript("resume"), 0);
    EXPECT_TRUE(eventually(server,
                           "SELECT count(*) FROM station_status WHERE station = 'away' "
                           "AND slot = 3 AND state = 'step 199'"));
}

class LinePage : public ::testing::Test {
  protected:
    LinePage() : server_(testName()) {}
    void SetUp() override {
        schema(server_);
        viewerRole(server_);
        web::LineViewOptions options;
        options.conninfo = "service=viewer";
        options.port = 0;
        page_ = std::make_unique<web::LineViewServer>(options);
        std::string failure;
        ASSERT_TRUE(page_->bind(failure)) << failure;
        serving_ = std::thread([this] { page_->serve(); });
    }
    void TearDown() override {
        if (page_) {
            page_->stop();
        }
        if (serving_.joinable()) {
            serving_.join();
        }
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", page_->port());
        c.set_read_timeout(20, 0);
        return c;
    }
    LineServer server_;
    std::unique_ptr<web::LineViewServer> page_;
    std::thread serving_;
};

TEST_F(LinePage, TheViewerRoleOnlyReads) {
    PgConnection viewer("service=viewer");
    ASSERT_TRUE(viewer.connected()) << viewer.error();
    EXPECT_TRUE(viewer.exec("SELECT count(*) FROM results").ok());
    const PgResult write =
        viewer.exec("INSERT INTO station_status (station, slot) VALUES ('x', 1)");
    EXPECT_FALSE(write.ok());
    EXPECT_EQ(write.sqlState(), "42501");  // insufficient privilege
}

TEST_F(LinePage, AChangeReachesALongPollAndStationTextStaysData) {
    station::NotificationQueue queue;
    const std::string hostile = "<img src=x onerror=alert(1)>";
    StationStatusPublisher publisher("service=line", hostile, queue, 100);
    httplib::Client c = client();
    long long version = -1;
    std::string body;
    for (int i = 0; i < 100 && body.find("onerror") == std::string::npos; ++i) {
        const auto r = c.Get("/api/state?since=" + (version < 0 ? "" : std::to_string(version)));
        ASSERT_TRUE(r) << "no answer";
        body = r->body;
        version = std::stoll(body.substr(body.find(':') + 1));
    }
    // JSON carries the name as a string; the page sets it as text (the
    // browser test shows it).
    EXPECT_NE(body.find("\"name\":\"" + hostile + "\""), std::string::npos) << body;

    const auto start = std::chrono::steady_clock::now();
    publisher.post(slotText(station::WindowMessage::kSlotCaption, 4, "CHIP"));
    const auto r = c.Get("/api/state?since=" + std::to_string(version));
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("\"caption\":\"CHIP\""), std::string::npos) << r->body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(LinePage, OnlySmallGetsAndNoSecret) {
    httplib::Client c = client();
    const auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    const auto state = c.Get("/api/state");
    ASSERT_TRUE(state);
    for (const std::string* body : {&page->body, &state->body}) {
        EXPECT_EQ(body->find("service="), std::string::npos);
        EXPECT_EQ(body->find("qv_viewer"), std::string::npos);
    }
    const auto post = c.Post("/api/state", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    const auto del = c.Delete("/");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 405);
    EXPECT_EQ(c.Get("/api/trace?serial=" + std::string(65, '1'))->status, 400);
    EXPECT_EQ(c.Get("/api/trace")->status, 400);
    EXPECT_EQ(c.Get("/nothing")->status, 404);
    EXPECT_EQ(c.Get("/", {{"Host", "evil.example:8250"}})->status, 403);
    const auto longUri = c.Get("/api/trace?serial=" + std::string(20000, 'a'));
    EXPECT_TRUE(!longUri || longUri->status >= 400);
    // A serial is a parameter, never SQL.
    const auto quoted = c.Get("/api/trace?serial=%27%20OR%201%3D1%20--");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->status, 200);
    EXPECT_NE(quoted->body.find("\"entries\":[]"), std::string::npos) << quoted->body;
}

TEST_F(LinePage, SaysWhenTheDatabaseIsAwayAndComesBack) {
    httplib::Client c = client();
    auto state = [&c](long long since) {
        const auto r = c.Get("/api/state?since=" + (since < 0 ? "" : std::to_string(since)));
        return r ? r->body : std::string();
    };
    std::string body = state(-1);
    for (int i = 0; i < 50 && body.find("\"error\":\"\"") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        body = state(-1);
    }
    ASSERT_NE(body.find("\"error\":\"\""), std::string::npos) << body;
    ASSERT_EQ(serverScript("pause"), 0);
    body = state(std::stoll(body.substr(body.find(':') + 1)));
    EXPECT_NE(body.find("\"error\":\"the line database "), std::string::npos) << body;
    ASSERT_EQ(serverScript("resume"), 0);
    // Another failure may come first (the server still starting).
    for (int i = 0; i < 5 && body.find("\"error\":\"\"") == std::string::npos; ++i) {
        body = state(std::stoll(body.substr(body.find(':') + 1)));
    }
    EXPECT_NE(body.find("\"error\":\"\""), std::string::npos) << body;
}

TEST(LinePageAddress, ListenAddresses) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& k :
         {Case{"127.0.0.1:8250", true}, Case{"0.0.0.0:80", true}, Case{"line-pc.local:8080", true},
          Case{"127.0.0.1", false}, Case{":80", false}, Case{"127.0.0.1:70000", false},
          Case{"a b:80", false}, Case{"127.0.0.1:8x", false}}) {
        std::string host;
        int port = 0;
        EXPECT_EQ(web::parseListenAddress(k.text, host, port), k.ok) << k.text;
    }
}

}  // namespace
}  // namespace qv::linedb
