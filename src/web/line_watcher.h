// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line page's view of the database: one read-only connection that
// LISTENs for the stations' status NOTIFYs and reads the whole snapshot
// again when one comes (and every few seconds, for results that came without
// one). Each new snapshot gets the next version; waiters are woken.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qv::web {

struct Snapshot {
    long long version = 0;
    std::string json;   // the page's document, "{}" before the first read
    std::string error;  // why the database cannot be read now; "" when it can
};

class LineWatcher {
  public:
    explicit LineWatcher(std::string conninfo);
    ~LineWatcher();
    LineWatcher(const LineWatcher&) = delete;
    LineWatcher& operator=(const LineWatcher&) = delete;

    // The current snapshot once its version is above `since`, or the
    // current one after `timeoutMs`.
    Snapshot waitNewer(long long since, int timeoutMs);
    Snapshot current();

  private:
    void loop();
    void publish(const std::string& json, const std::string& error);

    const std::string conninfo_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Snapshot snapshot_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace qv::web
