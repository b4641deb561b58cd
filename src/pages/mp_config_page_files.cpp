// SPDX-License-Identifier: Apache-2.0
// The MP page's writes to its profile file: key by key over the current
// profile, with the serial counter reconciled against other programs.
#include "config/profile_name.h"
#include "config/station_paths.h"
#include "pages/mp_config_page_model.h"
#include "records/serial_number.h"
#include "station/write_failure.h"

namespace qv::pages {

int MpConfigPageModel::saveTo(const std::string& fileName, int chooserIndex,
                              const config::MpProfile& values) {
    std::optional<std::string> source;
    if (!currentName_.empty()) {
        source = currentProfilePath();
    }
    const std::string target = profileFolder_ + "/" + fileName;
    const bool current = source && *source == target;
    config::MpProfile toWrite = values;
    bool changedElsewhere = false;
    if (current) {
        config::MpProfile onDisk = readBack_;
        config::loadMpProfile(services_.ini, target, onDisk);
        changedElsewhere = !config::samePageKeys(onDisk, readBack_);
        reconcileSerial(toWrite, {onDisk.serialText, onDisk.serialRange});
    }
    const int error = config::saveMpProfile(services_.ini, target, source, toWrite, chooserIndex,
                                            current ? &readBack_ : nullptr);
    saveFailure_.clear();
    if (error != 0) {
        const std::string file = std::string(config::kProfileFolderName) + "/" + fileName;
        saveFailure_ = station::writeFailureText(file, error);
        station::postWriteFailure(sink_, file, error);
        return error;
    }
    if (changedElsewhere) {
        // Keys another program changed and the page did not are the file's
        // now: the page shows and runs what the file holds.
        load();
    } else if (current) {
        readBack_ = toWrite;
    }
    return 0;
}

bool MpConfigPageModel::reconcileSerial(config::MpProfile& values,
                                        const config::StoredSerial& onDisk) {
    if (currentName_.empty() || serials_.countsOnLine(values.serialType, values.chipOperation) ||
        !records::isIncreasingSerialType(values.serialType)) {
        return false;
    }
    const config::StoredSerial read{readBack_.serialText, readBack_.serialRange};
    if (onDisk == read) {
        return false;
    }
    const config::SerialReconciliation kept = config::reconcileSerial(
        std::string(config::kProfileFolderName) + "/" + currentName_ + ".ini", read, onDisk,
        {values.serialText, values.serialRange});
    for (const std::string& line : kept.lines) {
        station::postMessageLine(sink_, line, station::LineKind::kAlert);
    }
    values.serialText = kept.kept.text;
    values.serialRange = kept.kept.range;
    // What the file holds now is what the save compares with.
    readBack_.serialText = onDisk.text;
    readBack_.serialRange = onDisk.range;
    return true;
}

}  // namespace qv::pages
