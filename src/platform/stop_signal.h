// SPDX-License-Identifier: Apache-2.0
#pragma once
// The operator's interrupt as an event: SIGINT and SIGTERM (on Windows
// Ctrl+C and Ctrl+Break; a closed console ends the process whatever its
// handler does, so that is left to the system). The first one calls the
// watch's callback on a thread of the watch's own, so the callback may take
// locks and wake waiting threads; a second one ends the process at once with
// status 130, for a station that no longer answers.
#include <functional>
#include <memory>

namespace qv::platform {

class StopSignalWatch {
  public:
    // Installs the handlers. The handlers are process-wide: one watch at a
    // time. `onStop` runs once, on the watch's thread.
    explicit StopSignalWatch(std::function<void()> onStop);
    // Puts the previous handlers back and ends the thread.
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
