// Shadow-RAM images of the 40-gigabit module and what of the device they keep: the device's
// module pointers, MAC addresses, PF allocations and OEM field, feature configuration and
// protected blocks are carried into an image before it is written; on a change to the flat
// layout the settings go into the flat layout's PFA instead.
#include <cstring>

#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"
#include "shared/selk_nvm_protected.h"

namespace {
constexpr uint16_t KOR_SELK_SR_PXE_VERSION = 0x32;
constexpr uint16_t KOR_SELK_SR_BOOT_AGENT_CAPS = 0x33;
constexpr uint32_t KOR_SELK_PFA_IN_SHADOW_RAM = 0x6800;  // where the flat layout's PFA is written
constexpr uint16_t KOR_SELK_TLV_FEATURE_CONFIG = 0;
constexpr uint16_t KOR_SELK_TLV_IMMEDIATE = 1;
constexpr uint16_t KOR_SELK_TLV_END = 0xFFFF;
constexpr uint16_t KOR_SELK_IMMEDIATE_END = 0xFFFF;
constexpr uint16_t KOR_SELK_IMMEDIATE_PXE_VERSION = 0x4846;
constexpr uint16_t KOR_SELK_IMMEDIATE_BOOT_AGENT = 0x5246;
constexpr uint32_t KOR_SELK_SR_CHUNK_WORDS = 2048;

// Pointer words copied from the device into every shadow-RAM image before it is written.
constexpr uint16_t KOR_SELK_DEVICE_POINTER_WORDS[] = {0x03, 0x04, 0x05, 0x09, 0x0B, 0x0C, 0x0E, 0x0F, 0x40, 0x46};
constexpr uint16_t KOR_SELK_PRESERVATION_POINTER_WORDS[] = {0x70, 0x71};
// Pointer words of modules and free areas the firmware moves besides those above; each is copied
// when the running firmware counts it as a module pointer.
constexpr uint16_t KOR_SELK_MOVED_POINTER_WORDS[] = {0x3D, 0x42, 0x44, 0x4D};

KOR_STATUS _KorSelkReadWord(KorAdapter* adapter, uint32_t word, uint16_t* value) {
    return KorReadEeprom16(adapter, word, value);
}

// The TLV of `type` in a PFA of `length` words: the word offset of its type word.
bool _KorSelkFindTlv(const uint16_t* pfa, uint32_t length, uint16_t type, uint32_t* at) {
    uint32_t i = 1;
    while (i + 1 < length) {
        if (pfa[i] == KOR_SELK_TLV_END) {
            return false;
        }
        if (pfa[i] == type) {
            *at = i;
            return true;
        }
        i += 2 + (uint32_t)pfa[i + 1];
    }
    return false;
}
}  // namespace

