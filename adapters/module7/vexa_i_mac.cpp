// The PFA of the shadow RAM and its TLVs (on the device or in a caller's image), the
// factory-settings area, MAC addresses by kind and index, the adapter's own MAC address and
// the write of a whole shadow-RAM image. Pointer, length and TLV words are outside input:
// each is checked against the PFA, the shadow RAM or the image before it is followed.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_nvm.h"
#include "shared/vexa_phy.h"
#include "vexa_i_events.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"

namespace {

constexpr uint32_t kFactorySettingsPointerWord = 0x61;
constexpr uint32_t kFactorySettingsSizeWord = 0x62;
constexpr uint32_t kFactorySettingsPfaSkip = 16;
constexpr uint32_t kLegacySerialPointerWord = 7;
constexpr uint32_t kImageChunkWords = 2048;
constexpr uint32_t kMacWords = 3;
constexpr uint16_t kNoTlv = 0xFFFF;

struct KorVexaMacKind {
    uint16_t Tlv;
    uint32_t EntryWords;
    uint32_t IndexLimit;  // valid indexes are below it
    bool LegacyOnly;
};

// The PFA table of each MAC-address kind; a zero entry size marks a kind without a table.
KorVexaMacKind _KorVexaMacKind(uint32_t kind) {
    switch (kind) {
    case 0:
    case 3:
    case 4: return {0x10F, 4, 21, false};
    case 1: return {0x28, 3, 8, true};
    case 2:
    case 7: return {0x110, 3, 32, false};
    case 5: return {0x133, 4, 1, false};
    case 8: return {0x39, 3, 8, true};
    case 9: return {0x11E, 3, 60, false};
    default: return {kNoTlv, 0, 0, false};
    }
}

bool _KorVexaPointerNotSet(uint16_t value) { return value == 0 || (value & 0x7FFF) == 0x7FFF; }

bool _KorVexaSpiMode(KOR_ADAPTER_HANDLE handle) {
    return _KorVexaGetFlashAccessMode(handle) == KOR_VEXA_FLASH_MODE_SPI;
}

// Reads P and L of the PFA with the checks every PFA reader makes; `readError` is the line
// a failed read logs.
KOR_STATUS _KorVexaReadPfaBounds(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                 uint32_t srWords, const char* readError, uint16_t* pointer, uint16_t* length) {
    KOR_STATUS status =
        _KorVexaReadShadowRamWordFromImageOrDevice(handle, VEXA_SR_PFA_PTR_WORD, pointer, image, imageWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", readError);
        return status;
    }
    if (_KorVexaPointerNotSet(*pointer)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PFA pointer is not set\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, *pointer, length, image, imageWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", readError);
        return status;
    }
    if (*length == 0 || *length == 0xFFFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PFA size is not set\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    // The whole PFA, not only its length, must lie inside the shadow RAM (and the image).
    const uint32_t limit = image != nullptr && imageWords < srWords ? imageWords : srWords;
    if (*length > srWords || (uint32_t)*pointer + *length > limit) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid PFA size value.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    return KOR_SUCCESS;
}

// The L words of the PFA at P: from the image, word by word in SPI mode, else in one buffer read.
KOR_STATUS _KorVexaReadPfaWords(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint16_t pointer,
                                uint16_t length, uint16_t* words) {
    if (image != nullptr) {
        memcpy(words, image + pointer, 2u * length);
        return KOR_SUCCESS;
    }
    if (!_KorVexaSpiMode(handle)) {
        return KorReadEepromBuffer16(handle, pointer, length, words);
    }
    for (uint32_t i = 0; i < length; ++i) {
        const KOR_STATUS status =
            _KorVexaReadShadowRamWordFromImageOrDevice(handle, pointer + i, &words[i], image, imageWords);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

uint32_t _KorVexaSrWords(KOR_ADAPTER_HANDLE handle) {
    uint32_t words = 0;
    if (KorGetEepromSize(handle, &words) != KOR_SUCCESS) {
        return 0;
    }
    return words;
}

// Shadow-RAM words of an address: in order, two bytes a word, first byte low; the serial
// address (kind 5) is kept last byte first.
void _KorVexaAddressToWords(uint32_t kind, const uint8_t* address, uint16_t* words) {
    uint8_t ordered[6];
    for (uint32_t i = 0; i < 6; ++i) {
        ordered[i] = kind == 5 ? address[5 - i] : address[i];
    }
    for (uint32_t w = 0; w < kMacWords; ++w) {
        words[w] = (uint16_t)(ordered[2 * w] | (ordered[2 * w + 1] << 8));
    }
}

void _KorVexaWordsToAddress(uint32_t kind, const uint16_t* words, uint8_t* address) {
    uint8_t ordered[6];
    for (uint32_t w = 0; w < kMacWords; ++w) {
        ordered[2 * w] = (uint8_t)words[w];
        ordered[2 * w + 1] = (uint8_t)(words[w] >> 8);
    }
    for (uint32_t i = 0; i < 6; ++i) {
        address[i] = kind == 5 ? ordered[5 - i] : ordered[i];
    }
}

}  // namespace

// ---- PFA and TLVs ----------------------------------------------------------------------------------

KOR_STATUS _KorVexaFindPfaSubmoduleOffsetInBuffer(KOR_ADAPTER_HANDLE, uint16_t type, const uint16_t* pfa,
                                                  uint32_t words, uint32_t* index) {
    if (index == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *index = 0;
    if (pfa == nullptr || words == 0) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t at = 1; at + 1 < words;) {
        const uint32_t length = pfa[at + 1];
        if (pfa[at] == type) {
            if (at + 2 + length <= words) {
                *index = at + 2;
                return KOR_SUCCESS;
            }
            break;  // its data would run past the PFA
        }
        at += length + 2;
    }
    return KOR_EEPROM_IMAGE_BAD;
}

KOR_STATUS _KorVexaFindPfaSubmoduleInBuffer(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* pfa,
                                            uint32_t words, const uint16_t** data, uint16_t* length) {
    if (type == kNoTlv) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid argument\n");
        return KOR_INVALID_PARAMETER;
    }
    if (pfa == nullptr || (words & 0xFFFF) == 0 || length == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "PFA buffer not provided\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t index = 0;
    const KOR_STATUS status = _KorVexaFindPfaSubmoduleOffsetInBuffer(handle, type, pfa, words, &index);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (data != nullptr) {
        *data = pfa + index;
    }
    *length = pfa[index - 1];
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReadPfa(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* length,
                           uint16_t* words, uint32_t room) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter structure\n");
        return KOR_INVALID_PARAMETER;
    }
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    uint16_t pfaLength = 0;
    KOR_STATUS status = _KorVexaReadPfaBounds(handle, image, imageWords, _KorVexaSrWords(handle),
                                              "Can't read PFA offset\n", &pointer, &pfaLength);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *length = pfaLength;
    if (words == nullptr) {
        return KOR_SUCCESS;
    }
    if (room < pfaLength) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    return _KorVexaReadPfaWords(handle, image, imageWords, pointer, pfaLength, words);
}

KOR_STATUS _KorVexaFindPfaSubmoduleOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image,
                                          uint32_t imageWords, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter structure\n");
        return KOR_INVALID_PARAMETER;
    }
    if (offset == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    const bool device = image == nullptr;
    if (device) {
        const KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
            return status;
        }
    }
    uint16_t pointer = 0;
    uint16_t length = 0;
    uint16_t* words = nullptr;
    KOR_STATUS status = _KorVexaReadPfaBounds(handle, image, imageWords, _KorVexaSrWords(handle),
                                              "Can't read PFA offset from device.\n", &pointer, &length);
    if (status == KOR_SUCCESS) {
        words = static_cast<uint16_t*>(KOR_ALLOCATE(2u * length));
        status = words == nullptr ? KOR_NOT_ENOUGH_SPACE
                                  : _KorVexaReadPfaWords(handle, image, imageWords, pointer, length, words);
    }
    if (status == KOR_SUCCESS) {
        uint32_t index = 0;
        status = KorFindPfaSubmoduleOffsetInBuffer(handle, type, words, length, &index);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "There is no such section in PFA. \n");
        } else {
            *offset = pointer + index;
        }
    }
    KOR_FREE(words);
    if (device) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Releasing Tools Q\n");
        _KorVexaEndNvmAccess(handle, took);
    }
    return status;
}

