// SPDX-License-Identifier: Apache-2.0
// qv250-mp: the station window, or the same station headless.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli_options.h"
#include "app/headless.h"
#include "app/init_command.h"
#include "app/line_commands.h"
#include "app/report_command.h"
#include "app/station_init.h"
#include "config/other_ini.h"
#include "config/station_paths.h"
#include "platform/command_line.h"
#include "platform/ini_store.h"
#include "platform/password_hash.h"
#include "platform/single_instance.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "records/slot_journal.h"
#include "station/version.h"

#ifdef QV_HAVE_GUI
#include "app/gui_main.h"
#include "ui/report_html.h"
#endif

namespace {

constexpr const char* kInstanceName = "Quorvane MP Tool.exe";
constexpr const char* kWrongInterfaceText = "Wrong _Interface_ value in Other.ini";
constexpr const char* kNoUserFolderText = "no user data folder (neither XDG_DATA_HOME nor HOME)";

int setPassword() {
    if (!qv::platform::passwordHashingAvailable()) {
        std::fprintf(stderr,
                     "qv250-mp: this build cannot set a station password (no libsodium; see "
                     "docs/windows.md)\n");
        return qv::app::kExitStartupRefused;
    }
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::fprintf(stderr, "qv250-mp: no password on standard input\n");
        return qv::app::kExitUsage;
    }
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty()) {
        std::fprintf(stderr, "qv250-mp: the station password cannot be empty\n");
        return qv::app::kExitUsage;
    }
    const auto hash = qv::platform::hashPassword(password);
    if (!hash) {
        std::fprintf(stderr, "qv250-mp: the password could not be hashed\n");
        return qv::app::kExitStartupRefused;
    }
    qv::platform::IniStore ini;
    qv::config::OtherIni other(ini, qv::config::OtherIni::pathInCurrentDirectory());
    const int error = other.setPasswordHash(*hash);
    if (error != 0 || other.passwordHash() != *hash) {
        std::fprintf(stderr, "qv250-mp: could not write %s: %s\n", other.path().c_str(),
                     std::strerror(error != 0 ? error : EIO));
        return qv::app::kExitWriteFailed;
    }
    std::printf("Station password set in %s\n", other.path().c_str());
    return qv::app::kExitOk;
}

int printUsage(const qv::app::CliOptions& options) {
    const std::string text = options.helpTopic.empty()
                                 ? qv::app::helpText()
                                 : qv::app::commandHelpText(options.helpTopic);
    std::fputs(text.c_str(), stdout);
    return qv::app::kExitOk;
}

// Paths on the command line are named from where it was typed, before
// --workdir moves the process.
void makePathsAbsolute(qv::app::CliOptions& options) {
    for (std::string* path : {&options.simFile, &options.simStateDir, &options.profileFrom}) {
        std::error_code ec;
        const std::filesystem::path absolute =
            std::filesystem::absolute(qv::platform::pathFromUtf8(*path), ec);
        if (!path->empty() && !ec) {
            *path = qv::platform::utf8FromPath(absolute);
        }
    }
}

// --user-station: the folder, made by init's own code when it holds no
// station yet. 0, or the exit status of the failure.
int chooseUserStation(qv::app::CliOptions& options, bool& made) {
    options.workDir = qv::app::userStationFolder();
    if (options.workDir.empty()) {
        std::fprintf(stderr, "qv250-mp: %s\n", kNoUserFolderText);
        return qv::app::kExitStartupRefused;
    }
    const qv::app::InitResult result = qv::app::initStation(options.workDir, false);
    if (result.outcome == qv::app::InitOutcome::kFailed) {
        std::fprintf(stderr, "qv250-mp: cannot make the station: %s\n", result.error.c_str());
        return qv::app::kExitWriteFailed;
    }
    made = result.outcome == qv::app::InitOutcome::kMade;
    return qv::app::kExitOk;
}

