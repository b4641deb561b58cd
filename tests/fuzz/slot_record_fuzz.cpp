// SPDX-License-Identifier: Apache-2.0
// A journal file of any bytes (a hand edit, a foreign file in Journal/): it
// is refused, or it is a record that writes back to bytes which read as the
// same record.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "records/slot_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qv::records::SlotRecord record;
    if (!qv::records::decodeSlotRecord(bytes, record)) {
        return 0;
    }
    FUZZ_CHECK(record.slot >= 0 && record.slot <= 7);
    FUZZ_CHECK(!record.id.empty());
    const std::string again = qv::records::encodeSlotRecord(record);
    qv::records::SlotRecord second;
    FUZZ_CHECK(qv::records::decodeSlotRecord(again, second));
    FUZZ_CHECK(qv::records::encodeSlotRecord(second) == again);
    return 0;
}
