// SPDX-License-Identifier: Apache-2.0
// How long the station file check takes on a large hostile file: 100,000
// keys (or sections) with a repeat at the end. Goal: well under a second
// (the repeat checks are one pass; a quadratic check took about 20 s).
// Usage: bench_station_file [--count N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/station_file.h"

namespace {

double secondsToRefuse(const std::string& text) {
    qv::platform::sim::StationDescription setup;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool accepted = qv::platform::sim::parseStationText(text, "bench.ini", setup, error);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (accepted) {
        std::printf("  unexpectedly accepted\n");
    }
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100000;
    if (argc == 3 && std::string(argv[1]) == "--count") {
        count = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--count N]\n", argv[0]);
        return 2;
    }
    std::string keys = "[Station]\nHubs=1\n";
    std::string sections = "[Station]\nHubs=1\n";
    for (int i = 0; i < count; ++i) {
        keys += "Key" + std::to_string(i) + "=1\n";
        sections += "[Extra" + std::to_string(i) + "]\n";
    }
    keys += "Key0=2\n";
    sections += "[Extra0]\n";
    const double keySeconds = secondsToRefuse(keys);
    const double sectionSeconds = secondsToRefuse(sections);
    std::printf("station file, %d keys with a repeat: refused in %.3f s\n", count, keySeconds);
    std::printf("station file, %d sections with a repeat: refused in %.3f s\n", count,
                sectionSeconds);
    return keySeconds < 1.0 && sectionSeconds < 1.0 ? 0 : 1;
}
