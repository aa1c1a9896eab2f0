// The shadow RAM of Tqk and Vqh, which the firmware owns: word reads (retried while the
// firmware is busy), buffer reads, word writes, the checksum the firmware recalculates and
// its commit to flash, and the identity words (NVM version, part number, ETrack id), which
// a firmware in recovery mode has to be read from the flash banks instead.
#include <cstdio>
#include <optional>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_api.h"
#include "shared/parvox_type.h"

namespace {

constexpr uint32_t kBusyReadAttempts = 50;
constexpr uint32_t kBusyReadPauseMs = 10;
constexpr uint32_t kAciBusy = 12;
constexpr uint32_t kAciReadOnly = 1;
constexpr uint16_t kWordNvmVersion = PARVOX_NVM_BANK_SR_DEV_STARTER;
constexpr uint16_t kWordMapVersion = 0x29;
constexpr uint16_t kWordETrackLow = PARVOX_NVM_BANK_SR_EETRACK_LO;
constexpr uint16_t kWordETrackHigh = PARVOX_NVM_BANK_SR_EETRACK_HI;
// In recovery mode: byte offsets in the valid bank and in the flat NVM module.
constexpr uint32_t kBankNvmVersionByte = 48;
constexpr uint32_t kBankMapVersionByte = 82;
constexpr uint32_t kModuleETrackLowByte = 1818;
constexpr uint32_t kModuleETrackHighByte = 1820;
constexpr uint32_t kNvmVersionTextSize = 64;

// Flash ownership for one operation, taken only when the NVM resource is not held yet.
class FlashHold {
public:
    FlashHold(KOR_ADAPTER_HANDLE handle, uint32_t write) : handle_(handle) {
        KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
        if (context != nullptr && context->NvmHeld == 0) {
            status_ = _KorTqkAcquireFlashOwnership(handle, write);
            taken_ = status_ == KOR_SUCCESS;
            if (!taken_) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            }
        }
    }
    ~FlashHold() {
        if (taken_) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
            (void)_KorTqkReleaseFlashOwnership(handle_);
        }
    }
    FlashHold(const FlashHold&) = delete;
    FlashHold& operator=(const FlashHold&) = delete;
    KOR_STATUS Status() const { return status_; }

private:
    KOR_ADAPTER_HANDLE handle_;
    KOR_STATUS status_ = KOR_SUCCESS;
    bool taken_ = false;
};

// The tools mailbox and then flash ownership for one operation, given back in reverse order
// when the scope ends; flash ownership is not asked for when the mailbox could not be taken.
class NvmHold {
public:
    NvmHold(KOR_ADAPTER_HANDLE handle, uint32_t write) : tools_(handle) {
        if (tools_.Status() == KOR_SUCCESS) {
            flash_.emplace(handle, write);
        }
    }
    KOR_STATUS Status() const { return tools_.Status() != KOR_SUCCESS ? tools_.Status() : flash_->Status(); }

private:
    ToolsAciHold tools_;
    std::optional<FlashHold> flash_;
};

KOR_STATUS _KorTqkEepromWords(KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t* words) {
    if (parvox_init_eeprom_params(&context->Hw) != PARVOX_SUCCESS || context->Hw.eeprom.word_size == 0) {
        return KOR_EEPROM_READ_FAILED;
    }
    *words = context->Hw.eeprom.word_size;
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkGetEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* words) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorTqkEepromWords(context, words);
    if (status == KOR_SUCCESS) {
        // The shadow RAM lives in the flash.
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        adapter->EepromInfo.Size = *words;
        adapter->EepromInfo.Type = KOR_TQK_EEPROM_TYPE_SHADOW_RAM;
    }
    return status;
}

KOR_STATUS _KorTqkReadShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t words = 0;
    KOR_STATUS status = _KorTqkEepromWords(context, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset >= words) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Offset is beyond Shadow RAM limit.\n");
        return KOR_INVALID_PARAMETER;
    }
    const NvmHold hold(handle, 0);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    for (uint32_t left = kBusyReadAttempts - 1;; left--) {
        if (parvox_read_sr_word_aci(&context->Hw, (uint16_t)offset, value) == PARVOX_SUCCESS) {
            return KOR_SUCCESS;
        }
        if (context->Hw.aci.last_status != kAciBusy || left == 0) {
            break;
        }
        KorDelayMilliseconds(kBusyReadPauseMs);
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Device is busy let's try another again (%d trials left)\n",
                      (int)left - 1);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read the Shadow RAM word 0x%x\n", offset);
    return KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorTqkReadShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || buffer == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t words = 0;
    KOR_STATUS status = _KorTqkEepromWords(context, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (count > words || first > words - count) {
        return KOR_INVALID_PARAMETER;
    }
    const NvmHold hold(handle, 0);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    uint16_t got = (uint16_t)count;
    const int result = parvox_read_sr_buf_aci(&context->Hw, (uint16_t)first, &got, buffer);
    if (result == PARVOX_ERR_NOT_SUPPORTED) {
        return KOR_NOT_IMPLEMENTED;
    }
    return result == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorTqkWriteShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cannot write to EEPROM in recovery mode\n");
        return KOR_EEPROM_WRITE_FAILURE;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not acquire Tools ACI\n");
        return hold.Status();
    }
    uint32_t words = 0;
    KOR_STATUS status = _KorTqkEepromWords(context, &words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to determine Shadow RAM size\n");
        return status;
    }
    if (offset >= words) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Incorect word offset\n");
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Working in the normal NVM programming mode\n");
    FlashHold flash(handle, 1);
    if (flash.Status() != KOR_SUCCESS) {
        return flash.Status();
    }
    if (parvox_write_sr_word_aci(&context->Hw, offset, &value) == PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    if (context->Hw.aci.last_status == kAciReadOnly) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to write the Shadow RAM RO word 0x%x\n", offset);
        return KOR_RO_WORD_WRITE_FAILED;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to write the Shadow RAM word 0x%x\n", offset);
    return KOR_EEPROM_WRITE_FAILURE;
}

