// Transaction bits of the base driver's NVM-access requests.
//
// Every NVM read or write request to a base driver carries bits 8-11 of its command word that
// say whether it opens, continues or closes a sequence of commands, stands alone, or asks for
// a special action. One state byte per direction (kept by the OS layer, 0 at start) records
// whether a sequence is open; a kind that does not fit the state is refused with -1.
//
// The table is in line here: the OS layer's request paths ask it on every request (every
// register access over the NVM channel), and _KorCheckNvmTransactionState answers from it.
#pragma once

#include <cstdint>

constexpr int32_t KOR_NVM_TRANSACTION_REFUSED = -1;

constexpr int32_t KOR_NVM_BITS_CONTINUE = 0x000;
constexpr int32_t KOR_NVM_BITS_FIRST = 0x100;
constexpr int32_t KOR_NVM_BITS_LAST = 0x200;
constexpr int32_t KOR_NVM_BITS_SINGLE = 0x300;
constexpr int32_t KOR_NVM_BITS_SPECIAL_400 = 0x400;
constexpr int32_t KOR_NVM_BITS_SPECIAL_A00 = 0xA00;
constexpr int32_t KOR_NVM_BITS_SPECIAL_E00 = 0xE00;
constexpr int32_t KOR_NVM_BITS_SPECIAL_F00 = 0xF00;

constexpr uint8_t KOR_NVM_SEQUENCE_CLOSED = 0;
constexpr uint8_t KOR_NVM_SEQUENCE_OPEN = 1;

// The bits of transaction `kind` in the direction whose state byte is `state` (not null), or
// KOR_NVM_TRANSACTION_REFUSED; updates the state.
inline int32_t _KorNvmTransactionBits(uint32_t kind, uint8_t* state) {
    // A stand-alone command (every register request) is asked first; the sequence state is
    // left as it is.
    if (kind == 9) {
        return KOR_NVM_BITS_FIRST;
    }
    const bool open = *state != KOR_NVM_SEQUENCE_CLOSED;
    switch (kind) {
    case 0:
    case 1:
        // Opens a sequence, or continues the open one.
        *state = KOR_NVM_SEQUENCE_OPEN;
        return open ? KOR_NVM_BITS_CONTINUE : KOR_NVM_BITS_FIRST;
    case 2:
        // Closes the open sequence; on a closed state it stands alone.
        *state = KOR_NVM_SEQUENCE_CLOSED;
        return open ? KOR_NVM_BITS_LAST : KOR_NVM_BITS_SINGLE;
    case 3: return open ? KOR_NVM_TRANSACTION_REFUSED : KOR_NVM_BITS_SINGLE;
    case 4: *state = KOR_NVM_SEQUENCE_CLOSED; return KOR_NVM_BITS_SPECIAL_A00;
    case 5: return open ? KOR_NVM_TRANSACTION_REFUSED : KOR_NVM_BITS_SPECIAL_400;
    case 6: return KOR_NVM_BITS_SPECIAL_E00;
    case 7:
    case 8: return KOR_NVM_BITS_SPECIAL_F00;
    default: return KOR_NVM_TRANSACTION_REFUSED;
    }
}
