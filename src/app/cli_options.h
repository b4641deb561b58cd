// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line of qv250-mp (see docs/cli.md and --help).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assembly/station_options.h"

namespace qv::app {

enum class Command {
    kWindow,  // no --headless: open the window
    kScan,
    kRun,
    kEraseAll,
    kRelinkAll,
    kSafeRemovalAll,
    kCleanPort,
    kDump,
    kResetRecord,
    kSetPassword,
    kInit,
    kProfile,
    kReport,  // parsed by report_command; here for its usage and --headless
    kHelp,    // helpTopic names the command, "" the whole usage
    kVersion,
};

// What the headless front end prints: the line protocol for scripts, a
// live slot view for people, JSON Lines for programs.
enum class OutputFormat { kLines, kHuman, kJson };

enum class ProfileAction { kNew, kCheck, kShow };

inline constexpr double kMinTimeScale = 0.01;
inline constexpr double kMaxTimeScale = 1000.0;

struct CliOptions {
    bool headless = false;
    std::string workDir;  // empty: the current directory
    // --user-station: the user's own station folder (made on first start).
    bool userStation = false;
    std::string simFile;
    bool simDefault = false;
    // --sim-state: the simulated bridges' flash and plug state are kept here
    // between runs (main() makes it absolute from the current directory).
    std::string simStateDir;
    double timeScale = 1.0;
    bool timeScaleGiven = false;
    bool progress = false;
    std::optional<OutputFormat> format;  // nullopt: human on a terminal, else lines
    Command command = Command::kWindow;
    std::string helpTopic;
    // run
    std::optional<std::uint32_t> modes;   // nullopt: the Other.ini [GUI] boxes
    int slots = 8;                        // also for the maintenance commands
    std::vector<int> deselect;            // 1..8
    std::map<int, std::string> barcodes;  // slot number 1..8 -> text
    // dump
    std::uint32_t dumpAddress = 0;
    // init
    bool demo = false;
    // profile
    ProfileAction profileAction = ProfileAction::kShow;
    std::string profileName;
    std::string profileFrom;  // --from FILE
    bool qcProfile = false;   // --qc: the QC profile of that name
};

struct ParseResult {
    std::optional<CliOptions> options;
    std::string error;  // set when options is empty
};

// The part of the command line that chooses the station to build.
inline assembly::StationOptions stationOptions(const CliOptions& options) {
    return {options.simFile, options.simDefault, options.simStateDir, options.timeScale};
}

// "--name=value" becomes "--name" "value", so every option takes both forms.
std::vector<std::string> splitOptionValues(const std::vector<std::string>& args);

// Before the split: the wrong usage "--headless=1" (a flag given a value),
// or "" when there is none.
std::string flagGivenAValue(const std::vector<std::string>& given);

ParseResult parseCommandLine(const std::vector<std::string>& args);
std::string helpText();
// The usage of one command ("run", "init", ...); "" for a name that has none.
std::string commandHelpText(const std::string& command);

}  // namespace qv::app