int enterWorkDir(const qv::app::CliOptions& options) {
    if (options.workDir.empty()) {
        return qv::app::kExitOk;
    }
    std::error_code ec;
    std::filesystem::current_path(qv::platform::pathFromUtf8(options.workDir), ec);
    if (ec) {
        std::fprintf(stderr, "qv250-mp: cannot use working directory %s: %s\n",
                     options.workDir.c_str(), ec.message().c_str());
        return qv::app::kExitStartupRefused;
    }
    return qv::app::kExitOk;
}

int refuseInterface(const qv::app::CliOptions& options, int argc, char** argv) {
    const std::string where = qv::config::OtherIni::pathInCurrentDirectory();
    std::fprintf(stderr, "qv250-mp: %s (%s; qv250-mp init makes a new working directory)\n",
                 kWrongInterfaceText, where.c_str());
    if (options.headless) {
        std::printf("BOX %s\n", kWrongInterfaceText);
    }
#ifdef QV_HAVE_GUI
    else {
        qv::app::showStartupMessage(argc, argv, kWrongInterfaceText);
    }
#else
    (void)argc;
    (void)argv;
#endif
    return qv::app::kExitStartupRefused;
}

// A second instance leaves everything as it is, with a word on stderr only.
int refuseSecondInstance(const qv::platform::SingleInstanceLock& instance) {
    std::fprintf(stderr, "qv250-mp: %s\n", qv::platform::refusalText(instance).c_str());
    return qv::app::kExitStartupRefused;
}

// The instance lock is per user: a station folder that two users or two
// machines share takes its own lock too, or two stations there would hand
// out the same serials and append to the same tables. A folder where the
// lock file cannot be made (read-only, full) is left to the writes' own
// messages; a folder that is no station gets no Journal/ from it.
std::string folderLockPath() {
    std::error_code ec;
    if (std::filesystem::exists(
            qv::platform::pathFromUtf8(qv::config::OtherIni::pathInCurrentDirectory()), ec)) {
        std::filesystem::create_directory(
            qv::platform::pathFromUtf8(qv::records::kJournalFolderName), ec);
    }
    return std::string(qv::records::kJournalFolderName) + "/station.lock";
}

bool folderHeldElsewhere(const qv::platform::SingleInstanceLock& folder) {
    if (folder.state() != qv::platform::SingleInstanceLock::State::kHeldElsewhere) {
        return false;
    }
    std::string text = "a station already runs in this working directory";
    if (folder.holderPid() > 0) {
        text += " (process " + std::to_string(folder.holderPid()) + ")";
    }
    std::fprintf(stderr, "qv250-mp: %s\n", text.c_str());
    return true;
}

// The station itself: the instance lock, the Interface check, then the
// window or the headless command; set-password under the same lock.
int runStation(const qv::app::CliOptions& options, bool madeNow, int argc, char** argv) {
    // The instance lock comes first, for set-password too: a second instance
    // leaves whatever its Other.ini says (and its temporary files), with a
    // word on stderr only (the window shows nothing).
    qv::platform::SingleInstanceLock instance(kInstanceName);
    if (!instance.acquired()) {
        return refuseSecondInstance(instance);
    }
    const auto folder = qv::platform::SingleInstanceLock::atPath(folderLockPath());
    if (folderHeldElsewhere(folder)) {
        return qv::app::kExitStartupRefused;
    }
    // With the locks held no write of this station is in flight, so any temp
    // file of ours is one a killed write left behind.
    qv::config::removeStaleSettingsTempFiles(qv::config::currentWorkingDirectory());
    // Records waiting in Journal/ are left to the next station start: only
    // a station has the line's link, without which their rows would be lost.
    if (options.command == qv::app::Command::kSetPassword) {
        return setPassword();
    }
    qv::platform::IniStore ini;
    qv::config::OtherIni other(ini, qv::config::OtherIni::pathInCurrentDirectory());
    if (!other.interfaceAccepted()) {
        return refuseInterface(options, argc, argv);
    }
    if (options.headless) {
        return qv::app::runHeadless(options);
    }
#ifdef QV_HAVE_GUI
    return qv::app::runWindow(argc, argv, options, madeNow);
#else
    (void)madeNow;
    std::fprintf(stderr, "qv250-mp: this build has no window; use --headless\n");
    return qv::app::kExitUsage;
#endif
}

