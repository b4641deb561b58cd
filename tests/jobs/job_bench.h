// SPDX-License-Identifier: Apache-2.0
#pragma once
// One bridge bound to slot 0, and run settings as a configure page would
// hand them over: IDs 0BDA/0550, revision "0100", serial "SN0001" for the
// slot, a 4096-byte firmware whose tail reads 0712.
#include <cstring>
#include <memory>
#include <vector>

#include "chip/setting_image.h"
#include "support/sim_bench.h"

namespace qv::testbench {

// The image bytes are set by hand at fixed offsets and repeat the texts above them, so a change to
// an ID, name or revision has to be made in both places.
inline station::RunRequest jobRunSettings(std::int32_t setupType, std::uint32_t fwAddress) {
    station::RunRequest run;
    run.operations = station::kOperationUpdateChip | station::kOperationVerifyChip;
    run.setupType = static_cast<station::SetupType>(setupType);
    run.serialStart = "AB*0001";
    run.vidText = "0BDA";
    run.pidText = "0550";
    run.manufacturerText = "Maker";
    run.productText = "Bridge";
    run.revisionText = "0100";
    run.fwVersionText = "0712";

    chip::ChipSettingImage& image = run.settingImage;
    // Both IDs lie low byte first: 0x0BDA as DA 0B, then 0x0550 as 50 05.
    image[0x00] = 0xDA;
    image[0x01] = 0x0B;
    image[0x02] = 0x50;
    image[0x03] = 0x05;
    // Maker and product are each preceded by a length byte; the revision is four bare characters
    // without one. The copies leave out the terminating NUL.
    image[0x04] = 5;
    std::memcpy(image.data() + 0x05, "Maker", 5);
    std::memcpy(image.data() + 0x33, "0100", 4);
    image[0x3B] = 6;
    std::memcpy(image.data() + 0x3C, "Bridge", 6);
    for (std::size_t i = 0x25; i < 0x2D; ++i) {
        image[i] = 0x55;
    }
    for (std::size_t i = 0x67; i < 0xA7; ++i) {
        image[i] = 0xFF;
    }
    // Only setup type 1 touches this byte, and its value follows the firmware address: 0x1000
    // gives 0x03, the bench's default 0x2000 gives 0x01.
    if (setupType == 1) {
        image[0xAD] = fwAddress == 0x1000 ? 0x03 : 0x01;
    }

    // The pattern runs through all 256 byte values before it repeats, so neighbouring bytes always
    // differ. The two tail bytes are written after it and must agree with fwVersionText.
    auto firmware = std::make_shared<std::vector<std::uint8_t>>(4096);
    for (std::size_t i = 0; i < firmware->size(); ++i) {
        (*firmware)[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    (*firmware)[0xFF9] = 0x07;
    (*firmware)[0xFFA] = 0x12;
    run.fwData = firmware;
    run.fwLength = 4096;
    run.fwAddress = fwAddress;
    run.verifyItems = station::kVerifyVid | station::kVerifyPid | station::kVerifyRevision |
                      station::kVerifySerial | station::kVerifySetting;
    return run;
}

struct JobBench : SimBench {
    explicit JobBench(platform::sim::StationDescription setup = hubWithBridges(4, {1}),
                      std::int32_t setupType = 0, std::uint32_t fwAddress = 0x2000)
        : SimBench(std::move(setup)) {
        bindSlot(0, 1, 1, 1);
        context.chipCode = 0xD106;
        context.run = jobRunSettings(setupType, fwAddress);
        // This is the serial expectedBlock() stamps; it differs from the run's serialStart.
        context.slotSerial[0] = "SN0001";
    }

    // The block the run writes for the slot.
    chip::ChipSettingImage expectedBlock() const {
        // Built from the context as it stands at the call, so ask for it after changing the run or
        // the serial. The stamp goes into a copy and leaves the run's image alone.
        chip::ChipSettingImage image = context.run.settingImage;
        chip::stampSerialNumber(image, context.slotSerial[0]);
        return image;
    }
    std::vector<std::uint8_t> flashAt(std::uint32_t address, std::size_t length) const {
        // The range from address to address + length must lie inside the bridge's flash.
        const std::vector<std::uint8_t> all = station->flash(1);
        return {all.begin() + address, all.begin() + address + length};
    }
    // Presses STOP when the slot's status shows `text`.
    void stopOnStatus(const std::string& text) {
        // The hook keeps a copy of the text but a plain pointer to this bench, so the bench must
        // not move or go away while it is set. It replaces any earlier hook. The id is tested
        // first because std::get throws on a payload of another type.
        sink.hook = [this, text](const station::Notification& n) {
            if (n.id == station::WindowMessage::kSlotStatus &&
                std::get<station::SlotText>(n.payload).text == text) {
                context.stopRequested = 1;
            }
        };
    }
};

}  // namespace qv::testbench
