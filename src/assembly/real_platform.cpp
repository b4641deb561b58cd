// SPDX-License-Identifier: Apache-2.0
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"

#ifdef QV_HAVE_LINUX_BACKEND
#include "platform/linux/linux_platform.h"
#endif

namespace qv::assembly {

// Chooses the back end at build time: with QV_HAVE_LINUX_BACKEND defined it returns a Linux
// platform and leaves `error` alone, otherwise it returns nullptr and `error` names the simulation
// options.
std::unique_ptr<platform::Platform> makeRealPlatform(platform::Clock&, std::string& error) {
#ifdef QV_HAVE_LINUX_BACKEND
    (void)error;
    return std::make_unique<platform::linux_backend::LinuxPlatform>();
#else
    error =
        "this build has no real back end (QV_BUILD_LINUX_BACKEND is off); use --sim or "
        "--sim-default";
    return nullptr;
#endif
}

}  // namespace qv::assembly
