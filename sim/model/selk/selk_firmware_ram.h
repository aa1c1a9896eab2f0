// The firmware's RAM of a simulated 40-gigabit adapter (memory/firmware_ram.bin in the
// function's folder, mapped shared): what every process that reaches the function sees
// alike while the adapter stays powered. It holds the firmware's view of the shadow RAM,
// the firmware-arbitrated resources (holder, access, expiry), the tools queue's register
// set (the tools queue has no lock: whoever programmed these registers owns it), the
// state of a device reset, the alternate RAM and the base driver's pass-through state.
#pragma once

#include <cstdint>
#include <string>

#include "model/firmware_ram_file.h"
#include "model/selk/selk_flash_layout.h"

namespace hostsim::selk {

constexpr uint32_t kAlternateRamDwords = 2048;
constexpr uint32_t kResourceSlots = 4;

// Who holds a resource.
enum class Holder : uint8_t { None = 0, ThisFunction = 1, OtherAgent = 2 };

// A device reset under way (none: kind 0).
enum class ResetKind : uint32_t { None = 0, Core = 1, Global = 2, Emp = 3 };

struct ResourceState {
    uint16_t id;
    Holder holder;
    uint8_t access;  // 1 read, 2 write
    uint32_t reserved;
    uint64_t expiresNs;  // virtual time when the grant lapses
};

// Tools-queue register values in the order of RingRegisters (send, then receive).
constexpr uint32_t kToolsRegisterCount = 10;
constexpr uint32_t kEraseJournalSize = 32;

// One erase of the firmware's NVM commands: the step count at it and the range it cleared.
struct EraseMark {
    uint32_t step;
    uint32_t offset;
    uint32_t length;
};

struct FirmwareRamState {
    uint32_t magic;
    uint32_t reserved0;
    uint16_t shadowRam[kShadowRamWords];  // the firmware's view (loaded from the valid bank)
    ResourceState resources[kResourceSlots];
    uint32_t tools[kToolsRegisterCount];
    int32_t toolsProgrammedBy;  // process id of the last agent that programmed the tools base
    uint32_t reserved1;
    // Device reset: what runs, when its state bits clear and when the firmware is loaded.
    ResetKind resetKind;
    uint32_t resetStuck;
    uint64_t resetClearNs;
    uint64_t loadDoneNs;
    uint32_t resetCount;  // every device or PF ring clear counts (processes drop their PF rings)
    uint32_t reserved2;
    // Another agent's holds as the firmware last saw their knobs.
    int64_t foreignNvmKnob;
    uint64_t foreignNvmUntilNs;
    int64_t foreignToolsKnob;
    // The base driver: a forwarded NVM write runs until this time; its last one failed.
    uint64_t driverWriteUntilNs;
    uint32_t driverWriteFailed;
    uint32_t reserved3;
    uint32_t alternateRam[kAlternateRamDwords];
    // The NVM engine: flash steps and erases of its commands since the chip was made, a
    // module being staged, the N-th failure counters, a transition firmware, an update in
    // process, an EMP restart due.
    uint32_t flashSteps;
    uint32_t erasesSeen;
    EraseMark erases[kEraseJournalSize];
    uint32_t stagingPointer;  // the module pointer whose chunks are staged (0 none)
    uint32_t stagingEnd;      // bytes staged so far (the highest end)
    int64_t writeKnobSeen;
    int64_t eraseKnobSeen;
    uint32_t writeCount;
    uint32_t eraseCount;
    int64_t tfwKnobSeen;
    uint32_t tfwRunning;
    uint32_t updatesOpen;
    uint64_t empRestartAtNs;  // 0: none due
    // The boot check's verdict (0 normal, else the recovery firmware's mode code of 0x83048)
    // and the flash fault knob it last applied.
    uint32_t bootMode;
    uint32_t runningFirmware;  // the EMP image's firmware version at boot (major << 16 | minor; 0 none)
    int64_t empDamageKnobSeen;
    // Power loss: cut (the adapter answers nothing until it is power cycled), the knob's value
    // and the steps counted since it took it, and the bank a commit in flight writes (+1).
    uint32_t powerLost;
    uint32_t committing;
    int64_t powerKnobSeen;
    uint32_t powerSteps;
    uint32_t runningApi;        // and its admin API (major << 16 | minor << 8)
    uint32_t runningQsfpMode;   // the QSFP link mode taken at boot (bit 16: a record was there)
    uint32_t runningSubsystem;  // PCI subsystem ids taken at boot (id << 16 | vendor; 0 none)
    uint32_t reserved4;
    // The basic-bank part of a flat module being written: the firmware holds it here and
    // commits the shadow RAM it carries bank by bank when the module is whole.
    uint16_t stagedBanks[2 * kShadowRamWords];
    // A failed flash step: the `flash_write_fail_after` value last seen and the steps counted
    // since it took it.
    int64_t failKnobSeen;
    uint32_t failSteps;
    uint32_t reserved5;
};

// Changes whenever the record's layout does.
constexpr uint32_t kFirmwareRamMagic = 0x4B4C4559u;
using FirmwareRam = FamilyFirmwareRam<FirmwareRamState, kFirmwareRamMagic>;

}  // namespace hostsim::selk
