// SPDX-License-Identifier: Apache-2.0
#include "platform/ini_document.h"

#include "platform/text_codec.h"

namespace qv::platform {
namespace {

// Reads an INI file into a list of lines, answers and edits by section and key, and writes it back
// with untouched lines byte for byte as they were. parse() takes the encoding from the byte-order
// mark, then keeps for each line its UTF-8 text, its line end and its original bytes. Edits clear
// a line's original bytes or insert a line without them, and serialize() encodes just those lines
// afresh. Names compare without regard to ASCII case, and a lookup takes the first match.
constexpr std::size_t npos = std::string::npos;

// The blanks Windows' profile functions trim: besides space and tab the
// other ASCII white space and Ctrl-Z, which some editors leave at a file's
// end.
bool isProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isProfileBlank(s[b])) {
        ++b;
    }
    while (e > b && isProfileBlank(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

// A value is a C string to the programs that share these files: it ends at
// the first NUL.
std::string_view beforeNul(std::string_view v) {
    return v.substr(0, v.find('\0'));
}

std::string unquote(std::string_view v) {
    // The size check keeps a lone quote from counting as both ends. One matching pair goes at
    // most: ""a"" becomes "a", while "a' stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

// A value or key with a line break would split into lines of its own and
// could forge sections or keys.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

// Reads bytes i and i + 1, so the caller must have checked that both exist.
char16_t utf16UnitAt(std::string_view bytes, std::size_t i, bool bigEndian) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = utf16UnitAt(bytes, i, bigEndian);
        // A high surrogate needs a whole second unit, bytes i + 2 and i + 3. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = utf16UnitAt(bytes, i + 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                    (static_cast<char32_t>(low) - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD and uses up one unit only, so the unit
        // after it is still decoded on its own.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    if (i < bytes.size()) {
        appendUtf8(out, 0xFFFD);  // odd trailing byte
    }
    return out;
}

std::string utf8ToUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 2);
    const auto put = [&](char32_t u) {
        const auto high = static_cast<char>((u >> 8) & 0xFF);
        const auto low = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t len = utf8SequenceLength(utf8, pos);
        // A byte that starts no usable sequence turns into one U+FFFD, and reading resumes at the
        // very next byte.
        if (len == 0) {
            put(0xFFFD);
            ++pos;
            continue;
        }
        char32_t cp = utf8CodePointAt(utf8, pos, len);
        if (cp >= 0x10000) {
            // The reverse of the pairing in utf16ToUtf8: U+1F600 leaves 0xF600, whose upper bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
        pos += len;
    }
    return out;
}

bool hasHighBytes(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Classifies at once, so that kind, name and rawValue match the text from the start. An empty
// original marks a line that serialize() must encode from its text.
IniDocument::Line IniDocument::makeLine(std::string text, std::string eol, std::string original) {
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    line.original = std::move(original);
    classify(line);
    return line;
}

// The first character is tested before any "=", so ";a=1" is a comment and "[a=b]" a section. Name
// and value are cleared first because set() classifies an edited line again.
void IniDocument::classify(Line& line) {
    const std::string_view t = trim(line.text);
    line.name.clear();
    line.rawValue.clear();
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t.front() == ';') {
        line.kind = Kind::Comment;
    } else if (t.front() == '[') {
        // "[Name" without "]" is no header: it neither opens a section nor
        // names a key, so the lines after it stay where they were.
        const std::size_t close = t.find(']');
        if (close == npos) {
            line.kind = Kind::Other;
        } else {
            line.kind = Kind::Section;
            // Text after the bracket is ignored: in "[Main] x" the "]" is at 5, and the four
            // characters from 1 are the name.
            line.name = std::string(trim(t.substr(1, close - 1)));
        }
    } else if (const std::size_t eq = t.find('='); eq != npos) {
        line.kind = Kind::Key;
        // Only the first "=" splits the line, so "a = b=c" is key "a" with the value "b=c".
        line.name = std::string(trim(t.substr(0, eq)));
        line.rawValue = std::string(trim(t.substr(eq + 1)));
    } else {
        line.kind = Kind::Other;
    }
}

// The mark must be read first: its length says where the body starts, and the encoding it sets
// picks the splitter.
IniDocument IniDocument::parse(std::string_view bytes) {
    IniDocument doc;
    doc.readByteOrderMark(bytes);
    const std::string_view body = bytes.substr(doc.bom_.size());
    if (doc.isUtf16()) {
        doc.splitUtf16Lines(body);
    } else {
        doc.splitByteLines(body);
    }
    return doc;
}

void IniDocument::readByteOrderMark(std::string_view bytes) {
    // The byte-order mark decides, as for the Windows profile functions: a
    // file without one is in the ANSI code page, 950 here.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        encoding_ = IniEncoding::Utf16Le;
        bom_ = bytes.substr(0, 2);
    } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        encoding_ = IniEncoding::Utf16Be;
        bom_ = bytes.substr(0, 2);
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding_ = IniEncoding::Utf8Bom;
        bom_ = bytes.substr(0, 3);
    } else {
        encoding_ = IniEncoding::Cp950;
    }
}

