// SPDX-License-Identifier: Apache-2.0
#include "app/cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace qv::app {
namespace {

// A usage error when set.
using Failure = std::optional<std::string>;

class Cursor {
  public:
    explicit Cursor(const std::vector<std::string>& args) : args_(args) {}
    bool done() const { return i_ >= args_.size(); }
    const std::string& peek() const { return args_[i_]; }
    const std::string& take() { return args_[i_++]; }
    // The value after the option just taken; false when there is none.
    bool value(std::string& out) {
        if (done()) {
            return false;
        }
        out = take();
        return true;
    }
    bool restHas(const char* a, const char* b) const {
        for (std::size_t j = i_; j < args_.size(); ++j) {
            if (args_[j] == a || args_[j] == b) {
                return true;
            }
        }
        return false;
    }

  private:
    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
};

// Empty items between commas are kept, so "1,,2" gives three parts and callers refuse the empty
// one. A comma at the end adds no part, and empty text gives an empty list.
std::vector<std::string> splitComma(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

// Accepts a whole decimal number and leaves out untouched on failure.
bool parseInt(const std::string& text, int& out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end check refuses trailing text such as "4x". The limit of one million either way keeps
    // the cast to int exact where long is wider.
    if (errno != 0 || *end != '\0' || value < -1000000 || value > 1000000) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

std::optional<std::uint32_t> parseModes(const std::string& text) {
    static constexpr const char* kModes[] = {"MP", "SATA", "PATA35", "PATA25"};
    std::uint32_t bits = 0;
    for (const std::string& mode : splitComma(text)) {
        std::uint32_t bit = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            bit = mode == kModes[i] ? 1u << i : bit;
        }
        if (bit == 0) {
            return std::nullopt;
        }
        bits |= bit;
    }
    return bits;
}

// --- options before the command --------------------------------------------------

Failure setTimeScale(const std::string& text, CliOptions& o) {
    // The scaled clock divides by it: a tiny factor would overflow every
    // simulated wait.
    char* end = nullptr;
    o.timeScale = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(o.timeScale >= kMinTimeScale) ||
        !(o.timeScale <= kMaxTimeScale)) {
        return "--time-scale takes a number from 0.01 to 1000";
    }
    o.timeScaleGiven = true;
    return {};
}

Failure setFormat(const std::string& text, CliOptions& o) {
    if (text == "human") {
        o.format = OutputFormat::kHuman;
    } else if (text == "lines") {
        o.format = OutputFormat::kLines;
    } else if (text == "json") {
        o.format = OutputFormat::kJson;
    } else {
        return "--format takes human, lines or json";
    }
    return {};
}

struct ValueOption {
    const char* name;
    const char* missing;  // the message when the value is missing or empty
    bool emptyAllowed;
    Failure (*apply)(const std::string& value, CliOptions& o);
};

constexpr ValueOption kValueOptions[] = {
    // Empty (a script's unset variable) would quietly mean the current
    // folder, and for --sim the real bridges instead of simulated ones.
    {"--workdir", "--workdir needs a folder", false,
     [](const std::string& v, CliOptions& o) -> Failure {
         o.workDir = v;
         return {};
     }},
    {"--sim", "--sim needs a station file", false,
     [](const std::string& v, CliOptions& o) -> Failure {
         o.simFile = v;
         return {};
     }},
    {"--sim-state", "--sim-state needs a folder", false,
     [](const std::string& v, CliOptions& o) -> Failure {
         o.simStateDir = v;
         return {};
     }},
    {"--time-scale", "--time-scale needs a number", true, setTimeScale},
    {"--format", "--format needs human, lines or json", true, setFormat},
};

struct FlagOption {
    const char* name;
    bool CliOptions::*field;
};

constexpr FlagOption kFlagOptions[] = {{"--headless", &CliOptions::headless},
                                       {"--sim-default", &CliOptions::simDefault},
                                       {"--progress", &CliOptions::progress},
                                       {"--user-station", &CliOptions::userStation}};

// One option before the command, taken from the cursor.
Failure globalOption(Cursor& args, CliOptions& o) {
    const std::string a = args.take();
    for (const FlagOption& flag : kFlagOptions) {
        if (a == flag.name) {
            o.*flag.field = true;
            return {};
        }
    }
    for (const ValueOption& option : kValueOptions) {
        if (a == option.name) {
            std::string text;
            if (!args.value(text) || (!option.emptyAllowed && text.empty())) {
                return option.missing;
            }
            return option.apply(text, o);
        }
    }
    return "unknown option " + a;
}

Failure checkStationChoice(const CliOptions& o) {
    const bool simulated = !o.simFile.empty() || o.simDefault;
    if (!o.simFile.empty() && o.simDefault) {
        return "--sim and --sim-default exclude each other";
    }
    if (!o.simStateDir.empty() && !simulated) {
        return "--sim-state works only with the simulated station";
    }
    if (o.timeScaleGiven && !simulated) {
        return "--time-scale works only with the simulated station";
    }
    if (o.userStation && !o.workDir.empty()) {
        return "--user-station and --workdir exclude each other";
    }
    return {};
}

// --- the commands' own arguments ---------------------------------------------------

Failure noArguments(Cursor& args, CliOptions&) {
    if (!args.done()) {
        return "unexpected argument " + args.peek();
    }
    return {};
}

// --slots N for the commands that act on the ready slots of the page.
Failure slotCount(Cursor& args, CliOptions& o) {
    std::string text;
    if (!args.value(text) || !parseInt(text, o.slots) ||
        (o.slots != 1 && o.slots != 2 && o.slots != 4 && o.slots != 8)) {
        return "--slots takes 1, 2, 4 or 8";
    }
    return {};
}

Failure slotsOnly(Cursor& args, CliOptions& o) {
    while (!args.done()) {
        if (args.peek() != "--slots") {
            return "unexpected argument " + args.peek();
        }
        args.take();
        if (Failure f = slotCount(args, o)) {
            return f;
        }
    }
    return {};
}

Failure deselectList(const std::string& text, CliOptions& o) {
    for (const std::string& part : splitComma(text)) {
        int slot = 0;
        if (!parseInt(part, slot) || slot < 1 || slot > 8) {
            return "--deselect takes slot numbers 1 to 8";
        }
        o.deselect.push_back(slot);
    }
    return {};
}

Failure barcode(const std::string& text, CliOptions& o) {
    const auto eq = text.find('=');
    int slot = 0;
    if (eq == std::string::npos || !parseInt(text.substr(0, eq), slot) || slot < 1 || slot > 8) {
        return "--barcode takes N=TEXT with N from 1 to 8";
    }
    o.barcodes[slot] = text.substr(eq + 1);
    return {};
}

Failure runArguments(Cursor& args, CliOptions& o) {
    while (!args.done()) {
        const std::string a = args.take();
        std::string text;
        Failure f;
        if (a == "--slots") {
            f = slotCount(args, o);
        } else if (a == "--modes") {
            if (!args.value(text)) {
                return "--modes needs a list";
            }
            o.modes = parseModes(text);
            f = o.modes ? Failure{} : "--modes takes a comma list of MP, SATA, PATA35, PATA25";
        } else if (a == "--deselect") {
            f = args.value(text) ? deselectList(text, o)
                                 : "--deselect needs a list of slot numbers";
        } else if (a == "--barcode") {
            f = args.value(text) ? barcode(text, o) : "--barcode needs N=TEXT";
        } else {
            f = "unknown run option " + a;
        }
        if (f) {
            return f;
        }
    }
    return {};
}

Failure dumpArguments(Cursor& args, CliOptions& o) {
    if (args.done()) {
        return "dump needs a hexadecimal address";
    }
    const std::string given = args.take();
    std::string text = given;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        text = text.substr(2);
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long address = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0' || errno != 0 || address > 0xFFFFFFFFul) {
        return "dump needs a hexadecimal address, not " + given;
    }
    o.dumpAddress = static_cast<std::uint32_t>(address);
    return slotsOnly(args, o);
}

