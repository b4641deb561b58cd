// SPDX-License-Identifier: Apache-2.0
// The headless command line on any argument list (NUL-separated in the
// input): either options or a reason, never both; accepted options stay
// inside what docs/cli.md allows; escaped notification text is one line and
// unescapes to itself.
#include <cstdint>
#include <string>
#include <vector>

#include "app/cli_options.h"
#include "fuzz_check.h"
#include "platform/format.h"

namespace {

// Reverses the escaping for the round trip below, and aborts on a lone backslash at the end or on
// an escape other than the four it knows. The four characters a, backslash, n, b come back as a,
// line feed, b.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        FUZZ_CHECK(i + 1 < text.size());
        // Stepping i here uses up the escaped character too. Without it, the second backslash of
        // an escaped pair would be read as the start of another escape.
        const char c = text[++i];
        FUZZ_CHECK(c == '\\' || c == 'n' || c == 't' || c == 'r');
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : '\\';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string escaped = qv::platform::escapedText(bytes);
    FUZZ_CHECK(escaped.find_first_of("\r\n\t") == std::string::npos);
    FUZZ_CHECK(unescape(escaped) == bytes);

    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= bytes.size() && !bytes.empty()) {
        const std::size_t nul = bytes.find('\0', start);
        const std::size_t end = nul == std::string::npos ? bytes.size() : nul;
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    const qv::app::ParseResult result = qv::app::parseCommandLine(args);
    FUZZ_CHECK(result.options.has_value() != !result.error.empty());
    if (!result.options) {
        return 0;
    }
    const qv::app::CliOptions& o = *result.options;
    // A page's slot count, or the device count `profile check` takes serials for.
    if (o.command == qv::app::Command::kProfile) {
        FUZZ_CHECK(o.slots >= 1 && o.slots <= 8);
    } else {
        FUZZ_CHECK(o.slots == 1 || o.slots == 2 || o.slots == 4 || o.slots == 8);
    }
    for (int slot : o.deselect) {
        FUZZ_CHECK(slot >= 1 && slot <= 8);
    }
    for (const auto& [slot, text] : o.barcodes) {
        FUZZ_CHECK(slot >= 1 && slot <= 8);
    }
    if (o.modes) {
        FUZZ_CHECK(*o.modes <= 0xF);
    }
    FUZZ_CHECK(o.timeScale >= 0.01 && o.timeScale <= 1000.0);
    // --help and --version answer whatever else the line holds.
    using qv::app::Command;
    const bool help = o.command == Command::kHelp || o.command == Command::kVersion;
    FUZZ_CHECK(!o.timeScaleGiven || o.simDefault || !o.simFile.empty() || help);
    FUZZ_CHECK(!(o.simDefault && !o.simFile.empty()) || help);
    // Only the commands that build no station go without --headless.
    FUZZ_CHECK(o.headless || o.command == Command::kWindow || o.command == Command::kSetPassword ||
               o.command == Command::kInit || o.command == Command::kProfile || help);
    FUZZ_CHECK(o.command != Command::kProfile || !o.profileName.empty());
    FUZZ_CHECK(!(o.userStation && !o.workDir.empty()) || help);

    const qv::app::ParseResult again = qv::app::parseCommandLine(args);
    FUZZ_CHECK(again.options.has_value());
    FUZZ_CHECK(again.options->slots == o.slots && again.options->modes == o.modes &&
               again.options->barcodes == o.barcodes && again.options->command == o.command &&
               again.options->workDir == o.workDir && again.options->simFile == o.simFile &&
               again.options->format == o.format && again.options->timeScale == o.timeScale);
    return 0;
}