KOR_STATUS _KorVexaGetTlvSize(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                              uint32_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    KOR_STATUS status = _KorVexaFindPfaSubmoduleOffset(handle, type, image, imageWords, &offset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t word = 0;
    status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, offset - 1, &word, image, imageWords);
    if (status == KOR_SUCCESS) {
        *length = word;
    }
    return status;
}

KOR_STATUS _KorVexaListPfaTlvs(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* count,
                               uint32_t* types, uint32_t room) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    uint16_t length = 0;
    KOR_STATUS status = _KorVexaReadPfaBounds(handle, image, imageWords, _KorVexaSrWords(handle),
                                              "ERROR: Can't read PFA offset from device\n", &pointer, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t found = 0;
    for (uint32_t at = 1; at + 1 < length;) {
        uint16_t type = 0;
        uint16_t tlvLength = 0;
        status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, pointer + at, &type, image, imageWords);
        if (status == KOR_SUCCESS) {
            status =
                _KorVexaReadShadowRamWordFromImageOrDevice(handle, pointer + at + 1, &tlvLength, image, imageWords);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can't read PFA size from device\n");
            return status;
        }
        if (types != nullptr) {
            if (found >= room) {
                return KOR_NOT_ENOUGH_SPACE;
            }
            types[found] = type;
        }
        ++found;
        at += tlvLength + 2u;
    }
    *count = found;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetFactorySettingsTlvOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership.\n");
        return status;
    }
    uint16_t pointer = 0;
    uint16_t size = 0;
    uint8_t* area = nullptr;
    status = KorReadEeprom16(handle, kFactorySettingsPointerWord, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can't read offset of Factory Settings.\n");
    } else if (_KorVexaPointerNotSet(pointer)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Factory Settings pointer is not set.\n");
        status = KOR_EEPROM_IMAGE_BAD;
    } else if ((status = KorReadEeprom16(handle, kFactorySettingsSizeWord, &size)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can't read size of Factory Settings.\n");
    } else if ((size & 0xFFF) == 0 || (size & 0xFFF) == 0xFFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Factory Settings size is not set.\n");
        status = KOR_EEPROM_IMAGE_BAD;
    }
    if (status == KOR_SUCCESS) {
        const uint32_t words = (pointer & 0x8000) ? (uint32_t)(pointer & 0x7FFF) * 2048u : pointer;
        const uint32_t bytes = (uint32_t)(size & 0xFFF) * 4096u;
        area = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
        if (area == nullptr) {
            status = KOR_NOT_ENOUGH_SPACE;
        } else {
            status = KorReadFlashBuffer(handle, 2 * words, area, bytes);
        }
        if (status == KOR_SUCCESS) {
            const uint32_t areaWords = bytes / 2;
            uint16_t* pfa = reinterpret_cast<uint16_t*>(area) + kFactorySettingsPfaSkip;
            uint32_t index = 0;
            const uint32_t pfaWords = areaWords - kFactorySettingsPfaSkip;
            status = KorFindPfaSubmoduleOffsetInBuffer(handle, type, pfa,
                                                       (uint16_t)(pfaWords > 0xFFFF ? 0xFFFF : pfaWords), &index);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                              "ERROR: In PFA of Factory Settings there is no TLV with id: 0x%X.\n", type);
            } else {
                *offset = words + kFactorySettingsPfaSkip + index;
            }
        }
    }
    KOR_FREE(area);
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Releasing Tools Q\n");
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

