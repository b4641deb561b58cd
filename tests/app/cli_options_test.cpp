// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "app/cli_options.h"
#include "app/notification_printer.h"

namespace qv::app {
namespace {

// These tests pin down the command line and the line form of notifications as users and scripts
// meet them. Accepted command lines go through one helper that reports the parser's reason on
// failure and hands back the options; refused ones call the parser directly and check that it
// gives no options but does give a reason. One test holds the built-in help against the exit
// status table in the documentation, so the two cannot drift apart unnoticed. The last test feeds
// notifications by hand and compares the exact text.
CliOptions parseOk(std::vector<std::string> args) {
    ParseResult r = parseCommandLine(args);
    EXPECT_TRUE(r.options) << r.error;
    // EXPECT_TRUE does not leave the function, so default options stand in after a refusal; the
    // caller's own checks then fail one by one instead of reading an empty optional.
    return r.options.value_or(CliOptions{});
}

// A barcode is cut at its first "=" only: "4=AB=3" is slot 4 with the code "AB=3", so a code may
// itself hold the sign.
TEST(CommandLine, RunWithEveryOption) {
    const CliOptions o =
        parseOk({"--workdir", "/tmp/x", "--sim-default", "--time-scale", "50", "--headless", "run",
                 "--modes", "MP,SATA,PATA25", "--slots", "4", "--deselect", "2,3", "--barcode",
                 "1=AB12", "--barcode", "4=AB=3"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.workDir, "/tmp/x");
    EXPECT_TRUE(o.simDefault);
    EXPECT_DOUBLE_EQ(o.timeScale, 50.0);
    EXPECT_EQ(o.command, Command::kRun);
    // The modes are joined as bits: 0xB is 1 + 2 + 8, and MP alone gives 1, as the test of the
    // equals forms shows.
    EXPECT_EQ(o.modes, std::optional<std::uint32_t>(0xB));
    EXPECT_EQ(o.slots, 4);
    EXPECT_EQ(o.deselect, (std::vector<int>{2, 3}));
    EXPECT_EQ(o.barcodes.at(1), "AB12");
    EXPECT_EQ(o.barcodes.at(4), "AB=3");
}

// An empty command line is valid and opens the window. The slot count is 8 where --slots is not
// given to relink-all.
TEST(CommandLine, DefaultsAndSimpleCommands) {
    const CliOptions window = parseOk({});
    EXPECT_EQ(window.command, Command::kWindow);
    EXPECT_FALSE(window.modes);
    EXPECT_EQ(parseOk({"--headless", "scan"}).command, Command::kScan);
    EXPECT_EQ(parseOk({"--headless", "dump", "0x1000"}).dumpAddress, 0x1000u);
    // The dump address is hexadecimal with or without "0x"; read as decimal, "A000" would be
    // refused.
    EXPECT_EQ(parseOk({"--headless", "dump", "A000"}).dumpAddress, 0xA000u);
    EXPECT_EQ(parseOk({"set-password"}).command, Command::kSetPassword);
    EXPECT_EQ(parseOk({"--headless", "--help"}).command, Command::kHelp);
    EXPECT_EQ(parseOk({"--headless", "erase-all", "--slots", "4"}).slots, 4);
    EXPECT_EQ(parseOk({"--headless", "dump", "0", "--slots", "2"}).slots, 2);
    EXPECT_EQ(parseOk({"--headless", "relink-all"}).slots, 8);
    // The format stays unset rather than getting a default here, so that the choice can later
    // depend on whether the output is a terminal.
    EXPECT_FALSE(parseOk({"--headless", "scan"}).format);
    EXPECT_EQ(parseOk({"--format", "json", "--headless", "scan"}).format, OutputFormat::kJson);
    EXPECT_EQ(parseOk({"--format", "human", "--headless", "scan"}).format, OutputFormat::kHuman);
    EXPECT_EQ(parseOk({"--format", "lines", "--headless", "scan"}).format, OutputFormat::kLines);
}

// The equals form is cut twice at the first "=": "--barcode=4=AB=3" gives the option and "4=AB=3",
// which then gives slot 4 and "AB=3".
TEST(CommandLine, EqualsFormsHelpVersionAndTheStationCommands) {
    const CliOptions o = parseOk({"--workdir=/tmp/x", "--sim-default", "--time-scale=50",
                                  "--headless", "run", "--modes=MP", "--barcode=4=AB=3"});
    EXPECT_EQ(o.workDir, "/tmp/x");
    EXPECT_DOUBLE_EQ(o.timeScale, 50.0);
    EXPECT_EQ(o.modes, std::optional<std::uint32_t>(0x1));
    EXPECT_EQ(o.barcodes.at(4), "AB=3");
    // A value that merely holds "=" stays one value.
    EXPECT_EQ(parseOk({"--headless", "run", "--barcode", "1=X"}).barcodes.at(1), "X");

    // Help outranks the command's own rules: dump without an address is refused elsewhere, yet
    // here it is accepted and becomes the help topic.
    const CliOptions help = parseOk({"--headless", "dump", "--help"});
    EXPECT_EQ(help.command, Command::kHelp);
    EXPECT_EQ(help.helpTopic, "dump");
    EXPECT_FALSE(commandHelpText("dump").empty());
    EXPECT_EQ(parseOk({"run", "-h"}).helpTopic, "run");  // help needs no --headless
    EXPECT_EQ(parseOk({"-V"}).command, Command::kVersion);
    EXPECT_EQ(parseOk({"--version"}).command, Command::kVersion);

    const CliOptions init = parseOk({"init", "--demo", "--workdir", "d"});
    EXPECT_EQ(init.command, Command::kInit);
    EXPECT_TRUE(init.demo);
    EXPECT_EQ(init.workDir, "d");
    const CliOptions check = parseOk({"profile", "check", "A", "--slots", "4"});
    EXPECT_EQ(check.profileAction, ProfileAction::kCheck);
    EXPECT_EQ(check.profileName, "A");
    EXPECT_EQ(check.slots, 4);
    // A profile check counts devices, so it defaults to 1 and takes 3, a count that run and
    // erase-all refuse.
    EXPECT_EQ(parseOk({"profile", "check", "A"}).slots, 1);
    EXPECT_EQ(parseOk({"profile", "check", "A", "--slots", "3"}).slots, 3);  // devices, any count
    const CliOptions made = parseOk({"--headless", "profile", "new", "B", "--from=x.ini", "--qc"});
    EXPECT_EQ(made.profileFrom, "x.ini");
    EXPECT_TRUE(made.qcProfile);
    EXPECT_TRUE(parseOk({"--user-station"}).userStation);
}

// --help sums up the exit statuses of docs/cli.md's table, every one of them.
TEST(CommandLine, HelpNamesEveryDocumentedExitStatus) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/docs/cli.md");
    std::stringstream doc;
    doc << in.rdbuf();
    const std::string text = doc.str();
    // If the file cannot be read or the heading is gone, find() gives npos and substr() throws, so
    // the test fails instead of comparing an empty table. The search for "Exit status:" in the
    // help text below works the same way.
    const std::string table = text.substr(text.find("## Exit status"));
    // Parsed by hand: g++ 12's <regex> does not build cleanly under ASan.
    std::set<std::string> statuses;
    std::istringstream rows(table);
    for (std::string line; std::getline(rows, line);) {
        // The search starts at the first cell's text. In "| 64 | text" the cell ends at index 4,
        // and the two characters from index 2 give "64".
        const std::size_t end = line.find(" |", 2);
        // Only a cell made of digits right up to " |" counts. A heading such as "| Status |" stops
        // at its first letter, an empty cell fails `end > 2`, and a number padded with a second
        // space is skipped too.
        if (line.rfind("| ", 0) == 0 && end != std::string::npos && end > 2 &&
            line.find_first_not_of("0123456789", 2) == end) {
            statuses.insert(line.substr(2, end - 2));
        }
    }
    // Spelling the set out guards the loops below, which would pass without checking anything if
    // no row were recognised. A new status in the document has to be added here as well.
    EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "64"}));
    const std::string help = helpText();
    const std::string summary = help.substr(help.find("Exit status:"));
    // A bare search for "4 " would also hit the end of "64 ". A hit therefore needs a separator
    // before it and a lower-case word after it: in ":64 usage" the 4 follows a 6, so the search
    // goes on from the next character.
    const auto namesStatus = [&summary](const std::string& status) {
        for (std::size_t at = summary.find(status + " "); at != std::string::npos;
             at = summary.find(status + " ", at + 1)) {
            const std::size_t after = at + status.size() + 1;
            // `at > 0` must come first, because it keeps `at - 1` from wrapping around at the
            // start of the text.
            if (at > 0 && std::string_view(" ,:(\n").find(summary[at - 1]) != std::string::npos &&
                after < summary.size() && summary[after] >= 'a' && summary[after] <= 'z') {
                return true;
            }
        }
        return false;
    };
    for (const std::string& status : statuses) {
        EXPECT_TRUE(namesStatus(status)) << status << " is missing from --help";
    }
}