// init and profile name their folder after the command too, as people type
// them ("init --workdir DIR").
bool takeWorkDir(const std::string& a, Cursor& args, CliOptions& o, Failure& failure) {
    if (a != "--workdir") {
        return false;
    }
    if (!args.value(o.workDir) || o.workDir.empty()) {
        failure = "--workdir needs a folder";
    }
    return true;
}

Failure initArguments(Cursor& args, CliOptions& o) {
    while (!args.done()) {
        const std::string a = args.take();
        Failure f;
        if (takeWorkDir(a, args, o, f)) {
            if (f) {
                return f;
            }
        } else if (a == "--demo") {
            o.demo = true;
        } else {
            return "unexpected argument " + a;
        }
    }
    return {};
}

Failure profileOptions(Cursor& args, CliOptions& o) {
    while (!args.done()) {
        const std::string a = args.take();
        Failure f;
        if (takeWorkDir(a, args, o, f)) {
            if (f) {
                return f;
            }
        } else if (a == "--qc") {
            o.qcProfile = true;
        } else if (a == "--from" && o.profileAction == ProfileAction::kNew) {
            if (!args.value(o.profileFrom) || o.profileFrom.empty()) {
                return "--from needs a profile file";
            }
        } else if (a == "--slots" && o.profileAction == ProfileAction::kCheck) {
            // The devices of a run, not the page's slot count: any 1 to 8.
            std::string text;
            if (!args.value(text) || !parseInt(text, o.slots) || o.slots < 1 || o.slots > 8) {
                return "profile check --slots takes the number of devices, 1 to 8";
            }
        } else if (o.profileName.empty() && (a.empty() || a[0] != '-')) {
            o.profileName = a;
        } else {
            return "unexpected argument " + a;
        }
    }
    if (o.profileName.empty()) {
        return "profile needs a profile name";
    }
    return {};
}

