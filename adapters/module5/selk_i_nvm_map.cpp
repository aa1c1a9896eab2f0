// The module map of the 40-gigabit NVM: the facts of an adapter for the layout table's engine,
// the layout and map version of the device or an image, the module-map slots, modules inside
// an update image, the firmware version read from flash and the two support checks the map
// asks (configuration-metadata images, preservation rules).
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

namespace {

// Device ids whose 0x50001 firmware takes configuration-metadata images.
constexpr uint16_t KOR_SELK_ANVM_DEVICE_A = 0x1583;
constexpr uint16_t KOR_SELK_ANVM_DEVICE_B = 0x1584;
constexpr uint16_t KOR_SELK_ANVM_DEVICE_C = 0x1585;
// Structure versions above which the preservation-rules module exists.
constexpr uint32_t KOR_SELK_PRESERVATION_STRUCTURE_50001 = 0x4002;
constexpr uint32_t KOR_SELK_PRESERVATION_STRUCTURE_50003 = 0x1004;

uint16_t _KorSelkImageWord(const uint8_t* image, uint32_t byte) {
    return (uint16_t)(image[byte] | (image[byte + 1] << 8));
}

KOR_ADAPTER_HANDLE _KorSelkHandle(KorAdapter* adapter) {
    return static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext)->Hw.adapter;
}

// ---- The facts' callbacks (context: the adapter) ----------------------------------------------------
KOR_STATUS _KorSelkFactMapVersion(void* context, uint32_t* version) {
    return _KorSelkGetNvmMapVersion(static_cast<KorAdapter*>(context), version, nullptr, nullptr, 0);
}

bool _KorSelkFactAnvm(void* context) {
    return _KorSelkIsAnvmSupported(_KorSelkHandle(static_cast<KorAdapter*>(context)));
}

bool _KorSelkFactPreservation(void* context) {
    bool supported = false;
    return _KorSelkIsPreservationRulesModuleSupported(static_cast<KorAdapter*>(context), &supported) == KOR_SUCCESS &&
           supported;
}

KOR_STATUS _KorSelkFactFwVersion(void* context, uint32_t* version) {
    return _KorSelkReadFwVersionFromFlash(static_cast<KorAdapter*>(context), version);
}

KOR_STATUS _KorSelkFactWord(void* context, uint16_t word, uint16_t* value) {
    return _KorSelkReadSrWord(static_cast<KorAdapter*>(context), word, value, nullptr, 0);
}

// The facts of an image's words (size words only; everything else from the device).
struct KOR_SELK_IMAGE_FACTS {
    const uint8_t* image;
    uint32_t size;
};

KOR_STATUS _KorSelkImageFactWord(void* context, uint16_t word, uint16_t* value) {
    const KOR_SELK_IMAGE_FACTS* f = static_cast<const KOR_SELK_IMAGE_FACTS*>(context);
    const uint32_t byte = (uint32_t)word * 2;
    if (byte + 1 >= f->size) {
        return KOR_INVALID_PARAMETER;
    }
    *value = _KorSelkImageWord(f->image, byte);
    return KOR_SUCCESS;
}

}  // namespace

// The blank flash's shadow RAM: exactly one basic bank must be valid.
KOR_STATUS _KorSelkBlankSrBank(KorAdapter* adapter, uint32_t* bank) {
    const KOR_ADAPTER_HANDLE handle = _KorSelkHandle(adapter);
    uint16_t first = 0;
    uint16_t second = 0;
    if (KorReadFlash16(handle, SELK_NVM_BANK0, &first) != KOR_SUCCESS ||
        KorReadFlash16(handle, SELK_NVM_BANK1, &second) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash read failed\n");
        return KOR_FLASH_READ_FAILED;
    }
    const bool a = selk_nvm_bank_valid(first);
    const bool b = selk_nvm_bank_valid(second);
    if (a == b) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: both banks marked %s\n", a ? "valid" : "not valid");
        return KOR_FLASH_INDEX_BAD;
    }
    *bank = a ? SELK_NVM_BANK0 : SELK_NVM_BANK1;
    return KOR_SUCCESS;
}

