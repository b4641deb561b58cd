// SPDX-License-Identifier: Apache-2.0
#pragma once
// Other.ini: the station's own settings file in the working directory. One
// accessor per key with the stored section, key, default, buffer and mask.
// The [Record] totals are the counters' own (records/counters). A setter
// writes only a value that differs from the one last read or written
// through this object, so a key another program changed is kept unless the
// station changes it too; setters return 0 or the errno of the failure.
#include <cstdint>
#include <map>
#include <string>

#include "platform/ini_store.h"

namespace qv::config {

class OtherIni {
  public:
    OtherIni(platform::IniStore& ini, std::string path) : ini_(ini), path_(std::move(path)) {}
    // The path for the current working directory ("<cwd>/Other.ini").
    static std::string pathInCurrentDirectory();
    const std::string& path() const { return path_; }

    // [LastUsed]
    std::string userProfile() const;  // buffer 48
    int setUserProfile(const std::string& name);
    std::string qcProfile() const;  // buffer 48
    int setQcProfile(const std::string& name);
    int qcWork() const;
    int setQcWork(int index);

    // [Control]
    std::string interfaceValue() const;     // buffer 40
    bool interfaceAccepted() const;         // exactly "0"
    std::uint32_t autoRun() const;          // AutoRun & 7
    bool autoRunOn() const;                 // autoRun() == 1
    std::uint32_t autoRunWaitTime() const;  // AutoRunWaitTime & 0xFF
    std::string passwordCheck() const;      // buffer 40
    std::string passwordHash() const;       // buffer 256
    int setPasswordHash(const std::string& hash);
    std::int32_t qcWaitTime() const;  // negative as 0
    std::uint8_t locatePort() const;  // low byte

    // [GUI] mode boxes
    bool modeBox(const char* key) const;  // "MP", "SATA", "3.5PATA", "2.5PATA"
    int setModeBox(const char* key, bool ticked);
    // [GUI] SlotCount: the execution page's tiles, 1, 2, 4 or 8 (1 for
    // anything else or none).
    int slotCount() const;
    int setSlotCount(int count);

  private:
    const std::string& remember(const char* section, const std::string& key,
                                const std::string& value) const;
    int write(const char* section, const std::string& key, const std::string& value);

    platform::IniStore& ini_;
    std::string path_;
    // "section\nkey" -> the value last read or written.
    mutable std::map<std::string, std::string> known_;
};

}  // namespace qv::config
