// SPDX-License-Identifier: Apache-2.0
#pragma once
// A scripted stand-in for a bridge: opens succeed for the listed paths, each
// pass-through request takes the next scripted reply, and every frame and
// outgoing buffer is recorded so tests can check the exact bytes sent.
#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/platform.h"
#include "platform/trace.h"

namespace qv::bridge::testing {

// Plays the device side of the vendor command tests in memory. A test fills the reply queue of a
// ScriptedPlatform and passes the services of a ScriptedStation to the code under test. That code
// opens a path and gets an Object, whose passThrough first records the request, then takes the
// next Reply and applies it to the caller's frame and buffer. Afterwards the test reads the
// recorded requests, open options and handle count directly from the public fields. Platform calls
// outside this path return fixed results.
struct Reply {
    platform::PlatformError error = platform::kSuccess;
    std::vector<std::uint8_t> answer;  // copied to the front of the data buffer
    std::uint8_t scsiStatus = 0;
};

// A failed reply may still carry data, which passThrough copies into the buffer all the same.
// Tests use this to show that a caller ignores data that came with an error.
inline Reply failed(platform::PlatformError error, std::vector<std::uint8_t> answer = {}) {
    return Reply{error, std::move(answer), 0};
}
inline Reply answered(std::vector<std::uint8_t> answer, std::uint8_t scsiStatus = 0) {
    return Reply{platform::kSuccess, std::move(answer), scsiStatus};
}

// Holds copies made before the reply is applied, so later changes to the caller's frame or buffer
// do not show here.
struct SentRequest {
    std::string path;
    platform::RequestFrame frame;
    std::vector<std::uint8_t> data;  // the buffer as handed in
};

class ScriptedPlatform final : public platform::Platform {
  public:
    // A path outside this set fails to open with openError, so tests can use a name such as
    // missing without further setup.
    std::set<std::string> paths{"dev"};
    platform::PlatformError openError = platform::kErrorFileNotFound;
    std::deque<Reply> replies;
    // Left alone, this is a success without data. Set to a failure, it answers every retry too,
    // without queueing one reply per attempt.
    Reply whenEmpty;  // reply once the script has run out
    std::vector<SentRequest> sent;
    std::vector<platform::OpenOptions> openOptions;
    // Open objects still alive; 0 after a call means that the code under test closed what it
    // opened.
    int openHandles = 0;

    // Appends to the queue, so repeated calls extend a script and do not replace it.
    void script(std::initializer_list<Reply> list) { replies.insert(replies.end(), list); }

    platform::OpenResult open(const std::string& path,
                              const platform::OpenOptions& options) override {
        // Recorded before the path is looked up, so attempts that fail to open are counted as
        // well.
        openOptions.push_back(options);
        if (paths.count(path) == 0) {
            return {openError, nullptr};
        }
        // The object keeps a reference to this platform and touches it again in its destructor, so
        // it must not outlive the platform.
        return {platform::kSuccess, std::make_unique<Object>(*this, path)};
    }

    platform::PlatformError listDiskInterfaces(std::vector<platform::DiskInterface>&) override {
        return platform::kSuccess;
    }
    bool locateHubPort(const std::string&, std::string&, int&) override { return false; }
    bool hubPathOpens(const std::string&) override { return false; }
    std::vector<std::string> volumeRoots() override { return {}; }
    platform::OpenResult openVolume(const std::string&, const platform::OpenOptions&) override {
        return {platform::kErrorFileNotFound, nullptr};
    }
    platform::PlatformError volumeInformation(const std::string&,
                                              platform::VolumeInformation&) override {
        return platform::kErrorNotReady;
    }
    platform::PlatformError deleteFile(const std::string&) override {
        return platform::kErrorFileNotFound;
    }
    platform::PlatformError requestEject(const std::string&) override {
        return platform::kErrorGenFailure;
    }
    bool noInstallPending() override { return true; }
    void setVolumeNoticeHandler(std::function<void(const platform::VolumeNotice&)>) override {}
    std::string backendName() const override { return "scripted"; }

  private:
    // Counts itself in and out of openHandles through its constructor and destructor, so the count
    // follows the lifetime of the object.
    struct Object final : platform::OpenObject {
        Object(ScriptedPlatform& owner, std::string path) : owner(owner), path(std::move(path)) {
            ++owner.openHandles;
        }
        ~Object() override { --owner.openHandles; }
        platform::PlatformError passThrough(platform::RequestFrame& frame,
                                            std::span<std::uint8_t> data) override {
            // Must come before the answer is copied, or the record would show the reply in place
            // of what was sent.
            owner.sent.push_back({path, frame, {data.begin(), data.end()}});
            // Taken by value, because pop_front destroys the queued element while its contents are
            // still needed below.
            Reply reply = owner.whenEmpty;
            if (!owner.replies.empty()) {
                reply = owner.replies.front();
                owner.replies.pop_front();
            }
            // The shorter of the two lengths limits the copy. A one-byte answer to a 512-byte read
            // changes only the first byte, and the rest keeps what the caller had put there.
            std::copy_n(reply.answer.begin(), std::min(reply.answer.size(), data.size()),
                        data.begin());
            // Written whatever the error is, so a reply can combine success with a bad SCSI
            // status.
            frame[2] = reply.scsiStatus;
            return reply.error;
        }
        platform::PlatformError deviceNumber(platform::DeviceNumber&) override {
            return platform::kErrorNotSupported;
        }
        platform::PlatformError driveGeometry() override { return platform::kErrorNotSupported; }
        platform::PlatformError partitionInfo() override { return platform::kErrorNotSupported; }
        platform::PlatformError read(std::span<std::uint8_t>, std::uint32_t&) override {
            return platform::kErrorNotSupported;
        }
        platform::PlatformError write(std::span<const std::uint8_t>, std::uint32_t&) override {
            return platform::kErrorNotSupported;
        }
        platform::PlatformError seek(std::int64_t, bool) override {
            return platform::kErrorNotSupported;
        }
        platform::PlatformError flush() override { return platform::kSuccess; }
        platform::PlatformError setCompressionOff() override { return platform::kSuccess; }

        ScriptedPlatform& owner;
        std::string path;
    };
};

// Services around a ScriptedPlatform with a manual clock and captured traces.
struct ScriptedStation {
    ScriptedPlatform platform;
    platform::ManualClock clock;
    platform::CapturingTraceSink trace;
    platform::IniStore ini;
    // Built from the four members above, which are initialised first because they are declared
    // first; this one has to stay last.
    platform::Services services{platform, clock, trace, ini};
};

// The 16-byte command block inside a recorded frame.
inline std::vector<std::uint8_t> cdbOf(const platform::RequestFrame& frame) {
    // The end offset 44 is excluded, which leaves the bytes 28 to 43.
    return {frame.begin() + 28, frame.begin() + 44};
}

// Puts four bytes together with the lowest first, so 00 02 00 00 gives 512. The top byte is
// widened to unsigned before the shift, since a value of 0x80 or more would not fit a signed int
// there. The frame must hold at least at + 4 bytes.
inline std::uint32_t le32(const platform::RequestFrame& frame, std::size_t at) {
    return frame[at] | (frame[at + 1] << 8) | (frame[at + 2] << 16) |
           (static_cast<std::uint32_t>(frame[at + 3]) << 24);
}

}  // namespace qv::bridge::testing
