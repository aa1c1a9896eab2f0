// Shadow-RAM writes of the 40-gigabit module outside the base driver: a word and a range
// through the firmware's NVM update (each chunk confirmed by its completion event, a refused
// range written again word by word), the same through the shadow-RAM control registers while
// the flash is blank, and the software checksum's commit, whose last-command write makes the
// firmware store the shadow RAM in flash.
#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"

namespace {
constexpr uint32_t KOR_SELK_SRCTL_WRITE = 0x60000000;  // bits 30:29: start a write
constexpr uint32_t KOR_SELK_SRCTL_ADDRESS_MASK = 0x1FFFC000;
constexpr uint32_t KOR_SELK_SRCTL_WRITE_POLLS = 500;
constexpr uint32_t KOR_SELK_SRCTL_WRITE_POLL_US = 10;
constexpr uint32_t KOR_SELK_SRCTL_MAX_WORD = 0x7FFF;
constexpr uint16_t KOR_SELK_FW_RC_PERMISSION = 1;
constexpr uint32_t KOR_SELK_CHUNK_WORDS = 2048;

KOR_STATUS _KorSelkSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    return KorGetEepromSize(handle, size) == KOR_SUCCESS && *size != 0 ? KOR_SUCCESS : KOR_EEPROM_SIZE_INCORRECT;
}

bool _KorSelkSrctlDone(KorAdapter* adapter) {
    for (uint32_t i = 0; i < KOR_SELK_SRCTL_WRITE_POLLS; ++i) {
        if ((_KorSelkReadOr(adapter, GLNVM_SRCTL, 0) & SELK_SRCTL_DONE) != 0) {
            return true;
        }
        KorDelayMicroseconds(KOR_SELK_SRCTL_WRITE_POLL_US);
    }
    return false;
}

