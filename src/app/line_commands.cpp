// SPDX-License-Identifier: Apache-2.0
#include "app/line_commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/headless.h"
#include "config/other_ini.h"
#include "config/profile_name.h"
#include "config/station_paths.h"
#include "linedb/line_schema.h"
#include "linedb/line_settings.h"
#include "linedb/pg_connection.h"
#include "linedb/profile_release.h"
#include "linedb/release_store.h"
#include "linedb/serial_trace.h"
#include "platform/host_name.h"
#include "platform/ini_store.h"
#include "platform/password_hash.h"
#include "platform/utf8_path.h"
#include "web/line_view_server.h"

namespace qv::app {
namespace {

// Runs the commands that work on the line's database or its files without starting a station.
// splitArgs decides whether a command line belongs here, and both public functions rely on it;
// runLineCommand then answers help, settles the station folder and hands the remaining words to
// one handler. Handlers check their words before touching files or the database. Those that query
// the database connect through openLine, while line-view only passes a connection string to its
// server. Helpers report trouble as text in an error string, which usage or failed prints and
// turns into an exit status.
constexpr const char* kLineHelp =
    R"(Usage: qv250-mp [--workdir DIR] COMMAND ...

The line's commands (the station folder's Other.ini [Database] names the line):
  release PROFILE [--note TEXT]  store Profile/PROFILE.ini, the QC profile it runs
                                 with and its firmware file as the profile's next
                                 release (asks the station password on standard
                                 input when the configure pages would)
  release --show N               print release N
  releases PROFILE               list the profile's releases, newest first
  trace SERIAL                   every time the serial was programmed: from the
                                 line's database, or from Log/ without one
  line-view [--listen ADDRESS:PORT] [--service NAME | --url URL]
                                 serve the live line page (127.0.0.1:8250 unless
                                 told otherwise); --service/--url name a read-only
                                 database role instead of Other.ini's
)";

// workDir stays empty without --workdir, and runLineCommand then puts the current folder in its
// place. rest holds the words after the command, not yet checked.
struct LineArgs {
    std::string workDir;
    std::string command;
    std::vector<std::string> rest;
};

// Only --headless and --workdir may stand before the command word; anything else gives nullopt,
// and the command line is not one of these. For example, "--workdir /st trace A1" gives workDir
// "/st", command "trace" and rest {"A1"}. A --workdir after the command word lands in rest, where
// the handler judges it.
std::optional<LineArgs> splitArgs(const std::vector<std::string>& args) {
    LineArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            continue;
        }
        if (a == "--workdir") {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            out.workDir = args[++i];
            continue;
        }
        if (a == "release" || a == "releases" || a == "trace" || a == "line-view") {
            out.command = a;
            out.rest.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            return out;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// For a command line that is wrong in itself; failed below is for a well-formed command that could
// not be carried out. The two give different exit statuses.
int usage(const std::string& message) {
    std::fprintf(stderr, "qv250-mp: %s\n(try qv250-mp release --help)\n", message.c_str());
    return kExitUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "qv250-mp: %s\n", message.c_str());
    return kExitRunNotStarted;
}

std::string otherIniPath(const std::string& workDir) {
    return platform::joinUtf8Path(workDir, config::kOtherIniFileName);
}

// The station folder's line, connected, with its schema current.
std::optional<linedb::PgConnection> openLine(const std::string& workDir, std::string& station,
                                             std::string& error) {
    platform::IniStore ini;
    const linedb::LineSettingsResult s =
        linedb::readLineSettings(ini, otherIniPath(workDir), platform::hostName());
    // Two cases end here: settings that could not be read, which bring their own error, and an
    // Other.ini without a [Database], which brings neither error nor settings and gets its text
    // here.
    if (!s.error.empty() || !s.settings) {
        error = s.error.empty() ? "Other.ini in " + workDir + " names no [Database]" : s.error;
        return std::nullopt;
    }
    station = s.settings->station;
    std::optional<linedb::PgConnection> c(std::in_place, s.settings->conninfo);
    // The schema is only looked at on a live connection. connected() is asked again for the
    // message, because the reason lies in error when the schema step failed and in the connection
    // when connecting did.
    if (!c->connected() || linedb::ensureSchema(*c, error) != 0) {
        error = "the line database is not usable: " + (c->connected() ? error : c->error());
        return std::nullopt;
    }
    return c;
}

// As the configure pages ask: no password set, or PasswordCheck matching,
// lets the engineer through; otherwise one line of standard input.
bool engineerAllowed(const std::string& workDir) {
    platform::IniStore ini;
    config::OtherIni other(ini, otherIniPath(workDir));
    const std::string hash = other.passwordHash();
    if (hash.empty() || platform::verifyPassword(other.passwordCheck(), hash)) {
        return true;
    }
    // The prompt goes to stderr so that standard output carries only the command's result.
    std::fprintf(stderr, "Station password: ");
    std::string typed;
    if (!std::getline(std::cin, typed)) {
        return false;
    }
    // Input with Windows line ends leaves a carriage return that getline keeps; left in place, it
    // would be hashed as part of the password and never match.
    if (!typed.empty() && typed.back() == '\r') {
        typed.pop_back();
    }
    return platform::verifyPassword(typed, hash);
}

