// SPDX-License-Identifier: Apache-2.0
#pragma once
// Windows outcomes in the platform's numbering. The system's own codes are
// already that numbering; the table only folds the codes Windows has for a
// cause the rest of the station knows by one number (a device that has
// gone is 55, as the Linux back end reports it), like errno in
// src/platform/linux/error_map.cpp. A code the table does not name passes
// through as it is: operators read Windows codes as they stand.
#include <cstdint>

#include "platform/errors.h"

namespace qv::platform::windows_backend {

// GetLastError() of a failed call.
PlatformError errorFromWindows(std::uint32_t error);

// A CONFIGRET of the configuration manager (CR_*).
PlatformError errorFromConfigRet(std::uint32_t result);

}  // namespace qv::platform::windows_backend
