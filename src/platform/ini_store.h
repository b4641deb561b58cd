// SPDX-License-Identifier: Apache-2.0
#pragma once
// The private-profile INI engine. Rules the station's files rely on:
// - sections and keys compare case-insensitively (ASCII); the first
//   occurrence of a section or key wins;
// - values are trimmed of blanks (space, tab, VT, FF and Ctrl-Z, as on
//   Windows), and one pair of matching
//   surrounding quotes ("..." or '...') is stripped;
// - getString keeps at most bufferChars - 1 characters (bufferChars 0 or 1
//   gives ""); a missing file, section or key gives the default, cut alike;
// - getInt takes an optional sign and the leading decimal digits ("  12abc"
//   is 12, "abc" is 0, "0x10" is 0), wrapping to 32 bits like the platform
//   call; a missing key or an empty value gives the default;
// - "[Name" without "]" opens no section; lines before the first header
//   belong to no section; lines starting with ";" are comments;
// - a line break inside a written key or value becomes a space, so a value
//   can never add lines of its own;
// - writes keep every other line (comments, order, unknown keys, blank
//   lines) and create the file and the section when missing; a new section
//   is appended at the end; a new key is appended after the section's last
//   key line;
// - section and key names asked for are compared with their surrounding
//   blanks removed; a value ends at its first NUL;
// - the byte-order mark alone gives the encoding, as on Windows: UTF-16LE
//   (FF FE), UTF-16BE (FE FF), UTF-8 (EF BB BF), otherwise CP950; a file is
//   written back in its own encoding and line ends; new files are CP950
//   with CR LF;
// - every write replaces the file atomically (temp file in the same folder,
//   flush, rename); writes to one path from several threads are serialized.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class IniDocument;  // parsed file, defined in ini_document.h

class IniStore {
  public:
    IniStore();
    ~IniStore();
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;

    // One key of the file at `path`, read afresh on each call (no lock: a
    // write replaces the file whole), with the rules above; never fails, a
    // file that cannot be read gives the default.
    std::string getString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue,
                          std::size_t bufferChars);
    int getInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue);
    // Writes key = value ("%d" is the caller's formatting for integers).
    // A nullopt value deletes the key. Returns false when the file could not
    // be written (callers mostly ignore it, as the platform call's users do).
    bool writeString(const std::string& path, const std::string& section, const std::string& key,
                     const std::optional<std::string>& value);
    bool writeInt(const std::string& path, const std::string& section, const std::string& key,
                  int value);
    // The section's lines as "key=value" texts in file order, lines without
    // "=" as they are (trimmed), comment lines left out; empty when the
    // section is missing.
    std::vector<std::string> getSection(const std::string& path, const std::string& section);
    // Replaces the section's whole content with the given "key=value" lines
    // (creating it when missing).
    bool writeSection(const std::string& path, const std::string& section,
                      const std::vector<std::string>& lines);

    // The file read once for many keys (a profile's dozens at START), as it
    // was when taken; reads follow the same rules as the calls above. A
    // missing or unreadable file reads as empty.
    class Snapshot {
      public:
        std::string getString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, std::size_t bufferChars) const;
        int getInt(const std::string& section, const std::string& key, int defaultValue) const;
        std::vector<std::string> getSection(const std::string& section) const;

      private:
        friend class IniStore;
        std::shared_ptr<const IniDocument> doc_;  // shared: copies are cheap
    };
    Snapshot snapshot(const std::string& path);

    // A sequence of writes to one file committed as one atomic replace whose
    // result equals the writes applied in order. Holds the path's lock from
    // construction to commit/destruction; reads inside see the pending
    // writes. Destruction without commit() discards the writes.
    class Batch {
      public:
        ~Batch();
        Batch(Batch&&) noexcept;
        Batch& operator=(Batch&&) = delete;
        void writeString(const std::string& section, const std::string& key,
                         const std::optional<std::string>& value);
        void writeInt(const std::string& section, const std::string& key, int value);
        void writeSection(const std::string& section, const std::vector<std::string>& lines);
        std::string getString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, std::size_t bufferChars) const;
        int getInt(const std::string& section, const std::string& key, int defaultValue) const;
        std::vector<std::string> getSection(const std::string& section) const;
        // Replaces the file when the writes changed its bytes (else writes
        // nothing); false, with error(), leaves it as it was, as it does for
        // a file that could not be read, which is never replaced.
        bool commit();
        // The errno of the last failed commit (the file could not be read,
        // or its replacement could not be written), 0 after a success.
        int error() const;

      private:
        friend class IniStore;
        struct State;
        explicit Batch(std::unique_ptr<State> state);
        std::unique_ptr<State> state_;
    };
    Batch beginBatch(const std::string& path);

    // Test hook: called between writing the temp file and the rename; when it
    // returns false the rename is skipped (a crash at that point) and the
    // write reports failure. Set it before any write starts.
    void setBeforeRenameHook(std::function<bool(const std::string& path)> hook);

  private:
    std::mutex& lockFor(const std::string& path);
    std::mutex mapMutex_;
    std::map<std::string, std::unique_ptr<std::mutex>> locks_;
    std::function<bool(const std::string&)> beforeRename_;
};

}  // namespace qv::platform
