// SPDX-License-Identifier: Apache-2.0
// The real back end of the Windows build.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/windows/windows_platform.h"

namespace qv::assembly {

std::unique_ptr<platform::Platform> makeRealPlatform(platform::Clock&, std::string&) {
    return std::make_unique<platform::windows_backend::WindowsPlatform>();
}

}  // namespace qv::assembly
