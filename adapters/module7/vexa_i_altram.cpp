// Word access to the firmware's alternate RAM and the PF's alternate MAC address kept there.
#include <cstring>

#include "kor_ops_logic.h"
#include "shared/vexa_alternate.h"
#include "vexa_i_events.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

KOR_STATUS _KorVexaAltRamSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    const KOR_STATUS status = KorGetAltRamSize(handle, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Failed to get AltRam size\n");
    }
    return status;
}

}  // namespace

KOR_STATUS _KorVexaReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t index, uint32_t* value) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || value == nullptr) {
        return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    if (_KorVexaAltRamSize(handle, &size) != KOR_SUCCESS) {
        return KOR_ALTRAM_READ_FAILED;
    }
    if (index >= size) {
        KorDebugPrint(kError, "_KorVexaReadAltRam32: address: %x is beyond AltRAM size\n", index);
        return KOR_ALTRAM_READ_FAILED;
    }
    uint32_t word = 0;
    if (vexa_aq_alternate_read(&context->Hw, index, &word, 0, nullptr) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "_KorVexaReadAltRam32: read failed at address: %x\n", index);
        return KOR_ALTRAM_READ_FAILED;
    }
    *value = word;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t index, uint32_t value) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    if (_KorVexaAltRamSize(handle, &size) != KOR_SUCCESS) {
        return KOR_ALTRAM_WRITE_FAILED;
    }
    if (index >= size) {
        KorDebugPrint(kError, "_KorVexaWriteAltRam32: address: %x is beyond AltRAM size\n", index);
        return KOR_ALTRAM_WRITE_FAILED;
    }
    if (vexa_aq_alternate_write(&context->Hw, index, value, 0, 0) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "_KorVexaWriteAltRam32: write failed at address: %x\n", index);
        return KOR_ALTRAM_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReadAltRamMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || address == nullptr) {
        return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    if (_KorVexaAltRamSize(handle, &size) != KOR_SUCCESS) {
        return KOR_ALTRAM_READ_FAILED;
    }
    const uint32_t index = (uint32_t)context->Hw.pf_id * KOR_VEXA_ALTRAM_WORDS_PER_PF;
    // Both words must lie inside the AltRAM.
    if (index + 1 >= size) {
        KorDebugPrint(kError, "_KorVexaReadAltRamMacAddress: address: %x is beyond AltRAM size\n", index);
        return KOR_ALTRAM_READ_FAILED;
    }
    uint32_t low = 0;
    uint32_t high = 0;
    if (vexa_aq_alternate_read(&context->Hw, index, &low, index + 1, &high) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "_KorVexaReadAltRamMacAddress: Failed to read alternate MAC address at address: %x\n",
                      index);
        return KOR_ALTRAM_READ_FAILED;
    }
    // The address is the first word's four bytes and the second word's low two, in memory order.
    vexa_put_le32(address, low);
    vexa_put_le16(address + 4, (uint16_t)high);
    return (high & KOR_VEXA_ALTRAM_MAC_VALID) != 0 ? KOR_SUCCESS : KOR_ALTRAM_MAC_INVALID;
}
