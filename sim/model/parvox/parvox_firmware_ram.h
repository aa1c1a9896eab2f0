// The firmware RAM of a simulated Tqk or Vqh adapter (memory/firmware_ram.bin in the
// function's folder, mapped shared): what every process that reaches the function sees
// alike while the adapter stays powered. It holds the firmware's view of the shadow RAM
// (rebuilt from the valid bank at power-on), the NVM resource's holder, the EMP-reset
// counter, the alternate RAM and the tools window's descriptor, whose owner word and stamp
// outlive the process that wrote them.
#pragma once

#include <cstdint>
#include <string>

#include "model/firmware_ram_file.h"
#include "model/parvox/parvox_flash_layout.h"

namespace hostsim::parvox {

constexpr uint32_t kAlternateRamDwords = 2048;

struct FirmwareRamState {
    uint32_t magic;
    uint32_t empResets;  // EMP resets completed since the adapter was made
    uint16_t shadowRam[kShadowRamWords];
    // The NVM resource: held by the process `nvmHolder` (0: free) until `nvmUntilNs` (virtual
    // time), for reading (1) or writing (2).
    int32_t nvmHolder;
    uint32_t nvmAccess;
    uint64_t nvmUntilNs;
    // Another agent's hold as the firmware last saw the nvm_lock_held knob.
    int64_t foreignNvmKnob;
    uint64_t foreignNvmUntilNs;
    uint32_t alternateRam[kAlternateRamDwords];
    // The tools window's descriptor dwords (dword 0 the owner word, dword 3 its stamp), and
    // the tools_owner value last applied for another agent (applied: 1).
    uint32_t toolsDescriptor[8];
    int64_t foreignOwnerKnob;
    uint32_t foreignOwnerApplied;
    // What the last activation left pending for the next EMP reset or power-on (kPending*
    // bits of parvox_firmware.h) and what it keeps of the old view.
    uint32_t pendingModules;
    uint32_t pendingPreservation;
    // Package data taken by 0x070A since the firmware started (the component table needs it).
    uint32_t packageDataTaken;
    // Power loss: the flash steps of the NVM commands since the chip was made, the knob's
    // value when it was last seen and the step count then, and whether power was cut.
    uint32_t powerLost;
    uint64_t flashSteps;
    int64_t powerLossKnob;
    uint64_t powerLossFrom;
    // The bank a shadow-RAM commit is writing (index + 1; 0: none), and whether that commit
    // carries what was pending (its marks go once the new bank is valid).
    uint32_t committing;
    uint32_t committingPending;
};

// Changes whenever the record's layout does.
constexpr uint32_t kFirmwareRamMagic = 0x50564B35u;
using FirmwareRam = FamilyFirmwareRam<FirmwareRamState, kFirmwareRamMagic>;

}  // namespace hostsim::parvox
