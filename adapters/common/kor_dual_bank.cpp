// The lookup in a family's table of dual-bank modules and the choice of the valid shadow-RAM
// bank.
#include "kor_dual_bank.h"

#include "kor_debug.h"

namespace {

constexpr uint32_t kKorDualBankTraceError = 0x80000;
constexpr uint16_t kKorBankValidMask = 0xC0;
constexpr uint16_t kKorBankValid = 0x40;
constexpr uint32_t kKorPointerSectorBytes = 4096;

}  // namespace

const KOR_DUAL_BANK_MODULE* KorFindDualBankModule(const KOR_DUAL_BANK_MODULE* table, uint32_t count, uint32_t module) {
    for (uint32_t i = 0; table != nullptr && i < count; i++) {
        if (table[i].Module == module) {
            return &table[i];
        }
    }
    return nullptr;
}

uint32_t KorDualBankPointerOffset(uint16_t pointer) {
    return (pointer & 0x8000) != 0 ? (uint32_t)(pointer & 0x7FFF) * kKorPointerSectorBytes : (uint32_t)pointer * 2;
}

bool KorIsShadowRamBankValid(uint16_t control) { return (control & kKorBankValidMask) == kKorBankValid; }

KOR_STATUS KorPickValidShadowRamBank(uint16_t control0, uint16_t control1, uint32_t bank1Offset, uint32_t* offset) {
    const bool valid0 = KorIsShadowRamBankValid(control0);
    if (valid0 == KorIsShadowRamBankValid(control1)) {
        KorDebugPrint(kKorDualBankTraceError, "ERROR: both banks marked %s\n", valid0 ? "valid" : "not valid");
        return KOR_FLASH_INDEX_BAD;
    }
    *offset = valid0 ? 0 : bank1Offset;
    return KOR_SUCCESS;
}

KOR_STATUS KorReadValidShadowRamBank(KOR_ADAPTER_HANDLE handle, const uint8_t* image, KOR_BANK_WORD_READ read,
                                     uint32_t bank1Offset, uint32_t* offset) {
    uint16_t control0 = 0;
    uint16_t control1 = 0;
    KOR_STATUS status = read(handle, image, 0, &control0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kKorDualBankTraceError, "ERROR: Flash read failed\n");
        return status;
    }
    status = read(handle, image, bank1Offset, &control1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kKorDualBankTraceError, "ERROR: flash read failed\n");
        return status;
    }
    return KorPickValidShadowRamBank(control0, control1, bank1Offset, offset);
}