// ---- MAC addresses ------------------------------------------------------------------------------

KOR_STATUS _KorVexaGetMacAddressOffset(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint32_t index, uint32_t* offset,
                                       const uint16_t* image, uint32_t imageWords) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t srWords = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &srWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get EEPROM size\n");
        return status;
    }
    const KorVexaMacKind table = _KorVexaMacKind(kind);
    if (table.LegacyOnly && context->LegacyFirmware == 0) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    uint16_t tlv = table.Tlv;
    if (table.EntryWords == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid MAC address type\n");
        tlv = kNoTlv;
    } else if (index >= table.IndexLimit) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid MAC address index\n");
        tlv = kNoTlv;
    }
    const uint32_t limit = image != nullptr ? imageWords : srWords;
    if (kind == 5 && tlv != kNoTlv && context->LegacyFirmware != 0) {
        uint16_t serial = 0;
        uint16_t first = 0;
        uint16_t second = 0;
        status =
            _KorVexaReadShadowRamWordFromImageOrDevice(handle, kLegacySerialPointerWord, &serial, image, imageWords);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (_KorVexaPointerNotSet(serial)) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PCI serial MAC address pointer is not set\n");
            return KOR_EEPROM_IMAGE_BAD;
        }
        status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, serial + 5u, &first, image, imageWords);
        if (status == KOR_SUCCESS) {
            status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, serial + 6u, &second, image, imageWords);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
        const uint16_t at = (uint16_t)(first + second);
        // The address's three words must lie inside the image or the shadow RAM.
        if ((uint32_t)at + kMacWords > limit) {
            return KOR_EEPROM_IMAGE_BAD;
        }
        *offset = at;
        return KOR_SUCCESS;
    }
    uint16_t pointer = 0;
    uint16_t length = 0;
    status = _KorVexaReadPfaBounds(handle, image, imageWords, srWords, "Can't read PFA offset from device.\n", &pointer,
                                   &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t* pfa = static_cast<uint16_t*>(KOR_ALLOCATE(2u * length));
    if (pfa == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (image != nullptr) {
        memcpy(pfa, image + pointer, 2u * length);
    } else if (_KorVexaSpiMode(handle)) {
        status = _KorVexaReadPfaWords(handle, nullptr, 0, pointer, length, pfa);
    } else {
        bool took = false;
        status = _KorVexaBeginNvmAccess(handle, false, &took);
        if (status == KOR_SUCCESS) {
            uint32_t done = 0;
            const uint32_t bytes = 2u * length;
            while (done < bytes) {
                const uint32_t piece = bytes - done < KOR_VEXA_FLASH_PAGE ? bytes - done : KOR_VEXA_FLASH_PAGE;
                const int result =
                    vexa_aq_read_nvm(&context->Hw, VEXA_NVM_MODULE_FLAT, 2u * pointer + done, (uint16_t)piece,
                                     reinterpret_cast<uint8_t*>(pfa) + done, done + piece == bytes, true);
                if (result != VEXA_SUCCESS) {
                    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read PFA from flash, status %d\n", result);
                    status = KOR_FLASH_READ_FAILED;
                    break;
                }
                done += piece;
            }
            for (uint32_t i = 0; status == KOR_SUCCESS && i < length; ++i) {
                pfa[i] = vexa_le16(reinterpret_cast<const uint8_t*>(&pfa[i]));
            }
            _KorVexaEndNvmAccess(handle, took);
        }
    }
    uint32_t dataIndex = 0;
    if (status == KOR_SUCCESS) {
        status = tlv == kNoTlv ? KOR_EEPROM_IMAGE_BAD
                               : _KorVexaFindPfaSubmoduleOffsetInBuffer(handle, tlv, pfa, length, &dataIndex);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "PFA has no submodule 0x%X.\n", tlv);
            status = KOR_EEPROM_IMAGE_BAD;
        } else if (pfa[dataIndex - 1] < (index + 1) * table.EntryWords) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s Offset not inside submodule.\n", __func__);
            status = KOR_EEPROM_IMAGE_BAD;
        } else {
            *offset = pointer + dataIndex + index * table.EntryWords;
        }
    }
    KOR_FREE(pfa);
    return status;
}

