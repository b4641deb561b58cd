#include "records/counters.h"

#include "platform/format.h"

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

std::array<std::string, 5> counterPaneTexts(const engine::Counters& counters) {
    const std::int64_t pass = counters.totalPass;
    const std::int64_t fail = counters.totalFail;
    const std::int64_t sum = pass + fail;
    std::array<std::string, 5> panes;
    panes[0] = platform::formatText("Pass : %d", counters.totalPass);
    panes[1] = platform::formatText("Fail : %d", counters.totalFail);
    if (sum < 1) {
        panes[2] = "Record : 0";
    } else {
        panes[2] = platform::formatText("Record : %lld (%lld%%)", static_cast<long long>(sum),
                                        static_cast<long long>(pass * 100 / sum));
    }
    panes[3] = platform::formatText("Last Pass : %d", counters.lastPass);
    panes[4] = platform::formatText("Last Fail : %d", counters.lastFail);
    return panes;
}

}  // namespace qv::records
