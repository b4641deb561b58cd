#pragma once
// A QC profile: one INI file per profile in the "QC Profile" folder, section
// QC_SETTING with a label and four numbers for each disk type.
#include <string>

#include "platform/ini_store.h"
#include "station/run_settings.h"

namespace qv::config {

// Missing keys read as 0 and missing labels as empty.
station::QcSettings loadQcSettings(platform::IniStore& ini, const std::string& path);
// The fifteen keys in stored order (labels PATA, SATA, mPATA, then the
// PATA_, SATA_ and mPATA_ numbers) as one replace.
bool saveQcSettings(platform::IniStore& ini, const std::string& path,
                    const station::QcSettings& settings);

}  // namespace qv::config
