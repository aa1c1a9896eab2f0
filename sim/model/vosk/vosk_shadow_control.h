// The shadow-RAM parts' second view of their NVM control (0x12010, gqab 0x1533 and gqag with
// a flash): bit 6 a flash is detected, bit 22 a commit to the flash is running, bit 25 the
// valid bank is the one at 0x1000 (the bits of the EEPROM control register the commit sets,
// vosk_flash_nvm.h).
#pragma once

#include <cstdint>

#include "model/vosk/vosk_flash_nvm.h"

namespace hostsim::vosk {

constexpr uint32_t kRegShadowControl = 0x12010;
constexpr uint32_t kShadowControlFlashDetected = 1u << 6;
constexpr uint32_t kShadowControlCommitRunning = 1u << 22;
constexpr uint32_t kShadowControlBankOneValid = 1u << 25;

// The view from the EEPROM control register's flash bits.
inline uint32_t shadowControlBits(uint32_t eecdBits) {
    uint32_t v = 0;
    v |= (eecdBits & kEecdFlashDetected) != 0 ? kShadowControlFlashDetected : 0;
    v |= (eecdBits & kEecdFlashDetected) != 0 && (eecdBits & kEecdCommitDone) == 0 ? kShadowControlCommitRunning : 0;
    v |= (eecdBits & kEecdBankOneValid) != 0 ? kShadowControlBankOneValid : 0;
    return v;
}

}  // namespace hostsim::vosk