// ---- Facts and the layout ---------------------------------------------------------------------------
void _KorSelkFillNvmFacts(KorAdapter* adapter, selk_nvm_facts* facts) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    *facts = {};
    facts->mac_type = adapter->MacType;
    facts->device_id = context->Hw.device_id;
    facts->revision = context->Hw.revision_id;
    facts->transition_pending = context->TransitionPending != 0;
    bool flat = false;
    (void)_KorSelkIsFlatNvm(adapter, &flat, nullptr, 0);
    facts->flat = flat;
    facts->context = adapter;
    facts->map_version = _KorSelkFactMapVersion;
    facts->anvm_supported = _KorSelkFactAnvm;
    facts->preservation_rules_supported = _KorSelkFactPreservation;
    facts->fw_version_from_flash = _KorSelkFactFwVersion;
    facts->read_sr_word = _KorSelkFactWord;
}

KOR_STATUS _KorSelkGetImageSrBank(const uint8_t* image, uint32_t imageSize, uint32_t* bank) {
    if (image != nullptr && imageSize > SELK_NVM_BANK0 + 1 &&
        selk_nvm_bank_valid(_KorSelkImageWord(image, SELK_NVM_BANK0))) {
        *bank = SELK_NVM_BANK0;
        return KOR_SUCCESS;
    }
    if (image != nullptr && imageSize > SELK_NVM_BANK1 + 1 &&
        selk_nvm_bank_valid(_KorSelkImageWord(image, SELK_NVM_BANK1))) {
        *bank = SELK_NVM_BANK1;
        return KOR_SUCCESS;
    }
    return KOR_FLASH_IMAGE_BAD;
}

