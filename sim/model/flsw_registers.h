// The FLSW registers of the simulated gigabit adapters that have them: the adapter's hardware
// runs each flash cycle on the serial NOR chip by itself. The family model that hosts the block
// says where its three registers are.
//
// Control register: bits 23..0 the flash byte address, 27..24 the command (0 read, 1 write,
// 2 erase the 4 KB sector), bit 28 reads 1 when the command was accepted, bit 30 set and bit 29
// clear when the cycle is done (bit 29 set while the chip is busy), bit 31 an error. Burst-count
// register: the bytes of the command (0 to 4095). Data register: a read command gives the next
// 4 bytes of the burst on each read, a write command programs the next up to 4 bytes on each
// write (low byte first; a word that crosses a page of the chip is programmed in two parts, and
// the cycle is done once both are). Commands and data words given before the cycle is done are
// lost.
#pragma once

#include <cstdint>

#include "model/serial_nor_chip.h"

namespace hostsim {

class FlswRegisters;

struct FlswOffsets {
    uint32_t control = 0;
    uint32_t data = 0;
    uint32_t burstCount = 0;
};

// Faults a family model sets from its knobs.
struct FlswFaults {
    bool rejectCommands = false;  // bit 28 stays clear
    bool neverReady = false;      // the cycle never completes
    bool failCycles = false;      // every cycle ends with the error bit
};

// The block's faults from the knobs of the function whose model hosts it: flsw_reject (flag),
// flsw_never_ready (flag), flsw_cycle_error (flag: every cycle ends with the error bit).
void applyFlswKnobs(FlswRegisters& flsw, const ChipKnobReader& fault);

class FlswRegisters {
public:
    FlswRegisters(SerialNorChip& chip, FlswOffsets offsets) : chip_(chip), offsets_(offsets) {}
    bool owns(uint32_t offset) const {
        return offset == offsets_.control || offset == offsets_.data || offset == offsets_.burstCount;
    }
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    // A command written to the control register whose cycle fails: accepted, nothing done (its
    // data words are lost), the cycle done with the error bit until the next command.
    void failCommand(uint32_t value);
    FlswFaults& faults() { return faults_; }
    // Commands accepted so far, by command (read, write, erase).
    uint32_t commandsAccepted(uint32_t command) const { return command < 3 ? accepted_[command] : 0; }

private:
    bool cycleDone();
    uint32_t controlValue();

    SerialNorChip& chip_;
    FlswOffsets offsets_;
    FlswFaults faults_;
    uint32_t control_ = 0;
    uint32_t burst_ = 0;
    uint32_t address_ = 0;
    uint32_t left_ = 0;
    uint32_t command_ = 0;
    bool accepted_now_ = false;
    bool active_ = false;
    bool failed_ = false;  // the last command's cycle failed
    uint32_t accepted_[3] = {};
    uint8_t pending_[4] = {};  // the part of a data word after a page boundary, not yet programmed
    uint32_t pendingAddress_ = 0;
    uint32_t pendingLength_ = 0;
};

}  // namespace hostsim
