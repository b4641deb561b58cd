// SPDX-License-Identifier: Apache-2.0
#pragma once
// Sharing between the station's own handles: an exclusive open fails while
// any other handle to the same object is held, and blocks later opens while
// it is held. The kernel enforces the same on SCSI generic nodes across
// processes (O_EXCL); this covers handles of one process everywhere,
// including files and block nodes, where Linux has no such rule. Queries
// (opens without data access) only ask exclusivelyHeld() and claim nothing.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qv::platform::linux_backend {

class ShareRegistry {
  public:
    // false when the claim conflicts with a held one.
    bool acquire(const std::string& key, bool exclusive);
    void release(const std::string& key, bool exclusive);
    bool exclusivelyHeld(const std::string& key);

  private:
    struct Holders {
        int shared = 0;
        bool exclusive = false;
    };
    std::mutex mutex_;
    std::map<std::string, Holders> held_;
};

// One held claim; released when destroyed. Keeps the registry alive, so a
// handle may outlive the platform that opened it.
class ShareClaim {
  public:
    ShareClaim() = default;
    ShareClaim(std::shared_ptr<ShareRegistry> registry, std::string key, bool exclusive)
        : registry_(std::move(registry)), key_(std::move(key)), exclusive_(exclusive) {}
    ~ShareClaim() { release(); }
    ShareClaim(ShareClaim&& other) noexcept
        : registry_(std::move(other.registry_)),
          key_(std::move(other.key_)),
          exclusive_(other.exclusive_) {}
    ShareClaim& operator=(ShareClaim&& other) noexcept {
        if (this != &other) {
            release();
            registry_ = std::move(other.registry_);
            key_ = std::move(other.key_);
            exclusive_ = other.exclusive_;
        }
        return *this;
    }
    ShareClaim(const ShareClaim&) = delete;
    ShareClaim& operator=(const ShareClaim&) = delete;

  private:
    void release() {
        if (registry_) {
            registry_->release(key_, exclusive_);
            registry_.reset();
        }
    }

    std::shared_ptr<ShareRegistry> registry_;
    std::string key_;
    bool exclusive_ = false;
};

}  // namespace qv::platform::linux_backend
