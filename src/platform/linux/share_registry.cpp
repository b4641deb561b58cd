// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/share_registry.h"

namespace qv::platform::linux_backend {

bool ShareRegistry::acquire(const std::string& key, bool exclusive) {
    std::lock_guard lock(mutex_);
    Holders& holders = held_[key];  // a conflict implies an entry was there
    // Shared claims coexist: with two held, a third makes the count 3, while an exclusive one is
    // refused.
    if (holders.exclusive || (exclusive && holders.shared > 0)) {
        return false;
    }
    if (exclusive) {
        holders.exclusive = true;
    } else {
        ++holders.shared;
    }
    return true;
}

bool ShareRegistry::exclusivelyHeld(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(key);
    return it != held_.end() && it->second.exclusive;
}

void ShareRegistry::release(const std::string& key, bool exclusive) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(key);
    if (it == held_.end()) {
        return;
    }
    if (exclusive) {
        it->second.exclusive = false;
    } else if (it->second.shared > 0) {
        --it->second.shared;
    }
    if (!it->second.exclusive && it->second.shared == 0) {
        held_.erase(it);
    }
}

}  // namespace qv::platform::linux_backend
