#include "config/other_ini.h"

#include <filesystem>

#include "station/other_ini_control.h"

namespace qv::config {
namespace {

constexpr const char* kLastUsed = "LastUsed";
constexpr const char* kControl = "Control";
constexpr const char* kGui = "GUI";

}  // namespace

std::string OtherIni::pathInCurrentDirectory() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string("Other.ini") : (cwd / "Other.ini").string();
}

// [LastUsed]
std::string OtherIni::userProfile() const {
    return ini_.getString(path_, kLastUsed, "UserProfile", "", 48);
}
void OtherIni::setUserProfile(const std::string& name) {
    ini_.writeString(path_, kLastUsed, "UserProfile", name);
}
std::string OtherIni::qcProfile() const {
    return ini_.getString(path_, kLastUsed, "QCProfile", "", 48);
}
void OtherIni::setQcProfile(const std::string& name) {
    ini_.writeString(path_, kLastUsed, "QCProfile", name);
}
int OtherIni::qcWork() const {
    return ini_.getInt(path_, kLastUsed, "QCWork", 0);
}
void OtherIni::setQcWork(int index) {
    ini_.writeInt(path_, kLastUsed, "QCWork", index);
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
void OtherIni::setPasswordHash(const std::string& hash) {
    ini_.writeString(path_, kControl, "PasswordHash", hash);
}
std::int32_t OtherIni::qcWaitTime() const {
    return station::readQcWaitTime(ini_, path_);
}
std::uint8_t OtherIni::locatePort() const {
    return station::readLocatePort(ini_, path_);
}

// [GUI]
bool OtherIni::modeBox(const char* key) const {
    return ini_.getInt(path_, kGui, key, 0) != 0;
}
void OtherIni::setModeBox(const char* key, bool ticked) {
    ini_.writeInt(path_, kGui, key, ticked ? 1 : 0);
}
int OtherIni::slotCount() const {
    const std::int32_t count = ini_.getInt(path_, kGui, "SlotCount", 1);
    return count == 2 || count == 4 || count == 8 ? count : 1;
}
void OtherIni::setSlotCount(int count) {
    ini_.writeInt(path_, kGui, "SlotCount", count);
}

// [DevicePool]
}  // namespace qv::config
