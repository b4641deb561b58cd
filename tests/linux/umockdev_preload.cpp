// The fake USB tree needs umockdev's preload library in the process from
// the start. Rather than depend on being started by umockdev-wrapper, the
// test binary re-runs itself with the library preloaded (after the
// sanitizer runtime, which must come first when there is one). A marker
// variable stops the loop when the library cannot be loaded; the tests that
// need it then skip.
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr const char* kMarker = "QV_UMOCKDEV_REEXEC";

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
    if (std::getenv(kMarker) != nullptr || argv == nullptr) {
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
