// SPDX-License-Identifier: Apache-2.0
#pragma once
// The rule that no serial number is handed out twice: at START a run of a
// counting profile takes its serials from the counter (the line's database
// when the station has one, else the profile file), and the counter moves
// past them, durably, before any slot gets one (assignSlotSerials in
// serial_number.h). A START refused after the line reserved its serials
// gives them back.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "station/line_link.h"
#include "station/notifications.h"

namespace qv::records {

// A profile's counter: the next serial and the Range left.
struct SerialCounter {
    std::string next;
    std::int32_t range = 0;
};

// Where the counter is kept between runs (the MP page's profile file).
class SerialCounterFile {
  public:
    virtual ~SerialCounterFile() = default;
    // Takes in where another program moved the stored counter since it was
    // last read (posting the lines that say so); true when it did.
    virtual bool takeOthersAdvance(SerialCounter& counter) = 0;
    // Stores the counter as it stands after this run; 0, or the errno of the
    // failed write with its line posted.
    virtual int store(const SerialCounter& counter) = 0;
    // The line's counter, when the line had too few serials for the run:
    // the file shows and keeps where the line stands.
    virtual void keepLineCounter(const SerialCounter& counter) = 0;
};

// One START's claim.
struct SerialClaim {
    std::string profileName;
    std::int32_t serialType = 0;
    bool updateChip = false;
    std::int32_t count = 0;  // slots taking part
};

inline constexpr const char* kSerialsNotSavedText =
    "START refused: the serial numbers of this run could not be saved";

class SerialAllocator {
  public:
    explicit SerialAllocator(station::NotificationSink& sink) : sink_(sink) {}

    // The line that owns the counting serials; nullptr keeps them in the
    // file alone.
    void setLineLink(station::LineLink* link) { line_ = link; }
    // true when the line, not the file, counts this profile's serials.
    bool countsOnLine(std::int32_t serialType, bool updateChip) const;

    // The request just built uses up serials at its commit (it updates
    // chips), or not.
    void arm(bool updatesChip) { armed_ = updatesChip; }

    // The START step that uses up the serials, last before the run starts:
    // reserves them from the line (if it counts them), takes in another
    // program's advance, checks the Range, then stores the counter moved on
    // by claim.count. `counter` is the page's and follows every step. 0, or
    // the errno of the refusal (ENOLINK, ERANGE, a failed write) with its red
    // line posted; the run must not start then. Only an armed request uses
    // up serials, once.
    int commit(const SerialClaim& claim, SerialCounter& counter, SerialCounterFile& file);

    // After a commit whose serials came from the line, or from a larger
    // counter another program left: the first of them, which replaces the
    // request's serial start.
    const std::optional<std::string>& runSerialStart() const { return runSerialStart_; }

  private:
    int takeFromLine(const SerialClaim& claim, SerialCounter& counter, SerialCounterFile& file);
    void giveBackToLine();

    station::NotificationSink& sink_;
    station::LineLink* line_ = nullptr;
    bool armed_ = false;
    std::optional<std::string> runSerialStart_;
    // This START's serials from the line, until the file holds the advance.
    std::optional<station::SerialReservation> reservation_;
};

}  // namespace qv::records