Failure profileArguments(Cursor& args, CliOptions& o) {
    const std::string action = args.done() ? std::string() : args.take();
    if (action == "new") {
        o.profileAction = ProfileAction::kNew;
    } else if (action == "check") {
        o.profileAction = ProfileAction::kCheck;
        o.slots = 1;  // the fewest devices a run can have
    } else if (action == "show") {
        o.profileAction = ProfileAction::kShow;
    } else {
        return "profile takes new, check or show";
    }
    return profileOptions(args, o);
}

// A command that parses its own arguments (report_command.cpp).
Failure ownArguments(Cursor& args, CliOptions&) {
    while (!args.done()) {
        args.take();
    }
    return {};
}

struct CommandEntry {
    const char* name;
    Command command;
    bool needsHeadless;  // a command that builds the station
    Failure (*arguments)(Cursor& args, CliOptions& o);
};

// Adding a command: one line here, its usage in cli_help.cpp, its case in
// main() or runHeadless().
constexpr CommandEntry kCommands[] = {
    {"scan", Command::kScan, true, noArguments},
    {"run", Command::kRun, true, runArguments},
    {"erase-all", Command::kEraseAll, true, slotsOnly},
    {"relink-all", Command::kRelinkAll, true, slotsOnly},
    {"safe-removal-all", Command::kSafeRemovalAll, true, slotsOnly},
    {"clean-port", Command::kCleanPort, true, noArguments},
    {"dump", Command::kDump, true, dumpArguments},
    {"reset-record", Command::kResetRecord, true, noArguments},
    {"report", Command::kReport, true, ownArguments},
    {"set-password", Command::kSetPassword, false, noArguments},
    {"init", Command::kInit, false, initArguments},
    {"profile", Command::kProfile, false, profileArguments},
};

const CommandEntry* findCommand(const std::string& name) {
    for (const CommandEntry& entry : kCommands) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

ParseResult failure(std::string message) {
    return ParseResult{std::nullopt, std::move(message)};
}

ParseResult helpFor(CliOptions options, std::string topic) {
    options.command = Command::kHelp;
    options.helpTopic = std::move(topic);
    return {options, {}};
}

}  // namespace

std::vector<std::string> splitOptionValues(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& a : args) {
        const std::size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos && eq > 2) {
            out.push_back(a.substr(0, eq));
            out.push_back(a.substr(eq + 1));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// "--headless=1" would otherwise split into an option and a stray word
// that reads as an unknown command.
std::string flagGivenAValue(const std::vector<std::string>& given) {
    static constexpr std::string_view kFlags[] = {"--headless",     "--sim-default", "--progress",
                                                  "--user-station", "--help",        "--version",
                                                  "--demo",         "--qc",          "--db"};
    for (const std::string& a : given) {
        const std::string_view name = std::string_view(a).substr(0, a.find('='));
        if (name.size() < a.size() &&
            std::find(std::begin(kFlags), std::end(kFlags), name) != std::end(kFlags)) {
            return std::string(name) + " takes no value";
        }
    }
    return {};
}

ParseResult parseCommandLine(const std::vector<std::string>& given) {
    if (const std::string wrong = flagGivenAValue(given); !wrong.empty()) {
        return failure(wrong);
    }
    const std::vector<std::string> split = splitOptionValues(given);
    Cursor args(split);
    CliOptions options;
    while (!args.done() && !args.peek().empty() && args.peek()[0] == '-') {
        if (args.peek() == "--help" || args.peek() == "-h") {
            return helpFor(options, "");
        }
        if (args.peek() == "--version" || args.peek() == "-V") {
            options.command = Command::kVersion;
            return {options, {}};
        }
        if (Failure f = globalOption(args, options)) {
            return failure(*f);
        }
    }
    if (Failure f = checkStationChoice(options)) {
        return failure(*f);
    }
    if (args.done()) {
        if (options.headless) {
            return failure("--headless needs a command");
        }
        return {options, {}};
    }
    const std::string name = args.take();
    const CommandEntry* entry = findCommand(name);
    if (entry == nullptr &&
        (name == "release" || name == "releases" || name == "trace" || name == "line-view")) {
        // Reached only with a station's option before it (the line's
        // commands build no station).
        return failure("the line's command " + name +
                       " takes only --workdir DIR (and --headless) before it");
    }
    if (entry == nullptr) {
        return failure("unknown command " + name);
    }
    if (args.restHas("--help", "-h")) {
        return helpFor(options, name);
    }
    if (entry->needsHeadless && !options.headless) {
        return failure("the command " + name + " needs --headless");
    }
    options.command = entry->command;
    if (Failure f = entry->arguments(args, options)) {
        return failure(*f);
    }
    return {options, {}};
}

}  // namespace qv::app