// An empty USER counts as unset, then LOGNAME is tried, then "unknown". With USER empty, LOGNAME
// "op" and host "bench1" the result is "op@bench1".
std::string releasedBy() {
    const char* user = std::getenv("USER");
    if (user == nullptr || *user == '\0') {
        user = std::getenv("LOGNAME");
    }
    return std::string(user && *user ? user : "unknown") + "@" + platform::hostName();
}

// The order is words, password, files, database: a mistyped name costs no password prompt, and a
// profile that cannot be read opens no connection.
int releaseProfile(const std::string& workDir, const std::vector<std::string>& rest) {
    std::string profile;
    std::string note;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--note") {
            if (i + 1 >= rest.size()) {
                return usage("--note needs a text");
            }
            // The next word is taken as the note whatever it looks like, even with a leading dash.
            // A second profile name matches no branch and is refused below.
            note = rest[++i];
        } else if (profile.empty() && !rest[i].empty() && rest[i][0] != '-') {
            profile = rest[i];
        } else {
            return usage("release takes PROFILE [--note TEXT] or --show N, not " + rest[i]);
        }
    }
    if (profile.empty()) {
        return usage("release needs a profile name");
    }
    // The name becomes part of a file path, so it is checked before anything is read.
    if (!config::isPlainProfileName(profile)) {
        return usage(config::refusedNameLine(profile));
    }
    if (!engineerAllowed(workDir)) {
        return failed("the station password was not given");
    }
    platform::IniStore ini;
    config::OtherIni other(ini, otherIniPath(workDir));
    linedb::ReleaseContent content;
    std::string error;
    // Non-zero means failure here, whereas storeRelease below returns true on success.
    if (linedb::readReleaseContent(ini, workDir, profile, other.qcProfile(), content, error) != 0) {
        return failed(error);
    }
    std::string station;
    std::optional<linedb::PgConnection> c = openLine(workDir, station, error);
    if (!c) {
        return failed(error);
    }
    long long number = 0;
    if (!linedb::storeRelease(*c, content, releasedBy(), note, number, error)) {
        return failed("the release could not be stored: " + error);
    }
    std::printf("Release %lld of profile %s stored (QC profile %s, firmware %s)\n", number,
                profile.c_str(), content.qcProfile.empty() ? "-" : content.qcProfile.c_str(),
                content.firmware ? content.firmwareSha256.c_str() : "none");
    return kExitOk;
}

int showRelease(const std::string& workDir, const std::vector<std::string>& rest) {
    // Digits only and at most 18 of them: the largest, 999999999999999999, still fits a long long,
    // so std::stoll further down cannot throw.
    if (rest.size() != 2 || rest[1].empty() || rest[1].size() > 18 ||
        rest[1].find_first_not_of("0123456789") != std::string::npos) {
        return usage("release --show needs a release number");
    }
    std::string station;
    std::string error;
    std::optional<linedb::PgConnection> c = openLine(workDir, station, error);
    if (!c) {
        return failed(error);
    }
    linedb::Release release;
    // kNone means the lookup worked and found nothing; kFailed leaves the switch for the message
    // that carries the database's error.
    switch (linedb::releaseByNumber(*c, std::stoll(rest[1]), release, error)) {
        case linedb::Lookup::kFound:
            std::fputs(linedb::formatRelease(release).c_str(), stdout);
            return kExitOk;
        case linedb::Lookup::kNone:
            return failed("there is no release " + rest[1]);
        case linedb::Lookup::kFailed:
            break;
    }
    return failed("the release could not be read: " + error);
}

int listReleases(const std::string& workDir, const std::vector<std::string>& rest) {
    // A leading dash is refused so that a mistyped option is not looked up as a profile name.
    if (rest.size() != 1 || rest[0].empty() || rest[0][0] == '-') {
        return usage("releases needs one profile name");
    }
    std::string station;
    std::string error;
    std::optional<linedb::PgConnection> c = openLine(workDir, station, error);
    if (!c) {
        return failed(error);
    }
    std::vector<linedb::Release> releases;
    if (!linedb::listReleases(*c, rest[0], releases, error)) {
        return failed("the releases could not be read: " + error);
    }
    // A profile without releases is an answer, not a failure, so the status stays kExitOk.
    if (releases.empty()) {
        std::printf("Profile %s has no release\n", rest[0].c_str());
        return kExitOk;
    }
    std::printf("Releases of profile %s, newest first\n", rest[0].c_str());
    for (const linedb::Release& r : releases) {
        std::printf("%s\n", linedb::releaseListLine(r).c_str());
    }
    return kExitOk;
}

