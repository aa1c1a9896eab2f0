// The clock generation unit of some 100-gigabit boards: a link-topology node of type 9 (part
// 0x24 with ten output pins, or 0x25 with eight) with ten inputs and two DPLLs (0 the
// frequency DPLL, 1 the pulse-per-second DPLL), answering the firmware's clock-unit commands,
// and the two recovered-clock outputs of the PHY that feed it. The netlist setting
// `netlist_clock_unit` (0x24 or 0x25) puts it on the board; without it these commands answer 6.
//
// Commands and their fields (descriptor bytes, little-endian):
//   0x0C60 error reporting: byte 16 bit 0 lock-lost reports off, bit 1 holdover reports off
//   0x0C61 abilities: a 24-byte buffer (exactly): bytes 0-7 the inputs (bit i: input i),
//          8-15 the outputs, 16-19 the number of DPLLs, byte 20 the part number
//   0x0C62 set input (byte 16; 10 and above: 18): byte 17 bit 6 takes the frequency (20-23),
//          bit 7 the phase delay (24-27); byte 18 the input's enable flags (bit 0 enabled, bit 5
//          its second flag) kept as they come
//   0x0C63 get input: byte 17 status (0 valid, 0x1E no signal), 18 type, 19 flags 1 (bit 0
//          phase adjustable, bit 2 frequency adjustable, bit 3 may be a reference, bit 7 in use),
//          20-23 frequency, 24-27 phase delay, byte 28 flags 2
//   0x0C64 set output (byte 16; beyond the part's outputs: 18): byte 17 bits 1:0 taken as they
//          come (bit 0 enabled), bit 2 takes the source (byte 18 bits 4:0, an input; beyond: 18),
//          bit 3 the frequency (20-23), bit 4 the phase delay (24-27)
//   0x0C65 get output: byte 17 flags (bits 1:0 as set, bit 2 the output is driven: enabled
//          with a valid source), 18 source, 20-23 frequency, 24-27 phase delay
//   0x0C66 DPLL status (byte 16, 0 or 1; else 18): byte 17 the reference input's status
//          bits 6:0; 18-19 the state word: bit 0 locked, bit 2 holdover acquired, bits 12:8 the
//          reference input, bits 15:13 the state (1 free-running, 2 locked, 3 locked with
//          holdover acquired, 4 holdover); 20-21 and 24-27 the phase offset, a 48-bit signed
//          value (bits 47:32 in 20-21, 22-23 zero); byte 28 the mode
//   0x0C67 DPLL configuration: byte 17 flags (bit 0 takes the reference of byte 19, bit 1
//          the mode of byte 28: 10 automatic, 11 forced reference, 15 free-running; another: 14)
//   0x0C68 / 0x0C69 reference priority of input byte 17 for DPLL byte 16: byte 18
//   0x0C6A information: 16-19 the id (the part number), 20-23 configuration version,
//          24-27 firmware version
//   0x0C6E read 16 bytes of the unit's register space at address 16-17 (into 16-31)
//   0x0C6F write byte 18 (0..7; more: 14) bytes from byte 19 at address 16-17
//   0x0630 set recovered-clock output (byte 16, 0 or 1; else 18): byte 18 enable; the output
//          follows the port of the PF that sets it, answered in 20-23
//   0x0631 get recovered-clock output: byte 17 its port (0xFF while off), byte 18 bit 0
//          enabled, 20-23 the recovered frequency (0 while off)
// A DPLL locks to its reference input while that input has a signal (status 0) and is
// enabled, unless the mode is free-running; a DPLL that was locked goes to holdover when it
// loses its reference. The health knob `dpll_lock` 2 (vexa_health_status.h) keeps DPLL 0
// unlocked. The state (error reporting, inputs, outputs, DPLLs, priorities, recovered-clock
// outputs) is kept in the function's folder as memory/clock_unit.bin, the register space as
// memory/clock_unit_registers.bin (64 KB, erased 0xFF), while the adapter stays powered: a
// power cycle brings the power-on state back. Knob (function):
//   clock_unit_phase_offset  value: the phase offset a locked DPLL reports, in the firmware's
//                            unit as a 48-bit two's-complement number (0 when unset)
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim::vexa {

constexpr uint8_t kNodeTypeClockUnit = 9;
constexpr uint16_t kClockUnitHandle = 0x0150;
constexpr uint8_t kClockUnitInputs = 10;
constexpr uint8_t kClockUnitDplls = 2;
constexpr uint8_t kRecoveredClockOutputs = 2;
constexpr uint32_t kClockUnitAbilitiesSize = 24;
// What the unit reports of itself (placeholders: the board's values are not given).
constexpr uint32_t kClockUnitConfigVersion = 0x01020304;
constexpr uint32_t kClockUnitFirmwareVersion = 0x00050007;
// The frequency a recovered-clock output carries (placeholder).
constexpr uint32_t kRecoveredClockHz = 25000000;
// DPLL modes the unit knows.
constexpr uint8_t kDpllModeAutomatic = 10;
constexpr uint8_t kDpllModeForced = 11;
constexpr uint8_t kDpllModeFreeRun = 15;
// DPLL states (state word bits 15:13).
constexpr uint8_t kDpllFreeRun = 1;
constexpr uint8_t kDpllLocked = 2;
constexpr uint8_t kDpllLockedHoldover = 3;
constexpr uint8_t kDpllHoldover = 4;

class ClockUnit {
public:
    explicit ClockUnit(Function& function);
    // A unit whose part number the board fixes (another family's board carries it without
    // the netlist setting).
    ClockUnit(Function& function, uint8_t fixedPart);
    ~ClockUnit();
    // The part number of the board's clock unit (0x24 or 0x25), or 0 when it has none.
    static uint8_t part(Function& function);
    static bool handles(uint16_t opcode) {
        return (opcode >= 0x0C60 && opcode <= 0x0C6F) || opcode == 0x0630 || opcode == 0x0631;
    }
    // The netlist node of type 9 at index 0; false elsewhere.
    static bool topologyNode(Function& function, uint8_t type, uint8_t index, uint16_t& handle, uint8_t& partNumber);

    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    // Power came back: the unit starts from its power-on configuration, its registers erased.
    void powerOn();

private:
    struct Input {
        uint8_t status, type, flags1, flags2;
        uint32_t frequency;
        int32_t phaseDelay;
    };
    struct Output {
        uint8_t flags, source;
        uint32_t frequency;
        int32_t phaseDelay;
    };
    struct Dpll {
        uint8_t reference, mode;
        uint8_t wasLocked;  // it held a lock, so losing it means holdover
        uint8_t priority[kClockUnitInputs];
    };
    struct RecoveredClock {
        uint8_t enabled, port;
    };
    struct State {
        uint8_t errorReporting;
        Input inputs[kClockUnitInputs];
        Output outputs[kClockUnitInputs];
        Dpll dplls[kClockUnitDplls];
        RecoveredClock recovered[kRecoveredClockOutputs];
    };

    uint8_t outputCount() const;
    uint8_t partNumber() const { return fixedPart_ != 0 ? fixedPart_ : part(function_); }
    State load();
    bool save(const State& s);
    static State factoryState();
    uint16_t dpllStatus(Descriptor& d, State& s);
    uint16_t registers(Descriptor& d);
    FlashStore& memory();
    FlashStore& registerSpace();

    Function& function_;
    uint8_t fixedPart_ = 0;
    std::unique_ptr<FlashStore> store_;
    std::unique_ptr<FlashStore> registers_;
};

}  // namespace hostsim::vexa
