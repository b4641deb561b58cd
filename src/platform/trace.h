// SPDX-License-Identifier: Apache-2.0
#pragma once
// Debug traces ("Find Device\n", "Create handle fail, wrong device path\n"...)
// never reach the operator. The standard sink writes to stderr only when the
// environment has QV250_DEBUG=1; tests capture with CapturingTraceSink.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void write(std::string_view text) = 0;
};

// stderr when QV250_DEBUG=1 at construction, otherwise silent.
class DebugTraceSink final : public TraceSink {
  public:
    DebugTraceSink();
    void write(std::string_view text) override;
    bool enabled() const { return enabled_; }

  private:
    bool enabled_;
    std::mutex mutex_;
};

class CapturingTraceSink final : public TraceSink {
  public:
    void write(std::string_view text) override;
    // Everything written, split at "\n" (the line feed itself left out).
    std::vector<std::string> lines() const;
    std::string all() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

class NullTraceSink final : public TraceSink {
  public:
    void write(std::string_view) override {}
};

}  // namespace qv::platform
