#pragma once
// Other.ini: the station's own settings file in the working directory. One
// accessor per key with the stored section, key, default, buffer and mask.
// The [Record] totals are the counters' own (records/counters).
#include <cstdint>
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
    void setUserProfile(const std::string& name);
    std::string qcProfile() const;  // buffer 48
    void setQcProfile(const std::string& name);
    int qcWork() const;
    void setQcWork(int index);

    // [Control]
    std::string interfaceValue() const;     // buffer 40
    bool interfaceAccepted() const;         // exactly "0"
    std::uint32_t autoRun() const;          // AutoRun & 7
    bool autoRunOn() const;                 // autoRun() == 1
    std::uint32_t autoRunWaitTime() const;  // AutoRunWaitTime & 0xFF
    std::string passwordCheck() const;      // buffer 40
    std::string passwordHash() const;       // buffer 256
    void setPasswordHash(const std::string& hash);
    std::int32_t qcWaitTime() const;  // negative as 0
    std::uint8_t locatePort() const;  // low byte

    // [GUI] mode boxes
    bool modeBox(const char* key) const;  // "MP", "SATA", "3.5PATA", "2.5PATA"
    void setModeBox(const char* key, bool ticked);
    // [GUI] SlotCount: the execution page's tiles, 1, 2, 4 or 8 (1 for
    // anything else or none).
    int slotCount() const;
    void setSlotCount(int count);

  private:
    platform::IniStore& ini_;
    std::string path_;
};

}  // namespace qv::config