// Looks for line ends in whole two-byte units. A bytewise search would break lines inside
// characters such as U+4E0A, which has a 0x0A byte.
void IniDocument::splitUtf16Lines(std::string_view body) {
    const bool bigEndian = encoding_ == IniEncoding::Utf16Be;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<unsigned>(utf16UnitAt(body, i, bigEndian));
    };
    bool eolSeen = false;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i + 1 < body.size()) {
        const unsigned u = unitAt(i);
        if (u != '\n' && u != '\r') {
            i += 2;
            continue;
        }
        std::size_t end = i + 2;
        const bool crLf = u == '\r' && end + 1 < body.size() && unitAt(end) == '\n';
        if (crLf) {
            end += 2;
        }
        // Built once: g++ 12 at -O3 takes a reassigned short string for
        // uninitialised.
        std::string eol = crLf ? "\r\n" : (u == '\n' ? "\n" : "\r");
        // The first line end found becomes the one that inserted lines get, also in a file that
        // mixes several.
        if (!eolSeen) {
            defaultEol_ = eol;
            eolSeen = true;
        }
        lines_.push_back(makeLine(utf16ToUtf8(body.substr(start, i - start), bigEndian),
                                  std::move(eol), std::string(body.substr(start, end - start))));
        start = end;
        i = end;
    }
    // What follows the last line end, a stray odd byte included, becomes a line with an empty eol.
    // A body that ends in a line break adds no extra line.
    if (start < body.size()) {
        lines_.push_back(makeLine(utf16ToUtf8(body.substr(start), bigEndian), "",
                                  std::string(body.substr(start))));
    }
}

void IniDocument::splitByteLines(std::string_view body) {
    const bool cp950 = encoding_ == IniEncoding::Cp950;
    bool eolSeen = false;
    std::size_t start = 0;
    while (start < body.size()) {
        // Searching the undecoded bytes is sound for code page 950 too, since the second byte of
        // its two-byte characters is never CR or LF.
        const std::size_t brk = body.find_first_of("\r\n", start);
        std::size_t end = brk;
        std::string eol;
        if (brk == npos) {
            end = body.size();
        } else if (body[brk] == '\r' && brk + 1 < body.size() && body[brk + 1] == '\n') {
            eol = "\r\n";
        } else {
            eol = std::string(1, body[brk]);
        }
        if (!eol.empty() && !eolSeen) {
            defaultEol_ = eol;
            eolSeen = true;
        }
        const std::string_view content = body.substr(start, end - start);
        std::string text =
            cp950 && hasHighBytes(content) ? cp950ToUtf8(content) : std::string(content);
        // Worked out before eol is moved from below.
        const std::size_t next = end + eol.size();
        lines_.push_back(makeLine(std::move(text), std::move(eol),
                                  std::string(body.substr(start, next - start))));
        start = next;
    }
}

std::string IniDocument::encode(std::string_view utf8) const {
    switch (encoding_) {
        case IniEncoding::Utf16Le:
            return utf8ToUtf16(utf8, false);
        case IniEncoding::Utf16Be:
            return utf8ToUtf16(utf8, true);
        case IniEncoding::Cp950:
            return utf8ToCp950(utf8);
        case IniEncoding::Utf8Bom:
            break;
    }
    return std::string(utf8);
}

std::string IniDocument::serialize() const {
    std::string out = bom_;
    for (const Line& line : lines_) {
        // The original bytes already include the line end. Writing them back preserves even bytes
        // that decoding could only turn into U+FFFD.
        if (!line.original.empty()) {
            out += line.original;
        } else {
            out += encode(line.text);
            out += encode(line.eol);
        }
    }
    return out;
}

// With duplicate headers only the first is found, so the lines under later ones are out of reach
// for both lookups and edits.
std::size_t IniDocument::findSection(std::string_view section) const {
    section = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && equalsIgnoreAsciiCase(lines_[i].name, section)) {
            return i;
        }
    }
    return npos;
}

// Gives the index one past the section's last line: the next header, or the line count for the
// last section.
std::size_t IniDocument::sectionEnd(std::size_t h) const {
    std::size_t i = h + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) {
        ++i;
    }
    return i;
}

