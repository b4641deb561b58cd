// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace qv::platform {

// Readies the calling thread for sleeps of well under a millisecond; cheap
// to call again.
void prepareFineSleep();

}  // namespace qv::platform
