// SPDX-License-Identifier: Apache-2.0
// The usage texts of --help and of each command's --help.
#include <string_view>

#include "app/cli_options.h"
#include "app/report_command.h"

namespace qv::app {
namespace {

// Supplies the usage texts as strings and prints nothing itself. commandHelpText answers for one
// command: report is passed on to reportHelpText, other names are looked up in a constant table,
// and a name found in neither place gives an empty string. helpText returns the general text,
// which is a separate literal and is not assembled from the table. A command or option described
// in both places therefore has to be changed in both. There is no shared mutable state, so the
// calls can come in any order.
struct CommandHelp {
    // The whole command word as typed, without its arguments. It must not be null, because the
    // lookup compares it as a C string.
    const char* name;
    // Points at a string literal, which lives as long as the program, so nothing has to free it.
    // Each text starts at "Usage:" and ends with a newline, so it can be printed as it is.
    const char* text;
};

// The texts are raw string literals: line breaks, indentation and quotation marks reach the user
// exactly as they stand here, and backslash escapes would not be converted. A closing parenthesis
// directly followed by a double quote ends the literal, so that pair cannot appear inside a text.
// The array takes its size from its entries, and a new entry is found by the lookup without
// further changes. Defaults, ranges and exit statuses are typed in by hand; nothing here ties them
// to the code that applies them.
constexpr CommandHelp kCommandHelp[] = {
    {"scan", R"(Usage: qv250-mp [OPTIONS] --headless scan

Scans for devices as the window does at start-up and prints what it reports.
)"},
    {"run", R"(Usage: qv250-mp [OPTIONS] --headless run [--modes LIST] [--slots N]
                                     [--deselect LIST] [--barcode N=TEXT]...

Scans, ticks the slots the scan found and presses START, then follows the run
to its end.
  --modes LIST      comma list of MP, SATA, PATA35, PATA25
                    (default: the Other.ini [GUI] mode boxes)
  --slots N         the slot count of the page: 1, 2, 4 or 8 (default 8)
  --deselect LIST   untick these slot numbers (1 to 8)
  --barcode N=TEXT  the barcode of slot N, for the serial type "Barcode Reader"
Exit status 0 when every slot passed, 2 when the run did not start, 3 when a
slot failed.
)"},
    {"erase-all", R"(Usage: qv250-mp [OPTIONS] --headless erase-all [--slots N]

"Erase All" on every ready slot of the N the page shows (1, 2, 4, 8; default 8).
)"},
    {"relink-all", R"(Usage: qv250-mp [OPTIONS] --headless relink-all [--slots N]

"Relink All" on every ready slot of the N the page shows (1, 2, 4, 8; default 8).
)"},
    {"safe-removal-all", R"(Usage: qv250-mp [OPTIONS] --headless safe-removal-all [--slots N]

"Safe Removal All" on every ready slot of the N the page shows (default 8).
)"},
    {"clean-port", R"(Usage: qv250-mp [OPTIONS] --headless clean-port

Forgets the slot-to-port bindings, then scans, which binds the slots afresh.
)"},
    {"dump", R"(Usage: qv250-mp [OPTIONS] --headless dump ADDRESS [--slots N]

Prints 256 lines of 4 KiB of flash at the hexadecimal ADDRESS of the first
ready device of the N slots the page shows.
)"},
    {"reset-record", R"(Usage: qv250-mp [OPTIONS] --headless reset-record

Sets the PASS and FAIL totals in Other.ini [Record] to 0.
)"},
    {"set-password", R"(Usage: qv250-mp [--workdir DIR] set-password

Reads the new station password from standard input and stores its salted hash
in Other.ini [Control] PasswordHash.
)"},
    {"init", R"(Usage: qv250-mp [--workdir DIR] init [--demo]

Makes a new station working directory (default: the current folder; made when
missing): Other.ini with every key at its default, Profile/, QC Profile/, Log/,
FW/ and ErrorList.html. A folder that already holds Other.ini is left alone
(exit status 2); a file already there is kept as it is.
  --workdir DIR  the folder (before or after init)
  --demo         also a starter MP profile and QC profile (both named Demo), a
                 demo firmware file and the simulated station sim-station.ini,
                 so that the next command can be a run:
                   qv250-mp --sim sim-station.ini --headless run
)"},
    {"profile", R"(Usage: qv250-mp [--workdir DIR] profile new NAME [--from FILE] [--qc]
       qv250-mp [--workdir DIR] profile check NAME [--slots N] [--qc]
       qv250-mp [--workdir DIR] profile show NAME [--qc]

MP profiles live in Profile/NAME.ini, QC profiles (--qc) in QC Profile/NAME.ini;
docs/profiles.md describes their keys.
  new     writes a new profile with every key: a copy of FILE, or the defaults
          (exit status 2 when NAME exists)
  check   makes every check START makes on the profile and lists every problem,
          with the texts START shows; --slots N the number of devices a run
          takes serials for (1 to 8, default 1). Writes nothing. Exit status 0 when
          START would accept it, 2 when not.
  show    prints every key of the profile as START reads it
)"},
};

}  // namespace

// Expects the bare command name. Subcommands share the entry of their command, so "profile" finds
// the text for new, check and show, while "profile new" as one string finds nothing.
std::string commandHelpText(const std::string& command) {
    // Tested before the table because this text is kept elsewhere; a table entry named report
    // would never be reached.
    if (command == "report") {
        return reportHelpText();
    }
    // A linear search in table order, where the first match wins, so a second entry with the same
    // name would stay hidden.
    for (const CommandHelp& help : kCommandHelp) {
        // std::string's comparison looks at the characters, not at the pointers, and needs the
        // whole name in the same case: "erase" does not match "erase-all", nor does "Scan" match
        // "scan".
        if (command == help.name) {
            // The literal is copied into the returned std::string, so the caller owns its text.
            return help.text;
        }
    }
    // Empty means that there is no text here for this name. It cannot be confused with a match,
    // since no table entry has an empty text. "release", for example, is listed in helpText but
    // has no entry in the table, so it ends up here.
    return {};
}

// The exit statuses listed in this text cover the whole program, while the table entries for run,
// init and profile repeat the ones that concern them. Changing the meaning of a status means
// editing both places.
std::string helpText() {
    // Also a raw literal, so <TAB> and $XDG_DATA_HOME are printed as those very characters, with
    // no tab or folder put in their place. The text begins right after the opening parenthesis to
    // avoid a blank first line; that line therefore sits further right in the source than it does
    // when printed, which matters when lining up the columns below it.
    return R"(Usage: qv250-mp [OPTIONS]                    open the station window
       qv250-mp [OPTIONS] --headless COMMAND   run the station without a window
       qv250-mp [--workdir DIR] init [--demo]  make a new station working directory
       qv250-mp [--workdir DIR] profile new|check|show NAME
                                               make, check or show a profile
       qv250-mp set-password                   set the station password (read from stdin)

Options (before the command; --opt=value works too):
  --workdir DIR      working directory (Other.ini, Profile, QC Profile, Log); default: current
  --user-station     use the user's own station folder ($XDG_DATA_HOME/qv250-mp/station),
                     made on first start (the desktop entry uses it)
  --sim FILE         use the simulated station described by FILE
  --sim-default      use the built-in demo station (eight healthy bridges)
  --time-scale X     run the simulated station X times faster (0.01 to 1000)
  --sim-state DIR    keep the simulated chips' flash and plug state in DIR between runs
  --progress         also print PROGRESS lines
  --format F         human (live slot view; the default on a terminal), lines
                     (the line protocol; the default otherwise) or json (JSON Lines)
  -h, --help         show this text; COMMAND --help shows the command's usage
  -V, --version      print the version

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

The line's commands (see release --help):
  release PROFILE [--note TEXT] | release --show N | releases PROFILE
  trace SERIAL | line-view [--listen ADDRESS:PORT]

Output (--format lines): one line per notification: MSG <kind> <text>,
STATUS <slot> <text>, CAPTION <slot> <text>, MASK <hex>, CHIPCODE <hex> <link>,
CHIPINFO<TAB>texts, BOX <text>, COUNTERS <pass> <fail> <lastpass> <lastfail>,
FINISHED. --format json: one JSON object per notification, then a summary.

Exit status: 0 success (every slot of a run passed), 1 start-up refused (also:
the working directory or the --sim file cannot be used), 2 the command did
not act (the run did not start, a profile check found problems, init on a
station), 3 at least one slot of a run or maintenance command failed, 4 a
write failed (a run could not keep every slot's record, or Other.ini, a
profile, a new working directory or standard output could not be written),
5 a scan met bridges this user may not open (docs/linux-setup.md), 64 wrong
usage.
)";
}

}  // namespace qv::app
