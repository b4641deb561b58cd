// SPDX-License-Identifier: Apache-2.0
// The fake USB tree needs umockdev's preload library in the process from
// the start. Rather than depend on being started by umockdev-wrapper, the
// test binary re-runs itself with the library preloaded (after the
// sanitizer runtime, which must come first when there is one). A marker
// variable stops the loop when the library cannot be loaded; the tests that
// need it then skip.
//
// Runs of the real-device tests alone (ctest runs every test on its own
// with a filter) stay without the library: outside a bench it reports
// ENOENT for any failed open of a /dev node, where those tests must see the
// kernel's own errno.
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr const char* kMarker = "QV_UMOCKDEV_REEXEC";
constexpr const char* kRealDeviceSuite = "LoopVolume";

bool onlyRealDeviceTests(char** argv) {
    constexpr std::string_view option = "--gtest_filter=";
    for (char** arg = argv + 1; *arg != nullptr; ++arg) {
        const std::string_view text(*arg);
        if (text.substr(0, option.size()) != option) {
            continue;
        }
        std::string_view patterns = text.substr(option.size());
        patterns = patterns.substr(0, patterns.find('-'));  // the positive part
        if (patterns.empty()) {
            return false;
        }
        while (!patterns.empty()) {
            const std::string_view pattern = patterns.substr(0, patterns.find(':'));
            if (pattern.substr(0, std::strlen(kRealDeviceSuite)) != kRealDeviceSuite) {
                return false;
            }
            patterns.remove_prefix(std::min(patterns.size(), pattern.size() + 1));
        }
        return true;
    }
    return false;
}

int findSanitizerRuntime(dl_phdr_info* info, size_t, void* data) {
    const char* name = info->dlpi_name;
    if (name != nullptr && (std::strstr(name, "libasan.so") != nullptr ||
                            std::strstr(name, "libtsan.so") != nullptr)) {
        *static_cast<std::string*>(data) = name;
        return 1;
    }
    return 0;
}

__attribute__((constructor)) void rerunWithPreload(int, char** argv, char**) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr) {
        return;
    }
    if (std::getenv(kMarker) != nullptr || argv == nullptr || onlyRealDeviceTests(argv)) {
        return;
    }
    std::string runtime;
    dl_iterate_phdr(findSanitizerRuntime, &runtime);
    std::string value = runtime.empty() ? kPreload : runtime + ":" + kPreload;
    if (preload != nullptr && *preload != '\0') {
        value += std::string(":") + preload;
    }
    setenv("LD_PRELOAD", value.c_str(), 1);
    setenv(kMarker, "1", 1);
    execv("/proc/self/exe", argv);
    // Could not re-run: carry on without the preload.
}

}  // namespace