KOR_STATUS _KorSelkWritePointersToImage(KorAdapter* adapter, uint16_t* image, uint32_t words) {
    for (uint16_t word : KOR_SELK_DEVICE_POINTER_WORDS) {
        if (word == SELK_SR_PCIE_ANALOG_PTR && adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
            continue;
        }
        if (word < words) {
            _KorSelkReadWord(adapter, word, &image[word]);
        }
    }
    bool rules = false;
    if (_KorSelkIsPreservationRulesModuleSupported(adapter, &rules) == KOR_SUCCESS && rules) {
        for (uint16_t word : KOR_SELK_PRESERVATION_POINTER_WORDS) {
            if (word < words) {
                _KorSelkReadWord(adapter, word, &image[word]);
            }
        }
    }
    // The firmware moves every module it updates by swapping the module's pointer with its free
    // area's, so the other pointers the running firmware keeps (module 11's, module 12's and the
    // free areas behind 0x42 and 0x44) are the device's as well: an image's own value there would
    // point a module at a free area the next module write erases.
    uint32_t version = 0;
    if (_KorSelkReadFwVersionFromFlash(adapter, &version) == KOR_SUCCESS) {
        for (uint16_t word : KOR_SELK_MOVED_POINTER_WORDS) {
            if (word < words && _KorSelkIsFlashModulePointer(adapter, version, word)) {
                _KorSelkReadWord(adapter, word, &image[word]);
            }
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                             uint8_t keep, uint8_t noPointerCopy, void* deviceCopy) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || words == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n",
                      __func__);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    // The image is changed in place (MACs, pointers) as the operation's callers expect.
    uint16_t* words16 = const_cast<uint16_t*>(image);
    KOR_STATUS status = KOR_SUCCESS;
    if (keep == 0) {
        status = _KorSelkWriteMacAddressToImage(adapter, words16, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Can not update image to write", __func__);
            return status;
        }
    }
    if (noPointerCopy == 0) {
        _KorSelkWritePointersToImage(adapter, words16, words);
    }
    uint32_t size = 0;
    if (KorGetEepromSize(adapter, &size) != KOR_SUCCESS || size == 0) {
        size = context->Hw.nvm.sr_size;
    }
    const uint32_t count = size < words ? size : words;
    const uint16_t* copy = static_cast<const uint16_t*>(deviceCopy);
    selk_hw* hw = &context->Hw;
    for (uint32_t first = 0; first < count && status == KOR_SUCCESS; first += KOR_SELK_SR_CHUNK_WORDS) {
        const uint32_t n = count - first < KOR_SELK_SR_CHUNK_WORDS ? count - first : KOR_SELK_SR_CHUNK_WORDS;
        if (KorIsDriverlessMode()) {
            // The driver's range write (its pieces, read-only words and readiness are its own).
            status = KorWriteShadowRamBuffer16(adapter, first, n, image + first);
            continue;
        }
        if (KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE) != KOR_SUCCESS) {
            return KOR_FLASH_WRITE_FAILED;
        }
        _KorSelkWaitForAqEvent(adapter, 0, 0, nullptr, 0);
        if (__selk_write_nvm_buffer(hw, 0, first, (uint16_t)n, image + first) == SELK_SUCCESS) {
            status = _KorSelkWaitForNvmWriteCompletion(adapter, SELK_NVM_MODULE_SHADOW_RAM, 0, first * 2, n * 2);
            KorReleaseFlashOwnership(adapter);
            continue;
        }
        KorReleaseFlashOwnership(adapter);
        // Refused as a range: word by word, leaving out what the device already holds and the
        // words the firmware keeps read-only.
        for (uint32_t i = first; i < first + n && status == KOR_SUCCESS; ++i) {
            if (copy != nullptr && copy[i] == image[i]) {
                continue;
            }
            const KOR_STATUS written = KorWriteEeprom16(adapter, i, image[i]);
            if (written != KOR_SUCCESS && written != KOR_RO_WORD_WRITE_FAILED) {
                status = written;
            }
        }
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = KorUpdateEepromChecksum(adapter);
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "Update EEPROM Checksum - status: 0x%x", status);
    return status;
}

KOR_STATUS _KorSelkWriteShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words, uint8_t keep,
                                       void* deviceCopy) {
    return KorWriteSharedShadowRamImage(handle, image, words, keep, 0, deviceCopy);
}

