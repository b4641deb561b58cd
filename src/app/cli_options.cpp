#include "app/cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace qv::app {
namespace {

std::vector<std::string> splitComma(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < -1000000 || value > 1000000) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

std::optional<std::uint32_t> parseModes(const std::string& text) {
    std::uint32_t bits = 0;
    for (const std::string& mode : splitComma(text)) {
        if (mode == "MP") {
            bits |= 0x1;
        } else if (mode == "SATA") {
            bits |= 0x2;
        } else if (mode == "PATA35") {
            bits |= 0x4;
        } else if (mode == "PATA25") {
            bits |= 0x8;
        } else {
            return std::nullopt;
        }
    }
    return bits;
}

std::optional<OutputFormat> parseFormat(const std::string& text) {
    if (text == "human") {
        return OutputFormat::kHuman;
    }
    if (text == "lines") {
        return OutputFormat::kLines;
    }
    if (text == "json") {
        return OutputFormat::kJson;
    }
    return std::nullopt;
}

// The commands that act on the ready slots of the chosen slot count.
bool takesSlotCount(Command command) {
    switch (command) {
        case Command::kRun:
        case Command::kEraseAll:
        case Command::kRelinkAll:
        case Command::kSafeRemovalAll:
        case Command::kDump:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    CliOptions options;
    std::size_t i = 0;
    auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
    auto value = [&](const std::string& name, std::string& out) {
        if (i + 1 >= args.size()) {
            return false;
        }
        out = args[++i];
        (void)name;
        return true;
    };

    // Options before the command.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            options.command = Command::kHelp;
            return {options, {}};
        } else if (a == "--headless") {
            options.headless = true;
        } else if (a == "--workdir") {
            if (!value(a, options.workDir)) {
                return fail("--workdir needs a folder");
            }
        } else if (a == "--sim") {
            if (!value(a, options.simFile)) {
                return fail("--sim needs a station file");
            }
        } else if (a == "--sim-default") {
            options.simDefault = true;
        } else if (a == "--sim-state") {
            if (!value(a, options.simStateDir) || options.simStateDir.empty()) {
                return fail("--sim-state needs a folder");
            }
        } else if (a == "--time-scale") {
            std::string text;
            if (!value(a, text)) {
                return fail("--time-scale needs a number");
            }
            // The scaled clock divides by it: a tiny factor would overflow
            // every simulated wait.
            char* end = nullptr;
            options.timeScale = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(options.timeScale >= kMinTimeScale) ||
                !(options.timeScale <= kMaxTimeScale)) {
                return fail("--time-scale takes a number from 0.01 to 1000");
            }
            options.timeScaleGiven = true;
        } else if (a == "--progress") {
            options.progress = true;
        } else if (a == "--format") {
            std::string text;
            if (!value(a, text)) {
                return fail("--format needs human, lines or json");
            }
            options.format = parseFormat(text);
            if (!options.format) {
                return fail("--format takes human, lines or json");
            }
        } else if (!a.empty() && a[0] == '-') {
            return fail("unknown option " + a);
        } else {
            break;
        }
    }
    if (!options.simFile.empty() && options.simDefault) {
        return fail("--sim and --sim-default exclude each other");
    }
    if (!options.simStateDir.empty() && options.simFile.empty() && !options.simDefault) {
        return fail("--sim-state works only with the simulated station");
    }
    if (options.timeScaleGiven && options.simFile.empty() && !options.simDefault) {
        return fail("--time-scale works only with the simulated station");
    }
    if (i >= args.size()) {
        if (options.headless) {
            return fail("--headless needs a command");
        }
        options.command = Command::kWindow;
        return {options, {}};
    }

    const std::string command = args[i++];
    if (command == "set-password") {
        options.command = Command::kSetPassword;
    } else if (!options.headless) {
        return fail("the command " + command + " needs --headless");
    } else if (command == "scan") {
        options.command = Command::kScan;
    } else if (command == "run") {
        options.command = Command::kRun;
    } else if (command == "erase-all") {
        options.command = Command::kEraseAll;
    } else if (command == "relink-all") {
        options.command = Command::kRelinkAll;
    } else if (command == "safe-removal-all") {
        options.command = Command::kSafeRemovalAll;
    } else if (command == "clean-port") {
        options.command = Command::kCleanPort;
    } else if (command == "reset-record") {
        options.command = Command::kResetRecord;
    } else if (command == "dump") {
        options.command = Command::kDump;
        if (i >= args.size()) {
            return fail("dump needs a hexadecimal address");
        }
        std::string text = args[i++];
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
            text = text.substr(2);
        }
        char* end = nullptr;
        errno = 0;
        const unsigned long address = std::strtoul(text.c_str(), &end, 16);
        if (text.empty() || *end != '\0' || errno != 0 || address > 0xFFFFFFFFul) {
            return fail("dump needs a hexadecimal address, not " + args[i - 1]);
        }
        options.dumpAddress = static_cast<std::uint32_t>(address);
    } else {
        return fail("unknown command " + command);
    }

    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string text;
        if (a == "--slots" && takesSlotCount(options.command)) {
            if (!value(a, text) || !parseInt(text, options.slots) ||
                (options.slots != 1 && options.slots != 2 && options.slots != 4 &&
                 options.slots != 8)) {
                return fail("--slots takes 1, 2, 4 or 8");
            }
            continue;
        }
        if (options.command != Command::kRun) {
            return fail("unexpected argument " + a);
        }
        if (a == "--modes") {
            if (!value(a, text)) {
                return fail("--modes needs a list");
            }
            options.modes = parseModes(text);
            if (!options.modes) {
                return fail("--modes takes a comma list of MP, SATA, PATA35, PATA25");
            }
        } else if (a == "--deselect") {
            if (!value(a, text)) {
                return fail("--deselect needs a list of slot numbers");
            }
            for (const std::string& part : splitComma(text)) {
                int slot = 0;
                if (!parseInt(part, slot) || slot < 1 || slot > 8) {
                    return fail("--deselect takes slot numbers 1 to 8");
                }
                options.deselect.push_back(slot);
            }
        } else if (a == "--barcode") {
            if (!value(a, text)) {
                return fail("--barcode needs N=TEXT");
            }
            const auto eq = text.find('=');
            int slot = 0;
            if (eq == std::string::npos || !parseInt(text.substr(0, eq), slot) || slot < 1 ||
                slot > 8) {
                return fail("--barcode takes N=TEXT with N from 1 to 8");
            }
            options.barcodes[slot] = text.substr(eq + 1);
        } else {
            return fail("unknown run option " + a);
        }
    }
    return {options, {}};
}

