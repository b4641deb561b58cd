// SPDX-License-Identifier: Apache-2.0
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>

#include "platform/text_codec_best_fit.h"

namespace qv::platform {
namespace {

// glibc ships "CP950" (checked with `iconv -l`); Big5 alone lacks the
// code page's extra characters.
constexpr const char* kCp950 = "CP950";

// Owns one conversion descriptor. Copying is deleted because two owners would close it twice.
class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure as (iconv_t)-1.
    bool valid() const {
        return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    }

    // Converts as much of `in` as it can; returns the number of bytes taken
    // (in.size() unless a sequence the source or target cannot take stops it).
    std::size_t convertPrefix(std::string_view in, std::string& out) {
        // iconv's signature wants a non-const pointer, but it only moves the pointer along and
        // does not write to the input.
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            // E2BIG only means the 1024-byte buffer is full: its content has been appended and the
            // loop goes on from the advanced inPtr. Other errors stop at the offending sequence,
            // which stays uncounted in inLeft.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // Puts the descriptor back in its initial state, since the caller uses it again
                // behind the bad sequence.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                break;
            }
        }
        return in.size() - inLeft;
    }

  private:
    iconv_t cd_;
};

// The code page's user-defined areas, which iconv does not know. Windows
// maps them, lead by lead in this order, onto the Private Use Area from
// U+E000; each lead byte holds 157 characters (trails 40-7E, A1-FE).
struct UserDefinedArea {
    unsigned firstLead;
    unsigned lastLead;
    char32_t firstCodePoint;
};
// The areas follow each other without a gap: FA-FE is 5 leads, 5 * 157 = 785 = 0x311, so the next
// area starts at U+E311; its 19 leads take 0xBA7 more, which gives U+EEB8.
constexpr UserDefinedArea kUserDefinedAreas[] = {
    {0xFA, 0xFE, 0xE000},
    {0x8E, 0xA0, 0xE311},
    {0x81, 0x8D, 0xEEB8},
};
constexpr unsigned kTrailsPerLead = 157;

// Index of a trail byte within its lead's 157, or -1.
int trailIndex(unsigned trail) {
    if (trail >= 0x40 && trail <= 0x7E) {
        return static_cast<int>(trail - 0x40);
    }
    if (trail >= 0xA1 && trail <= 0xFE) {
        // The first run, 40-7E, fills indexes 0 to 62, so A1 gets 63 and FE gets 156, the last of
        // the 157.
        return static_cast<int>(trail - 0xA1 + 63);
    }
    return -1;
}

// Private Use Area code point of a user-defined double byte, or 0.
char32_t userDefinedToCodePoint(unsigned lead, unsigned trail) {
    const int index = trailIndex(trail);
    if (index < 0) {
        return 0;
    }
    for (const UserDefinedArea& area : kUserDefinedAreas) {
        if (lead >= area.firstLead && lead <= area.lastLead) {
            // Example: 8E A1 is lead offset 0 and index 63, so U+E311 + 63 = U+E350.
            return area.firstCodePoint + (lead - area.firstLead) * kTrailsPerLead +
                   static_cast<unsigned>(index);
        }
    }
    return 0;
}

// The two bytes of a Private Use Area code point, or false outside the areas.
bool codePointToUserDefined(char32_t cp, std::string& out) {
    for (const UserDefinedArea& area : kUserDefinedAreas) {
        const char32_t count = (area.lastLead - area.firstLead + 1) * kTrailsPerLead;
        if (cp >= area.firstCodePoint && cp < area.firstCodePoint + count) {
            // The inverse of userDefinedToCodePoint: U+E350 has offset 63 in the second area, so
            // the lead is 8E + 0 and index 63 falls in the upper trail run, giving A1.
            const unsigned offset = cp - area.firstCodePoint;
            const unsigned index = offset % kTrailsPerLead;
            out.push_back(static_cast<char>(area.firstLead + offset / kTrailsPerLead));
            out.push_back(static_cast<char>(index < 63 ? 0x40 + index : 0xA1 + index - 63));
            return true;
        }
    }
    return false;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(pos);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    char32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop below, which reads the trailing bytes without a bounds check.
    if (pos + len > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((b(pos + i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b(pos + i) & 0x3F);
    }
    // The lead alone does not rule these out: E0 80 80 decodes to 0, below the 0x800 minimum for
    // three bytes, and ED A0 80 decodes to the surrogate D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

char32_t utf8CodePointAt(std::string_view text, std::size_t pos, std::size_t len) {
    const auto b = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[pos + k]));
    };
    // Nothing is checked here, and a len outside 1 to 3 is read as four bytes. Callers must
    // therefore rule out the 0 that utf8SequenceLength returns for bad input.
    switch (len) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII runs are the common case in settings files.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t len = utf8SequenceLength(text, pos);
        if (len == 0) {
            return false;
        }
        pos += len;
    }
    return true;
}

