/*
 * Adapts a StationEngine to the StationControl interface. Calls pass straight through, arguments
 * unchanged, except the record reset, which is defined out of line and works on the engine's
 * context.
 */
#pragma once
// The main window model's station operations carried out by a StationEngine.
#include "engine/main_window_model.h"
#include "engine/station_engine.h"

namespace qv::engine {

class StationEngineControl final : public StationControl {
  public:
    explicit StationEngineControl(StationEngine& engine) : engine_(engine) {}

    void requestScan(bool fromTimer) override { engine_.requestScan(fromTimer); }
    void copyRunRequest(const RunSettings& settings) override { engine_.copyRunRequest(settings); }
    void copyQcRequest(const QcRunBlock& block) override { engine_.copyQcRequest(block); }
    void startRun() override { engine_.startRun(); }
    void requestStop() override { engine_.requestStop(); }
    void cleanPort() override { engine_.cleanPort(); }
    void eraseAll() override { engine_.eraseAll(); }
    void relinkAll() override { engine_.relinkAll(); }
    void safeRemovalAll() override { engine_.safeRemovalAll(); }
    void debugReadFlash(std::array<std::uint8_t, 4096>& buffer, std::uint32_t address) override {
        engine_.debugReadFlash(buffer, address);
    }
    void resetRecord() override;

  private:
    // Held by reference and not owned: the engine must outlive this object.
    StationEngine& engine_;
};

}  // namespace qv::engine
