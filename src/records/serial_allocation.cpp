// SPDX-License-Identifier: Apache-2.0
#include "records/serial_allocation.h"

#include "records/serial_number.h"

namespace qv::records {

bool SerialAllocator::countsOnLine(std::int32_t serialType, bool updateChip) const {
    return line_ != nullptr && updateChip && isIncreasingSerialType(serialType);
}

int SerialAllocator::commit(const SerialClaim& claim, SerialCounter& counter,
                            SerialCounterFile& file) {
    runSerialStart_.reset();
    reservation_.reset();
    if (!armed_) {
        return 0;
    }
    armed_ = false;
    if (countsOnLine(claim.serialType, claim.updateChip)) {
        // The line's database owns the counter: this run's serials are
        // reserved there first, then stored in the file as below.
        if (const int error = takeFromLine(claim, counter, file)) {
            return error;
        }
        runSerialStart_ = counter.next;
    }
    const std::string builtWith = counter.next;
    if (file.takeOthersAdvance(counter)) {
        if (counter.next != builtWith) {
            // Another program handed out serials past the page's: the run
            // starts after them.
            runSerialStart_ = counter.next;
        }
        if (counter.range < claim.count) {
            station::postMessageLine(sink_, kNoSerialRangeText, station::LineKind::kAlert);
            runSerialStart_.reset();
            return ERANGE;
        }
    }
    SerialCounter next = counter;
    advanceAfterRunStart(claim.serialType, claim.updateChip, next.next, next.range, claim.count);
    if (next.next == counter.next && next.range == counter.range) {
        return 0;  // this run hands out no counted serial
    }
    if (const int error = file.store(next)) {
        station::postMessageLine(sink_, kSerialsNotSavedText, station::LineKind::kAlert);
        runSerialStart_.reset();
        giveBackToLine();
        return error;
    }
    reservation_.reset();
    counter = next;
    return 0;
}

void SerialAllocator::giveBackToLine() {
    if (!reservation_) {
        return;
    }
    // The run did not start: its serials go out again with the next START.
    std::string failure;
    if (!line_->returnSerials(*reservation_, failure)) {
        station::postMessageLine(
            sink_, "The serials reserved for this START stay reserved on the line: " + failure,
            station::LineKind::kAlert);
    }
    reservation_.reset();
}

int SerialAllocator::takeFromLine(const SerialClaim& claim, SerialCounter& counter,
                                  SerialCounterFile& file) {
    station::SerialReservationRequest ask;
    ask.profileName = claim.profileName;
    ask.serialType = claim.serialType;
    ask.localNext = counter.next;
    ask.localRange = counter.range;
    ask.count = claim.count;
    station::SerialReservation got;
    std::string failure;
    switch (line_->reserveSerials(ask, got, failure)) {
        case station::ReservationStatus::kReserved:
            // The run's serials start at the line's counter; the advance
            // that follows leaves the page where the line now stands.
            counter = {got.first, got.rangeBefore};
            reservation_ = got;
            return 0;
        case station::ReservationStatus::kRangeExhausted:
            // The page learns where the line stands, and why the run stops.
            counter = {got.first, got.rangeBefore};
            file.keepLineCounter(counter);
            station::postMessageLine(sink_, kNoSerialRangeText, station::LineKind::kAlert);
            return ERANGE;
        case station::ReservationStatus::kUnavailable:
            break;
    }
    // A run that might repeat a serial must not start.
    station::postMessageLine(sink_, "START refused: the line database is not usable: " + failure,
                             station::LineKind::kAlert);
    return ENOLINK;
}

}  // namespace qv::records