// Both limits are themselves allowed, and the refused values lie just outside them or are no plain
// number. "nan" needs its own care, as every ordering comparison with it is false and a simple
// range test can let it through; "5x" shows that the whole text has to be used up.
TEST(CommandLine, TimeScaleFromAHundredthToAThousand) {
    for (const char* text : {"0.01", "1", "1000"}) {
        EXPECT_TRUE(
            parseCommandLine({"--sim-default", "--time-scale", text, "--headless", "scan"}).options)
            << text;
    }
    for (const char* text : {"0.0099", "1000.5", "1e-300", "1e300", "-5", "nan", "inf", "", "5x"}) {
        EXPECT_FALSE(
            parseCommandLine({"--sim-default", "--time-scale", text, "--headless", "scan"}).options)
            << text;
    }
}

TEST(CommandLine, WrongUsageIsRefusedWithAReason) {
    // Several rows differ from an accepted line only in the command: --slots 4 is fine for
    // erase-all but not for scan or clean-port. An empty value for --sim or --workdir is an error,
    // not the same as leaving the option out.
    const std::vector<std::vector<std::string>> cases = {
        {"--headless"},
        {"scan"},  // a command without --headless
        {"--headless", "launch"},
        {"--headless", "run", "--slots", "3"},
        {"--headless", "run", "--modes", "MP,USB"},
        {"--headless", "run", "--deselect", "9"},
        {"--headless", "run", "--barcode", "AB12"},
        {"--headless", "dump"},
        {"--headless", "dump", "xyz"},
        {"--headless", "scan", "extra"},
        {"--headless", "scan", "--slots", "4"},
        {"--headless", "clean-port", "--slots", "4"},
        {"--headless", "erase-all", "--slots", "3"},
        {"--headless", "erase-all", "--deselect", "1"},
        {"--format", "xml", "--headless", "scan"},
        {"--format"},
        {"--sim", "a.ini", "--sim-default", "--headless", "scan"},
        {"--time-scale", "5", "--headless", "scan"},   // real back end
        {"--sim-state", "dir", "--headless", "scan"},  // real back end
        {"--sim-default", "--sim-state"},
        {"--sim-default", "--time-scale", "0", "--headless", "scan"},
        {"--bogus"},
        {"--headless", "init", "--slots", "4"},
        {"profile"},
        {"profile", "remove", "A"},
        {"profile", "new"},
        {"profile", "show", "A", "B"},
        {"profile", "show", "A", "--from", "x"},
        {"profile", "new", "A", "--from"},
        {"profile", "check", "A", "--slots", "0"},
        {"profile", "check", "A", "--slots", "9"},
        {"profile", "check", "A", "--slots"},
        {"--user-station", "--workdir", "d"},
        {"--format", "json", "--headless", "trace", "1"},  // the line's commands take no --format
        {"--sim", "", "--headless", "scan"},               // not the real bridges instead
        {"--sim=", "--headless", "scan"},
        {"--workdir", "", "--sim-default", "--headless", "scan"},
        {"init", "--workdir", ""},
    };
    for (const auto& args : cases) {
        ParseResult r = parseCommandLine(args);
        // The last argument labels a failure, so a row must not be empty; an empty command line
        // would not belong here anyway, since it opens the window.
        EXPECT_FALSE(r.options) << args.back();
        EXPECT_FALSE(r.error.empty());
    }
    // Even an empty value counts as one, so "--qc=" is refused with "--qc takes no value". The
    // command lacks a proper --headless as well, so the exact text also shows that the flag is
    // what gets reported.
    for (const char* flag : {"--headless=1", "--sim-default=yes", "--version=2", "--qc="}) {
        EXPECT_EQ(parseCommandLine({"--sim-default", flag, "scan"}).error,
                  std::string(flag).substr(0, std::string(flag).find('=')) + " takes no value");
    }
    EXPECT_EQ(parseCommandLine({"--sim-default", "trace", "1"}).error,
              "the line's command trace takes only --workdir DIR (and --headless) before it");
}

