// SPDX-License-Identifier: Apache-2.0
#pragma once
// One INI file in memory. Every line keeps its original bytes until it is
// changed, so a write-back is byte-identical except the lines touched, in
// whatever encoding and line ends the file had.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Chosen by the byte-order mark alone, as the Windows profile functions do.
enum class IniEncoding {
    Cp950,    // no BOM: the ANSI code page
    Utf8Bom,  // EF BB BF
    Utf16Le,  // FF FE
    Utf16Be,  // FE FF
};

class IniDocument {
  public:
    // A new, empty file: CP950, CR LF line ends.
    IniDocument() = default;
    // Any bytes give a document; nothing is rejected.
    static IniDocument parse(std::string_view bytes);

    IniEncoding encoding() const { return encoding_; }
    std::string serialize() const;

    // Section and key names asked for are compared with their surrounding
    // blanks removed. Trimmed value, cut at its first NUL, with one pair of
    // surrounding quotes stripped, or nullopt when the section or key is
    // missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // "key=value" lines of the section (value trimmed, quotes kept) and its
    // lines without "=" (trimmed), file order, comments left out; empty when
    // the section is missing.
    std::vector<std::string> sectionLines(std::string_view section) const;
    bool hasSection(std::string_view section) const;

    // Sets (or with nullopt deletes) a key; creates the section when needed.
    void set(std::string_view section, std::string_view key,
             const std::optional<std::string>& value);
    // Replaces the section's content with the given lines.
    void setSection(std::string_view section, const std::vector<std::string>& lines);

  private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        std::string text;      // UTF-8, without the line end
        std::string eol;       // "\r\n", "\n", "\r" or "" (last line)
        std::string original;  // encoded bytes incl. line end; empty once changed
        Kind kind = Kind::Blank;
        std::string name;      // section name or key, trimmed
        std::string rawValue;  // key lines: value trimmed, quotes kept
    };

    // parse's steps: the encoding from the byte-order mark, then the lines
    // of the body in UTF-16 or in single bytes (CP950 or UTF-8).
    void readByteOrderMark(std::string_view bytes);
    void splitUtf16Lines(std::string_view body);
    void splitByteLines(std::string_view body);
    static Line makeLine(std::string text, std::string eol, std::string original);
    static void classify(Line& line);
    // Index of the first header line of the section, or npos.
    std::size_t findSection(std::string_view section) const;
    // One past the last line of the section body that starts at header h.
    std::size_t sectionEnd(std::size_t h) const;
    std::size_t appendSection(std::string_view section);
    void insertLine(std::size_t at, std::string text);
    std::string encode(std::string_view utf8) const;
    bool isUtf16() const {
        return encoding_ == IniEncoding::Utf16Le || encoding_ == IniEncoding::Utf16Be;
    }

    IniEncoding encoding_ = IniEncoding::Cp950;
    std::string bom_;
    std::string defaultEol_ = "\r\n";
    std::vector<Line> lines_;
};

}  // namespace qv::platform