KOR_STATUS _KorSelkWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                               uint8_t keep, uint16_t* destination, uint32_t destinationWords) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || destination == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    if (keep == 0 && _KorSelkWriteMacAddressToImage(adapter, image, imageWords) != KOR_SUCCESS) {
        return KOR_SELK_PRESERVATION_FAILED;
    }
    memcpy(destination, image, (imageWords < destinationWords ? imageWords : destinationWords) * sizeof(uint16_t));
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSetPfaImmediateField(uint16_t* pfa, uint32_t length, uint16_t field, uint16_t value) {
    uint32_t tlv = 0;
    if (!_KorSelkFindTlv(pfa, length, KOR_SELK_TLV_IMMEDIATE, &tlv)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't find Immediate field in specified PFA module.\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t data = tlv + 2;
    if (data >= length || pfa[data] == 0) {
        return KOR_SUCCESS;
    }
    // The count word counts the words after it plus one: pairs {id, value} follow.
    const uint32_t end = data + (uint32_t)pfa[data];
    for (uint32_t i = data + 1; i + 1 < end && i + 1 < length; i += 2) {
        if (pfa[i] == field) {
            pfa[i + 1] = value;
            return KOR_SUCCESS;
        }
        if (pfa[i] == KOR_SELK_IMMEDIATE_END) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Immediate field area is not fully filled.\n");
            break;
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't find apropriate Immediate Field for MAC address.\n");
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorSelkKeepConfigInTransitionToFlat(KorAdapter* adapter, uint16_t* image, uint32_t words,
                                                const uint16_t* deviceCopy, uint32_t flags) {
    if (adapter == nullptr || !KorIsAdapterHandleValid(adapter)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || words == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((flags & KOR_SELK_UPDATE_KEEP_PXE) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Don't preserve PXE version and QRS capabilities.\n");
        return KOR_SUCCESS;
    }
    if (SELK_SR_PFA_PTR >= words || image[SELK_SR_PFA_PTR] >= words) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint16_t* pfa = image + image[SELK_SR_PFA_PTR];
    const uint32_t room = words - image[SELK_SR_PFA_PTR];
    const uint32_t length = pfa[0] < room ? pfa[0] : room;
    uint16_t pxe = 0;
    uint16_t caps = 0;
    if (deviceCopy != nullptr) {
        pxe = deviceCopy[KOR_SELK_SR_PXE_VERSION];
        caps = deviceCopy[KOR_SELK_SR_BOOT_AGENT_CAPS];
    } else {
        if (_KorSelkReadWord(adapter, KOR_SELK_SR_PXE_VERSION, &pxe) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read PXE version from device.\n");
            return KOR_EEPROM_READ_FAILED;
        }
        if (_KorSelkReadWord(adapter, KOR_SELK_SR_BOOT_AGENT_CAPS, &caps) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read QRS capabilities from device.\n");
            return KOR_EEPROM_READ_FAILED;
        }
    }
    KOR_STATUS status = _KorSelkSetPfaImmediateField(pfa, length, KOR_SELK_IMMEDIATE_PXE_VERSION, pxe);
    if (status == KOR_SUCCESS) {
        status = _KorSelkSetPfaImmediateField(pfa, length, KOR_SELK_IMMEDIATE_BOOT_AGENT, caps);
    }
    return status;
}

KOR_STATUS _KorSelkCopyFeatureConfigFromDeviceToPfaBuffer(KorAdapter* adapter, uint16_t* pfa, uint32_t length) {
    uint32_t tlv = 0;
    if (!_KorSelkFindTlv(pfa, length, KOR_SELK_TLV_FEATURE_CONFIG, &tlv)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't find Feature Config in PFA from image.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* device = nullptr;
    uint32_t count = 0;
    const KOR_STATUS status = _KorSelkFeatureRecords(adapter, nullptr, 0, &device, &count);
    if (status == KOR_FEATURE_NOT_ENABLED) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "No features to preserve.\n");
        return KOR_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "No preservation of Feature Configuration on device.\n");
        return status;
    }
    // The TLV's data: (length - 4) / 2 entries of two words from its first data word, the
    // TLV's own length bounding what is touched.
    const uint32_t tlvLength = pfa[tlv + 1];
    const uint32_t data = tlv + 2;
    const uint32_t entries = tlvLength >= 4 ? (tlvLength - 4) / 2 : 0;
    for (uint32_t d = 0; d < count; ++d) {
        const uint8_t* entry = device + d * KOR_SELK_FEATURE_RECORD_SIZE;
        const uint16_t id = (uint16_t)((entry[0] << 8) | entry[1]);
        for (uint32_t i = 0; i < entries && data + 2 * i + 1 < length; ++i) {
            if (pfa[data + 2 * i] == id) {
                pfa[data + 2 * i + 1] = (uint16_t)((entry[2] << 8) | entry[3]);
                break;
            }
        }
    }
    if (device != nullptr) {
        KOR_FREE(device);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkPreserveFieldsInTransitionToStructured(KorAdapter* adapter, uint32_t flags, uint16_t* image,
                                                          uint32_t words) {
    if ((flags & SELK_UPDATE_FLAG_NO_MACS) != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorSelkWriteMacAddressToImage(adapter, image, words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Can not update image to write", __func__);
    }
    return status;
}

KOR_STATUS _KorSelkPreserveFieldsInTransitionToFlat(KorAdapter* adapter, uint32_t flags, uint16_t* image,
                                                    uint32_t words) {
    if (adapter == nullptr || !KorIsAdapterHandleValid(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || words == 0 || SELK_SR_PFA_PTR >= words || image[SELK_SR_PFA_PTR] >= words) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t* pfa = image + image[SELK_SR_PFA_PTR];
    const uint32_t room = words - image[SELK_SR_PFA_PTR];
    const uint32_t length = pfa[0] < room ? pfa[0] : room;
    KOR_STATUS status = KOR_SUCCESS;
    if ((flags & SELK_UPDATE_FLAG_NO_MACS) == 0) {
        struct {
            uint32_t Kind;
            uint32_t Count;
            bool Table;
            const char* Failure;
        } const kinds[] = {
            {KOR_SELK_MAC_PCIE_SERIAL, 1, false, "Can't preserve Serial MAC address.\n"},
            {KOR_SELK_MAC_PORT, KOR_SELK_MAC_PORTS, false, "Can't preserve Port MAC addresses.\n"},
            {KOR_SELK_MAC_LAN_ALT, 1, true, "Can't preserve PF MAC addresses.\n"},
            {KOR_SELK_MAC_MANAGEABILITY, 1, true, "Can't preserve Manageability MAC addresses.\n"},
            {KOR_SELK_MAC_SAN, 1, true, "Can't preserve SAN MAC addresses.\n"},
        };
        for (const auto& k : kinds) {
            for (uint32_t index = 0; index < k.Count && status == KOR_SUCCESS; ++index) {
                status = k.Table ? _KorSelkCopyPfaMacTable(adapter, k.Kind, pfa, length)
                                 : _KorSelkCopyPfaMacAddress(adapter, k.Kind, index, pfa, length);
            }
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", k.Failure);
                return status;
            }
        }
    }
    if ((flags & SELK_UPDATE_FLAG_NO_FEATURE_CONFIG) == 0) {
        status = _KorSelkCopyFeatureConfigFromDeviceToPfaBuffer(adapter, pfa, length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't preserve Feature Configuration.\n");
            return status;
        }
    }
    uint16_t devicePfa = 0;
    if (_KorSelkReadWord(adapter, SELK_SR_PFA_PTR, &devicePfa) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read PFA offset from device.\n");
        return KOR_EEPROM_READ_FAILED;
    }
    status = KorWriteShadowRamBuffer16(adapter, KOR_SELK_PFA_IN_SHADOW_RAM, length, pfa);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write PFA to Shadow RAM.\n");
        return status;
    }
    status = KorUpdateEepromChecksum(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't commit Shadowe RAM with PFA to flash.\n");
    }
    return status;
}

KOR_STATUS _KorSelkWriteShadowRamImageKeepConfig(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                                 bool write, const uint16_t* deviceCopy, uint32_t flags,
                                                 selk_protected_block* blocks, uint32_t blockCount) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || words == 0 || deviceCopy == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t type = 0;
    bool flatImage = false;
    bool flatDevice = false;
    const bool imageSwitch = SELK_SR_IMAGE_SWITCH < words && (image[SELK_SR_IMAGE_SWITCH] & SELK_SR_IMAGE_SWITCH_BIT);
    // The image here is a shadow RAM of its own: its layout is its control word's.
    flatImage = (image[SELK_SR_CONTROL] & SELK_SR_CONTROL_FLAT) != 0 && adapter->MacType != KOR_MAC_TYPE_SELK;
    KOR_STATUS status = _KorSelkIsFlatNvm(adapter, &flatDevice, nullptr, 0);
    if (status == KOR_SUCCESS) {
        status = selk_nvm_required_update_type(adapter->MacType, flatImage, flatDevice,
                                               _KorSelkIsTransitionFwRunning(adapter), imageSwitch, &type, nullptr);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't retrieve required update type.\n");
        return status;
    }
    if (type == SELK_UPDATE_FLAT_TO_FLAT) {
        return KOR_SUCCESS;
    }
    status = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t* merged = const_cast<uint16_t*>(image);
    selk_hw* hw = &context->Hw;
    selk_protected_block own[SELK_PROTECTED_BLOCK_COUNT] = {};
    selk_protected_block current[SELK_PROTECTED_BLOCK_COUNT] = {};
    uint32_t ownCount = SELK_PROTECTED_BLOCK_COUNT;
    uint32_t currentCount = SELK_PROTECTED_BLOCK_COUNT;
    uint16_t* saved[SELK_PROTECTED_BLOCK_COUNT] = {};
    const uint32_t allKinds = SELK_PROTECTED_KIND_BOOT_CONFIG | SELK_PROTECTED_KIND_SETTINGS | SELK_PROTECTED_KIND_ALT;
    if (blocks != nullptr) {
        ownCount = currentCount = blockCount < SELK_PROTECTED_BLOCK_COUNT ? blockCount : SELK_PROTECTED_BLOCK_COUNT;
        memcpy(current, blocks, currentCount * sizeof(selk_protected_block));
        memcpy(own, blocks, ownCount * sizeof(selk_protected_block));
    } else if (selk_get_protected_blocks(hw, own, &ownCount, allKinds, image, words) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cannot read new EEPROM blocks!\n");
        status = KOR_EEPROM_READ_FAILED;
    } else if (selk_get_protected_blocks(hw, current, &currentCount, allKinds, deviceCopy, words) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cannot read current EEPROM blocks!\n");
        status = KOR_EEPROM_READ_FAILED;
    } else if (currentCount == 0) {
        status = KOR_NOT_IMPLEMENTED;
    }
    if (status == KOR_SUCCESS && ownCount != currentCount) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Cannot merge config data with new EEPROM image!\n");
        status = KOR_SELK_CANNOT_MERGE;
    }
    for (uint32_t i = 0; status == KOR_SUCCESS && i < currentCount; ++i) {
        if (own[i].size != current[i].size) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Block size mismatch at block %d!\n", (int)i);
            status = KOR_SELK_CANNOT_MERGE;
        }
    }
    for (uint32_t i = 0; status == KOR_SUCCESS && i < currentCount; ++i) {
        saved[i] = static_cast<uint16_t*>(KOR_ALLOCATE((current[i].size + 1) * sizeof(uint16_t)));
        if (saved[i] == nullptr) {
            status = KOR_RESOURCE_ALLOCATION_FAILED;
            break;
        }
        current[i].data = saved[i];
        if (selk_read_protected_block(hw, &current[i], deviceCopy, words) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cannot read current EEPROM blocks content!\n");
            status = KOR_EEPROM_READ_FAILED;
        } else if (selk_write_protected_block(hw, &current[i], merged, words) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cannot write current EEPROM blocks content!\n");
            status = KOR_EEPROM_WRITE_FAILURE;
        }
    }
    for (uint16_t* block : saved) {
        if (block != nullptr) {
            KOR_FREE(block);
        }
    }
    KorReleaseFlashOwnership(adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (type == SELK_UPDATE_TO_FLAT) {
        return _KorSelkKeepConfigInTransitionToFlat(adapter, merged, words, deviceCopy, flags);
    }
    if (type == SELK_UPDATE_STRUCTURED_TO_STRUCTURED && write) {
        return KorWriteSharedShadowRamImage(adapter, merged, words, 0, 1, const_cast<uint16_t*>(deviceCopy));
    }
    return KOR_SUCCESS;
}
