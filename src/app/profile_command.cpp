// SPDX-License-Identifier: Apache-2.0
// qv250-mp profile new|check|show: the profiles of the working directory.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/headless.h"
#include "app/init_command.h"
#include "app/station_init.h"
#include "config/profile_name.h"
#include "config/station_paths.h"
#include "pages/profile_checks.h"
#include "platform/durable_file.h"
#include "platform/ini_store.h"
#include "platform/regular_file.h"
#include "platform/utf8_path.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// A profile is a few kilobytes; anything far larger is not one.
constexpr std::size_t kProfileReadLimit = 1 << 20;

// Carries out one profile action, new, check or show, on a single INI file below the current
// working directory. runProfileCommand first reduces the given name to a plain profile name and
// validates it, then builds the path and hands it to the handler. The QC option decides the folder
// as well as the starter text, the check and the sections shown. New needs the path to be unused,
// while check and show need a regular file there. Each handler returns the exit code.
const char* folderOf(const CliOptions& options) {
    return options.qcProfile ? config::kQcProfileFolderName : config::kProfileFolderName;
}

// The name becomes part of a path here, so it must have passed isPlainProfileName before this is
// called.
std::string profilePath(const CliOptions& options) {
    return config::profileFilePath(config::currentWorkingDirectory(), folderOf(options),
                                   options.profileName);
}

int newProfile(const CliOptions& options, const std::string& path) {
    std::error_code ec;
    // Anything already at the path, a folder as well as a file, ends the command, because the
    // write further down is a replace. The error_code overload returns false on a failed lookup
    // instead of throwing.
    if (fs::exists(platform::pathFromUtf8(path), ec)) {
        std::fprintf(stderr, "qv250-mp: the profile %s exists already\n", path.c_str());
        return kExitRunNotStarted;
    }
    std::string bytes = options.qcProfile ? starterQcProfile() : starterMpProfile();
    if (!options.profileFrom.empty()) {
        std::vector<std::uint8_t> read;
        // The source is read before the folder is created, so an unreadable one leaves nothing
        // behind. Its bytes then replace the starter text unchanged; their content is not examined
        // here.
        if (platform::readRegularFile(options.profileFrom, kProfileReadLimit, read) !=
            platform::RegularFileRead::kRead) {
            std::fprintf(stderr, "qv250-mp: cannot read the profile file %s\n",
                         options.profileFrom.c_str());
            return kExitUsage;
        }
        bytes.assign(read.begin(), read.end());
    }
    fs::create_directories(platform::pathFromUtf8(path).parent_path(), ec);
    // Zero means written; any other value is an error number that the generic category turns into
    // words.
    if (const int error = platform::replaceFileDurably(path, bytes)) {
        std::fprintf(stderr, "qv250-mp: Fail to write %s: %s\n", path.c_str(),
                     std::generic_category().message(error).c_str());
        return kExitWriteFailed;
    }
    std::printf("Profile written: %s\n", path.c_str());
    return kExitOk;
}

int checkProfile(const CliOptions& options, const std::string& path) {
    if (options.qcProfile) {
        // START takes a QC profile's values as they are; it only has to be there.
        std::printf("%s: START accepts it\n", path.c_str());
        return kExitOk;
    }
    const std::vector<std::string> problems =
        pages::mpProfileProblems(config::currentWorkingDirectory(), path, options.slots);
    if (problems.empty()) {
        std::printf("%s: START accepts it\n", path.c_str());
        return kExitOk;
    }
    std::printf("%s: START refuses it:\n", path.c_str());
    for (const std::string& problem : problems) {
        std::printf("  %s\n", problem.c_str());
    }
    // stdout may be buffered when redirected, while stderr is not, so without this flush the
    // summary could appear ahead of the list it sums up.
    std::fflush(stdout);
    std::fprintf(stderr, "qv250-mp: profile %s: %zu problem%s\n", options.profileName.c_str(),
                 problems.size(), problems.size() == 1 ? "" : "s");
    return kExitRunNotStarted;
}

// Prints a fixed set of sections in the order given here, not the order of the file, and leaves
// out sections that are not listed. The path goes first as an INI comment, so the output still
// reads as INI text.
int showProfile(const CliOptions& options, const std::string& path) {
    static const std::vector<std::string> kMpSections = {"Setting", "GUI", "PowerSetting"};
    static const std::vector<std::string> kQcSections = {"QC_SETTING"};
    platform::IniStore ini;
    std::printf("; %s\n", path.c_str());
    for (const std::string& section : options.qcProfile ? kQcSections : kMpSections) {
        const std::vector<std::string> lines = ini.getSection(path, section);
        if (lines.empty()) {
            continue;
        }
        std::printf("[%s]\n", section.c_str());
        for (const std::string& line : lines) {
            std::printf("%s\n", line.c_str());
        }
    }
    return kExitOk;
}

}  // namespace

int runProfileCommand(const CliOptions& given) {
    // The copy lets the name be rewritten, so the path and the messages below all use the reduced
    // form.
    CliOptions options = given;
    // "Line3.ini" names the profile Line3, as its file lists in the chooser.
    options.profileName = config::profileNameOfFile(options.profileName);
    if (!config::isPlainProfileName(options.profileName)) {
        std::fprintf(stderr, "qv250-mp: %s\n",
                     config::refusedNameLine(options.profileName).c_str());
        return kExitUsage;
    }
    const std::string path = profilePath(options);
    if (options.profileAction == ProfileAction::kNew) {
        // Other.ini [LastUsed] trims its values, so such a profile could be
        // made but never selected.
        const std::string& name = options.profileName;
        // front() and back() need a non-empty string, so this relies on the name check above
        // having refused an empty name.
        if (name.front() == ' ' || name.back() == ' ') {
            std::fprintf(stderr,
                         "qv250-mp: the profile name \"%s\" begins or ends with a blank, "
                         "which Other.ini cannot keep\n",
                         name.c_str());
            return kExitUsage;
        }
        return newProfile(options, path);
    }
    std::error_code ec;
    // A missing path, a folder and a failed lookup all give false here and share one message.
    if (!fs::is_regular_file(platform::pathFromUtf8(path), ec)) {
        std::fprintf(stderr, "qv250-mp: no profile %s (%s)\n", options.profileName.c_str(),
                     path.c_str());
        return kExitRunNotStarted;
    }
    // Whatever is not kCheck ends in showProfile, so a further action needs a branch of its own
    // before this line.
    return options.profileAction == ProfileAction::kCheck ? checkProfile(options, path)
                                                          : showProfile(options, path);
}

}  // namespace qv::app
