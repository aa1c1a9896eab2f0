// The firmware's NVM engine of a simulated 100-gigabit adapter: the flash chip, the
// firmware's RAM view of the shadow RAM, and the NVM admin commands 0x0701-0x070C.
//
// The shadow-RAM view lives in the firmware's RAM (memory/firmware_ram.bin in the function's
// folder, mapped shared: it stays while the adapter is powered, across the processes that
// use it). Updates of module 0 change the view; a last-command update or a write-activate
// with the word 0x100 commits it to the other shadow-RAM bank, which becomes the valid one.
// Module banks are erased and written only on their inactive side; an activation request
// (0x0707 with the module bits 0x08 / 0x10 / 0x20) is kept pending and carried out at the
// next EMP reset or power cycle, which flips the module's bank bit and reloads the view.
//
// Function knobs it honours (values, read at each command):
//   flash_mib          8 or 16: chip size when the flash is first made (16 when unset)
//   blank_flash        set when the flash is first made: the chip stays erased
//   blank_modules      module bits (0x4000 NVM, 0x80 Option ROM, 0x2000 netlist) whose
//                      banks stay erased when the flash is first made
//   nvm_ro_word        a shadow-RAM word offset the firmware refuses to change (answer 1),
//                      besides the module pointer and size words 0x42-0x47
//   nvm_erase_fail_at  N: the N-th erase command from when the knob was set fails (5) after
//                      erasing the first half of the bank
//   nvm_write_fail_at  N: the N-th update command from when the knob was set fails (5)
//                      after writing its first half
//   power_loss_after   N: power is cut at the N-th flash erase or program step of the NVM
//                      commands from when the knob took its value (vexa_power_loss.cpp)
//   flash_write_fail_after  N: the N-th such step fails once (half done, the command
//                      answers 5) and the firmware goes on; so does a step the flash file
//                      cannot take (a full disk)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/vexa/vexa_descriptor.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/firmware_ram_file.h"
#include "model/flash_store.h"
#include "model/flash_write_fault.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// Pending activation bits (as in the activation word).
constexpr uint32_t kActivateNvm = 0x08;
constexpr uint32_t kActivateOrom = 0x10;
constexpr uint32_t kActivateNetlist = 0x20;
constexpr uint32_t kActivateRevert = 0x40;
constexpr uint16_t kActivationCommitOnly = 0x100;
constexpr uint16_t kRcIoError = 5;

// Bytes the NVM update commands of every model in this process have taken (what the tool
// wrote, not the firmware's own copies at activation): a figure for benchmarks.
uint64_t NvmUpdateBytes();

// One capability the firmware adds to its device list while an update is pending.
struct PendingCapability {
    uint16_t id;
    uint32_t first, second, third;
};

class NvmEngine {
public:
    // `optionRom`: the part carries an Option ROM module (not on switch-mode parts other
    // than the QRKM ones).
    NvmEngine(Function& function, uint32_t sharedMacType, bool optionRom);
    ~NvmEngine();
    NvmEngine(const NvmEngine&) = delete;
    NvmEngine& operator=(const NvmEngine&) = delete;

    FlashStore& flash() { return *flash_; }

    // Runs one NVM command (0x0701-0x070C). `foreignOwner`: another agent holds the NVM
    // resource now, so the flash is busy. `event` is set when its completion is an event.
    uint16_t command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool foreignOwner, bool& event);

    // An EMP reset: pending activations are carried out and the view is reloaded.
    void empReset();
    // A power cycle: the same, and whatever the view held uncommitted is lost.
    void powerCycle();
    // Power was cut during a flash step: the adapter answers nothing until a power cycle.
    // Asked on every register access; the mark lives in the firmware's RAM, shared with the
    // host's other processes.
    bool powerLost() const { return __atomic_load_n(&ram_->powerLost, __ATOMIC_RELAXED) != 0; }
    // The erase and program steps the firmware's commands have done since the chip was made
    // (the unit `power_loss_after` counts), for an observer choosing where to cut power.
    uint32_t flashSteps() const;
    // The last erases of the firmware's commands, oldest first: the step count at each and
    // the range it cleared, so an observer can tell where one module's write begins.
    struct EraseMark {
        uint32_t step;
        uint32_t offset;
        uint32_t length;
    };
    std::vector<EraseMark> eraseJournal() const;

    // Valid shadow-RAM bank of the chip (0 or 0x10000); false when none or both are.
    bool validBank(uint32_t* offset) const;
    uint16_t viewWord(uint32_t word) const;
    bool writeViewWords(uint32_t word, const uint16_t* words, uint32_t count);  // no checks
    // False when a flash step of the commit failed (the old bank stays the valid one, or a
    // failed retirement leaves both for the next start-up to settle).
    bool commit();
    uint32_t activeBank(uint16_t module) const;
    uint32_t inactiveBank(uint16_t module) const;
    uint32_t bankSize(uint16_t module) const;
    uint32_t pendingActivation() const;
    // The security revision in the CSS header of a module's active or inactive bank.
    uint32_t moduleSrev(uint16_t module, bool active) const;
    std::vector<PendingCapability> pendingCapabilities() const;
    uint32_t sharedMacType() const { return sharedMacType_; }

private:
    static constexpr uint32_t kEraseJournalSize = 32;
    // The firmware's RAM (memory/firmware_ram.bin, mapped shared).
    struct Ram {
        uint32_t magic;
        uint32_t pending;  // activation bits waiting for the next EMP reset or power cycle
        uint16_t words[kShadowRamWords];
        uint32_t powerLost;   // power was cut during a flash step
        uint32_t committing;  // 1 + the shadow-RAM bank a commit is writing, 0 when none
        uint32_t flashSteps;  // erase and program steps of commands since the chip was made
        uint32_t erasesSeen;  // erases recorded in the journal, ever (the ring's write position)
        EraseMark erases[kEraseJournalSize];
    };
    uint16_t read(uint16_t module, uint32_t offset, uint8_t flags, uint8_t* out, uint32_t length) const;
    uint16_t update(uint16_t module, uint32_t offset, uint8_t flags, const uint8_t* data, uint32_t length);
    uint16_t erase(uint16_t module);
    bool readOnlyChange(uint32_t offset, const uint8_t* data, uint32_t length) const;
    bool tlvRange(uint16_t module, uint32_t* byteOffset, uint32_t* byteLength) const;
    void loadViewFromFlash();
    void applyPendingActivations();
    void saveFactorySettings();
    bool failNow(const char* knob, int64_t& seenValue, uint32_t& count);
    // One flash erase or program step of a command: false when power is cut at it (the
    // step is then left half done).
    bool flashStep();
    bool stepErase(uint32_t offset, uint32_t length);
    bool stepProgram(uint32_t offset, const void* data, uint32_t length);
    // At start-up: a commit cut between marking the new shadow-RAM bank valid and retiring
    // the old one leaves two valid banks; the one the commit wrote is kept.
    void finishInterruptedCommit();

    Function& function_;
    uint32_t sharedMacType_;
    std::unique_ptr<FlashStore> flash_;
    FirmwareRamFile ramFile_;
    Ram* ram_ = nullptr;
    int64_t eraseKnobSeen_ = 0, writeKnobSeen_ = 0;
    uint32_t eraseCount_ = 0, writeCount_ = 0;
    int64_t powerKnobSeen_ = 0;
    uint32_t powerSteps_ = 0;
    FlashWriteFaultCount writeFault_;
    bool inCommand_ = false;  // flash steps of commands count towards a power cut
};

}  // namespace hostsim::vexa