namespace {

void appendCp950Bytes(std::string& out, std::uint16_t bytes) {
    if (bytes > 0xFF) {
        out.push_back(static_cast<char>(bytes >> 8));
    }
    out.push_back(static_cast<char>(bytes & 0xFF));
}

// Converts text in which iconv's choice is Windows' wherever iconv has one.
void appendCp950Run(IconvHandle& cd, std::string_view utf8, std::string& out) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (cd.valid()) {
            pos += cd.convertPrefix(utf8.substr(pos), out);
            if (pos >= utf8.size()) {
                break;
            }
        }
        // Stopped at a character the code page lacks or at bad UTF-8.
        const std::size_t len = utf8SequenceLength(utf8, pos);
        if (len == 1) {
            out.push_back(utf8[pos]);
        } else if (len == 0) {
            out.push_back('?');
        } else if (len == 4) {
            out += "??";  // Windows converts UTF-16: one "?" per surrogate
        } else {
            const char32_t cp = utf8CodePointAt(utf8, pos, len);
            if (!codePointToUserDefined(cp, out)) {
                appendCp950Bytes(out, cp950BestFit(cp).value_or('?'));
            }
        }
        pos += len == 0 ? 1 : len;
    }
}

}  // namespace

std::string utf8ToCp950(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    IconvHandle cd(kCp950, "UTF-8");
    // The characters where iconv and Windows choose different pairs all
    // start E2 95, so only those are looked at one by one.
    std::size_t runStart = 0;
    for (std::size_t pos = 0; pos + 2 < utf8.size(); ++pos) {
        if (static_cast<unsigned char>(utf8[pos]) != 0xE2 ||
            static_cast<unsigned char>(utf8[pos + 1]) != 0x95 ||
            utf8SequenceLength(utf8, pos) != 3) {
            continue;
        }
        const char32_t cp = utf8CodePointAt(utf8, pos, 3);
        if (cp950PrefersOtherPair(cp)) {
            appendCp950Run(cd, utf8.substr(runStart, pos - runStart), out);
            appendCp950Bytes(out, *cp950BestFit(cp));
            runStart = pos + 3;
            pos += 2;
        }
    }
    appendCp950Run(cd, utf8.substr(runStart), out);
    return out;
}

std::string cp950ToUtf8(std::string_view cp950) {
    std::string out;
    out.reserve(cp950.size() * 3 / 2);
    IconvHandle cd("UTF-8", kCp950);
    std::size_t pos = 0;
    while (pos < cp950.size()) {
        if (cd.valid()) {
            pos += cd.convertPrefix(cp950.substr(pos), out);
            if (pos >= cp950.size()) {
                break;
            }
        }
        const unsigned char byte = static_cast<unsigned char>(cp950[pos]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        if (byte == 0x80 || byte == 0xFF) {
            // Windows gives the two bytes that lead nothing characters of
            // their own.
            appendUtf8(out, byte == 0x80 ? U'\u0080' : U'\uF8F8');
            ++pos;
            continue;
        }
        // A lead byte: Windows takes the next byte with it, whatever it is
        // (a NUL excepted), and gives "?" for a pair the code page lacks, so
        // a damaged pair never swallows the character after it.
        if (pos + 1 >= cp950.size() || cp950[pos + 1] == '\0') {
            out.push_back('?');
            ++pos;
            continue;
        }
        const char32_t cp =
            userDefinedToCodePoint(byte, static_cast<unsigned char>(cp950[pos + 1]));
        if (cp != 0) {
            appendUtf8(out, cp);
        } else {
            out.push_back('?');
        }
        pos += 2;
    }
    return out;
}

std::string chipBytesToText(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Values from 0x80 up take two bytes in UTF-8 (E9 becomes C3 A9), so this covers the worst
    // case.
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        appendUtf8(out, b);
    }
    return out;
}

std::size_t utf8Length(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        // Continuation bytes have the form 10xxxxxx; counting the others counts characters. The
        // text is not validated, so stray continuation bytes add nothing.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string utf8Prefix(std::string_view utf8, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
        if ((static_cast<unsigned char>(utf8[pos]) & 0xC0) != 0x80) {
            // The cut falls at the start of the character after the last wanted one, so no
            // sequence is split: C3 A9 31 with count 1 keeps C3 A9. A shorter text comes back
            // whole.
            if (seen == count) {
                return std::string(utf8.substr(0, pos));
            }
            ++seen;
        }
    }
    return std::string(utf8);
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte characters lie outside a-z, so UTF-8 text keeps its length and its
        // other characters.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    // ASCII folding does not change lengths, so texts of different size cannot be equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    // The value picks the shortest form: U+E000 takes three bytes, EE 80 80. Surrogates and values
    // past U+10FFFF are not rejected, so the caller must not pass them.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

}  // namespace qv::platform
