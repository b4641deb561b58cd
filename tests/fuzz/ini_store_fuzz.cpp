// SPDX-License-Identifier: Apache-2.0
// The INI store on a real file of any bytes: reads agree with the document's
// rules (string cut to the buffer, integer = sign and leading digits wrapped
// to 32 bits, default for a missing or empty value); a write, a section write
// and a batch read back after the file is replaced; no temporary file stays.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/ini_document.h"
#include "platform/ini_store.h"
#include "platform/text_codec.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using qv::fuzz::FuzzInput;
using qv::fuzz::printableAscii;
using qv::fuzz::trimmed;

// Puts arbitrary bytes into a real INI file and compares the store's answers with those of a
// document parsed from the same bytes in memory. Reads are checked first, while the file is still
// untouched; then a single write, a whole-section write and a batch follow, each read back through
// the store. The steps build on one another, since the batch changes the two keys the section
// write left behind. At the end the scratch folder may hold nothing but the INI file.
const fs::path& folder() {
    return qv::fuzz::scratchFolder("ini-store");
}

// Binary mode keeps the bytes as they are on disk, so a byte order mark reaches the parser intact.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Independent model of integer reading. "-5x" gives -5 and "4294967297" wraps to 1, while "abc"
// gives 0: the default is for a missing or empty value, not for one without digits.
int referenceInt(const std::optional<std::string>& value, int defaultValue) {
    if (!value || value->empty()) {
        return defaultValue;
    }
    std::size_t i = 0;
    bool negative = false;
    if ((*value)[0] == '-' || (*value)[0] == '+') {
        negative = (*value)[0] == '-';
        i = 1;
    }
    std::uint32_t acc = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
        acc = acc * 10u + static_cast<std::uint32_t>((*value)[i] - '0');
    }
    // Negation happens in unsigned arithmetic, where wrapping is defined; negating an int could
    // overflow.
    return static_cast<int>(negative ? 0u - acc : acc);
}

// Characters with a meaning in INI syntax become 'x', so the name cannot split or open a line
// differently. Trimming can leave it empty.
std::string keyName(FuzzInput& in) {
    return trimmed(printableAscii(in.text(12), "=[];\"'"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string section = trimmed(printableAscii(in.text(12), "[]\"'"));
    const std::string key = keyName(in);
    const std::string written = trimmed(printableAscii(in.text(40), "\"'"));
    const std::size_t bufferChars = in.byte();
    const int defaultValue = static_cast<int>(in.u32());
    const std::string bytes = in.rest();

    const fs::path path = folder() / "fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const qv::platform::IniDocument doc = qv::platform::IniDocument::parse(bytes);
    qv::platform::IniStore store;
    const std::string file = path.string();

    const std::optional<std::string> stored = doc.value(section, key);
    // One place of the buffer goes to the terminator: size 5 returns "dflt" whole and size 3
    // returns "df". Size 0 is handled apart, because 0 - 1 would wrap to a huge length.
    const std::string expected =
        bufferChars == 0 ? std::string()
                         : qv::platform::utf8Prefix(stored.value_or("dflt"), bufferChars - 1);
    FUZZ_CHECK(store.getString(file, section, key, "dflt", bufferChars) == expected);
    FUZZ_CHECK(store.getInt(file, section, key, defaultValue) ==
               referenceInt(stored, defaultValue));
    FUZZ_CHECK(store.getSection(file, section) == doc.sectionLines(section));
    // Writing needs both names, and a key equal to Other_Key in any letter case would collide with
    // the second key used below.
    if (section.empty() || key.empty() || qv::platform::equalsIgnoreAsciiCase(key, "Other_Key")) {
        return 0;
    }

    FUZZ_CHECK(store.writeString(file, section, key, written));
    // The value has at most 40 characters, so a buffer of 64 does not cut it.
    FUZZ_CHECK(store.getString(file, section, key, "", 64) ==
               qv::platform::utf8Prefix(written, 63));
    // Reads the file directly, so the check covers what reached the disk and not what the store
    // may remember.
    const auto encoding = qv::platform::IniDocument::parse(readAll(path)).encoding();
    FUZZ_CHECK(encoding == doc.encoding());

    const std::vector<std::string> lines = {key + "=1", "Other_Key=" + written};
    FUZZ_CHECK(store.writeSection(file, section, lines));
    FUZZ_CHECK(store.getSection(file, section) == lines);

    {
        auto batch = store.beginBatch(file);
        batch.writeInt(section, key, defaultValue);
        batch.writeString(section, "Other_Key", std::nullopt);
        // The batch must show its own pending value before the commit.
        FUZZ_CHECK(batch.getInt(section, key, 0) == defaultValue);
        FUZZ_CHECK(batch.commit());
    }
    FUZZ_CHECK(store.getInt(file, section, key, 0) == defaultValue);
    // Writing nullopt removed the key, so the default comes back.
    FUZZ_CHECK(store.getString(file, section, "Other_Key", "gone", 8) == "gone");

    for (const auto& entry : fs::directory_iterator(folder())) {
        FUZZ_CHECK(entry.path() == path);
    }
    return 0;
}
