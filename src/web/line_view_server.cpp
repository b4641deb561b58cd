// SPDX-License-Identifier: Apache-2.0
#include "web/line_view_server.h"

#include <httplib.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "linedb/line_snapshot.h"
#include "linedb/pg_connection.h"
#include "linedb/serial_trace.h"
#include "web/line_watcher.h"
#include "web/page_assets.h"

namespace qv::web {
namespace {

// Serves the line page, its script and style, and two JSON endpoints over HTTP. bind() sets the
// limits and routes, takes the port and creates the watcher; serve() then blocks in the listener
// until stop() is called. bind() must succeed before serve(), because the state handler uses the
// watcher without a check. State requests return the watcher's snapshot, waiting for a newer one
// if asked, while trace requests take turns on one database connection.
constexpr int kWorkers = 24;
// Long polls hold a worker each; beyond this they are answered at once.
constexpr int kMaxLongPolls = 16;
constexpr int kLongPollMs = 15000;
constexpr std::size_t kMaxSerialLength = 64;
constexpr std::size_t kMaxPayload = 1024;

// Scripts and styles load only from this server and inline ones are refused, which is why the
// page's script and style have routes of their own.
constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Each handler that writes a response calls this itself. "no-store" makes every poll reach the
// server instead of a browser cache.
void commonHeaders(httplib::Response& res) {
    res.set_header("Content-Security-Policy", kSecurityPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

// Version 7 without an error gives {"version":7,"error":"","line":...}. The replace mode matters
// for database messages that are not valid UTF-8, on which dump would otherwise throw.
std::string stateJson(const Snapshot& s) {
    // The snapshot is JSON already; only the error text needs quoting.
    return "{\"version\":" + std::to_string(s.version) + ",\"error\":" +
           nlohmann::json(s.error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           ",\"line\":" + s.json + "}";
}

// "localhost:8080" is compared as "localhost". Without a colon rfind gives npos, and substr then
// keeps the whole text.
bool loopbackHost(const std::string& host) {
    const std::string name = host.substr(0, host.rfind(':'));
    return name == "127.0.0.1" || name == "localhost";
}

// A result of -1 means "answer at once" and covers a missing or malformed value. At most 18 digits
// fit a long long, so stoll cannot overflow.
long long sinceOf(const httplib::Request& req) {
    const std::string text = req.get_param_value("since");
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoll(text);
}

}  // namespace

bool parseListenAddress(const std::string& text, std::string& host, int& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    const std::string p = text.substr(colon + 1);
    // Five digits keep stoi within range; 99999 passes here and is refused by the limit below.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int number = std::stoi(p);
    if (number > 65535) {
        return false;
    }
    host = text.substr(0, colon);
    // Colons and brackets are refused, so an IPv6 literal is not accepted. The unsigned char keeps
    // isalnum defined for bytes above 127.
    for (unsigned char c : host) {
        if (!std::isalnum(c) && c != '.' && c != '-') {
            return false;
        }
    }
    port = number;
    return true;
}

LineViewServer::LineViewServer(LineViewOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {}

LineViewServer::~LineViewServer() {
    stop();
}

bool LineViewServer::bind(std::string& failure) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server_->set_payload_max_length(kMaxPayload);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_keep_alive_max_count(100);
    // The handlers are registered before the port is taken, so no connection can arrive ahead of
    // them.
    routes();
    // port_ holds the port really in use, which differs from the option when that is 0; a failed
    // bind gives -1.
    port_ = options_.port == 0
                ? server_->bind_to_any_port(options_.host)
                : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        failure = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    watcher_ = std::make_unique<LineWatcher>(options_.conninfo);
    return true;
}

void LineViewServer::serve() {
    server_->listen_after_bind();
}

void LineViewServer::stop() {
    if (server_) {
        server_->stop();
    }
}

std::string LineViewServer::traceJson(const std::string& serial, int& status) {
    // The lock is held through the whole query, so traces run one at a time and never share the
    // connection between two workers.
    std::lock_guard lock(traceMutex_);
    std::string failure;
    // A connection that died since the last request shows it only when used, so the second attempt
    // opens a fresh one. If the connection is still up after a failure, the query itself failed
    // and is not repeated.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!traceConnection_ || !traceConnection_->connected()) {
            traceConnection_ = std::make_unique<linedb::PgConnection>(options_.conninfo);
        }
        linedb::Trace trace;
        if (traceConnection_->connected() &&
            linedb::traceFromDatabase(*traceConnection_, serial, trace, failure)) {
            status = 200;
            return linedb::traceToJson(trace);
        }
        if (failure.empty()) {
            failure = traceConnection_->error();
        }
        if (traceConnection_->connected()) {
            break;
        }
        traceConnection_.reset();
    }
    status = 503;
    return nlohmann::json{{"error", "the line database is not usable: " + failure}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void LineViewServer::routes() {
    const bool loopback = options_.host == "127.0.0.1" || options_.host == "localhost";
    server_->set_pre_routing_handler([loopback](const httplib::Request& req,
                                                httplib::Response& res) {
        if (req.method != "GET") {
            commonHeaders(res);
            res.status = 405;
            res.set_header("Allow", "GET");
            res.set_content("only GET\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A page on the loopback answers only to the loopback's names, so a
        // web site cannot reach it through a name of its own (DNS rebinding).
        if (loopback && !loopbackHost(req.get_header_value("Host"))) {
            commonHeaders(res);
            res.status = 403;
            res.set_content("this page answers to 127.0.0.1 and localhost only\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The inner handler copies only the pointers, so the text behind them must outlive the server.
    auto asset = [this](const char* path, const char* body, const char* type) {
        server_->Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
            commonHeaders(res);
            res.set_content(body, type);
        });
    };
    asset("/", kPageHtml, "text/html; charset=utf-8");
    asset("/line.js", kPageScript, "text/javascript; charset=utf-8");
    asset("/line.css", kPageStyle, "text/css; charset=utf-8");
    server_->Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
        commonHeaders(res);
        const long long since = sinceOf(req);
        Snapshot s;
        // The counter rises only when since is valid, even for a poll over the limit, and the
        // decrement below tests the same condition to keep it balanced. With 16 polls waiting, a
        // 17th gets the current snapshot and 8 of the 24 workers remain for other requests.
        if (since >= 0 && ++longPolls_ <= kMaxLongPolls) {
            s = watcher_->waitNewer(since, kLongPollMs);
        } else {
            s = watcher_->current();
        }
        if (since >= 0) {
            --longPolls_;
        }
        res.set_content(stateJson(s), "application/json");
    });
    server_->Get("/api/trace", [this](const httplib::Request& req, httplib::Response& res) {
        commonHeaders(res);
        const std::string serial = req.get_param_value("serial");
        if (serial.empty() || serial.size() > kMaxSerialLength) {
            res.status = 400;
            res.set_content("{\"error\":\"a serial of 1 to 64 characters\"}", "application/json");
            return;
        }
        int status = 200;
        const std::string body = traceJson(serial, status);
        res.status = status;
        res.set_content(body, "application/json");
    });
    // A body set by a handler, such as the JSON of a 400 or 503, is kept; an unknown path gets
    // just "404".
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        commonHeaders(res);
        if (res.body.empty()) {
            res.set_content(std::to_string(res.status) + "\n", "text/plain");
        }
    });
}

}  // namespace qv::web
