// SPDX-License-Identifier: Apache-2.0
#pragma once
// Volume arrivals and removals from the configuration manager
// (CM_Register_Notification on the volume interface class). The system
// calls back on a thread of its own; the handler is called there. Where the
// system has no such notification (Wine 8 exports it as a stub that aborts
// the process), a thread of ours watches the drive letters instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/platform.h"

namespace qv::platform::windows_backend {

class VolumeNotices {
  public:
    VolumeNotices();
    ~VolumeNotices();
    VolumeNotices(const VolumeNotices&) = delete;
    VolumeNotices& operator=(const VolumeNotices&) = delete;

    // Registers on the first handler; a null handler stops the calls.
    void setHandler(std::function<void(const VolumeNotice&)> handler);

    // From the system's callback: one interface came or went.
    void interfaceChanged(bool arrival);

  private:
    struct Registration;
    void watchDriveLetters(std::stop_token stop);

    std::mutex mutex_;
    std::function<void(const VolumeNotice&)> handler_;
    std::uint32_t knownDrives_ = 0;
    std::unique_ptr<Registration> registration_;
    std::jthread watcher_;  // last: stopped before the rest goes
};

}  // namespace qv::platform::windows_backend
