// SPDX-License-Identifier: Apache-2.0
// The self-pipe form: the handler only counts and writes one byte, the
// watch's thread reads it and calls back outside the handler.
#include "platform/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace qv::platform {

namespace {

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

// The handler reaches the watch only through these.
std::atomic<int> g_pipeWrite{-1};
std::atomic<int> g_signals{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int) {
    const int savedErrno = errno;
    if (g_signals.fetch_add(1) >= 1) {
        ::_exit(130);
    }
    const int fd = g_pipeWrite.load();
    if (fd >= 0) {
        const char byte = kSignalled;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct StopSignalWatch::Impl {
    int readFd = -1;
    int writeFd = -1;
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    std::thread thread;
};

StopSignalWatch::StopSignalWatch(std::function<void()> onStop) : impl_(std::make_unique<Impl>()) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;  // no watch: the default actions stay, which still end the run
    }
    impl_->readFd = fds[0];
    impl_->writeFd = fds[1];
    // A full pipe must not block the handler: one byte is news enough.
    ::fcntl(impl_->writeFd, F_SETFL, O_NONBLOCK);
    g_signals.store(0);
    g_pipeWrite.store(impl_->writeFd);
    impl_->thread = std::thread([fd = impl_->readFd, onStop = std::move(onStop)] {
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(fd, &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || byte == kQuit) {
                return;
            }
            onStop();
        }
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &impl_->previousInt);
    ::sigaction(SIGTERM, &action, &impl_->previousTerm);
}

StopSignalWatch::~StopSignalWatch() {
    if (impl_->writeFd < 0) {
        return;
    }
    ::sigaction(SIGINT, &impl_->previousInt, nullptr);
    ::sigaction(SIGTERM, &impl_->previousTerm, nullptr);
    g_pipeWrite.store(-1);
    const char byte = kQuit;
    while (::write(impl_->writeFd, &byte, 1) < 0 && errno == EINTR) {
    }
    impl_->thread.join();
    ::close(impl_->readFd);
    ::close(impl_->writeFd);
}

}  // namespace qv::platform
