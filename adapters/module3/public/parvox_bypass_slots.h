// The bypass adapters' (0x155C, 0x155D) five unnamed slots, as a caller reaches them through
// the access layer's call of a reserved position (_KorCallReservedOperation): the position of
// each and the one argument it takes. Every slot answers 1 for a missing argument, 0xC86A0003
// on a function that is not the bypass function, and the operation's status otherwise.
#pragma once

#include <cstdint>

// Positions, in the order after ReadThermalData.
constexpr uint32_t KOR_PARVOX_SLOT_SET_BYPASS_MODE = 347;              // KOR_PARVOX_BYPASS_MODE_ARGUMENT
constexpr uint32_t KOR_PARVOX_SLOT_SET_BYPASS_WATCHDOG_TIMEOUT = 348;  // uint32_t selection 0-7
constexpr uint32_t KOR_PARVOX_SLOT_ENABLE_BYPASS_WATCHDOG = 349;       // uint8_t: nonzero enables
constexpr uint32_t KOR_PARVOX_SLOT_GET_BYPASS_MODE = 350;              // KOR_PARVOX_BYPASS_MODE_ARGUMENT
constexpr uint32_t KOR_PARVOX_SLOT_GET_BYPASS_WATCHDOG = 351;          // KOR_PARVOX_BYPASS_WATCHDOG_ARGUMENT

// A mode field (0-5) with the mode index to set (0-4), or the mode read back.
struct KOR_PARVOX_BYPASS_MODE_ARGUMENT {
    uint32_t Field;
    uint32_t Mode;
};
// The watchdog as read: enabled, and its time-out selection (0-7).
struct KOR_PARVOX_BYPASS_WATCHDOG_ARGUMENT {
    uint8_t Enabled;
    uint32_t Selection;
};