// One word by the shadow-RAM control registers (the flash is blank: no firmware runs).
KOR_STATUS _KorSelkSrctlWriteWord(KorAdapter* adapter, uint32_t word, uint16_t value) {
    if (word > KOR_SELK_SRCTL_MAX_WORD) {
        return KOR_EEPROM_WRITE_FAILURE;
    }
    if (!_KorSelkSrctlDone(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Failed to write the Shadow RAM word (timeout) 0x%x\n", __func__, word);
        return KOR_EEPROM_WRITE_FAILURE;
    }
    _KorSelkWrite(adapter, SELK_REG_SR_DATA, value);
    const uint32_t control = _KorSelkReadOr(adapter, GLNVM_SRCTL, 0);
    _KorSelkWrite(adapter, GLNVM_SRCTL,
                  (control & ~KOR_SELK_SRCTL_ADDRESS_MASK) | (word << SELK_SRCTL_ADDR_SHIFT) | KOR_SELK_SRCTL_WRITE);
    if (!_KorSelkSrctlDone(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Failed to write the Shadow RAM word (timeout) 0x%x\n", __func__, word);
        return KOR_EEPROM_WRITE_FAILURE;
    }
    return KOR_SUCCESS;
}

// Words `first`..`first + count` through one update command and its completion.
KOR_STATUS _KorSelkWriteWords(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint32_t first, uint32_t count,
                              const uint16_t* words, selk_status* sent) {
    _KorSelkWaitForAqEvent(adapter, 0, 0, nullptr, 0);
    *sent = __selk_write_nvm_buffer(&context->Hw, 0, first, (uint16_t)count, words);
    if (*sent != SELK_SUCCESS) {
        return KOR_EEPROM_WRITE_FAILURE;
    }
    return _KorSelkWaitForNvmWriteCompletion(adapter, SELK_NVM_MODULE_SHADOW_RAM, 0, first * 2, count * 2);
}
}  // namespace

KOR_STATUS _KorSelkWriteShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    if (_KorSelkSize(handle, &size) != KOR_SUCCESS || word >= size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: word offset \n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (context->Hw.nvm.blank_nvm_mode) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "%s: working in the blank NVM programming mode\n", __func__);
        return _KorSelkSrctlWriteWord(adapter, word, value);
    }
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "%s: working in the non blank NVM programming mode\n", __func__);
    if (KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Failed to aquire NVM ownership\n", __func__);
        return KOR_FLASH_WRITE_FAILED;
    }
    selk_status sent = SELK_SUCCESS;
    KOR_STATUS status = _KorSelkWriteWords(adapter, context, word, 1, &value, &sent);
    KorReleaseFlashOwnership(adapter);
    if (sent != SELK_SUCCESS && (context->Hw.aq.asq_last_status & 0xFF) == KOR_SELK_FW_RC_PERMISSION) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Failed to write the Shadow RAM RO word 0x%x\n", __func__, word);
        return KOR_RO_WORD_WRITE_FAILED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Failed to write the Shadow RAM word 0x%x\n", __func__, word);
        return KOR_EEPROM_WRITE_FAILURE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                          const uint16_t* words) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    if (_KorSelkSize(handle, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve Eeprom size.\n");
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    if (count > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Buffer to write is bigger than Shadow RAM size.\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((uint64_t)first + count > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Offset is beyond Eeprom limit.\n");
        return KOR_EEPROM_INDEX_BAD;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (context->Hw.nvm.blank_nvm_mode) {
        for (uint32_t i = 0; i < count && status == KOR_SUCCESS; ++i) {
            status = _KorSelkSrctlWriteWord(adapter, first + i, words[i]);
        }
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Exiting %s - status 0x%08X\n", __func__, status);
        return status;
    }
    uint32_t done = 0;
    while (done < count && status == KOR_SUCCESS) {
        // Chunks end on 4 KB boundaries of the shadow RAM: no command crosses a sector.
        const uint32_t at = first + done;
        const uint32_t room = KOR_SELK_CHUNK_WORDS - at % KOR_SELK_CHUNK_WORDS;
        const uint32_t n = count - done < room ? count - done : room;
        if (KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Failed to acquire NVM ownership\n", __func__);
            return KOR_FLASH_WRITE_FAILED;
        }
        selk_status sent = SELK_SUCCESS;
        status = _KorSelkWriteWords(adapter, context, at, n, words + done, &sent);
        KorReleaseFlashOwnership(adapter);
        if (sent != SELK_SUCCESS) {
            // Refused as a range (a read-only word in it): word by word, the read-only ones left.
            status = KOR_SUCCESS;
            for (uint32_t i = 0; i < n && status == KOR_SUCCESS; ++i) {
                const KOR_STATUS one = KorWriteEeprom16(adapter, at + i, words[done + i]);
                status = one == KOR_RO_WORD_WRITE_FAILED ? KOR_SUCCESS : one;
            }
        }
        done += n;
    }
    return status;
}

KOR_STATUS _KorSelkUpdateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
    if (status != KOR_SUCCESS) {
        return status;
    }
    selk_hw* hw = &context->Hw;
    // Written twice at most: a second computation that differs (the first write changed a word
    // the sum covers) is written again.
    uint16_t written = 0;
    for (uint32_t round = 0; round < 2 && status == KOR_SUCCESS; ++round) {
        uint16_t checksum = 0;
        if (selk_calc_nvm_checksum(hw, &checksum) != SELK_SUCCESS) {
            status = KOR_EEPROM_WRITE_FAILURE;
            break;
        }
        if (round == 1 && checksum == written) {
            break;
        }
        const uint8_t bytes[2] = {(uint8_t)checksum, (uint8_t)(checksum >> 8)};
        _KorSelkWaitForAqEvent(adapter, 0, 0, nullptr, 0);
        if (selk_write_nvm_aq(hw, 0, SELK_SR_SW_CHECKSUM, 1, bytes, true) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, round == 0 ? "ERROR: Failed to update checksum\n"
                                                           : "ERROR: Failed to update recalculated checksum\n");
            status = KOR_EEPROM_WRITE_FAILURE;
        } else if (_KorSelkWaitForNvmWriteCompletion(adapter, SELK_NVM_MODULE_SHADOW_RAM, 0, SELK_SR_SW_CHECKSUM * 2,
                                                     2) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, round == 0
                                                    ? "ERROR: Failed to update completion checksum\n"
                                                    : "ERROR: Failed to update completion recalculate checksum\n");
            status = KOR_EEPROM_WRITE_FAILURE;
        }
        written = checksum;
    }
    KorReleaseFlashOwnership(adapter);
    return status;
}
