// SPDX-License-Identifier: Apache-2.0
#pragma once
// The headless front end's text form of each notification the engine posts.
#include <cstdio>
#include <string>

#include "station/notifications.h"

namespace qv::app {

// The headless output line of a notification, or "" for one it does not
// print (PROGRESS only with --progress).
std::string notificationLine(const station::Notification& notification, bool progress);

}  // namespace qv::app