// profile new writes into the station's folders, so it waits for no station
// as every writing command does (a station starting meanwhile would also
// take its temporary file for a killed write's and remove it). check and
// show only read files that are replaced whole, so they stay lock-free and
// usable beside a running station.
int profile(const qv::app::CliOptions& options) {
    if (options.profileAction != qv::app::ProfileAction::kNew) {
        return qv::app::runProfileCommand(options);
    }
    qv::platform::SingleInstanceLock instance(kInstanceName);
    if (!instance.acquired()) {
        return refuseSecondInstance(instance);
    }
    const auto folder = qv::platform::SingleInstanceLock::atPath(folderLockPath());
    if (folderHeldElsewhere(folder)) {
        return qv::app::kExitStartupRefused;
    }
    return qv::app::runProfileCommand(options);
}

int report(const std::vector<std::string>& args) {
#ifdef QV_HAVE_GUI
    return qv::app::runReportCommand(args, qv::ui::writeHtmlReport);
#else
    return qv::app::runReportCommand(args, nullptr);
#endif
}

// Whatever a command prints (the usage, a report, a profile, a trace) is
// its result: output that never arrived (a full disk, /dev/full) is a
// failed write, not a success. The headless station checks its own output
// and has said so already when it returns a failed write.
int withStandardOutputChecked(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno != 0 ? errno : EIO;
    if ((flushed && std::ferror(stdout) == 0) ||
        (status != qv::app::kExitOk && status != qv::app::kExitSlotFailed)) {
        return status;
    }
    std::fprintf(stderr, "qv250-mp: could not write standard output: %s\n", std::strerror(error));
    return qv::app::kExitWriteFailed;
}

int runCommand(int argc, char** argv) {
    using qv::app::Command;
    qv::platform::prepareConsoleText();
    const std::vector<std::string> given = qv::platform::utf8Arguments(argc, argv);
    if (const std::string wrong = qv::app::flagGivenAValue(given); !wrong.empty()) {
        std::fprintf(stderr, "qv250-mp: %s\n(try --help)\n", wrong.c_str());
        return qv::app::kExitUsage;
    }
    const std::vector<std::string> args = qv::app::splitOptionValues(given);
    if (qv::app::isReportCommand(args)) {
        return report(args);
    }
    if (qv::app::isLineCommand(args)) {
        return qv::app::runLineCommand(args);
    }
    const qv::app::ParseResult parsed = qv::app::parseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "qv250-mp: %s\n(try --help)\n", parsed.error.c_str());
        return qv::app::kExitUsage;
    }
    qv::app::CliOptions options = *parsed.options;
    switch (options.command) {
        case Command::kHelp:
            return printUsage(options);
        case Command::kVersion:
            std::printf("qv250-mp %s\n", qv::station::kVersion);
            return qv::app::kExitOk;
        case Command::kReport:
            return report(args);
        case Command::kInit:
            // Its folder may not exist yet: init makes it.
            if (options.userStation) {
                options.workDir = qv::app::userStationFolder();
                if (options.workDir.empty()) {
                    std::fprintf(stderr, "qv250-mp: %s\n", kNoUserFolderText);
                    return qv::app::kExitStartupRefused;
                }
            }
            return qv::app::runInitCommand(options);
        default:
            break;
    }
    makePathsAbsolute(options);
    bool madeNow = false;
    if (options.userStation) {
        if (const int status = chooseUserStation(options, madeNow)) {
            return status;
        }
    }
    if (const int status = enterWorkDir(options)) {
        return status;
    }
    if (options.command == Command::kProfile) {
        return profile(options);
    }
    return runStation(options, madeNow, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    return withStandardOutputChecked(runCommand(argc, argv));
}
