// The flash layout of the families that keep their shadow RAM and each updatable module in two
// banks: the table of a family's modules (the shadow-RAM words that locate a module and the
// control-word bit that says which bank is in use) and its lookup, the start of a module from
// its pointer word, and which of the two shadow-RAM banks is valid.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// One module kept in two banks.
struct KOR_DUAL_BANK_MODULE {
    uint32_t Module;       // the access layer's module id
    uint16_t PointerWord;  // shadow-RAM word of the module's pointer
    uint16_t SizeWord;     // shadow-RAM word of the size of one bank, in 4 KB units
    uint16_t BankBit;      // control-word bit: set, the second bank is in use
    const char* Name;      // the module's name in traces, " (NVM)"
};

// The row of `module` in a family's table; null for a module the table does not hold.
const KOR_DUAL_BANK_MODULE* KorFindDualBankModule(const KOR_DUAL_BANK_MODULE* table, uint32_t count, uint32_t module);
template <uint32_t N>
const KOR_DUAL_BANK_MODULE* KorFindDualBankModule(const KOR_DUAL_BANK_MODULE (&table)[N], uint32_t module) {
    return KorFindDualBankModule(table, N, module);
}

// The byte offset a pointer word gives: with bit 15 set it counts 4 KB sectors, else words.
uint32_t KorDualBankPointerOffset(uint16_t pointer);

// Whether a shadow-RAM bank's control word marks the bank valid.
bool KorIsShadowRamBankValid(uint16_t control);
// The offset of the valid one of two shadow-RAM banks (0 or `bank1Offset`) by their control
// words: KOR_FLASH_INDEX_BAD when both or neither are valid.
KOR_STATUS KorPickValidShadowRamBank(uint16_t control0, uint16_t control1, uint32_t bank1Offset, uint32_t* offset);

// Reads one word of the flash or of an image (`image` is the caller's, passed through).
typedef KOR_STATUS (*KOR_BANK_WORD_READ)(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t at, uint16_t* value);
// The valid bank by the control words `read` gives at 0 and `bank1Offset`; a failed read ends
// it with its status.
KOR_STATUS KorReadValidShadowRamBank(KOR_ADAPTER_HANDLE handle, const uint8_t* image, KOR_BANK_WORD_READ read,
                                     uint32_t bank1Offset, uint32_t* offset);
