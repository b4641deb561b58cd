#pragma once
#include "platform/unique_fd.h"

namespace qv::platform::linux_backend {

using qv::platform::UniqueFd;

}  // namespace qv::platform::linux_backend
