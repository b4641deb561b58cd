// SPDX-License-Identifier: Apache-2.0
#include "platform/ini_store.h"

#include <filesystem>

#include "platform/durable_file.h"
#include "platform/ini_document.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"
#include "platform/utf8_path.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Missing and Failed are kept apart because a missing file may be created, while one that could
// not be read must not be replaced.
enum class LoadStatus { Ok, Missing, Failed };

struct Loaded {
    LoadStatus status = LoadStatus::Missing;
    int error = 0;  // errno when Failed
    std::string bytes;
};

Loaded readWholeFile(const std::string& path) {
    Loaded result;
    switch (platform::readWholeFile(path, result.bytes, result.error)) {
        case WholeFileRead::kRead:
            result.status = LoadStatus::Ok;
            break;
        case WholeFileRead::kMissing:
            result.status = LoadStatus::Missing;
            break;
        case WholeFileRead::kFailed:
            result.status = LoadStatus::Failed;
            break;
    }
    return result;
}

// bufferChars counts the terminator of a C buffer, so 5 leaves room for 4. Small sizes are caught
// first because 0 - 1 would wrap to a huge length.
std::string cut(const std::string& text, std::size_t bufferChars) {
    if (bufferChars <= 1) {
        return {};
    }
    return utf8Prefix(text, bufferChars - 1);
}

// Works in unsigned arithmetic because signed overflow is undefined: "4294967297" wraps to 1, and
// "-5" becomes 0 - 5, which converts to -5. Text without leading digits gives 0, including a
// quoted value that begins with a blank.
int leadingInt(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');  // wraps like the platform
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int>(value);
}

// Shared by IniStore and Batch so that both follow the same rules. A key that is present but empty
// gives "", not the default, unlike getIntFrom.
std::string getStringFrom(const IniDocument& doc, const std::string& section,
                          const std::string& key, const std::string& defaultValue,
                          std::size_t bufferChars) {
    const auto value = doc.value(section, key);
    return cut(value ? *value : defaultValue, bufferChars);
}

int getIntFrom(const IniDocument& doc, const std::string& section, const std::string& key,
               int defaultValue) {
    const auto value = doc.value(section, key);
    // An empty value reads as missing, as the platform call does.
    if (!value || value->empty()) {
        return defaultValue;
    }
    return leadingInt(*value);
}

// A missing or unreadable file becomes an empty document, so reads end in their defaults. The
// difference survives only in loaded.status, which commit checks.
IniDocument documentOf(const Loaded& loaded) {
    return loaded.status == LoadStatus::Ok ? IniDocument::parse(loaded.bytes) : IniDocument();
}

}  // namespace

// --- Batch ------------------------------------------------------------------

struct IniStore::Batch::State {
    // The store must outlive the batch: commit uses its hook, and lock refers to one of its
    // mutexes.
    IniStore* store = nullptr;
    std::string path;
    // A std::mutex must be unlocked by the thread that locked it, so a batch has to end on the
    // thread that began it.
    std::unique_lock<std::mutex> lock;
    // The file as last read or committed, which commit compares with the new bytes.
    Loaded loaded;
    IniDocument doc;
    bool dirty = false;
    int error = 0;
};

