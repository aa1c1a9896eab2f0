// The PFA of Tqk and Vqh: the block of shadow-RAM words made of TLV records (type, length
// in words, data) that word 0x40 points to, on the device or in an image; the TLV search,
// where each kind of MAC address lies, and the MAC address reads and writes.
//
// One byte order for the serial MAC address everywhere: the six bytes a caller sees are the
// three words of the entry in reverse order, each high byte first; a write takes the bytes in
// that same order and stores them back as the read found them, so that a read, a write and a
// carry into an image of the same bytes give the same NVM words.
#include <cstdlib>
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"
#include "parvox_i_tqk_nvm.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_api.h"
#include "shared/parvox_type.h"

namespace {

constexpr uint16_t kNoTlv = 0xFFFF;
constexpr uint32_t kMacEntryWords = 4;
constexpr uint32_t kMacWords = 3;
constexpr uint32_t kMaxPortMacIndex = 20;
constexpr uint32_t kMacTypeSerial = 5;
constexpr uint32_t kMacTypeAltRam = 6;
constexpr uint32_t kMaxMacType = 9;
constexpr uint32_t kReadChunkBytes = 4096;
// Factory settings: pointer word (bit 15: 4 KB units), size word (bits 11:0, 4 KB units), and
// the header before their TLV list.
constexpr uint16_t kWordFactoryPointer = 0x61;
constexpr uint16_t kWordFactorySize = 0x62;
constexpr uint32_t kFactorySizeMask = 0xFFF;
constexpr uint32_t kFactoryUnitBytes = 4096;
constexpr uint32_t kFactoryHeaderWords = 16;

bool _PointerSet(uint16_t pointer) { return pointer != 0 && (pointer & 0x7FFF) != 0x7FFF; }

// The PFA pointer and length, checked.
KOR_STATUS _ReadPfaBounds(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* pointer,
                          uint32_t* length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    uint16_t word = 0;
    KOR_STATUS status = _KorTqkReadShadowRamWord(handle, PARVOX_SR_PFA_PTR, &word, image, imageWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Can't read PFA offset\n");
        return status;
    }
    if (!_PointerSet(word)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: PFA pointer is not set\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    *pointer = word;
    status = _KorTqkReadShadowRamWord(handle, word, &word, image, imageWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Can't read PFA offset\n");
        return status;
    }
    if (word == 0 || word == 0xFFFF) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: PFA size is not set\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    // The whole PFA lies inside the shadow RAM (or the image); the shadow RAM's size is known
    // once its parameters were read, which a blank-flash run may not have done yet.
    if (image == nullptr) {
        (void)parvox_init_eeprom_params(&context->Hw);
    }
    const uint32_t limit = image != nullptr ? imageWords : context->Hw.eeprom.word_size;
    if (word > limit || *pointer > limit - word) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid PFA size value.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    *length = word;
    return KOR_SUCCESS;
}

// Copies the PFA (`length` words at `pointer`) from the image or the device.
KOR_STATUS _CopyPfa(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t pointer, uint32_t length,
                    uint16_t* words) {
    if (image != nullptr) {
        memcpy(words, image + pointer, length * sizeof(uint16_t));
        return KOR_SUCCESS;
    }
    if (_KorTqkGetFlashAccessMode(handle) == KOR_PARVOX_FLASH_MODE_BLANK) {
        for (uint32_t i = 0; i < length; i++) {
            const KOR_STATUS status = _KorTqkReadShadowRamWord(handle, pointer + i, &words[i], nullptr, 0);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        return KOR_SUCCESS;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    const uint32_t bytes = length * 2;
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t chunk = bytes - done < kReadChunkBytes ? bytes - done : kReadChunkBytes;
        if (parvox_aci_read_nvm(&context->Hw, 0, pointer * 2 + done, (uint16_t)chunk,
                                reinterpret_cast<uint8_t*>(words) + done, done + chunk == bytes,
                                true) != PARVOX_SUCCESS) {
            return KOR_FLASH_READ_FAILED;
        }
        done += chunk;
    }
    return KOR_SUCCESS;
}

// Tools mailbox and flash ownership for one operation (ownership only when not held).
class NvmAccess {
public:
    NvmAccess(KOR_ADAPTER_HANDLE handle, uint32_t write) : handle_(handle), tools_(handle) {
        status_ = tools_.Status();
        KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
        if (status_ == KOR_SUCCESS && context != nullptr && context->NvmHeld == 0) {
            status_ = _KorTqkAcquireFlashOwnership(handle, write);
            taken_ = status_ == KOR_SUCCESS;
            if (!taken_) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            }
        }
    }
    ~NvmAccess() {
        if (taken_) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
            (void)_KorTqkReleaseFlashOwnership(handle_);
        }
    }
    NvmAccess(const NvmAccess&) = delete;
    NvmAccess& operator=(const NvmAccess&) = delete;
    KOR_STATUS Status() const { return status_; }

private:
    KOR_ADAPTER_HANDLE handle_;
    ToolsAciHold tools_;
    KOR_STATUS status_ = KOR_SUCCESS;
    bool taken_ = false;
};

// The PFA of the device or the image, copied under the tools mailbox and read ownership (the
// ownership only when not held).
class PfaCopy {
public:
    PfaCopy(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords) : access_(handle, 0) {
        status_ = access_.Status();
        if (status_ == KOR_SUCCESS) {
            status_ = _ReadPfaBounds(handle, image, imageWords, &pointer_, &length_);
        }
        if (status_ == KOR_SUCCESS) {
            words_ = static_cast<uint16_t*>(KOR_ALLOCATE(length_ * sizeof(uint16_t)));
            status_ = words_ == nullptr ? KOR_NOT_ENOUGH_SPACE : _CopyPfa(handle, image, pointer_, length_, words_);
        }
    }
    ~PfaCopy() {
        if (words_ != nullptr) {
            KOR_FREE(words_);
        }
    }
    PfaCopy(const PfaCopy&) = delete;
    PfaCopy& operator=(const PfaCopy&) = delete;
    KOR_STATUS Status() const { return status_; }
    uint32_t Pointer() const { return pointer_; }
    uint32_t Length() const { return length_; }
    const uint16_t* Words() const { return words_; }

private:
    NvmAccess access_;
    KOR_STATUS status_ = KOR_SUCCESS;
    uint32_t pointer_ = 0;
    uint32_t length_ = 0;
    uint16_t* words_ = nullptr;
};

// Finds TLV `type` in the PFA of the device or the image: its data offset in shadow-RAM
// words and its length word.
KOR_STATUS _FindTlv(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                    uint32_t* offset, uint16_t* length) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const PfaCopy pfa(handle, image, imageWords);
    if (pfa.Status() != KOR_SUCCESS) {
        return pfa.Status();
    }
    uint32_t data = 0;
    const KOR_STATUS status = _KorTqkFindPfaSubmoduleOffsetInBuffer(type, pfa.Words(), pfa.Length(), &data);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "There is no such section in PFA. \n");
        return status;
    }
    *offset = pfa.Pointer() + data;
    if (length != nullptr) {
        *length = pfa.Words()[data - 1];
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkFindPfaSubmoduleOffsetInBuffer(uint16_t type, const uint16_t* words, uint32_t count,
                                                 uint32_t* dataOffset) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s SubmoduleId %X.\n", __func__, type);
    if (dataOffset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *dataOffset = 0;
    if (words == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t at = 1; at + 2 <= count;) {
        const uint32_t length = words[at + 1];
        if (words[at] == type) {
            if (at + 2 + length > count) {
                break;  // its data would pass the end of the PFA
            }
            *dataOffset = at + 2;
            return KOR_SUCCESS;
        }
        at += length + 2;
    }
    return KOR_EEPROM_IMAGE_BAD;
}

KOR_STATUS _KorTqkFindPfaSubmoduleInBuffer(uint16_t type, const uint16_t* words, uint32_t count, const uint16_t** data,
                                           uint16_t* length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    if (type == kNoTlv || length == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid argument\n");
        return KOR_INVALID_PARAMETER;
    }
    if (words == nullptr || count == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "PFA buffer not provided\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    const KOR_STATUS status = _KorTqkFindPfaSubmoduleOffsetInBuffer(type, words, count, &offset);
    if (status == KOR_SUCCESS) {
        if (data != nullptr) {
            *data = words + offset;
        }
        *length = words[offset - 1];
    }
    return status;
}

KOR_STATUS _KorTqkGetTlvOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                               uint32_t* offset) {
    return _FindTlv(handle, type, image, imageWords, offset, nullptr);
}

KOR_STATUS _KorTqkGetTlvSize(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                             uint16_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    return _FindTlv(handle, type, image, imageWords, &offset, length);
}

KOR_STATUS _KorTqkGetPfaTlvTypes(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* count,
                                 uint32_t* types) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const PfaCopy pfa(handle, image, imageWords);
    if (pfa.Status() != KOR_SUCCESS) {
        return pfa.Status();
    }
    const uint16_t* words = pfa.Words();
    uint32_t found = 0;
    for (uint32_t at = 1; at + 2 <= pfa.Length(); at += words[at + 1] + 2u) {
        if (types != nullptr) {
            types[found] = words[at];
        }
        found++;
    }
    *count = found;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadPfa(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* length,
                          uint16_t* words) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (length == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    NvmAccess access(handle, 0);
    if (access.Status() != KOR_SUCCESS) {
        return access.Status();
    }
    uint32_t pointer = 0, count = 0;
    const KOR_STATUS status = _ReadPfaBounds(handle, image, imageWords, &pointer, &count);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *length = count;
    return words != nullptr ? _CopyPfa(handle, image, pointer, count, words) : KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetMacAddressOffset(KOR_ADAPTER_HANDLE handle, uint32_t type, uint32_t index, uint32_t* offset,
                                      const uint16_t* image, uint32_t imageWords) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s Type %X Index %X.\n", __func__, type, index);
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t tlv = kNoTlv;
    if (type == 0 || type == 3 || type == 4) {
        tlv = KOR_TQK_TLV_PORT_MACS;
        if (index > kMaxPortMacIndex) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid MAC address index\n");
            tlv = kNoTlv;
        }
    } else if (type == kMacTypeSerial) {
        tlv = KOR_TQK_TLV_SERIAL_MAC;
        if (index != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid MAC address index\n");
            tlv = kNoTlv;
        }
    } else if (type == kMacTypeAltRam || type > kMaxMacType) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid MAC address type\n");
    } else {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;  // types 1, 2, 7, 8, 9 have no location
    }
    uint32_t data = 0;
    uint16_t length = 0;
    // An invalid index or type searches for a type that is never found.
    const KOR_STATUS status = _FindTlv(handle, tlv, image, imageWords, &data, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "PFA has no submodule 0x%X.\n", tlv);
        return status;
    }
    if ((uint32_t)length < (index + 1) * kMacEntryWords) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s Offset not inside submodule.\n", __func__);
        return KOR_EEPROM_IMAGE_BAD;
    }
    *offset = data + kMacEntryWords * index;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address,
                                                  uint32_t index) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    NvmAccess access(handle, 0);
    if (access.Status() != KOR_SUCCESS) {
        return access.Status();
    }
    if (type == kMacTypeAltRam) {
        return _KorTqkReadAltRamMacAddress(handle, address);
    }
    uint32_t offset = 0;
    KOR_STATUS status = _KorTqkGetMacAddressOffset(handle, type, index, &offset, nullptr, 0);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t words[kMacWords] = {};
    for (uint32_t i = 0; i < kMacWords; i++) {
        status = _KorTqkReadShadowRamWord(handle, offset + i, &words[i], nullptr, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to read Shadow RAM\n");
            return status;
        }
    }
    for (uint32_t i = 0; i < kMacWords; i++) {
        if (type == kMacTypeSerial) {
            const uint16_t w = words[kMacWords - 1 - i];
            address[2 * i] = (uint8_t)(w >> 8);
            address[2 * i + 1] = (uint8_t)w;
        } else {
            address[2 * i] = (uint8_t)words[i];
            address[2 * i + 1] = (uint8_t)(words[i] >> 8);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Port addresses are kept per LAN function.
    const uint32_t index = type == 0 || type == 3 || type == 4 ? context->Hw.bus.func : 0;
    return _KorTqkReadMacAddressFromEepromByIndex(handle, type, address, index);
}

namespace {

// The three NVM words that hold the six bytes of `address` for `type`, the inverse of the
// read above.
void _MacToWords(uint32_t type, const uint8_t* address, uint16_t* words) {
    for (uint32_t i = 0; i < kMacWords; i++) {
        if (type == kMacTypeSerial) {
            words[kMacWords - 1 - i] = (uint16_t)(address[2 * i] << 8 | address[2 * i + 1]);
        } else {
            words[i] = (uint16_t)(address[2 * i] | address[2 * i + 1] << 8);
        }
    }
}

}  // namespace

KOR_STATUS _KorTqkWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address,
                                         uint32_t index) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    NvmAccess access(handle, 1);
    if (access.Status() != KOR_SUCCESS) {
        return access.Status();
    }
    if (type == kMacTypeAltRam) {
        return _KorTqkWriteAltRamMacAddress(handle, address);
    }
    uint32_t offset = 0;
    const KOR_STATUS status = _KorTqkGetMacAddressOffset(handle, type, index, &offset, nullptr, 0);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t words[kMacWords] = {};
    _MacToWords(type, address, words);
    if (parvox_aci_update_nvm(&context->Hw, 0, 2 * offset, sizeof(words), words, false, 0) != PARVOX_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // The LAN function's own port address; the others have one entry. The by-index slot is
    // the one of the access mode (the SPI controller's on a blank flash).
    const uint32_t index = type == 0 || type == 3 ? context->Hw.bus.func : 0;
    return KorWriteMacAddressByIndex(handle, type, address, index);
}

