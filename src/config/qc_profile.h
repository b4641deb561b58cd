// SPDX-License-Identifier: Apache-2.0
#pragma once
// A QC profile: one INI file per profile in the "QC Profile" folder, section
// QC_SETTING with a label and four numbers for each disk type.
#include <string>

#include "platform/ini_store.h"
#include "station/run_request.h"

namespace qv::config {

// Missing keys read as 0 and missing labels as empty.
station::QcSettings loadQcSettings(platform::IniStore& ini, const std::string& path);
// The fifteen keys in stored order (labels PATA, SATA, mPATA, then the
// PATA_, SATA_ and mPATA_ numbers) as one replace; with `readBack` (the
// settings as last read from or written to the file) only those that differ
// from it. Returns 0 or the errno of the failure.
int saveQcSettings(platform::IniStore& ini, const std::string& path,
                   const station::QcSettings& settings,
                   const station::QcSettings* readBack = nullptr);

}  // namespace qv::config