KOR_STATUS _KorVexaReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint8_t* address,
                                                   uint32_t index) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (kind == 6) {
        // The alternate address lives in the firmware's alternate RAM, not in the shadow RAM.
        return _KorVexaReadAltRamMacAddress(handle, address);
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t offset = 0;
    status = _KorVexaGetMacAddressOffset(handle, kind, index, &offset, nullptr, 0);
    uint16_t words[kMacWords] = {};
    for (uint32_t w = 0; status == KOR_SUCCESS && w < kMacWords; ++w) {
        status = _KorVexaReadShadowRamWordFromImageOrDevice(handle, offset + w, &words[w], nullptr, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to read Shadow RAM\n");
        }
    }
    if (status == KOR_SUCCESS) {
        _KorVexaWordsToAddress(kind, words, address);
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

namespace {
uint32_t _KorVexaDefaultIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, bool reading) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return 0;
    }
    if (kind == 0 || kind == 1 || (reading && kind == 4)) {
        return context->Hw.pf_id;
    }
    if (kind == 3) {
        return context->Hw.port_info != nullptr ? context->Hw.port_info->lport : 0;
    }
    return 0;
}
}  // namespace

KOR_STATUS _KorVexaReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint8_t* address) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    return KorReadMacAddressFromEepromByIndex(handle, kind, address, _KorVexaDefaultIndex(handle, kind, true));
}

