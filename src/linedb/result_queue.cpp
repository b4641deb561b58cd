// SPDX-License-Identifier: Apache-2.0
#include "linedb/result_queue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/durable_file.h"
#include "platform/utf8_path.h"

namespace qv::linedb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRowSuffix = ".row";

// The number of a queue file name ("00000000000000000042.row"), or 0.
std::uint64_t rowNumber(const fs::path& path) {
    if (path.extension() != kRowSuffix) {
        return 0;
    }
    const std::string stem = platform::utf8FromPath(path.stem());
    if (stem.empty() ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::strtoull(stem.c_str(), nullptr, 10);
}

}  // namespace

std::string encodeRow(const std::vector<SqlValue>& values) {
    nlohmann::json row = nlohmann::json::array();
    for (const SqlValue& v : values) {
        row.push_back(v ? nlohmann::json(*v) : nlohmann::json(nullptr));
    }
    // A byte that is not UTF-8 (an edited profile) becomes U+FFFD, which the
    // database would otherwise refuse with the whole row.
    return row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool decodeRow(const std::string& bytes, std::vector<SqlValue>& values) {
    const nlohmann::json row = nlohmann::json::parse(bytes, nullptr, false);
    if (!row.is_array()) {
        return false;
    }
    values.clear();
    for (const nlohmann::json& v : row) {
        if (v.is_null()) {
            values.emplace_back(std::nullopt);
        } else if (v.is_string()) {
            values.emplace_back(v.get<std::string>());
        } else {
            return false;
        }
    }
    return true;
}

ResultQueue::ResultQueue(std::string folder) : folder_(std::move(folder)) {
    // A write the station did not live to finish: never a whole row.
    platform::removeStaleTempFiles(folder_);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder_), ec)) {
        next_ = std::max(next_, rowNumber(entry.path()) + 1);
    }
}

bool ResultQueue::push(const std::vector<SqlValue>& values, std::string& failure) {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::create_directories(platform::pathFromUtf8(folder_), ec);
    char name[32];
    std::snprintf(name, sizeof name, "%020llu", static_cast<unsigned long long>(next_));
    const std::string path = platform::joinUtf8Path(folder_, std::string(name) + kRowSuffix);
    if (platform::replaceFileDurably(path, encodeRow(values)) != 0) {
        failure = "cannot write " + path;
        return false;
    }
    ++next_;
    return true;
}

std::vector<QueuedRow> ResultQueue::pending(std::vector<std::string>& unreadable) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint64_t, fs::path>> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder_), ec)) {
        if (const std::uint64_t n = rowNumber(entry.path()); n != 0) {
            files.emplace_back(n, entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<QueuedRow> rows;
    for (const auto& [number, path] : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        QueuedRow row{platform::utf8FromPath(path), {}};
        const bool read = static_cast<bool>(in);
        in.close();  // Windows renames no file that is open
        if (!read || !decodeRow(bytes.str(), row.values)) {
            fs::rename(path, platform::pathFromUtf8(row.path + ".bad"), ec);
            unreadable.push_back(row.path);
            continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ResultQueue::remove(const QueuedRow& row) {
    std::lock_guard lock(mutex_);
    // No flush: a removal lost in a crash only sends the row again, which
    // the database ignores by its row id.
    std::error_code ec;
    fs::remove(platform::pathFromUtf8(row.path), ec);
    return !ec;
}

std::size_t ResultQueue::size() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder_), ec)) {
        n += rowNumber(entry.path()) != 0 ? 1 : 0;
    }
    return n;
}

}  // namespace qv::linedb
