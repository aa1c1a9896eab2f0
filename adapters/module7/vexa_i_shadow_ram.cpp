// Shadow-RAM access of the 100-gigabit module: the firmware's NVM ownership and the bracket
// every NVM operation takes, word and buffer reads with the busy retry, word writes with
// their completion, the checksum and its commit, factory settings and the version words.
#include <cstdio>
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_common.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"

namespace {

constexpr uint32_t kBusyRetries = 10;
constexpr uint32_t kBusyDelayMs = 10;
constexpr uint32_t kNvmVersionWord = 0x18;
constexpr uint32_t kNvmMapVersionWord = 0x29;
constexpr uint32_t kRecoveryVersionOffset = 0x30;
constexpr uint32_t kRecoveryMapOffset = 0x52;
constexpr uint16_t kCommitTlv = 0x10F;
constexpr uint16_t kCommitActivationWord = 0x100;
constexpr uint32_t kNetlistModuleId = 13;
constexpr uint32_t kRcNotPermitted = 1;

// The 32 words the listing operation names.
constexpr uint16_t kListedWords[] = {0x04, 0x05,  0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                     0x16, 0x132, 0x27, 0x28, 0x2F, 0x30, 0x31, 0x37, 0x38, 0x3A, 0x3B,
                                     0x3C, 0x3D,  0x3E, 0x40, 0x41, 0x42, 0x44, 0x48, 0x4D, 0x4E};

void _KorVexaFormatVersion(char* text, uint16_t version, uint16_t map) {
    snprintf(text, KOR_VEXA_NVM_VERSION_TEXT_SIZE, "%.1X.%02X MAP%.1X.%02X", version >> 12, version & 0xFF, map >> 12,
             map & 0xFF);
}

}  // namespace

bool _KorVexaIsBlankFlashMode(KOR_ADAPTER_HANDLE handle) {
    const uint32_t mode = _KorVexaGetFlashAccessMode(handle);
    return mode == KOR_VEXA_FLASH_MODE_SPI || mode == KOR_VEXA_FLASH_MODE_BIT_BANG;
}

uint32_t _KorVexaShadowRamWords(const KOR_VEXA_ADAPTER_INTERFACE* context) {
    return context->Hw.flash.sr_words != 0 ? context->Hw.flash.sr_words : context->ShadowRamSize / 2;
}

// ---- Ownership ---------------------------------------------------------------------------------

KOR_STATUS _KorVexaAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__, "Adapter handle is not correct: %p\n",
                                  handle);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->FlashOwnershipHeld != 0) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__,
                                  "Flash ownership already taken - skipping\n");
        return KOR_SUCCESS;
    }
    if (_KorVexaIsBlankFlashMode(handle)) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__,
                                  "Blank flash mode detected - flash ownership is not required\n");
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__, "Acquiring Tools Q failed.");
        return status;
    }
    vexa_hw* hw = &context->Hw;
    const int result = vexa_acquire_nvm(hw, write != 0 ? VEXA_RES_WRITE : VEXA_RES_READ);
    if (result != VEXA_SUCCESS) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__,
                                  "vexa_acquire_nvm failed - VEXA STATUS: '%s', last SQ status: '%s'\n",
                                  _KorVexaGetStatusString(result), _KorVexaGetAqErrorString(hw->adminq.last_fw_status));
        status = hw->adminq.last_fw_status == kRcNotPermitted ? KOR_RESOURCE_BUSY : KOR_AQ_COMMAND_FAILED;
    } else {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__,
                                  "FLASH ownership succesfully acquired (%s) \n", write != 0 ? "Write" : "Read");
        context->FlashOwnershipHeld = 1;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__, "Adapter handle is not correct: %p\n",
                                  handle);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->FlashOwnershipHeld == 0) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__, "Flash ownership not taken - skipping\n");
        return KOR_SUCCESS;
    }
    if (_KorVexaIsBlankFlashMode(handle)) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__,
                                  "Blank flash mode detected - flash ownership is not required\n");
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__, "Acquiring Tools Q failed.");
        return status;
    }
    vexa_release_nvm(&context->Hw);
    context->FlashOwnershipHeld = 0;
    KorDebugPrintWithLocation(KOR_VEXA_TRACE_ERROR, __func__, __LINE__, "FLASH ownership released\n");
    _KorVexaReleaseToolsAq(handle);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaBeginNvmAccess(KOR_ADAPTER_HANDLE handle, bool write, bool* took) {
    *took = false;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (context->FlashOwnershipHeld == 0 && !_KorVexaIsBlankFlashMode(handle)) {
        status = KorAcquireFlashOwnership(handle, write ? KOR_FLASH_ACCESS_WRITE : 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            _KorVexaReleaseToolsAq(handle);
            return status;
        }
        *took = true;
    }
    return KOR_SUCCESS;
}

