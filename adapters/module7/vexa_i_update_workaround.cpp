// The early firmware's NVM-module workaround: that firmware starts a new NVM module with the
// MAC-address tables of the module's own shadow-RAM copy, so before such a module is written
// the device's tables are copied into the copy and the adapter keeps its addresses.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_i_image_write.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"

namespace {

// The NVM module's header area; the shadow-RAM copy follows it.
constexpr uint32_t kShadowRamCopyOffset = 704;
// The PFA TLVs that hold the MAC-address tables, copied in this order.
constexpr uint16_t kMacTableTlvs[] = {0x10F, 0x28, 0x39};

// A PFA as words read with _KorVexaReadPfa: from the device (image NULL) or from an image.
KOR_STATUS _KorVexaReadWholePfa(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint16_t** words,
                                uint32_t* length) {
    *words = nullptr;
    KOR_STATUS status = _KorVexaReadPfa(handle, image, imageWords, length, nullptr, 0);
    if (status != KOR_SUCCESS || *length == 0) {
        return status;
    }
    *words = static_cast<uint16_t*>(KOR_ALLOCATE(2 * *length));
    if (*words == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = _KorVexaReadPfa(handle, image, imageWords, length, *words, *length);
    if (status != KOR_SUCCESS) {
        KOR_FREE(*words);
        *words = nullptr;
    }
    return status;
}

// Copies one TLV of the device PFA over the same TLV of the module's shadow-RAM copy; `done`
// ends the walk without an error (a TLV the device does not fill).
KOR_STATUS _KorVexaCopyMacTable(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* devicePfa,
                                uint32_t deviceLength, const uint16_t* copyPfa, uint32_t copyLength, uint8_t* module,
                                uint32_t moduleSize, bool* done) {
    const uint16_t* deviceData = nullptr;
    uint16_t deviceTlvLength = 0;
    KOR_STATUS status =
        _KorVexaFindPfaSubmoduleInBuffer(handle, type, devicePfa, deviceLength, &deviceData, &deviceTlvLength);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (deviceTlvLength == 0 || deviceTlvLength > deviceLength) {
        *done = true;
        return KOR_SUCCESS;
    }
    uint16_t copyTlvLength = 0;
    status = _KorVexaFindPfaSubmoduleInBuffer(handle, type, copyPfa, copyLength, nullptr, &copyTlvLength);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (copyTlvLength == 0) {
        *done = true;
        return KOR_SUCCESS;
    }
    if (copyTlvLength != deviceTlvLength) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint32_t offset = 0;  // word offset of the TLV's data in the shadow-RAM copy
    const uint16_t* copy = reinterpret_cast<const uint16_t*>(module + kShadowRamCopyOffset);
    status = _KorVexaFindPfaSubmoduleOffset(handle, type, copy, (moduleSize - kShadowRamCopyOffset) / 2, &offset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint64_t end = (uint64_t)kShadowRamCopyOffset + 2ull * offset + 2ull * deviceTlvLength;
    if (end > moduleSize) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    memcpy(module + kShadowRamCopyOffset + 2 * offset, deviceData, 2u * deviceTlvLength);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaApplyUpdateWorkaround(KOR_ADAPTER_HANDLE handle, uint8_t* module, uint32_t moduleSize) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t shadowRamWords = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &shadowRamWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to read EERPROM size\n");
        return status;
    }
    if (module == nullptr || moduleSize <= kShadowRamCopyOffset) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid argument\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t* devicePfa = nullptr;
    uint32_t deviceLength = 0;
    status = _KorVexaReadWholePfa(handle, nullptr, 0, &devicePfa, &deviceLength);
    if (status != KOR_SUCCESS || deviceLength == 0 || deviceLength > shadowRamWords) {
        KOR_FREE(devicePfa);
        if (status == KOR_NOT_ENOUGH_SPACE) {
            return status;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid PFA size\n");
        return KOR_SUCCESS;  // nothing to copy from: the module is left as it is
    }
    const uint16_t* copy = reinterpret_cast<const uint16_t*>(module + kShadowRamCopyOffset);
    uint16_t* copyPfa = nullptr;
    uint32_t copyLength = 0;
    status = _KorVexaReadWholePfa(handle, copy, (moduleSize - kShadowRamCopyOffset) / 2, &copyPfa, &copyLength);
    if (status == KOR_SUCCESS && copyPfa != nullptr) {
        bool done = false;
        for (uint16_t type : kMacTableTlvs) {
            status = _KorVexaCopyMacTable(handle, type, devicePfa, deviceLength, copyPfa, copyLength, module,
                                          moduleSize, &done);
            if (status != KOR_SUCCESS || done) {
                break;
            }
        }
    }
    KOR_FREE(copyPfa);
    KOR_FREE(devicePfa);
    return status;
}