KOR_STATUS _KorTqkReadShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value, const uint16_t* image,
                                    uint32_t imageWords) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (image != nullptr) {
        if (index >= imageWords) {
            return KOR_EEPROM_INDEX_BAD;
        }
        *value = image[index];
        return KOR_SUCCESS;
    }
    if (_KorTqkGetFlashAccessMode(handle) == KOR_PARVOX_FLASH_MODE_BLANK) {
        uint32_t bank = 0;
        const KOR_STATUS status = _KorTqkGetValidBankOffset(handle, &bank);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get Shadow RAM valid bank offset\n");
            return status;
        }
        return KorReadFlash16(handle, bank + 2 * index, value);
    }
    return KorReadEeprom16(handle, index, value);
}

KOR_STATUS _KorTqkDumpShadowRam(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const NvmHold hold(handle, 1);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    if (_KorTqkWriteActivate(handle, 0) == KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    // Without the activation, rewriting one word with the last-command mark makes the
    // firmware commit the shadow RAM.
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "AQ 0x707 failed, trying to read and write Shadow RAM word\n");
    uint32_t word = 0;
    KOR_STATUS status = _KorTqkGetTlvOffset(handle, KOR_TQK_TLV_PORT_MACS, nullptr, 0, &word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get TLV offset\n", status);
        return status;
    }
    uint32_t bank = 0;
    status = _KorTqkGetValidBankOffset(handle, &bank);
    uint16_t value = 0;
    if (status == KOR_SUCCESS) {
        status = KorReadFlash16(handle, bank + 2 * word, &value);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int result = parvox_aci_update_nvm(&context->Hw, 0, 2 * word, sizeof(value), &value, true, 0);
    if (result != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Admin command failed: %d (%s)\n", result,
                      _KorParvoxGetLastAciErrorString(handle));
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkUpdateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const NvmHold hold(handle, 1);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    const int result = parvox_nvm_recalc_checksum(&context->Hw);
    if (result == PARVOX_ERR_NVM_CHECKSUM) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to update checksum\n");
        return KOR_FW_CHECKSUM_VALIDATION_FAILED;
    }
    if (result != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Admin command failed\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const KOR_STATUS status = _KorTqkDumpShadowRam(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to commit SR content fo flash\n");
    }
    return status;
}

KOR_STATUS _KorTqkCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (checksum == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const NvmHold hold(handle, 0);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    return parvox_validate_eeprom_checksum(&context->Hw, checksum) == PARVOX_SUCCESS ? KOR_SUCCESS
                                                                                     : KOR_CHECKSUM_CALCULATION_FAILED;
}

KOR_STATUS _KorTqkVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const NvmHold hold(handle, 0);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    const int result = parvox_validate_eeprom_checksum(&context->Hw, nullptr);
    if (result == PARVOX_ERR_NVM_CHECKSUM) {
        return KOR_FW_CHECKSUM_VALIDATION_FAILED;
    }
    return result == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorTqkGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire Tools ACI\n");
        return hold.Status();
    }
    uint16_t version = 0;
    uint16_t map = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle)) {
        uint32_t bank = 0;
        status = _KorTqkGetValidBankOffset(handle, &bank);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get valid Shadow RAM bank offset\n");
            return status;
        }
        status = KorReadFlash16(handle, bank + kBankNvmVersionByte, &version);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Read of NVM version from FLASH failed.\n");
            return status;
        }
        status = KorReadFlash16(handle, bank + kBankMapVersionByte, &map);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Read of NVM Map version from FLASH failed.\n");
            return status;
        }
    } else {
        status = KorReadEeprom16(handle, kWordNvmVersion, &version);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(handle, kWordMapVersion, &map);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    snprintf(text, kNvmVersionTextSize, "%.1X.%02X MAP%.1X.%02X", version >> 12, version & 0xFF, map >> 12, map & 0xFF);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* text, uint32_t* size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr || size == nullptr || *size == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const NvmHold hold(handle, 1);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    const int result = parvox_read_pba_string(&context->Hw, reinterpret_cast<uint8_t*>(text), *size);
    if (result != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read Part Number string (error code: %d)\n", result);
        return KOR_EEPROM_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* id) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid Hw pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (id == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle)) {
        KOR_STATUS status = _KorTqkReadFlashModule(handle, KOR_TQK_MODULE_FLAT_NVM, kModuleETrackLowByte,
                                                   reinterpret_cast<uint8_t*>(&low), sizeof(low));
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read ETrack low from NVM bank.\n");
            return status;
        }
        status = _KorTqkReadFlashModule(handle, KOR_TQK_MODULE_FLAT_NVM, kModuleETrackHighByte,
                                        reinterpret_cast<uint8_t*>(&high), sizeof(high));
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read ETrack high from NVM bank.\n");
            return KOR_EEPROM_READ_FAILED;
        }
    } else if (KorReadEeprom16(handle, kWordETrackLow, &low) != KOR_SUCCESS ||
               KorReadEeprom16(handle, kWordETrackHigh, &high) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Read of ETrack from EEPROM failed.\n");
        return KOR_EEPROM_READ_FAILED;
    }
    *id = (uint32_t)low | (uint32_t)high << 16;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSaveFactorySettings(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const NvmHold hold(handle, 1);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    return parvox_nvm_save_factory_settings(&context->Hw) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_AQ_SEND_FAILED;
}
