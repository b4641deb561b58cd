#include "records/counters.h"

namespace qv::records {
namespace {
// Section and keys are part of the stored format of Other.ini.
constexpr const char* kSection = "Record";
constexpr const char* kPassKey = "PASS";
constexpr const char* kFailKey = "FAIL";
}  // namespace

RecordTotals readRecordCounters(platform::IniStore& ini, const std::string& otherIniPath) {
    return {ini.getInt(otherIniPath, kSection, kPassKey, 0),
            ini.getInt(otherIniPath, kSection, kFailKey, 0)};
}

void writeRecordCounters(platform::IniStore& ini, const std::string& otherIniPath,
                         std::int32_t pass, std::int32_t fail) {
    // One replace of the file for both keys.
    platform::IniStore::Batch batch = ini.beginBatch(otherIniPath);
    batch.writeInt(kSection, kPassKey, pass);
    batch.writeInt(kSection, kFailKey, fail);
    batch.commit();
}

engine::Counters publishCounters(engine::StationContext& context) {
    platform::IniStore& ini = context.services.ini;
    engine::Counters counters;
    {
        std::lock_guard lock(context.logLock);
        counters.lastPass = context.runPassCount;
        counters.lastFail = context.runFailCount;
    }
    const RecordTotals stored = readRecordCounters(ini, context.otherIniPath);
    counters.totalPass = stored.pass + counters.lastPass;
    counters.totalFail = stored.fail + counters.lastFail;
    context.sink.post({engine::NotificationId::kCounters, counters});
    writeRecordCounters(ini, context.otherIniPath, counters.totalPass, counters.totalFail);
    return counters;
}

void resetRecord(engine::StationContext& context) {
    context.sink.post({engine::NotificationId::kCounters, engine::Counters{}});
    writeRecordCounters(context.services.ini, context.otherIniPath, 0, 0);
}

}  // namespace qv::records