int traceSerial(const std::string& workDir, const std::vector<std::string>& rest) {
    if (rest.size() != 1 || rest[0].empty()) {
        return usage("trace needs one serial number");
    }
    platform::IniStore ini;
    const linedb::LineSettingsResult s =
        linedb::readLineSettings(ini, otherIniPath(workDir), platform::hostName());
    // Settings that are present but wrong end the command here. Falling back to Log/ would pass
    // off this station's own tables as the whole line's answer.
    if (!s.error.empty()) {
        return failed(s.error);
    }
    linedb::Trace trace;
    std::string error;
    // With a line named, a database failure is final; the tables in Log/ are read only when there
    // are no settings at all. openLine and traceFromDatabase both leave their reason in error.
    if (s.settings) {
        std::string station;
        std::optional<linedb::PgConnection> c = openLine(workDir, station, error);
        if (!c || !linedb::traceFromDatabase(*c, rest[0], trace, error)) {
            return failed(error);
        }
    } else if (!linedb::traceFromTables(platform::joinUtf8Path(workDir, "Log"),
                                        platform::hostName(), rest[0], trace, error)) {
        return failed(error);
    }
    std::fputs(linedb::formatTrace(trace).c_str(), stdout);
    return kExitOk;
}

int lineView(const std::string& workDir, const std::vector<std::string>& rest) {
    web::LineViewOptions options;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        // Every option takes a value, so words are read in pairs. This test comes before the
        // option is recognised, so a single unknown word ends here too, hence the wording of the
        // message.
        if (i + 1 >= rest.size()) {
            return usage(a + " needs a value (or is not a line-view option)");
        }
        const std::string& value = rest[++i];
        if (a == "--listen") {
            if (!web::parseListenAddress(value, options.host, options.port)) {
                return usage("--listen needs ADDRESS:PORT");
            }
        } else if (a == "--service") {
            // It goes into a conninfo string: a plain name adds no keywords.
            if (value.empty() || value.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                         "0123456789_-.") != std::string::npos) {
                return usage("--service needs a plain service name");
            }
            options.conninfo = "service=" + value;
        } else if (a == "--url") {
            if (value.rfind("postgres", 0) != 0 || value.find("://") == std::string::npos) {
                return usage("--url needs a postgresql:// URL");
            }
            if (linedb::urlHasPassword(value)) {
                return usage("--url holds a password: keep it in ~/.pgpass instead");
            }
            options.conninfo = value;
        } else {
            return usage("unknown line-view option " + a);
        }
    }
    // Other.ini is read only when neither --service nor --url was given, so with either of them
    // the page needs no [Database] in the station folder.
    if (options.conninfo.empty()) {
        platform::IniStore ini;
        const linedb::LineSettingsResult s =
            linedb::readLineSettings(ini, otherIniPath(workDir), platform::hostName());
        if (!s.error.empty() || !s.settings) {
            return failed(s.error.empty() ? "Other.ini in " + workDir +
                                                " names no [Database] (or give --service)"
                                          : s.error);
        }
        options.conninfo = s.settings->conninfo;
    }
    web::LineViewServer server(options);
    std::string error;
    // Binding comes before the address is printed, so the line appears only once the port is held,
    // and the port shown is the one the server reports.
    if (!server.bind(error)) {
        return failed(error);
    }
    std::printf("Line page at http://%s:%d/\n", options.host.c_str(), server.port());
    // Standard output to a pipe or file is buffered in blocks; without the flush the address could
    // stay unseen for as long as serve() runs.
    std::fflush(stdout);
    server.serve();
    return kExitOk;
}

}  // namespace

// Looks no further than the command word: "release" without a profile still counts, and gets its
// usage message from the handler.
bool isLineCommand(const std::vector<std::string>& args) {
    return splitArgs(args).has_value();
}

int runLineCommand(const std::vector<std::string>& args) {
    const std::optional<LineArgs> parsed = splitArgs(args);
    if (!parsed) {
        return usage("not a line command");
    }
    // Help is answered before a folder, password or database is touched.
    for (const std::string& a : parsed->rest) {
        if (a == "--help" || a == "-h") {
            std::fputs(kLineHelp, stdout);
            return kExitOk;
        }
    }
    // The process does not change folder; each handler builds its paths from this one.
    const std::string workDir =
        parsed->workDir.empty() ? platform::currentFolderUtf8() : parsed->workDir;
    const std::vector<std::string>& rest = parsed->rest;
    if (parsed->command == "release") {
        // --show counts only as the first word after release; anywhere else releaseProfile refuses
        // it.
        return !rest.empty() && rest[0] == "--show" ? showRelease(workDir, rest)
                                                    : releaseProfile(workDir, rest);
    }
    if (parsed->command == "releases") {
        return listReleases(workDir, rest);
    }
    if (parsed->command == "trace") {
        return traceSerial(workDir, rest);
    }
    // splitArgs lets four command words through, so only line-view is left here. A new command
    // needs its word there and a branch above this line.
    return lineView(workDir, rest);
}

}  // namespace qv::app