std::string helpText() {
    return R"(Usage: qv250-mp [OPTIONS]                    open the station window
       qv250-mp [OPTIONS] --headless COMMAND   run the station without a window
       qv250-mp set-password                   set the station password (read from stdin)

Options (before the command):
  --workdir DIR      working directory (Other.ini, Profile, QC Profile, Log); default: current
  --sim FILE         use the simulated station described by FILE
  --sim-default      use the built-in demo station (eight healthy bridges)
  --time-scale X     run the simulated station X times faster (0.01 to 1000)
  --sim-state DIR    keep the simulated chips' flash and plug state in DIR between runs
  --progress         also print PROGRESS lines
  --format F         human (live slot view; the default on a terminal), lines
                     (the line protocol; the default otherwise) or json (JSON Lines)
  --help             show this text
  --version          print the version

Commands (with --headless):
  scan                                   scan for devices
  run [--modes LIST] [--slots N] [--deselect LIST] [--barcode N=TEXT]...
                                         scan, then START; LIST of MP,SATA,PATA35,PATA25
                                         (default: the Other.ini [GUI] boxes); N = 1,2,4,8
  erase-all | relink-all | safe-removal-all [--slots N]
                                         on every ready slot of the N shown (default 8)
  clean-port                             forget the slot-to-port bindings, then scan
  dump ADDRESS [--slots N]               256 lines of flash from ADDRESS (hex)
  reset-record                           set the PASS/FAIL totals to 0
  report [--from YYYYMMDD] [--to YYYYMMDD] [--html FILE] [--db]
                                         statistics of the result tables in Log/
                                         (--db: of the line's database)

Output (--format lines): one line per notification: MSG <kind> <text>,
STATUS <slot> <text>, CAPTION <slot> <text>, MASK <hex>, CHIPCODE <hex> <link>,
CHIPINFO<TAB>texts, BOX <text>, COUNTERS <pass> <fail> <lastpass> <lastfail>,
FINISHED. --format json: one JSON object per notification, then a summary.

Exit status: 0 success (every slot of a run passed), 1 start-up refused,
2 the run did not start, 3 at least one slot of a run or maintenance command
failed, 4 a run could not keep every slot's record, 64 wrong usage.
)";
}

}  // namespace qv::app