KOR_STATUS _KorVexaWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t kind, const uint8_t* address) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    return KorWriteMacAddressByIndex(handle, kind, address, _KorVexaDefaultIndex(handle, kind, false));
}

KOR_STATUS _KorVexaWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, const uint8_t* address,
                                          uint32_t index) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, true, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t offset = 0;
    status = _KorVexaGetMacAddressOffset(handle, kind, index, &offset, nullptr, 0);
    if (status == KOR_SUCCESS) {
        uint16_t words[kMacWords];
        _KorVexaAddressToWords(kind, address, words);
        uint8_t bytes[2 * kMacWords];
        for (uint32_t w = 0; w < kMacWords; ++w) {
            vexa_put_le16(bytes + 2 * w, words[w]);
        }
        if (vexa_aq_update_nvm(&context->Hw, VEXA_NVM_MODULE_FLAT, 2 * offset, sizeof bytes, bytes, false, 0) !=
            VEXA_SUCCESS) {
            status = KOR_AQ_COMMAND_FAILED;
        } else {
            status = _KorVexaWaitForNvmUpdateCompletion(handle, 0, 2 * offset, sizeof bytes, false);
        }
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

KOR_STATUS _KorVexaWriteMacAddressToImageByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint32_t index,
                                                 uint16_t* image, uint32_t imageWords) {
    uint32_t offset = 0;
    KOR_STATUS status = _KorVexaGetMacAddressOffset(handle, kind, index, &offset, image, imageWords);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset == 0 || (offset < 0x10000 && (offset & 0x7FFF) == 0x7FFF)) {
        return KOR_SUCCESS;
    }
    if ((uint64_t)offset + kMacWords > imageWords) {
        return KOR_EEPROM_INDEX_BAD;
    }
    uint8_t address[6] = {};
    status = KorReadMacAddressFromEepromByIndex(handle, kind, address, index);
    if (status == KOR_SUCCESS) {
        _KorVexaAddressToWords(kind, address, image + offset);
    }
    return status;
}

