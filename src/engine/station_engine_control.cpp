/*
 * Hands the engine's own context to the record reset.
 */
#include "engine/station_engine_control.h"

#include "records/counters.h"

namespace qv::engine {

void StationEngineControl::resetRecord() {
    records::resetRecord(engine_.context());
}

}  // namespace qv::engine