KOR_STATUS _KorSelkIsFlatNvm(KorAdapter* adapter, bool* flat, const uint8_t* image, uint32_t imageSize) {
    *flat = false;
    if (adapter->MacType == KOR_MAC_TYPE_SELK) {
        return KOR_SUCCESS;
    }
    uint16_t control = 0;
    if (image != nullptr) {
        uint32_t bank = 0;
        if (_KorSelkGetImageSrBank(image, imageSize, &bank) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Both SR basic banks are invalid.\n");
            return KOR_FLASH_IMAGE_BAD;
        }
        control = _KorSelkImageWord(image, bank);
    } else {
        const KOR_STATUS status = _KorSelkReadSrWord(adapter, SELK_SR_CONTROL, &control, nullptr, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can't read NVM control word from device.\n");
            return status;
        }
    }
    *flat = (control & SELK_SR_CONTROL_FLAT) != 0;
    KorDebugPrint(KOR_SELK_TRACE_FLASH, *flat ? "Discovered Flat NVM.\n" : "Discovered Structured NVM.\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadSrWord(KorAdapter* adapter, uint32_t index, uint16_t* word, const uint16_t* image,
                              uint32_t imageWords) {
    if (word == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (image != nullptr) {
        if (index >= imageWords) {
            return KOR_EEPROM_INDEX_BAD;
        }
        *word = image[index];
        return KOR_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = _KorSelkHandle(adapter);
    if (_KorSelkGetFlashAccessMode(handle) == KOR_SELK_FLASH_MODE_BLANK) {
        uint32_t bank = 0;
        const KOR_STATUS status = _KorSelkBlankSrBank(adapter, &bank);
        if (status != KOR_SUCCESS) {
            return status;
        }
        return KorReadFlash16(handle, bank + index * 2, word);
    }
    return KorReadEeprom16(handle, index, word);
}

KOR_STATUS _KorSelkGetNvmMapVersion(KorAdapter* adapter, uint32_t* mapVersion, uint32_t* structureVersion,
                                    const uint16_t* image, uint32_t imageWords) {
    if (mapVersion == nullptr && structureVersion == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR %s: invalid input parameter\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (mapVersion != nullptr) {
        uint16_t word29 = 0;
        uint16_t minor = 0;
        uint16_t major = 0;
        KOR_STATUS status = _KorSelkReadSrWord(adapter, SELK_SR_MAP_VERSION, &word29, image, imageWords);
        if (status == KOR_SUCCESS && word29 == SELK_SR_MAP_VERSION_UNREADABLE) {
            status = KOR_FLASH_INDEX_BAD;
        }
        if (status == KOR_SUCCESS && word29 == SELK_SR_MAP_VERSION_EXTENDED) {
            status = _KorSelkReadSrWord(adapter, SELK_SR_MAP_VERSION_EXT_MINOR, &minor, image, imageWords);
            if (status == KOR_SUCCESS) {
                status = _KorSelkReadSrWord(adapter, SELK_SR_MAP_VERSION_EXT_MAJOR, &major, image, imageWords);
            }
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to read recognize NVM map version\n");
            return status;
        }
        *mapVersion = selk_nvm_map_version(word29, minor, major);
    }
    if (structureVersion != nullptr) {
        uint16_t word = 0;
        const KOR_STATUS status = _KorSelkReadSrWord(adapter, SELK_SR_STRUCTURE_VERSION, &word, image, imageWords);
        if (status != KOR_SUCCESS) {
            return status;
        }
        *structureVersion = word == 0xFFFF ? 0 : word;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetModuleFpa(KorAdapter* adapter, uint32_t id, uint32_t* fpa) {
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    return selk_nvm_module_fpa(facts, id, fpa);
}

bool _KorSelkIsFlashModulePointer(KorAdapter* adapter, uint32_t fwVersion, uint32_t word) {
    bool preservation = false;
    if (word == SELK_SR_PRESERVATION_RULES_PTR || word == SELK_SR_PRESERVATION_RULES_FPA) {
        preservation = _KorSelkFactPreservation(adapter);
    }
    return selk_nvm_is_module_pointer_word(adapter->MacType, fwVersion, word, preservation);
}

// ---- Module-map slots ------------------------------------------------------------------------------------
bool _KorSelkIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, uint32_t id) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    bool supported = false;
    if (selk_nvm_module_supported(facts, id, &supported) != KOR_SUCCESS) {
        return false;
    }
    if (!supported && id == SELK_NVM_MODULE_CONFIG_METADATA && !selk_nvm_effective_flat(facts)) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH,
                      "WARNING: FW do not support ANVM images - skipping Configuration Metadata module update.\n");
    }
    return supported;
}

bool _KorSelkIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, uint32_t id) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    return selk_nvm_module_signed(facts, id);
}

KOR_STATUS _KorSelkGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t* word) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (word == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    uint8_t pointer = 0;
    const KOR_STATUS status = selk_nvm_module_pointer_word(facts, id, &pointer);
    if (status == KOR_SUCCESS) {
        *word = pointer;
    }
    return status;
}

KOR_STATUS _KorSelkGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t* offset) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (id == SELK_NVM_MODULE_SHADOW_RAM) {
        uint16_t first = 0;
        uint16_t second = 0;
        KOR_STATUS status = KorReadFlash16(handle, SELK_NVM_BANK0, &first);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: ERROR - failed to read first basic bank control word\n", __func__);
            return status;
        }
        if (selk_nvm_bank_valid(first)) {
            *offset = SELK_NVM_BANK0;
            return KOR_SUCCESS;
        }
        status = KorReadFlash16(handle, SELK_NVM_BANK1, &second);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: ERROR - failed to read second basic bank control word\n",
                          __func__);
            return status;
        }
        if (selk_nvm_bank_valid(second)) {
            *offset = SELK_NVM_BANK1;
            return KOR_SUCCESS;
        }
        // Without a valid bank there is no shadow RAM to point at: a failure, not an
        // unchanged output reported as success.
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Both SR basic banks are invalid.\n");
        return KOR_FLASH_INDEX_BAD;
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    uint8_t word = 0;
    KOR_STATUS status = selk_nvm_module_pointer_word(facts, id, &word);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t pointer = 0;
    status = KorReadEeprom16(handle, word, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (selk_nvm_pointer_absent(pointer)) {
        return KOR_FLASH_INDEX_BAD;
    }
    // One pointer rule for every caller: sectors with bit 15, words (x 2) without.
    *offset = selk_nvm_pointer_to_bytes(pointer);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t* size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    return selk_nvm_module_size(facts, id, size);
}

