// SPDX-License-Identifier: Apache-2.0
#include "config/other_ini.h"

#include <filesystem>

#include "config/profile_keys.h"
#include "platform/utf8_path.h"
#include "station/other_ini_control.h"

namespace qv::config {
namespace {

constexpr const char* kLastUsed = "LastUsed";
constexpr const char* kControl = "Control";
constexpr const char* kGui = "GUI";

}  // namespace

std::string OtherIni::pathInCurrentDirectory() {
    const std::string cwd = platform::currentFolderUtf8();
    return cwd.empty() ? std::string("Other.ini") : platform::joinUtf8Path(cwd, "Other.ini");
}

const std::string& OtherIni::remember(const char* section, const std::string& key,
                                      const std::string& value) const {
    // A missing key is not known: the first write creates it. No stored
    // value can hold a line break, so it marks the missing key.
    if (ini_.getString(path_, section, key, "\n", 2) != "\n") {
        known_[section + std::string("\n") + key] = value;
    }
    return value;
}

int OtherIni::write(const char* section, const std::string& key, const std::string& value) {
    const std::string name = section + std::string("\n") + key;
    const auto it = known_.find(name);
    if (it != known_.end() && it->second == value) {
        return 0;  // unchanged since read: what another program wrote stays
    }
    auto batch = ini_.beginBatch(path_);
    batch.writeString(section, key, value);
    const int error = commitBatch(batch);
    if (error == 0) {
        known_[name] = value;
    }
    return error;
}

// [LastUsed]
std::string OtherIni::userProfile() const {
    return remember(kLastUsed, "UserProfile",
                    ini_.getString(path_, kLastUsed, "UserProfile", "", 48));
}
int OtherIni::setUserProfile(const std::string& name) {
    return write(kLastUsed, "UserProfile", name);
}
std::string OtherIni::qcProfile() const {
    return remember(kLastUsed, "QCProfile", ini_.getString(path_, kLastUsed, "QCProfile", "", 48));
}
int OtherIni::setQcProfile(const std::string& name) {
    return write(kLastUsed, "QCProfile", name);
}
int OtherIni::qcWork() const {
    const int index = ini_.getInt(path_, kLastUsed, "QCWork", 0);
    remember(kLastUsed, "QCWork", std::to_string(index));
    return index;
}
int OtherIni::setQcWork(int index) {
    return write(kLastUsed, "QCWork", std::to_string(index));
}

// [Control]
std::string OtherIni::interfaceValue() const {
    return ini_.getString(path_, kControl, "Interface", "", 40);
}
bool OtherIni::interfaceAccepted() const {
    return interfaceValue() == "0";
}
std::uint32_t OtherIni::autoRun() const {
    return static_cast<std::uint32_t>(ini_.getInt(path_, kControl, "AutoRun", 0)) & 7u;
}
bool OtherIni::autoRunOn() const {
    return autoRun() == 1;
}
std::uint32_t OtherIni::autoRunWaitTime() const {
    return static_cast<std::uint32_t>(ini_.getInt(path_, kControl, "AutoRunWaitTime", 0)) & 0xFFu;
}
std::string OtherIni::passwordCheck() const {
    return ini_.getString(path_, kControl, "PasswordCheck", "", 40);
}
std::string OtherIni::passwordHash() const {
    return ini_.getString(path_, kControl, "PasswordHash", "", 256);
}
int OtherIni::setPasswordHash(const std::string& hash) {
    return write(kControl, "PasswordHash", hash);
}
std::int32_t OtherIni::qcWaitTime() const {
    return station::readQcWaitTime(ini_, path_);
}
std::uint8_t OtherIni::locatePort() const {
    return station::readLocatePort(ini_, path_);
}

// [GUI]
bool OtherIni::modeBox(const char* key) const {
    const bool ticked = ini_.getInt(path_, kGui, key, 0) != 0;
    remember(kGui, key, ticked ? "1" : "0");
    return ticked;
}
int OtherIni::setModeBox(const char* key, bool ticked) {
    return write(kGui, key, ticked ? "1" : "0");
}
int OtherIni::slotCount() const {
    const std::int32_t count = ini_.getInt(path_, kGui, "SlotCount", 1);
    remember(kGui, "SlotCount", std::to_string(count));
    return count == 2 || count == 4 || count == 8 ? count : 1;
}
int OtherIni::setSlotCount(int count) {
    return write(kGui, "SlotCount", std::to_string(count));
}

// [DevicePool]
}  // namespace qv::config
