#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"

namespace qv::app {

// The Linux back end is chosen here once it is part of the build.
std::unique_ptr<platform::Platform> makeRealPlatform(platform::Clock&, std::string& error) {
    error = "the real Linux back end is not available in this build; use --sim or --sim-default";
    return nullptr;
}

}  // namespace qv::app