void _KorVexaEndNvmAccess(KOR_ADAPTER_HANDLE handle, bool took) {
    if (took) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
    _KorVexaReleaseToolsAq(handle);
}

// ---- Shadow-RAM words -----------------------------------------------------------------------------

KOR_STATUS _KorVexaGetShadowRamSize(KOR_ADAPTER_HANDLE handle, uint32_t* words) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (words == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the "
                                            "proper init level.\n");
        *words = 0;
        return KOR_SUCCESS;
    }
    *words = _KorVexaShadowRamWords(context);
    adapter->EepromInfo.Size = *words;
    adapter->EepromInfo.Type = 2;
    adapter->EepromInfo.Flags[0] = 1;
    adapter->EepromInfo.Flags[1] = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReadShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (word >= _KorVexaShadowRamWords(context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Offset is beyond Shadow RAM limit.\n");
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    vexa_hw* hw = &context->Hw;
    int result = vexa_read_sr_word_aq(hw, word, value);
    for (uint32_t left = kBusyRetries;
         result != VEXA_SUCCESS && hw->adminq.last_fw_status == VEXA_AQ_RC_EBUSY && left > 0;) {
        KorDelayMilliseconds(kBusyDelayMs);
        --left;
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Device is busy let's try another again (%d trials left)\n", (int)left);
        result = vexa_read_sr_word_aq(hw, word, value);
    }
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read the Shadow RAM word 0x%x\n", word);
        status = KOR_EEPROM_READ_FAILED;
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

KOR_STATUS _KorVexaReadShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || buffer == nullptr || count == 0 ||
        (uint64_t)first + count > _KorVexaShadowRamWords(context)) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t words = count;
    const int result = vexa_read_sr_buf_aq(&context->Hw, first, &words, buffer);
    if (result == VEXA_ERR_NOT_SUPPORTED) {
        status = KOR_NOT_IMPLEMENTED;
    } else if (result != VEXA_SUCCESS) {
        status = KOR_EEPROM_READ_FAILED;
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

KOR_STATUS _KorVexaWriteShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Cannot write to EEPROM in recovery mode\n");
        return KOR_EEPROM_WRITE_FAILURE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (word >= _KorVexaShadowRamWords(context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Incorect word offset \n");
        _KorVexaReleaseToolsAq(handle);
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Working in the normal NVM programming mode\n");
    bool took = false;
    status = _KorVexaBeginNvmAccess(handle, true, &took);
    if (status == KOR_SUCCESS) {
        vexa_hw* hw = &context->Hw;
        if (__vexa_write_sr_word(hw, word, value) == VEXA_SUCCESS) {
            status = _KorVexaWaitForNvmUpdateCompletion(handle, 0, 2 * word, 2, false);
        } else if (hw->adminq.last_fw_status == kRcNotPermitted) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to write the Shadow RAM RO word 0x%x\n", word);
            status = KOR_RO_WORD_WRITE_FAILED;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to write the Shadow RAM word 0x%x\n", word);
            status = KOR_EEPROM_WRITE_FAILURE;
        }
        _KorVexaEndNvmAccess(handle, took);
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaReadShadowRamWordFromImageOrDevice(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value,
                                                      const uint16_t* image, uint32_t imageWords) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (image != nullptr) {
        if (index >= imageWords) {
            return KOR_EEPROM_INDEX_BAD;
        }
        *value = image[index];
        return KOR_SUCCESS;
    }
    if (_KorVexaGetFlashAccessMode(handle) == KOR_VEXA_FLASH_MODE_SPI) {
        uint32_t bank = 0;
        const KOR_STATUS status = KorGetFlashModuleOffset(handle, KOR_FLASH_MODULE_SHADOW_RAM, &bank);
        if (status != KOR_SUCCESS) {
            return status;
        }
        return KorReadFlash16(handle, bank + 2 * index, value);
    }
    return KorReadEeprom16(handle, index, value);
}

// ---- Checksum and commit ------------------------------------------------------------------------

KOR_STATUS _KorVexaCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_calc_sr_checksum(&context->Hw, checksum) != VEXA_SUCCESS) {
        status = KOR_CHECKSUM_CALCULATION_FAILED;
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

KOR_STATUS _KorVexaVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int result = vexa_aq_nvm_verify_checksum(&context->Hw);
    if (result == VEXA_ERR_NVM_CHECKSUM) {
        status = KOR_FW_CHECKSUM_VALIDATION_FAILED;
    } else if (result != VEXA_SUCCESS) {
        status = KOR_AQ_COMMAND_FAILED;
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

KOR_STATUS _KorVexaUpdateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, true, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int result = vexa_aq_nvm_recalc_checksum(&context->Hw);
    if (result == VEXA_ERR_NVM_CHECKSUM) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to update checksum\n");
        status = KOR_FW_CHECKSUM_VALIDATION_FAILED;
    } else if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: AdminQ command failed\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        status = _KorVexaDumpShadowRam(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to commit SR content fo flash\n");
        }
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

KOR_STATUS _KorVexaDumpShadowRam(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool took = false;
    if (context->FlashOwnershipHeld == 0 && !_KorVexaIsBlankFlashMode(handle)) {
        const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE);
        if (status != KOR_SUCCESS) {
            return status;
        }
        took = true;
    }
    vexa_hw* hw = &context->Hw;
    // Activation word 0x100 alone: the firmware commits its shadow RAM to the flash.
    KOR_STATUS status = KorWriteActivate(handle, 0);
    if (status == KOR_NOT_IMPLEMENTED && _KorGetAdapterFromHandle(handle)->Operations.WriteActivate == nullptr) {
        // The adapter has no activation operation (the image writer is not installed): the
        // commit request goes out here directly.
        status = vexa_aq_nvm_write_activate(hw, kCommitActivationWord, nullptr) == VEXA_SUCCESS ? KOR_SUCCESS
                                                                                                : KOR_AQ_COMMAND_FAILED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "AQ 0x707 failed, trying to read and write Shadow RAM word\n");
        uint32_t offset = 0;
        status = KorGetTlvOffset(handle, kCommitTlv, 0, 0, &offset);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Cannot get TLV offset\n", status);
        } else {
            uint16_t word = 0;
            status = KorReadFlash16(handle, 2 * offset, &word);
            if (status == KOR_SUCCESS) {
                uint8_t bytes[2];
                vexa_put_le16(bytes, word);
                const int result = vexa_aq_update_nvm(hw, VEXA_NVM_MODULE_FLAT, 2 * offset, 2, bytes, true, 0);
                if (result != VEXA_SUCCESS) {
                    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Admin Queue command failed: %s (%s)\n",
                                  _KorVexaGetStatusString(result), _KorVexaGetAqErrorString(hw->adminq.last_fw_status));
                    status = KOR_AQ_COMMAND_FAILED;
                }
            }
        }
    }
    if (took) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorVexaSaveFactorySettings(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Ownership the caller holds stays held: this call gives back only what it took.
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, true, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_nvm_save_factory_settings(&context->Hw) != VEXA_SUCCESS) {
        status = KOR_AQ_SEND_FAILED;
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

// ---- Version words ------------------------------------------------------------------------------

KOR_STATUS _KorVexaReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* etrack) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid HW pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (etrack == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (_KorVexaIsInRecoveryMode(handle)) {
        if (vexa_read_nvm_module_word(&context->Hw, VEXA_ACTIVE_FLASH_BANK, VEXA_SR_ETRACK_LO_WORD, &low) !=
            VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read ETrack low from NVM bank.\n");
            return KOR_FLASH_READ_FAILED;
        }
        if (vexa_read_nvm_module_word(&context->Hw, VEXA_ACTIVE_FLASH_BANK, VEXA_SR_ETRACK_HI_WORD, &high) !=
            VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read ETrack high from NVM bank.\n");
            return KOR_FLASH_READ_FAILED;
        }
    } else {
        KOR_STATUS status = KorReadEeprom16(handle, VEXA_SR_ETRACK_LO_WORD, &low);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(handle, VEXA_SR_ETRACK_HI_WORD, &high);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Read of ETrack from EEPROM failed.\n");
            return status;
        }
    }
    *etrack = (uint32_t)low | ((uint32_t)high << 16);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t etrack) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_STATUS status = KorWriteEeprom16(handle, VEXA_SR_ETRACK_LO_WORD, (uint16_t)etrack);
    if (status == KOR_SUCCESS) {
        status = KorWriteEeprom16(handle, VEXA_SR_ETRACK_HI_WORD, (uint16_t)(etrack >> 16));
    }
    if (status == KOR_SUCCESS) {
        status = KorUpdateEepromChecksum(handle);
    }
    return status;
}