IniStore::Batch::Batch(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, because unique_ptr needs that to delete it.
IniStore::Batch::~Batch() = default;
IniStore::Batch::Batch(Batch&&) noexcept = default;

void IniStore::Batch::writeString(const std::string& section, const std::string& key,
                                  const std::optional<std::string>& value) {
    // state_ is null after the batch was moved from; writes then do nothing and commit reports
    // failure.
    if (state_) {
        state_->doc.set(section, key, value);
        state_->dirty = true;
    }
}

void IniStore::Batch::writeInt(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniStore::Batch::writeSection(const std::string& section,
                                   const std::vector<std::string>& lines) {
    if (state_) {
        state_->doc.setSection(section, lines);
        state_->dirty = true;
    }
}

std::string IniStore::Batch::getString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue,
                                       std::size_t bufferChars) const {
    if (!state_) {
        return cut(defaultValue, bufferChars);
    }
    return getStringFrom(state_->doc, section, key, defaultValue, bufferChars);
}

int IniStore::Batch::getInt(const std::string& section, const std::string& key,
                            int defaultValue) const {
    return state_ ? getIntFrom(state_->doc, section, key, defaultValue) : defaultValue;
}

std::vector<std::string> IniStore::Batch::getSection(const std::string& section) const {
    return state_ ? state_->doc.sectionLines(section) : std::vector<std::string>{};
}

// May be called again: a success makes the new bytes the basis for comparison, and a failed
// replacement leaves dirty set so that the next call retries. The lock stays held until the batch
// is destroyed, so the same thread must not start another write to this path before that.
bool IniStore::Batch::commit() {
    if (!state_) {
        return false;
    }
    State& s = *state_;
    s.error = 0;
    if (s.loaded.status == LoadStatus::Failed) {
        s.error = s.loaded.error;
        return false;  // never replace a file whose content could not be read
    }
    if (!s.dirty) {
        return true;
    }
    std::string bytes = s.doc.serialize();
    // Setting a key to the value it already has can end here, without touching the file.
    if (s.loaded.status == LoadStatus::Ok && bytes == s.loaded.bytes) {
        s.dirty = false;
        return true;
    }
    if (s.loaded.status == LoadStatus::Missing && bytes.empty()) {
        s.dirty = false;
        return true;  // deleting from a missing file creates nothing
    }
    s.error = replaceFileDurably(s.path, bytes, s.store->beforeRename_);
    if (s.error != 0) {
        return false;
    }
    s.loaded.status = LoadStatus::Ok;
    s.loaded.bytes = std::move(bytes);
    s.dirty = false;
    return true;
}

int IniStore::Batch::error() const {
    return state_ ? state_->error : 0;
}

// --- Snapshot ---------------------------------------------------------------

std::string IniStore::Snapshot::getString(const std::string& section, const std::string& key,
                                          const std::string& defaultValue,
                                          std::size_t bufferChars) const {
    return getStringFrom(*doc_, section, key, defaultValue, bufferChars);
}

int IniStore::Snapshot::getInt(const std::string& section, const std::string& key,
                               int defaultValue) const {
    return getIntFrom(*doc_, section, key, defaultValue);
}

std::vector<std::string> IniStore::Snapshot::getSection(const std::string& section) const {
    return doc_->sectionLines(section);
}

IniStore::Snapshot IniStore::snapshot(const std::string& path) {
    Snapshot view;
    view.doc_ = std::make_shared<const IniDocument>(documentOf(readWholeFile(path)));
    return view;
}

// --- IniStore ---------------------------------------------------------------

IniStore::IniStore() = default;
IniStore::~IniStore() = default;

std::mutex& IniStore::lockFor(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(pathFromUtf8(path), ec);
    const std::string key = ec ? path : utf8FromPath(absolute.lexically_normal());
    std::lock_guard guard(mapMutex_);
    auto& slot = locks_[key];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

IniStore::Batch IniStore::beginBatch(const std::string& path) {
    auto state = std::make_unique<Batch::State>();
    state->store = this;
    state->path = path;
    // The lock must come before the read. Otherwise another writer could replace the file in
    // between, and commit would write back the older content.
    state->lock = std::unique_lock<std::mutex>(lockFor(path));
    state->loaded = readWholeFile(path);
    state->doc = documentOf(state->loaded);
    return Batch(std::move(state));
}

std::string IniStore::getString(const std::string& path, const std::string& section,
                                const std::string& key, const std::string& defaultValue,
                                std::size_t bufferChars) {
    // Reads take no lock: writes replace the file by rename, so a reader
    // sees the old or the new file whole.
    return getStringFrom(documentOf(readWholeFile(path)), section, key, defaultValue, bufferChars);
}

int IniStore::getInt(const std::string& path, const std::string& section, const std::string& key,
                     int defaultValue) {
    return getIntFrom(documentOf(readWholeFile(path)), section, key, defaultValue);
}

// Each call loads the file again, so two calls may see different versions; a batch reads from one.
std::vector<std::string> IniStore::getSection(const std::string& path, const std::string& section) {
    return documentOf(readWholeFile(path)).sectionLines(section);
}

bool IniStore::writeString(const std::string& path, const std::string& section,
                           const std::string& key, const std::optional<std::string>& value) {
    Batch batch = beginBatch(path);
    batch.writeString(section, key, value);
    return batch.commit();
}

bool IniStore::writeInt(const std::string& path, const std::string& section, const std::string& key,
                        int value) {
    // The number is stored as plain decimal text, which getInt reads back unchanged.
    return writeString(path, section, key, std::to_string(value));
}

bool IniStore::writeSection(const std::string& path, const std::string& section,
                            const std::vector<std::string>& lines) {
    Batch batch = beginBatch(path);
    batch.writeSection(section, lines);
    return batch.commit();
}

void IniStore::setBeforeRenameHook(std::function<bool(const std::string& path)> hook) {
    beforeRename_ = std::move(hook);
}

}  // namespace qv::platform