TEST(OutputLines, NotificationsAsLines) {
    using namespace station;
    // Tab, line feed and carriage return become two-character escapes and a backslash is doubled,
    // so one notification stays on one line and a reader can undo the escapes. The 1 stands for an
    // alert; an ordinary line has 0.
    EXPECT_EQ(
        notificationLine(
            {WindowMessage::kMessageLine, MessageLine{LineKind::kAlert, "a\tb\\c\nd\r"}}, false),
        "MSG 1 a\\tb\\\\c\\nd\\r");
    // A slot's own line prints as it always did: scripts parse these.
    EXPECT_EQ(notificationLine(
                  {WindowMessage::kMessageLine,
                   MessageLine{LineKind::kOrdinary, "QCSATA : Read for 34.72 MB / Sec\n", 2}},
                  false),
              "MSG 0 QCSATA : Read for 34.72 MB / Sec\\n");
    // Notifications count slots from 0 and the printed lines from 1: slot 0 prints as 1, slot 7 as
    // 8, and the progress of slot 2 as 3.
    EXPECT_EQ(notificationLine({WindowMessage::kSlotStatus, SlotText{0, "(1) USB3.0"}}, false),
              "STATUS 1 (1) USB3.0");
    EXPECT_EQ(notificationLine({WindowMessage::kSlotCaption, SlotText{7, "DISK"}}, false),
              "CAPTION 8 DISK");
    EXPECT_EQ(notificationLine({WindowMessage::kSlotMask, SlotMask{0xA5}}, false), "MASK A5");
    EXPECT_EQ(notificationLine({WindowMessage::kChipCode, ChipCode{0xD106, 1}}, false),
              "CHIPCODE D106 1");
    // The fields are parted by tabs, not spaces, so a name that contains a space stays one field.
    EXPECT_EQ(notificationLine({WindowMessage::kChipInfo,
                                ChipInfo{"1D6B", "0250", "P", "M", "1.00", "S1", "0802"}},
                               false),
              "CHIPINFO\t1D6B\t0250\tP\tM\t1.00\tS1\t0802");
    EXPECT_EQ(notificationLine({WindowMessage::kCounters, Counters{5, 1, 4, 0}}, false),
              "COUNTERS 5 1 4 0");
    EXPECT_EQ(notificationLine({WindowMessage::kRunFinished, std::monostate{}}, false), "FINISHED");
    EXPECT_EQ(notificationLine({WindowMessage::kMessageBox, MessageBoxText{"Find Device Fail", ""}},
                               false),
              "BOX Find Device Fail");
    // Progress gives an empty text unless the second argument asks for it.
    const Notification progress{WindowMessage::kSlotProgress, SlotProgress{2, 40}};
    EXPECT_EQ(notificationLine(progress, false), "");
    EXPECT_EQ(notificationLine(progress, true), "PROGRESS 3 40");
}

}  // namespace
}  // namespace qv::app
