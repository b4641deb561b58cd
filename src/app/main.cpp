// qv250-mp: the station window, or the same station headless.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli_options.h"
#include "app/headless.h"
#include "app/report_command.h"
#include "app/version.h"
#include "config/other_ini.h"
#include "config/station_paths.h"
#include "platform/ini_store.h"
#include "platform/password_hash.h"
#include "platform/single_instance.h"

#ifdef QV_HAVE_GUI
#include "app/gui_main.h"
#include "ui/report_html.h"
#endif

namespace {

constexpr const char* kInstanceName = "Quorvane MP Tool.exe";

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
    // With the lock held no write of this station is in flight, so any temp
    // file of ours is one a killed write left behind.
    qv::config::removeStaleSettingsTempFiles(qv::config::currentWorkingDirectory());
    qv::platform::IniStore ini;
    qv::config::OtherIni other(ini, qv::config::OtherIni::pathInCurrentDirectory());
    other.setPasswordHash(*hash);
    if (other.passwordHash() != *hash) {
        std::fprintf(stderr, "qv250-mp: could not write %s\n", other.path().c_str());
        return qv::app::kExitStartupRefused;
    }
    std::printf("Station password set in %s\n", other.path().c_str());
    return qv::app::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--version") {
        std::printf("qv250-mp %s\n", qv::app::kVersion);
        return qv::app::kExitOk;
    }
    if (qv::app::isReportCommand(args)) {
#ifdef QV_HAVE_GUI
        return qv::app::runReportCommand(args, qv::ui::writeHtmlReport);
#else
        return qv::app::runReportCommand(args, nullptr);
#endif
    }
    const qv::app::ParseResult parsed = qv::app::parseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "qv250-mp: %s\n(try --help)\n", parsed.error.c_str());
        return qv::app::kExitUsage;
    }
    qv::app::CliOptions options = *parsed.options;
    if (options.command == qv::app::Command::kHelp) {
        std::fputs(qv::app::helpText().c_str(), stdout);
        return qv::app::kExitOk;
    }
    // Named from where the command was typed, like any other path argument,
    // before --workdir moves the process.
    for (std::string* path : {&options.simFile, &options.simStateDir}) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(*path, ec);
        if (!path->empty() && !ec) {
            *path = absolute.string();
        }
    }
    if (!options.workDir.empty()) {
        std::error_code ec;
        std::filesystem::current_path(options.workDir, ec);
        if (ec) {
            std::fprintf(stderr, "qv250-mp: cannot use working directory %s: %s\n",
                         options.workDir.c_str(), ec.message().c_str());
            return qv::app::kExitUsage;
        }
    }
    if (options.command == qv::app::Command::kSetPassword) {
        return setPassword();
    }

    // The instance lock comes first: a second instance leaves whatever its
    // Other.ini says, with a word on stderr only (the window shows nothing).
    qv::platform::SingleInstanceLock instance(kInstanceName);
    if (!instance.acquired()) {
        std::fprintf(stderr, "qv250-mp: %s\n", qv::platform::refusalText(instance).c_str());
        return qv::app::kExitStartupRefused;
    }
    // With the lock held no write of this station is in flight, so any temp
    // file of ours is one a killed write left behind.
    qv::config::removeStaleSettingsTempFiles(qv::config::currentWorkingDirectory());
    qv::platform::IniStore ini;
    qv::config::OtherIni other(ini, qv::config::OtherIni::pathInCurrentDirectory());
    if (!other.interfaceAccepted()) {
        if (options.headless) {
            std::puts("BOX Wrong _Interface_ value in Other.ini");
        }
#ifdef QV_HAVE_GUI
        else {
            qv::app::showStartupMessage(argc, argv, "Wrong _Interface_ value in Other.ini");
        }
#endif
        return qv::app::kExitStartupRefused;
    }
    if (options.headless) {
        return qv::app::runHeadless(options);
    }
#ifdef QV_HAVE_GUI
    return qv::app::runWindow(argc, argv, options);
#else
    std::fprintf(stderr, "qv250-mp: this build has no window; use --headless\n");
    return qv::app::kExitUsage;
#endif
}
