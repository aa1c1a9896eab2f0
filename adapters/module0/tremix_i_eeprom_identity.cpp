// The identity words of a gigabit EEPROM as the access layer hands them out: the NVM version
// text of word 5 (its form differs per generation), the ETrack id of words 0x42/0x43 and the
// manageability firmware's version behind word 0x51.
#include <cstdio>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_nvm_content.h"

namespace {

constexpr uint32_t kVersionTextSize = 64;
constexpr uint32_t kFirmwareTextSize = 30;
constexpr uint32_t kTraceFirmwareError = 0x840000;
constexpr uint16_t kLegacyVersionForm = 1u << 11;  // word 3: word 8 holds a version, not a PBA

}  // namespace

KOR_STATUS _KorTremixFormatNvmVersion(KOR_MAC_TYPE mac, uint16_t word3, uint16_t word5, uint16_t word8, uint16_t word9,
                                      char* text, uint32_t size) {
    if (mac < 11) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (mac >= 11 && mac <= 49) {
        if ((word3 & kLegacyVersionForm) == 0) {
            snprintf(text, size, "%04X%04X", word8, word9);
            return KOR_SUCCESS;
        }
        if (word8 != 0xFFFF || word9 != 0xFFFF) {
            snprintf(text, size, "%d.%d.%d", word8 >> 12, (word8 >> 4) & 0xFF, word8 & 0xF);
            return KOR_SUCCESS;
        }
    }
    if (word5 == 0xFFFF) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (mac == 72) {
        snprintf(text, size, "%X.%X", word5 >> 12, word5 & 0x0FFF);
    } else if (mac >= 67) {
        snprintf(text, size, "%X.%X", word5 >> 12, word5 & 0x00FF);
    } else {
        snprintf(text, size, "%d.%d", (word5 >> 12) & 0x7, (word5 >> 4) & 0xFF);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetNvmVersion(KOR_ADAPTER_HANDLE handle, char* text) {
    if (!KorIsAdapterHandleValid(handle) || text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t words[] = {KOR_TREMIX_WORD_INIT_CONTROL3, KOR_TREMIX_WORD_NVM_VERSION, KOR_TREMIX_WORD_PBA0,
                              KOR_TREMIX_WORD_PBA1};
    uint16_t value[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        const KOR_STATUS status = KorReadEeprom16(handle, words[i], &value[i]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return _KorTremixFormatNvmVersion(_KorGetAdapterFromHandle(handle)->MacType, value[0], value[1], value[2], value[3],
                                      text, kVersionTextSize);
}

KOR_STATUS _KorTremixReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* etrack) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || etrack == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    gemlo_nvm_version_info info = {};
    gemlo_get_fw_version(&context->Hw, &info);
    *etrack = info.etrack;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t etrack) {
    if (KorWriteEeprom16(handle, KOR_TREMIX_WORD_ETRACK_LOW, (uint16_t)etrack) == KOR_SUCCESS) {
        (void)KorWriteEeprom16(handle, KOR_TREMIX_WORD_ETRACK_HIGH, (uint16_t)(etrack >> 16));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqaiGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* out) {
    if (!KorIsAdapterHandleValid(handle) || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    char* text = static_cast<char*>(out);
    uint16_t pointer = 0;
    uint16_t second = 0;
    uint16_t date = 0;
    uint16_t day = 0;
    KOR_STATUS status = KorReadEeprom16(handle, KOR_TREMIX_WORD_FIRMWARE_MODULE, &pointer);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, (uint32_t)pointer + 1, &second);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, (uint32_t)second + 5, &date);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, (uint32_t)second + 6, &day);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTraceFirmwareError, "Failed to read EEPROM.");
        return status;
    }
    // A failure of the last read still gives the text, with the word it left.
    uint16_t revision = day;
    status = KorReadEeprom16(handle, (uint32_t)second + 7, &revision);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTraceFirmwareError, "Failed to read EEPROM.");
    }
    snprintf(text, kFirmwareTextSize, "DATE:%d-%d-%d REV:%d.%d", date >> 8, date & 0xFF, day & 0xFF, revision >> 8,
             revision & 0xFF);
    return status;
}