bool IniDocument::hasSection(std::string_view section) const {
    return findSection(section) != npos;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const std::size_t h = findSection(section);
    if (h == npos) {
        return std::nullopt;
    }
    key = trim(key);
    const std::size_t end = sectionEnd(h);
    for (std::size_t i = h + 1; i < end; ++i) {
        if (lines_[i].kind == Kind::Key && equalsIgnoreAsciiCase(lines_[i].name, key)) {
            // The cut at the NUL comes before the quotes are looked at, so a closing quote behind
            // a NUL doesn't count. An empty value gives "", unlike a missing key, which gives no
            // value.
            return unquote(beforeNul(lines_[i].rawValue));
        }
    }
    return std::nullopt;
}

// Unlike value(), this keeps quotes and anything after a NUL. Comments and blank lines are left
// out, and a missing section looks the same as an empty one.
std::vector<std::string> IniDocument::sectionLines(std::string_view section) const {
    std::vector<std::string> out;
    const std::size_t h = findSection(section);
    if (h == npos) {
        return out;
    }
    const std::size_t end = sectionEnd(h);
    for (std::size_t i = h + 1; i < end; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Key) {
            out.push_back(line.name + "=" + line.rawValue);
        } else if (line.kind == Kind::Other) {
            out.emplace_back(trim(line.text));  // a line without "=" travels as it is
        }
    }
    return out;
}

void IniDocument::insertLine(std::size_t at, std::string text) {
    if (at == lines_.size() && !lines_.empty() && lines_.back().eol.empty()) {
        // The old last line had no line end; it needs one before a new line.
        Line& last = lines_.back();
        last.eol = defaultEol_;
        if (isUtf16() && last.original.size() % 2 != 0) {
            last.original.clear();  // a stray odd byte would shift every unit after it
        } else if (!last.original.empty()) {
            // serialize() writes original alone when there is one, so the new line end has to be
            // added there as well as to eol.
            last.original += encode(last.eol);
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  makeLine(std::move(text), defaultEol_, ""));
}

std::size_t IniDocument::appendSection(std::string_view section) {
    insertLine(lines_.size(), "[" + oneLine(trim(section)) + "]");
    return lines_.size() - 1;
}

void IniDocument::set(std::string_view section, std::string_view key,
                      const std::optional<std::string>& value) {
    key = trim(key);
    std::size_t h = findSection(section);
    if (h == npos) {
        // Removing a key from a section that doesn't exist must not create the section.
        if (!value) {
            return;
        }
        h = appendSection(section);
    }
    const std::size_t end = sectionEnd(h);
    if (!value) {
        // Walks backwards so that an erase doesn't shift the lines still to be checked: with h = 0
        // and end = 3 it visits 2, then 1. Every duplicate of the key goes, whereas setting a
        // value changes the first one only.
        for (std::size_t i = end; i-- > h + 1;) {
            if (lines_[i].kind == Kind::Key && equalsIgnoreAsciiCase(lines_[i].name, key)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        return;
    }
    // Starting at the header puts the first key of a section right below it. Otherwise a new key
    // follows the last one, ahead of any trailing blanks and comments.
    std::size_t lastKey = h;
    for (std::size_t i = h + 1; i < end; ++i) {
        Line& line = lines_[i];
        if (line.kind != Kind::Key) {
            continue;
        }
        if (equalsIgnoreAsciiCase(line.name, key)) {
            // The stored spelling of the key stays, so only the value changes.
            std::string text = line.name + "=" + oneLine(*value);
            if (text != line.text) {
                line.text = std::move(text);
                // Without this serialize() would still write the old bytes; classify() then
                // refreshes the value that lookups read.
                line.original.clear();
                classify(line);
            }
            return;
        }
        lastKey = i;
    }
    insertLine(lastKey + 1, oneLine(key) + "=" + oneLine(*value));
}

// Replaces all that stands under the header, comments included, and creates the section if needed.
// The header line keeps its own bytes, and an empty list leaves the section in place without
// content.
void IniDocument::setSection(std::string_view section, const std::vector<std::string>& lines) {
    std::size_t h = findSection(section);
    if (h == npos) {
        h = appendSection(section);
    }
    std::size_t end = sectionEnd(h);
    // Blank lines that separate this section from the next one stay.
    while (end > h + 1 && lines_[end - 1].kind == Kind::Blank) {
        --end;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    std::size_t at = h + 1;
    for (const std::string& text : lines) {
        insertLine(at++, oneLine(text));
    }
}

}  // namespace qv::platform