KOR_STATUS _KorTqkWriteMacAddressToImageByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint32_t index,
                                                uint16_t* image, uint32_t imageWords) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    KOR_STATUS status = _KorTqkGetMacAddressOffset(handle, type, index, &offset, image, imageWords);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset == 0 || (offset & 0x7FFF) == 0x7FFF) {
        return KOR_SUCCESS;
    }
    uint8_t address[2 * kMacWords] = {};
    status = _KorTqkReadMacAddressFromEepromByIndex(handle, type, address, index);
    if (status != KOR_SUCCESS) {
        return status;
    }
    _MacToWords(type, address, image + offset);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkWriteMacAddressToImage(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    KOR_STATUS status = _KorTqkWriteMacAddressToImageByIndex(handle, kMacTypeSerial, 0, image, imageWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Failed to preserve PCIe Serial MAC Address.\n");
        return status;
    }
    for (uint32_t index = 0; index < 2; index++) {
        status = _KorTqkWriteMacAddressToImageByIndex(handle, 4, index, image, imageWords);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Failed to preserve Port/PF/LAN MAC Address.\n");
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkUpdateChecksumInBuffer(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (image == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* bank = nullptr;
    uint32_t bankBytes = 0;
    KOR_STATUS status =
        _KorTqkGetModuleFromComboImage(handle, KOR_TQK_MODULE_SHADOW_RAM, image, length, &bank, &bankBytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get active ShadowRam\n");
        return status;
    }
    // The bank as words: the shadow RAM's own offsets.
    uint16_t* words = reinterpret_cast<uint16_t*>(bank);
    const uint32_t count = bankBytes / 2;
    uint32_t pointer = 0, pfaWords = 0;
    status = _ReadPfaBounds(handle, words, count, &pointer, &pfaWords);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get PFA size\n");
        return status;
    }
    uint32_t checksumAt = 0;
    status = _KorTqkGetTlvOffset(handle, KOR_TQK_TLV_PFA_CHECKSUM, words, count, &checksumAt);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get Checksum offset\n");
        return status;
    }
    uint16_t sum = 0;
    for (uint32_t i = pointer; i < pointer + pfaWords; i++) {
        if (i != checksumAt) {
            sum = (uint16_t)(sum + words[i]);
        }
    }
    words[checksumAt] = (uint16_t)(PARVOX_NVM_CHECKSUM_CORRECT - sum);
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Calculated checksum 0x%X \n", words[checksumAt]);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetFactorySettingsTlvOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, uint32_t* offset) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    NvmAccess access(handle, 0);
    if (access.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not acquire Tools ACI.\n");
        return access.Status();
    }
    uint16_t pointer = 0;
    KOR_STATUS status = _KorTqkReadShadowRamWord(handle, kWordFactoryPointer, &pointer, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Can't read offset of Factory Settings.\n");
        return status;
    }
    if (!_PointerSet(pointer)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Factory Settings pointer is not set.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t start = (pointer & 0x8000) != 0 ? (pointer & 0x7FFFu) * kFactoryUnitBytes / 2 : pointer;
    uint16_t sizeWord = 0;
    status = _KorTqkReadShadowRamWord(handle, kWordFactorySize, &sizeWord, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Can't read size of Factory Settings.\n");
        return status;
    }
    const uint32_t units = sizeWord & kFactorySizeMask;
    if (units == 0 || units == kFactorySizeMask) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Factory Settings size is not set.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t bytes = units * kFactoryUnitBytes;
    uint16_t* area = static_cast<uint16_t*>(KOR_ALLOCATE(bytes));
    if (area == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = _KorTqkReadFlashBuffer(handle, start * 2, reinterpret_cast<uint8_t*>(area), bytes);
    uint32_t data = 0;
    if (status == KOR_SUCCESS) {
        status = _KorTqkFindPfaSubmoduleOffsetInBuffer(type, area + kFactoryHeaderWords,
                                                       bytes / 2 - kFactoryHeaderWords, &data);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: In PFA of Factory Settings there is no TLV with id: 0x%X.\n",
                          type);
        } else {
            *offset = start + kFactoryHeaderWords + data;
        }
    }
    KOR_FREE(area);
    return status;
}

KOR_STATUS _KorTqkEraseFlashModuleFpa(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    ToolsAciHold tools(handle);
    KOR_STATUS status = tools.Status();
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM module %d erase failed 0x%X\n", module, status);
        return status;
    }
    if (module == KOR_TQK_MODULE_SHADOW_RAM || !_KorTqkIsFlashModuleSupported(handle, module)) {
        return KOR_SUCCESS;  // nothing of its own to erase
    }
    // A failed lookup leaves no module type: erasing with one made up would hit another
    // module (type 0 is the shadow RAM's).
    uint32_t pointer = 0;
    status = KorGetFlashModulePointerOffset(handle, module, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM module %d erase failed 0x%X\n", module, status);
        return status;
    }
    const bool recovery = module == KOR_TQK_MODULE_RECOVERY_OPTION_ROM || module == KOR_TQK_MODULE_RECOVERY_NETLIST ||
                          module == KOR_TQK_MODULE_RECOVERY_FLAT_NVM;
    const uint16_t moduleType = (uint16_t)(pointer + (recovery ? KOR_TQK_RECOVERY_MODULE_TYPE : 0));
    NvmAccess access(handle, 1);
    status = access.Status();
    if (status == KOR_SUCCESS && parvox_aci_erase_nvm(&context->Hw, moduleType) != PARVOX_SUCCESS) {
        _KorParvoxNoteNvmRefusal(handle, "erase");
        status = KOR_FLASH_ERASE_FAILED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM module %d erase failed 0x%X\n", module, status);
    }
    return status;
}