KOR_STATUS _KorSelkGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, uint32_t id, const uint8_t* image,
                                                uint32_t imageSize, uint32_t* size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const selk_nvm_module_entry* entry = selk_nvm_find_module(id);
    if (size == nullptr || image == nullptr || entry == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const bool fromImage =
        id == SELK_NVM_MODULE_FLAT_NVM || (id >= SELK_NVM_MODULE_FPA_1 && id <= SELK_NVM_MODULE_FPA_35);
    if (!fromImage) {
        return _KorSelkGetFlashModuleSize(handle, id, size);
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    KOR_SELK_IMAGE_FACTS imageFacts = {image, imageSize};
    facts.context = &imageFacts;
    facts.read_sr_word = _KorSelkImageFactWord;
    facts.transition_pending = false;
    facts.flat = true;  // module 14's size is its size word in an image
    return selk_nvm_module_size(facts, id, size);
}

KOR_STATUS _KorSelkGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, uint32_t id, uint8_t* image, uint32_t imageSize,
                                           uint8_t** module, uint32_t* length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || imageSize == 0 || module == nullptr || length == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid parameters.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkIsFlashModuleSupported(handle, id)) {
        return KOR_INVALID_PARAMETER;
    }
    if (id == SELK_NVM_MODULE_RO_UPDATE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Read of RO Update Module from combo image not supported\n");
        return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
    }
    uint32_t bank = 0;
    if (_KorSelkGetImageSrBank(image, imageSize, &bank) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Both SR basic banks are invalid. Status: %x\n", 1);
        return KOR_FLASH_IMAGE_BAD;
    }
    if (id == SELK_NVM_MODULE_SHADOW_RAM) {
        if ((uint64_t)bank + SELK_NVM_BANK_SIZE > imageSize) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Module size 0x%X exceeds image size 0x%X\n", SELK_NVM_BANK_SIZE,
                          imageSize);
            return KOR_FLASH_IMAGE_BAD;
        }
        *module = image + bank;
        *length = SELK_NVM_BANK_SIZE;
        return KOR_SUCCESS;
    }
    selk_nvm_facts facts;
    _KorSelkFillNvmFacts(adapter, &facts);
    uint8_t word = 0;
    uint32_t offset = bank;
    if (selk_nvm_module_pointer_word(facts, id, &word) == KOR_SUCCESS) {
        if ((uint64_t)bank + (uint32_t)word * 2 + 1 >= imageSize) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Module offset exceeds buffer size. Status: %x\n", 1);
            return KOR_INVALID_PARAMETER;
        }
        const uint16_t pointer = _KorSelkImageWord(image, bank + (uint32_t)word * 2);
        if (selk_nvm_pointer_absent(pointer)) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid module pointer. Status: %x\n", KOR_FLASH_INDEX_BAD);
            return KOR_FLASH_INDEX_BAD;
        }
        offset = selk_nvm_pointer_to_bytes(pointer);
    }
    uint32_t moduleSize = 0;
    const KOR_STATUS status = _KorSelkGetFlashModuleSize(handle, id, &moduleSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The second copy of module 14 (control bit 5), or of the option ROM in a flat image whose
    // pointer is not the structured one.
    bool second = false;
    const uint16_t control = _KorSelkImageWord(image, bank);
    if (id == SELK_NVM_MODULE_FLAT_NVM) {
        second = (control & SELK_SR_CONTROL_SECOND_COPY) != 0;
    } else if (id == SELK_NVM_MODULE_OPTION_ROM) {
        bool flat = false;
        if (_KorSelkIsFlatNvm(adapter, &flat, image, imageSize) == KOR_SUCCESS && flat) {
            const uint16_t structured = _KorSelkImageWord(image, bank + 0x05 * 2);
            second = word != 0x05 && _KorSelkImageWord(image, bank + (uint32_t)word * 2) != structured;
        }
    }
    if (offset >= imageSize) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Module offset exceeds buffer size. Status: %x\n", 1);
        return KOR_INVALID_PARAMETER;
    }
    const uint64_t start = (uint64_t)offset + (second ? moduleSize : 0);
    if (start + moduleSize > imageSize) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Module size 0x%X exceeds image size 0x%X\n", moduleSize, imageSize);
        return KOR_FLASH_IMAGE_BAD;
    }
    *module = image + start;
    *length = moduleSize;
    return KOR_SUCCESS;
}

