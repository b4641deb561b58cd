// SPDX-License-Identifier: Apache-2.0
#include "app/init_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/headless.h"
#include "app/station_init.h"
#include "platform/utf8_path.h"

namespace qv::app {

// Makes a new station working directory and tells the person at the terminal what to run next. The
// folder is made absolute first, so the printed commands do not depend on where they are typed.
// initStation does the making, and its outcome picks the exit status. Refusals and failures go to
// stderr, the listing and the next command to stdout.
int runInitCommand(const CliOptions& options) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(
        platform::pathFromUtf8(options.workDir.empty() ? std::string(".") : options.workDir), ec);
    // "/home/op/." and "/home/op/" both name "/home/op".
    dir = dir.lexically_normal();
    // Normalising turns "/home/op/." into "/home/op/", whose filename is empty; parent_path then
    // drops the slash. The root has no filename either and stays as it is.
    if (!dir.has_filename() && dir.has_parent_path() && dir != dir.root_path()) {
        dir = dir.parent_path();
    }
    const std::string folder = platform::utf8FromPath(dir);
    const InitResult result = initStation(folder, options.demo);
    switch (result.outcome) {
        case InitOutcome::kStationThere:
            std::fprintf(stderr,
                         "qv250-mp: %s holds a station already (Other.ini); init leaves it "
                         "alone\n",
                         folder.c_str());
            return kExitRunNotStarted;
        case InitOutcome::kFailed:
            std::fprintf(stderr, "qv250-mp: cannot make the station: %s\n", result.error.c_str());
            return kExitWriteFailed;
        case InitOutcome::kMade:
            break;
    }
    std::printf("Station working directory made in %s\n", folder.c_str());
    std::printf("  Other.ini, Profile/, QC Profile/, Log/, FW/, ErrorList.html\n");
    for (const std::string& name : result.kept) {
        std::printf("  %s was there already and is kept as it was\n", name.c_str());
    }
    if (!options.demo) {
        // The quotes keep a folder name with spaces one argument when the line is pasted into a
        // shell.
        std::printf("Next: qv250-mp --workdir '%s' profile new NAME\n", folder.c_str());
        return kExitOk;
    }
    std::printf("  Profile/Demo.ini, QC Profile/Demo.ini, %s, %s (the simulated station)\n",
                kDemoFirmwareFile, kDemoStationFile);
    std::printf("Next: qv250-mp --workdir '%s' --sim '%s/%s' --headless run\n", folder.c_str(),
                folder.c_str(), kDemoStationFile);
    return kExitOk;
}

}  // namespace qv::app
