// SPDX-License-Identifier: Apache-2.0
// The console control handler runs on a thread the system makes for it; it
// only counts and sets an event, and the watch's thread calls back.
#include "platform/stop_signal.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace qv::platform {

namespace {

std::atomic<HANDLE> g_stopEvent{nullptr};
std::atomic<int> g_signals{0};

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            break;
        default:
            return FALSE;
    }
    if (g_signals.fetch_add(1) >= 1) {
        ::ExitProcess(130);
    }
    if (const HANDLE event = g_stopEvent.load()) {
        ::SetEvent(event);
    }
    return TRUE;
}

}  // namespace

struct StopSignalWatch::Impl {
    HANDLE stopEvent = nullptr;
    HANDLE quitEvent = nullptr;
    std::thread thread;
};

StopSignalWatch::StopSignalWatch(std::function<void()> onStop) : impl_(std::make_unique<Impl>()) {
    impl_->stopEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl_->quitEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (impl_->stopEvent == nullptr || impl_->quitEvent == nullptr) {
        return;  // no watch: Ctrl+C keeps its default action
    }
    g_signals.store(0);
    g_stopEvent.store(impl_->stopEvent);
    impl_->thread =
        std::thread([stop = impl_->stopEvent, quit = impl_->quitEvent, onStop = std::move(onStop)] {
            const HANDLE events[2] = {quit, stop};
            while (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                onStop();
            }
        });
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignalWatch::~StopSignalWatch() {
    if (impl_->thread.joinable()) {
        ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
        g_stopEvent.store(nullptr);
        ::SetEvent(impl_->quitEvent);
        impl_->thread.join();
    }
    for (const HANDLE event : {impl_->stopEvent, impl_->quitEvent}) {
        if (event != nullptr) {
            ::CloseHandle(event);
        }
    }
}

}  // namespace qv::platform