// ---- Firmware identity and the support checks ------------------------------------------------------------
KOR_STATUS _KorSelkReadFwVersionFromFlash(KorAdapter* adapter, uint32_t* version) {
    if (version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    bool flat = false;
    (void)_KorSelkIsFlatNvm(adapter, &flat, nullptr, 0);
    if (flat) {
        *version = (uint32_t)context->Hw.aq.fw_major << 16 | context->Hw.aq.fw_minor;
        return KOR_SUCCESS;
    }
    uint8_t bytes[4] = {};
    const KOR_STATUS status =
        KorReadFlashModule(context->Hw.adapter, SELK_NVM_MODULE_EMP_IMAGE, KOR_SELK_FW_VERSION_OFFSET, bytes, 4);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read flash module.\n");
        return status;
    }
    const uint32_t raw =
        (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    *version = raw << 16 | raw >> 16;
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "FW version from flash: 0x%X.\n", *version);
    return KOR_SUCCESS;
}

bool _KorSelkIsAnvmSupported(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        return true;
    }
    if (adapter->MacType != KOR_MAC_TYPE_SELK) {
        return false;
    }
    uint32_t version = 0;
    if (_KorSelkReadFwVersionFromFlash(adapter, &version) != KOR_SUCCESS || version <= SELK_FW_VERSION_ANVM) {
        return false;
    }
    const uint16_t device = context->Hw.device_id;
    if (device != KOR_SELK_ANVM_DEVICE_A && device != KOR_SELK_ANVM_DEVICE_B && device != KOR_SELK_ANVM_DEVICE_C) {
        return false;
    }
    const uint16_t words[] = {SELK_SR_FEATURE_CONFIG_PTR, 0x4D, SELK_SR_IMMEDIATE_FIELD_PTR};
    for (uint16_t w : words) {
        uint16_t value = 0;
        if (KorReadEeprom16(handle, w, &value) != KOR_SUCCESS || selk_nvm_pointer_absent(value)) {
            return false;
        }
    }
    return true;
}

KOR_STATUS _KorSelkIsPreservationRulesModuleSupported(KorAdapter* adapter, bool* supported) {
    if (supported == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *supported = false;
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(_KorSelkHandle(adapter), SELK_SR_PRESERVATION_RULES_PTR, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t structure = 0;
    status = _KorSelkGetNvmMapVersion(adapter, nullptr, &structure, nullptr, 0);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t threshold = adapter->MacType == KOR_MAC_TYPE_SELK ? KOR_SELK_PRESERVATION_STRUCTURE_50001
                                                                     : KOR_SELK_PRESERVATION_STRUCTURE_50003;
    const bool family = adapter->MacType == KOR_MAC_TYPE_SELK || adapter->MacType == KOR_MAC_TYPE_SELK_SQD;
    *supported = family && pointer != 0xFFFF && structure > threshold;
    KorDebugPrint(KOR_SELK_TRACE_ERROR, *supported ? "Preservation Rules Module is supported by adapter.\n"
                                                   : "Preservation Rules Module is NOT supported by adapter.\n");
    return KOR_SUCCESS;
}
