// The firmware-restart registers of the gigabit and 10-gigabit generations that have them:
// a status register whose bit 15 says that the firmware is valid, a control register whose
// two writes 0x40 and then 0xC0 restart the firmware, and, on one 10-gigabit generation, a
// counter of such restarts. The plain device model (and the 10-gigabit model) answers these
// registers for functions of those generations.
//
// Fault knobs of the function: "hicr_restart_polls" (status reads after a restart before the
// firmware is valid again and the counter advances; 0 = at once), "hicr_firmware_stuck" (the
// firmware never comes back), "hicr_counter_absent" (the counter reads all ones).
#pragma once

#include <cstdint>
#include <optional>

#include "host/host.h"

namespace hostsim {

class Function;

struct HicrLayout {
    uint32_t status = 0;
    uint32_t control = 0;
    uint32_t counter = 0;  // 0: the generation has no counter
};

// The layout of the function's generation, as its family's hooks give it, if it has these registers.
std::optional<HicrLayout> hicrLayout(const FunctionDescription& description);

constexpr uint32_t kHicrFirmwareValid = 0x8000;
constexpr uint32_t kHicrControlArm = 0x40;
constexpr uint32_t kHicrControlRestart = 0x80;

class HicrRegisters {
public:
    explicit HicrRegisters(HicrLayout layout) : layout_(layout) {}
    // True when the offset is one of these registers; the value is then answered here.
    bool read(Function& function, uint32_t offset, uint32_t* value);
    bool write(Function& function, uint32_t offset, uint32_t value);
    // A restart the firmware makes itself (an activation command), as the two control writes do.
    void restartNow(Function& function) { restart(function); }

private:
    void restart(Function& function);
    void settle();

    HicrLayout layout_;
    bool firmwareValid_ = true;
    bool stuck_ = false;
    uint32_t counter_ = 0;
    uint32_t control_ = 0;
    int64_t pendingPolls_ = 0;
    bool pending_ = false;
};

}  // namespace hostsim
