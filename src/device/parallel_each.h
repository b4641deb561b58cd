// SPDX-License-Identifier: Apache-2.0
#pragma once
// Runs fn(0) .. fn(count - 1) on a thread each and waits for all of them.
// Work on bridges waits mostly on the bridges themselves, so eight at once
// take about as long as one. Where no thread can be had, the rest run here.
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace qv::device {

template <typename Fn>
void forEachInParallel(std::size_t count, Fn&& fn) {
    std::vector<std::jthread> workers;  // joined on return
    workers.reserve(count);
    std::size_t started = 0;
    for (; started < count; ++started) {
        try {
            workers.emplace_back([&fn, started] { fn(started); });
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::size_t i = started; i < count; ++i) {
        fn(i);
    }
}

}  // namespace qv::device