KOR_STATUS _KorVexaReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_read_pba_string(&context->Hw, reinterpret_cast<uint8_t*>(buffer), *length) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Part Number string.\n");
        status = KOR_EEPROM_READ_FAILED;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaGetNvmVersionStringFromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                                char* text) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t version = 0;
    uint16_t map = 0;
    if (image == nullptr && _KorVexaIsInRecoveryMode(handle)) {
        uint32_t bank = 0;
        KOR_STATUS status = KorGetFlashModuleOffset(handle, KOR_FLASH_MODULE_SHADOW_RAM, &bank);
        if (status == KOR_SUCCESS) {
            status = _KorVexaReadFlash16(handle, bank + kRecoveryVersionOffset, &version);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Read of NVM version from FLASH failed.\n");
                return status;
            }
            status = _KorVexaReadFlash16(handle, bank + kRecoveryMapOffset, &map);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Read of NVM Map version from FLASH failed.\n");
                return status;
            }
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    } else {
        KOR_STATUS status =
            _KorVexaReadShadowRamWordFromImageOrDevice(handle, kNvmVersionWord, &version, image, imageWords);
        if (status == KOR_SUCCESS) {
            status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, kNvmMapVersionWord, &map, image, imageWords);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    _KorVexaFormatVersion(text, version, map);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaGetNvmVersionStringFromImage(handle, nullptr, 0, text);
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaGetNetlistVersion(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t imageSize, char* text) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->LegacyFirmware != 0) {
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    uint8_t* owned = nullptr;
    const uint8_t* module = nullptr;
    uint32_t size = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (image != nullptr) {
        uint8_t* found = nullptr;
        status =
            KorGetModuleFromComboImage(handle, kNetlistModuleId, const_cast<uint8_t*>(image), imageSize, &found, &size);
        module = found;
    } else {
        uint32_t flashSize = 0;
        status = KorGetFlashSize(handle, &flashSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read flash size\n");
            return status;
        }
        status = KorGetFlashModuleSize(handle, kNetlistModuleId, &size);
        if (status == KOR_SUCCESS && (size > flashSize || size == 0)) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Netlist module size.\n");
            return KOR_FLASH_IMAGE_BAD;
        }
        if (status == KOR_SUCCESS) {
            owned = static_cast<uint8_t*>(KOR_ALLOCATE(size));
            if (owned == nullptr) {
                return KOR_NOT_ENOUGH_SPACE;
            }
            status = _KorVexaReadFlashModule(handle, kNetlistModuleId, 0, owned, size);
            module = owned;
        }
    }
    if (status == KOR_SUCCESS) {
        // Every word index below comes from the module's own words: each is checked against its size.
        auto word = [&](uint32_t i) -> uint32_t {
            return (uint32_t)module[2 * i] | ((uint32_t)module[2 * i + 1] << 8);
        };
        if (size < 8) {
            status = KOR_FLASH_INDEX_BAD;
        } else {
            const uint32_t n = word(3) & 0x3FF;
            const uint32_t i = 2 * n + 6;
            const uint32_t d = 2 * n + 53;
            if (2 * d + 2 > size) {  // d is the last word read (d > i + 25)
                status = KOR_FLASH_INDEX_BAD;
            } else {
                snprintf(text, KOR_VEXA_NVM_VERSION_TEXT_SIZE, "%X.%X.%X-%X.%X.%X.%X", word(i + 3) << 16 | word(i + 2),
                         word(i + 5) << 16 | word(i + 4), word(i + 7), word(i + 6), word(i + 9) << 16 | word(i + 8),
                         word(d), word(i + 25) << 16 | word(i + 24));
            }
        }
    }
    KOR_FREE(owned);
    return status;
}

bool _KorVexaIsListedShadowRamWord(KOR_ADAPTER_HANDLE, uint32_t word) {
    for (uint16_t listed : kListedWords) {
        if (listed == word) {
            return true;
        }
    }
    return false;
}