KOR_STATUS _KorVexaWriteMacAddressToImage(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_STATUS status = _KorVexaWriteMacAddressToImageByIndex(handle, 5, 0, image, imageWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error: Failed to preserve PCIe Serial MAC Address.\n");
        return status;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        if (_KorVexaWriteMacAddressToImageByIndex(handle, 4, i, image, imageWords) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error: Failed to preserve Port/PF/LAN MAC Address.\n");
            break;
        }
    }
    for (uint32_t i = 0; i < 32; ++i) {
        if (_KorVexaWriteMacAddressToImageByIndex(handle, 7, i, image, imageWords) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error: Failed to preserve MNG MAC Address.\n");
            break;
        }
    }
    for (uint32_t i = 0; i < 20; ++i) {
        status = _KorVexaWriteMacAddressToImageByIndex(handle, 9, i, image, imageWords);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error: Failed to preserve HLP MAC Address.\n");
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReadAdapterMacAddressAq(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid hardware pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (address == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire Tools AQ\n");
        return status;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        status = _KorVexaReadAdapterMacAddress(handle, address);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read MAC address from EEPROM\n");
        }
    } else {
        uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(16));
        if (buffer == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to allocate memory for buffer\n");
            status = KOR_NOT_ENOUGH_SPACE;
        } else if (vexa_aq_manage_mac_read(&context->Hw, buffer, 16) != VEXA_SUCCESS ||
                   context->Hw.port_info == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read MAC address via AQ\n");
            status = KOR_AQ_COMMAND_FAILED;
        } else {
            memcpy(address, context->Hw.port_info->perm_addr, 6);
        }
        KOR_FREE(buffer);
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    return KorReadMacAddressFromEeprom(handle, 0, address);
}

KOR_STATUS _KorVexaSetAdapterMacAddressAq(KOR_ADAPTER_HANDLE handle, const uint8_t* address) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint8_t swapped[6] = {address[1], address[0], address[5], address[4], address[3], address[2]};
    const uint8_t port = context->Hw.port_info != nullptr ? context->Hw.port_info->lport : 0;
    if (vexa_aq_manage_mac_write(&context->Hw, swapped, port, 0) != VEXA_SUCCESS) {
        status = KOR_HARDWARE_FAILURE;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaSetAdapterMacAddress(KOR_ADAPTER_HANDLE handle, const uint8_t* address) {
    return KorWriteMacAddressToEeprom(handle, 0, address);
}

// ---- Shadow-RAM image --------------------------------------------------------------------------

KOR_STATUS _KorVexaWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                             bool keep, const uint16_t* current) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context) || image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the "
                                            "proper init level.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint32_t srWords = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &srWords);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t total = words < srWords ? words : srWords;
    // A working copy: the device's MAC addresses go into it, never into the caller's image,
    // and every chunk is taken from it inside its bounds.
    uint16_t* copy = static_cast<uint16_t*>(KOR_ALLOCATE(2u * (total != 0 ? total : 1)));
    uint8_t* chunk = static_cast<uint8_t*>(KOR_ALLOCATE(2u * kImageChunkWords));
    if (copy == nullptr || chunk == nullptr) {
        KOR_FREE(copy);
        KOR_FREE(chunk);
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(copy, image, 2u * total);
    if (!keep) {
        status = _KorVexaWriteMacAddressToImage(handle, copy, total);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can not update image to write");
            KOR_FREE(copy);
            KOR_FREE(chunk);
            return status;
        }
    }
    status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KOR_FREE(copy);
        KOR_FREE(chunk);
        return status;
    }
    bool took = false;
    for (uint32_t first = 0; first < total && status == KOR_SUCCESS; first += kImageChunkWords) {
        // The last chunk is as long as what is left of the image: nothing past it is read.
        const uint32_t count = total - first < kImageChunkWords ? total - first : kImageChunkWords;
        for (uint32_t i = 0; i < count; ++i) {
            vexa_put_le16(chunk + 2 * i, copy[first + i]);
        }
        if (context->FlashOwnershipHeld == 0 && !_KorVexaIsBlankFlashMode(handle)) {
            if (KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE) != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
                status = KOR_FLASH_WRITE_FAILED;
                break;
            }
            took = true;
        }
        if (vexa_aq_update_nvm(&context->Hw, VEXA_NVM_MODULE_FLAT, 2 * first, (uint16_t)(2 * count), chunk, false, 0) ==
            VEXA_SUCCESS) {
            status = _KorVexaWaitForNvmUpdateCompletion(handle, 0, 2 * first, (uint16_t)(2 * count), false);
            continue;
        }
        // The chunk was refused: write it word by word, skipping read-only and unchanged words.
        if (took) {
            KorReleaseFlashOwnership(handle);
            took = false;
        }
        for (uint32_t i = 0; i < count && status == KOR_SUCCESS; ++i) {
            const uint32_t word = first + i;
            if (current != nullptr && current[word] == copy[word]) {
                continue;
            }
            const KOR_STATUS wrote = _KorVexaWriteShadowRam16(handle, word, copy[word]);
            if (wrote != KOR_SUCCESS && wrote != KOR_RO_WORD_WRITE_FAILED) {
                status = wrote;
            }
        }
    }
    if (took) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
    // The checksum follows every write that changed words, also one that stopped part way,
    // so that the words written so far are not left under a stale checksum.
    const KOR_STATUS checksum = KorUpdateEepromChecksum(handle);
    if (status == KOR_SUCCESS) {
        status = checksum;
    }
    _KorVexaReleaseToolsAq(handle);
    KOR_FREE(copy);
    KOR_FREE(chunk);
    return status;
}
