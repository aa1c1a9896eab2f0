// The shadow-RAM read slots of the 40-gigabit module: its size, word and range reads under
// read ownership, the software checksum's calculation and verification, the NVM version text
// and the ETrack id, and the protected-word list.
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t KOR_SELK_EEPROM_TYPE_SHADOW_RAM = 2;
constexpr uint32_t KOR_FLASH_READ = 0;

// The size without the checks of the slot (the shared code's NVM size).
KOR_STATUS _KorSelkSrSize(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint32_t* size) {
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "_KorSelkGetShadowRamSize: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the "
                      "proper init level.\n");
        *size = 0;
        return KOR_SUCCESS;
    }
    *size = context->Hw.nvm.sr_size;
    adapter->EepromInfo.Size = *size;
    adapter->EepromInfo.Type = KOR_SELK_EEPROM_TYPE_SHADOW_RAM;
    adapter->EepromInfo.Flags[0] = 1;
    adapter->EepromInfo.Flags[1] = 1;
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkGetShadowRamSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkSrSize(adapter, context, size);
}

KOR_STATUS _KorSelkReadShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (value == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadShadowRam16: Invalid 'Value' parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadShadowRam16: Invalid 'Handle' parameter\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    if (_KorSelkSrSize(adapter, context, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadShadowRam16: Failed to get Shadow RAM size\n");
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    if (offset >= size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Offset is beyond Shadow RAM limit.\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadShadowRam16: Failed to acquire NVM ownership\n");
        return status;
    }
    const selk_status read = __selk_read_nvm_word(&context->Hw, (uint16_t)offset, value);
    KorReleaseFlashOwnership(handle);
    if (read != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadShadowRam16: Failed to read the Shadow RAM word 0x%x\n",
                      offset);
        return KOR_EEPROM_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* words) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    if (words == nullptr || count == 0 || _KorSelkSrSize(adapter, context, &size) != KOR_SUCCESS ||
        (uint64_t)first + count > size) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The shared code counts in 16 bits: a whole 32K-word shadow RAM goes in two halves.
    selk_status read = SELK_SUCCESS;
    uint32_t done = 0;
    while (read == SELK_SUCCESS && done < count) {
        uint16_t chunk = (uint16_t)(count - done > 0x8000 ? 0x8000 : count - done);
        read = __selk_read_nvm_buffer(&context->Hw, (uint16_t)(first + done), &chunk, words + done);
        done += chunk;
    }
    KorReleaseFlashOwnership(handle);
    if (read == SELK_ERR_NOT_SUPPORTED) {
        return KOR_NOT_IMPLEMENTED;
    }
    return read == SELK_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorSelkCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const selk_status computed = selk_calc_nvm_checksum(&context->Hw, checksum);
    KorReleaseFlashOwnership(handle);
    return computed == SELK_SUCCESS ? KOR_SUCCESS : KOR_SELK_CHECKSUM_FAILED;
}

KOR_STATUS _KorSelkVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const selk_status valid = selk_validate_nvm_checksum(&context->Hw, nullptr);
    KorReleaseFlashOwnership(handle);
    return valid == SELK_SUCCESS ? KOR_SUCCESS : KOR_SELK_CHECKSUM_FAILED;
}

KOR_STATUS _KorSelkGetNvmVersionStringFromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                                char* text) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t version = 0;
    KOR_STATUS status = _KorSelkReadSrWord(adapter, SELK_SR_NVM_VERSION, &version, image, imageWords);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t word29 = 0;
    uint16_t minor = 0;
    uint16_t major = 0;
    status = _KorSelkReadSrWord(adapter, SELK_SR_MAP_VERSION, &word29, image, imageWords);
    if (status == KOR_SUCCESS && word29 == SELK_SR_MAP_VERSION_EXTENDED) {
        status = _KorSelkReadSrWord(adapter, SELK_SR_MAP_VERSION_EXT_MAJOR, &major, image, imageWords);
        if (status == KOR_SUCCESS) {
            status = _KorSelkReadSrWord(adapter, SELK_SR_MAP_VERSION_EXT_MINOR, &minor, image, imageWords);
        }
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t map = selk_nvm_map_version(word29, minor, major);
    KorPrintStringFormattedSafe(text, KOR_SELK_NVM_VERSION_TEXT_SIZE, "%.1X.%02X MAP%.1X.%02X", version >> 12,
                                version & 0xFF, selk_nvm_map_major(map), selk_nvm_map_minor(map) & 0xFFFF);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text) {
    return _KorSelkGetNvmVersionStringFromImage(handle, nullptr, 0, text);
}

KOR_STATUS _KorSelkReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* id) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The halves' read failures are not reported: a half that cannot be read stays 0.
    uint16_t low = 0;
    uint16_t high = 0;
    (void)KorReadEeprom16(handle, SELK_SR_ETRACK_LO, &low);
    (void)KorReadEeprom16(handle, SELK_SR_ETRACK_HI, &high);
    *id = (uint32_t)high << 16 | low;
    return KOR_SUCCESS;
}

bool _KorSelkIsProtectedShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t word) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    bool preservation = false;
    if (word == SELK_SR_PRESERVATION_RULES_PTR || word == SELK_SR_PRESERVATION_RULES_FPA) {
        (void)_KorSelkIsPreservationRulesModuleSupported(adapter, &preservation);
    }
    return selk_nvm_is_protected_sr_word(adapter->MacType, word, preservation);
}
