// SPDX-License-Identifier: Apache-2.0
// The stop signal as an event: the first SIGINT or SIGTERM calls back on the
// watch's thread, a second one ends the process with 130, and the previous
// handlers are back once the watch is gone.
#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::platform {
namespace {

void (*currentHandler(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(StopSignalWatch, EachSignalCallsBackOnTheWatchThreadOnce) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::mutex mutex;
        std::condition_variable called;
        int calls = 0;
        std::thread::id caller;
        void (*const before)(int) = currentHandler(signal);
        {
            const StopSignalWatch watch([&] {
                std::lock_guard lock(mutex);
                ++calls;
                caller = std::this_thread::get_id();
                called.notify_all();
            });
            ::raise(signal);
            std::unique_lock lock(mutex);
            // Generous: the callback follows at once, this only ends a hang.
            ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; }));
            EXPECT_EQ(calls, 1);
            EXPECT_NE(caller, std::this_thread::get_id());
        }
        EXPECT_EQ(currentHandler(signal), before);
    }
}

TEST(StopSignalWatchDeathTest, ASecondSignalEndsTheProcessWith130) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const StopSignalWatch watch([] {});
            ::raise(SIGTERM);
            ::raise(SIGINT);
            std::this_thread::sleep_for(std::chrono::seconds(10));
        },
        ::testing::ExitedWithCode(130), "");
}

}  // namespace
}  // namespace qv::platform
