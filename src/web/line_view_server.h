// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line page: one HTTP server (cpp-httplib) that serves the page, its
// script and style, the live snapshot as a long poll, and the serial trace.
// Read-only by construction: GET only, small requests, no secret in any
// answer, every value handed to the page as JSON (the page sets it as text).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace qv::linedb {
class PgConnection;
}

namespace qv::web {

class LineWatcher;

struct LineViewOptions {
    std::string conninfo;
    std::string host = "127.0.0.1";
    int port = 8250;  // 0: any free port (the tests)
};

class LineViewServer {
  public:
    explicit LineViewServer(LineViewOptions options);
    ~LineViewServer();
    LineViewServer(const LineViewServer&) = delete;
    LineViewServer& operator=(const LineViewServer&) = delete;

    // Binds; false with `failure` when the address cannot be had.
    bool bind(std::string& failure);
    int port() const { return port_; }
    // Serves until stop() (from another thread or a signal handler's helper).
    void serve();
    void stop();

  private:
    void routes();
    std::string traceJson(const std::string& serial, int& status);

    LineViewOptions options_;
    int port_ = 0;
    std::unique_ptr<LineWatcher> watcher_;
    std::unique_ptr<httplib::Server> server_;
    std::mutex traceMutex_;  // the trace connection
    std::unique_ptr<linedb::PgConnection> traceConnection_;
    std::atomic<int> longPolls_{0};
};

// Checks "ADDRESS:PORT" (an IPv4 address or a host name; port 0 takes any
// free port).
bool parseListenAddress(const std::string& text, std::string& host, int& port);

}  // namespace qv::web
