// SPDX-License-Identifier: Apache-2.0
#include "pages/profile_checks.h"

#include "chip/firmware_file.h"
#include "chip/setting_image.h"
#include "pages/mp_config_page_model.h"
#include "platform/ini_store.h"
#include "platform/text_codec.h"
#include "records/serial_number.h"

namespace qv::pages {
namespace {

// The firmware check's red lines, kept instead of shown.
class CollectingSink final : public station::NotificationSink {
  public:
    explicit CollectingSink(std::vector<std::string>& lines) : lines_(lines) {}
    void post(station::Notification n) override {
        if (const auto* line = std::get_if<station::MessageLine>(&n.payload)) {
            lines_.push_back(line->text);
        }
    }

  private:
    std::vector<std::string>& lines_;
};

}  // namespace

const char* fieldProblem(CheckedField field, std::string_view text) {
    switch (field) {
        case CheckedField::kReversion:
            if (platform::utf8Length(text) != 4) {
                return kReversionWrongText;
            }
            // "." is one byte and ends no longer character, so this tests
            // the second character.
            return platform::utf8Prefix(text, 2).back() != '.' ? kReversionPointText : nullptr;
        case CheckedField::kVid:
            return platform::utf8Length(text) != 4 ? kVidWrongText : nullptr;
        case CheckedField::kPid:
            return platform::utf8Length(text) != 4 ? kPidWrongText : nullptr;
    }
    return nullptr;
}

std::vector<const char*> mpPageProblems(const config::MpProfile& v, std::int32_t deviceCount,
                                        bool rangeFromLine) {
    std::vector<const char*> problems;
    const auto add = [&problems](const char* problem) {
        if (problem != nullptr) {
            problems.push_back(problem);
        }
    };
    if (!v.chipOperation && !v.verifyChip && !v.diskOperation && !v.diskPerformance && !v.vodd) {
        add(kNoOperationText);
    }
    if (v.diskOperation && !v.format && !v.copyFile) {
        add(kNoDiskOperationText);
    }
    add(fieldProblem(CheckedField::kReversion, v.reversion));
    add(fieldProblem(CheckedField::kPid, v.pid));
    add(fieldProblem(CheckedField::kVid, v.vid));
    if (v.verifyChip && !v.verifyProduct && !v.verifyManufacturer && !v.verifyVid && !v.verifyPid &&
        !v.verifySn && !v.verifyReversion && !v.verifyFw && !v.verifySetting) {
        add(kNoVerifyItemText);
    }
    if (!v.chipOperation && !v.verifyChip) {
        return problems;
    }
    if (v.setup < 0) {
        add(kSelectOperationText);
    }
    add(records::serialStartCheck(v.serialType, v.serialText,
                                  rangeFromLine ? INT32_MAX : v.serialRange, deviceCount));
    const bool firmwareNeeded = v.setup == 1 || (v.verifyChip && v.verifyFw);
    if (firmwareNeeded && v.fwPath.empty()) {
        add(kChooseFirmwareText);
    }
    return problems;
}

std::vector<std::string> mpProfileProblems(const std::string& workDir,
                                           const std::string& profilePath,
                                           std::int32_t deviceCount) {
    platform::IniStore ini;
    config::MpProfile v;
    // The page's start values for the lists a profile may leave out.
    v.driverPower = 0;
    v.usbType = 0;
    v.logFormat = 0;
    config::loadMpProfile(ini, profilePath, v);
    std::vector<std::string> problems;
    if (v.logNaming < 0) {
        problems.emplace_back(kSelectLogFileNameText);
    }
    if (v.logFormat < 0) {
        problems.emplace_back(kSelectLogFormatText);
    }
    for (const char* problem : mpPageProblems(v, deviceCount, false)) {
        problems.emplace_back(problem);
    }
    if (!chip::virtualOddSizeFits(v.vodd, v.voddSize)) {
        problems.emplace_back(chip::kVirtualOddTooLargeText);
    }
    if ((v.chipOperation || v.verifyChip) && !v.fwPath.empty()) {
        chip::ChipCheckRequest request;
        request.settings.setupType = v.setup;
        request.fwPathText = v.fwPath;
        request.localFw = v.localFw == 1;
        request.workDir = workDir;
        request.reportFailures = true;
        // No profile path: the check then leaves the file's keys alone.
        chip::ChipData data;
        CollectingSink sink(problems);
        chip::checkFirmwareFile(request, data, ini, sink);
    }
    return problems;
}

}  // namespace qv::pages
