// SPDX-License-Identifier: Apache-2.0
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::platform {

// Sends trace text to stderr or keeps it in memory, with a mutex in each sink guarding its output.
// The stderr sink settles whether it is on in its constructor, so a later change of the
// environment has no effect. The capturing sink stores each write as its own piece.
DebugTraceSink::DebugTraceSink() {
    const char* flag =
        std::getenv("QV250_DEBUG");  // NOLINT(concurrency-mt-unsafe): read once at start
    enabled_ = flag != nullptr && std::strcmp(flag, "1") == 0;
}

void DebugTraceSink::write(std::string_view text) {
    if (!enabled_ || text.empty()) {
        return;
    }
    // One lock per write keeps traces of parallel slots from interleaving.
    std::lock_guard lock(mutex_);
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
}

void CapturingTraceSink::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
}

std::vector<std::string> CapturingTraceSink::lines() const {
    // Joined first, so a line written in parts comes back whole; all() takes the lock, which must
    // not be held here already.
    const std::string text = all();
    std::vector<std::string> result;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        // "a\n\nb" gives "a", "" and "b"; a final line feed adds no empty line.
        if (end == std::string::npos) {
            result.push_back(text.substr(begin));
            break;
        }
        result.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return result;
}

std::string CapturingTraceSink::all() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& t : texts_) {
        text += t;
    }
    return text;
}

void CapturingTraceSink::clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
}

}  // namespace qv::platform
