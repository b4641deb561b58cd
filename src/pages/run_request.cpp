// SPDX-License-Identifier: Apache-2.0
#include "pages/run_request.h"

namespace qv::pages {

station::RunSettings toRunSettings(const RunRequest& request) {
    station::RunSettings run;
    run.operations = request.operations;
    run.logFormat = static_cast<station::LogFormat>(request.logFormat);
    run.logNaming = request.logNaming;
    run.profileName = request.profileName;
    run.isoPath = request.isoPath;
    run.fwPath = request.fwPath;
    run.settingImage = request.settingImage;
    run.serialStart = request.serialStart;
    run.setupType = static_cast<station::SetupType>(request.setupType);
    run.serialType = static_cast<station::SerialType>(request.serialType);
    run.fwAddress = request.fwAddress;
    run.fwData = request.fwData;
    run.fwLength = request.fwLength;
    run.vidText = request.vidText;
    run.pidText = request.pidText;
    run.productText = request.productText;
    run.manufacturerText = request.manufacturerText;
    run.revisionText = request.revisionText;
    run.serialText = request.serialText;
    run.fwVersionText = request.fwVersionText;
    run.verifyItems = request.verifyItems;
    run.diskOperations = request.diskOperations;
    return run;
}

}  // namespace qv::pages
