// The flash layout of the family: which shadow RAM bank is valid, where each module and its
// active bank lie in the device's flash and in a full flash image held in memory, the image
// checksum, the module security header (CSS) and what makes a netlist count as signed, the
// minimum security revision TLVs and the classification of an image buffer.
//
// Pointer and size words come from the flash or from a file and are outside input: every
// offset they give is checked against the flash or image before anything is read there.
#include "vexa_i_flash_banks.h"

#include <cstring>

#include "kor_dual_bank.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_spi_flash.h"

namespace {

constexpr uint32_t kBank1Offset = 0x10000;
constexpr uint32_t kShadowRamBankSize = 0x10000;
constexpr uint32_t kImageMagic = 0x0FF0A55A;
constexpr uint8_t kPackageHeaderId[16] = {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43,
                                          0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02};
constexpr uint16_t kImageChecksumTlv = 0x3F;
// Words of the netlist minimum-security-revision TLV: a valid bit, then the 32-bit revision.
constexpr uint16_t kNetlistMinSrevTlvWords = 3;

// Geometry of each updatable module: pointer word, size word, bank bit of the control word.
constexpr KOR_DUAL_BANK_MODULE kModuleWords[] = {
    // The size word follows the pointer word.
    {KOR_VEXA_MODULE_NVM, VEXA_SR_NVM_PTR_WORD, VEXA_SR_NVM_PTR_WORD + 1, 0x20, " (NVM)"},
    {KOR_VEXA_MODULE_OPTION_ROM, VEXA_SR_OROM_PTR_WORD, VEXA_SR_OROM_PTR_WORD + 1, 0x08, " (OROM)"},
    {KOR_VEXA_MODULE_NETLIST, VEXA_SR_NETLIST_PTR_WORD, VEXA_SR_NETLIST_PTR_WORD + 1, 0x10, " (NETLIST)"},
};

const KOR_DUAL_BANK_MODULE* _KorVexaModuleWords(uint32_t module) { return KorFindDualBankModule(kModuleWords, module); }

uint16_t _KorVexaImageWord(const uint8_t* image, uint32_t byteOffset) {
    return (uint16_t)(image[byteOffset] | (image[byteOffset + 1] << 8));
}

// True when `size` bytes at `offset` lie inside `total` bytes.
bool _KorVexaFits(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

KOR_STATUS _KorVexaValidBankBy(KOR_ADAPTER_HANDLE handle, KOR_BANK_WORD_READ read, uint32_t* offset) {
    if (offset == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return KorReadValidShadowRamBank(handle, nullptr, read, kBank1Offset, offset);
}

KOR_STATUS _KorVexaSlotRead16(KOR_ADAPTER_HANDLE handle, const uint8_t* /*image*/, uint32_t offset, uint16_t* value) {
    return KorReadFlash16(handle, offset, value);
}

KOR_STATUS _KorVexaSpiRead16(KOR_ADAPTER_HANDLE handle, const uint8_t* /*image*/, uint32_t offset, uint16_t* value) {
    return _KorVexaSpiReadFlash16(handle, offset, value);
}

// The CSS header layout of the adapter's shared-code MAC type.
struct VexaCssLayout {
    uint32_t size;
    uint32_t keyOffset;
    uint32_t keyLength;
    uint32_t hashOffset;
    uint32_t hashLength;
    uint32_t blankIdOffset;
};

VexaCssLayout _KorVexaCssLayout(uint32_t macType) {
    if (macType == VEXA_MAC_6) {
        return {916, 128, 388, 516, 384, 900};
    }
    if (macType == VEXA_MAC_3) {
        return {1684, 0, 0, 0, 0, 1668};
    }
    return {660, 128, 260, 388, 256, 644};
}

bool _KorVexaAllZero(const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t _KorVexaCssHeaderSize(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return _KorVexaCssLayout(context != nullptr ? context->Hw.mac_type : 0).size;
}

uint16_t _KorVexaModulePointerWord(uint32_t module) {
    const KOR_DUAL_BANK_MODULE* words = _KorVexaModuleWords(module);
    return words != nullptr ? words->PointerWord : 0;
}

// ---- Banks ------------------------------------------------------------------------------------

KOR_STATUS _KorVexaGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    return _KorVexaValidBankBy(handle, _KorVexaSlotRead16, offset);
}

KOR_STATUS _KorVexaSpiGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    return _KorVexaValidBankBy(handle, _KorVexaSpiRead16, offset);
}

KOR_STATUS _KorVexaGetShadowRamValidBankOffsetFromImage(KOR_ADAPTER_HANDLE /*handle*/, const uint8_t* image,
                                                        uint32_t size, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (image == nullptr || size == 0 || offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The test reads the control word of bank 1: an image without a whole bank 1 control
    // word cannot hold two banks.
    if (size < kBank1Offset + 2) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Image of %u bytes is too small to hold both Shadow RAM banks\n",
                      size);
        return KOR_FLASH_IMAGE_BAD;
    }
    return KorPickValidShadowRamBank(_KorVexaImageWord(image, 0), _KorVexaImageWord(image, kBank1Offset), kBank1Offset,
                                     offset);
}

// ---- Modules on the device -----------------------------------------------------------------------

bool _KorVexaIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, uint32_t module) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return false;
    }
    switch (module) {
    case KOR_VEXA_MODULE_SHADOW_RAM:
    case KOR_VEXA_MODULE_NETLIST:
    case KOR_VEXA_MODULE_NVM: return true;
    case KOR_VEXA_MODULE_OPTION_ROM: return !(context->Hw.switch_mode != 0 && context->Hw.qrkm_mode == 0);
    default: return false;
    }
}

KOR_STATUS _KorVexaGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE /*handle*/, uint32_t module, uint32_t* word) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    const KOR_DUAL_BANK_MODULE* words = _KorVexaModuleWords(module);
    if (words == nullptr || word == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *word = words->PointerWord;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* bytes) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (bytes == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_VEXA_MODULE_SHADOW_RAM) {
        *bytes = kShadowRamBankSize;
        return KOR_SUCCESS;
    }
    const KOR_DUAL_BANK_MODULE* words = _KorVexaModuleWords(module);
    if (words == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t size = 0;
    const KOR_STATUS status = KorReadEeprom16(handle, words->SizeWord, &size);
    // A failed read leaves the caller's value alone: a size made of whatever the word held
    // would place the next bank anywhere.
    if (status == KOR_SUCCESS) {
        *bytes = (uint32_t)size * KOR_VEXA_FLASH_SECTOR;
    }
    return status;
}

KOR_STATUS _KorVexaGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (offset == nullptr || !_KorVexaIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_VEXA_MODULE_SHADOW_RAM) {
        const KOR_STATUS status = _KorVexaGetShadowRamValidBankOffset(handle, offset);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get Shadow Ram offset.\n");
        }
        return status;
    }
    uint32_t pointerWord = 0;
    KOR_STATUS status = KorGetFlashModulePointerOffset(handle, (KOR_FLASH_MODULE_ID)module, &pointerWord);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t pointer = 0;
    status = KorReadEeprom16(handle, pointerWord, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read module (%d) pointer\n", (int)module);
        return status;
    }
    uint16_t control = 0;
    status = KorReadEeprom16(handle, 0, &control);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read NVM Control Word.\n");
        return status;
    }
    uint32_t size = 0;
    status = _KorVexaGetFlashModuleSize(handle, module, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Module size.\n");
        return status;
    }
    const uint64_t start = KorDualBankPointerOffset(pointer);
    const uint64_t active = start + (((control & 0xFF) & _KorVexaModuleWords(module)->BankBit) != 0 ? size : 0);
    // Both banks must lie inside the flash that the adapter reports, when it reports one.
    uint32_t flashSize = 0;
    if (size == 0 || (KorGetFlashSize(handle, &flashSize) == KOR_SUCCESS && flashSize != 0 &&
                      !_KorVexaFits(start, 2ull * size, flashSize))) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module %d at 0x%llX with size 0x%X does not fit the flash\n",
                      (int)module, (unsigned long long)start, size);
        return KOR_FLASH_INDEX_BAD;
    }
    *offset = (uint32_t)active;
    return KOR_SUCCESS;
}

// ---- Modules in an image ----------------------------------------------------------------------

KOR_STATUS _KorVexaGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* image,
                                                uint32_t size, uint32_t* bytes) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (bytes == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bank = 0;
    const KOR_STATUS status = _KorVexaGetShadowRamValidBankOffsetFromImage(handle, image, size, &bank);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (module == KOR_VEXA_MODULE_SHADOW_RAM) {
        *bytes = kShadowRamBankSize;
        return KOR_SUCCESS;
    }
    const KOR_DUAL_BANK_MODULE* words = _KorVexaModuleWords(module);
    if (words != nullptr) {
        if (!_KorVexaFits(bank + 2u * words->SizeWord, 2, size)) {
            return KOR_FLASH_IMAGE_BAD;
        }
        *bytes = (uint32_t)_KorVexaImageWord(image, bank + 2u * words->SizeWord) * KOR_VEXA_FLASH_SECTOR;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetFlashModuleOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                 uint32_t module, uint32_t* offset) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (offset == nullptr || !_KorVexaIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bank = 0;
    KOR_STATUS status = _KorVexaGetShadowRamValidBankOffsetFromImage(handle, image, size, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get Shadow Ram offset from image.\n");
        return status;
    }
    if (module == KOR_VEXA_MODULE_SHADOW_RAM) {
        *offset = bank;
        return KOR_SUCCESS;
    }
    const KOR_DUAL_BANK_MODULE* words = _KorVexaModuleWords(module);
    if (!_KorVexaFits(bank + 2u * words->PointerWord, 2, size)) {
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t start = KorDualBankPointerOffset(_KorVexaImageWord(image, bank + 2u * words->PointerWord));
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Module 0x%X%s offset in image: 0x%X\n", module, words->Name, start);
    uint32_t moduleSize = 0;
    status = _KorVexaGetFlashModuleSizeFromBuffer(handle, module, image, size, &moduleSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Module size from image.\n");
        return status;
    }
    const uint16_t control = _KorVexaImageWord(image, bank);
    *offset = start + (((control & 0xFF) & words->BankBit) != 0 ? moduleSize : 0);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t* image, uint32_t size,
                                           uint8_t** pointer, uint32_t* moduleSize) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!_KorVexaIsFlashModuleSupported(handle, module) || pointer == nullptr || moduleSize == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bytes = 0;
    if (_KorVexaGetFlashModuleSizeFromBuffer(handle, module, image, size, &bytes) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Module size from image.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint32_t offset = 0;
    if (_KorVexaGetFlashModuleOffsetFromImage(handle, image, size, module, &offset) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Module offset from image.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if (offset > size) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module offset = %x exceeds buf size = %x\n", offset, size);
        return KOR_INVALID_PARAMETER;
    }
    // A module that starts inside the image but runs past its end, or has no size, is as bad
    // as one that starts beyond it.
    if (bytes == 0 || !_KorVexaFits(offset, bytes, size)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module at 0x%X with size 0x%X exceeds buf size = %x\n", offset,
                      bytes, size);
        return KOR_FLASH_IMAGE_BAD;
    }
    *pointer = image + offset;
    *moduleSize = bytes;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaUpdateChecksumInBuffer(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    uint8_t* shadowRam = nullptr;
    uint32_t shadowRamSize = 0;
    KOR_STATUS status =
        _KorVexaGetModuleFromComboImage(handle, KOR_VEXA_MODULE_SHADOW_RAM, image, size, &shadowRam, &shadowRamSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get active ShadowRam\n");
        return status;
    }
    const uint32_t words = shadowRamSize / 2;
    const uint16_t pfaPointer = _KorVexaImageWord(shadowRam, 2u * VEXA_SR_PFA_PTR_WORD);
    if (pfaPointer == 0 || (pfaPointer & 0x7FFF) == 0x7FFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PFA pointer is not set\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    if (pfaPointer >= words) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get PFA size\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t pfaLength = _KorVexaImageWord(shadowRam, 2u * pfaPointer);
    if (pfaLength == 0 || !_KorVexaFits(pfaPointer, pfaLength, words)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read PFA module\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    // The checksum TLV's data word, found by the PFA search on a copy of the PFA words.
    uint16_t* pfa = static_cast<uint16_t*>(KOR_ALLOCATE(pfaLength * sizeof(uint16_t)));
    if (pfa == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t i = 0; i < pfaLength; ++i) {
        pfa[i] = _KorVexaImageWord(shadowRam, 2 * (pfaPointer + i));
    }
    uint32_t index = 0;
    status = KorFindPfaSubmoduleOffsetInBuffer(handle, kImageChecksumTlv, pfa, (uint16_t)pfaLength, &index);
    KOR_FREE(pfa);
    if (status != KOR_SUCCESS || index == 0 || index >= pfaLength) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get Checksum offset\n");
        return status != KOR_SUCCESS ? status : KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t checksumWord = pfaPointer + index;
    uint16_t sum = 0;
    for (uint32_t word = pfaPointer; word < pfaPointer + pfaLength; ++word) {
        if (word != checksumWord) {
            sum = (uint16_t)(sum + _KorVexaImageWord(shadowRam, 2 * word));
        }
    }
    const uint16_t checksum = (uint16_t)(VEXA_SR_CHECKSUM_TARGET - sum);
    shadowRam[2 * checksumWord] = (uint8_t)checksum;
    shadowRam[2 * checksumWord + 1] = (uint8_t)(checksum >> 8);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Calculated checksum 0x%X \n", checksum);
    return KOR_SUCCESS;
}

uint32_t _KorVexaGetFlashImageType(const uint8_t* image, uint32_t size, uint32_t* type) {
    if (image == nullptr || size < 20 || type == nullptr) {
        return 1;
    }
    const uint32_t magic =
        (uint32_t)image[16] | ((uint32_t)image[17] << 8) | ((uint32_t)image[18] << 16) | ((uint32_t)image[19] << 24);
    if (_KorVexaAllZero(image, 16) && magic == kImageMagic) {
        *type = 1;
    } else if (memcmp(image, kPackageHeaderId, sizeof(kPackageHeaderId)) == 0) {
        *type = 4;
    } else if (magic == kImageMagic) {
        *type = 3;
    } else {
        *type = 2;
    }
    return 0;
}

// ---- Signatures and security revisions -------------------------------------------------------------

KOR_STATUS _KorVexaIsNetlistModuleSigned(KOR_ADAPTER_HANDLE handle, const uint8_t* module, uint32_t moduleSize,
                                         bool* isSigned) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (isSigned == nullptr || (module != nullptr && moduleSize == 0) || (module == nullptr && moduleSize != 0)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    *isSigned = false;
    const VexaCssLayout css = _KorVexaCssLayout(context->Hw.mac_type);
    const uint8_t* header = nullptr;
    uint8_t* read = nullptr;
    if (module != nullptr) {
        if (moduleSize < css.size) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Buffer does not seem to contain CSS\n", 0u);
            return KOR_SUCCESS;
        }
        header = module + (moduleSize - css.size);
    } else {
        uint32_t size = 0;
        KOR_STATUS status = KorGetFlashModuleSize(handle, (KOR_FLASH_MODULE_ID)KOR_VEXA_MODULE_NETLIST, &size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could get flash module Netlist size\n");
            return status;
        }
        if (size < css.size) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Netlist module does not seem to contain CSS\n", 0u);
            return KOR_SUCCESS;
        }
        read = static_cast<uint8_t*>(KOR_ALLOCATE(css.size));
        if (read == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not allocate memory for CssHeader\n");
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        status =
            KorReadFlashModule(handle, (KOR_FLASH_MODULE_ID)KOR_VEXA_MODULE_NETLIST, size - css.size, read, css.size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read CSS header from netlist module\n", status);
            KOR_FREE(read);
            return status;
        }
        header = read;
    }
    uint32_t assigned = 0;
    if (_KorVexaRead(_KorGetAdapterFromHandle(handle), VEXA_REG_ASSIGNED_DEVICE_ID, &assigned) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read assigned Device ID\n", 0u);
        if (read != nullptr)
            KOR_FREE(read);
        return KOR_NETLIST_SIGNATURE_UNKNOWN;
    }
    const uint16_t blankId = _KorVexaImageWord(header, css.blankIdOffset);
    const uint32_t moduleId = (uint32_t)header[60] | ((uint32_t)header[61] << 8) | ((uint32_t)header[62] << 16) |
                              ((uint32_t)header[63] << 24);
    if (blankId != (uint16_t)assigned) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "NVM Blank Device ID is different than Assigned Device ID\n");
    } else if (moduleId != KOR_VEXA_CSS_NETLIST_ID) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "lad_module_id is different than 8\n");
    } else if (context->Hw.mac_type == VEXA_MAC_3) {
        *isSigned = true;
    } else if (_KorVexaAllZero(header + css.keyOffset, css.keyLength)) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "RSA Key is zero\n");
    } else if (!_KorVexaAllZero(header + css.hashOffset, css.hashLength)) {
        *isSigned = true;
    } else {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Hash is zero\n");
    }
    if (*isSigned) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Netlist module is signed\n");
    }
    if (read != nullptr)
        KOR_FREE(read);
    return KOR_SUCCESS;
}

bool _KorVexaIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, uint32_t module) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!_KorVexaIsFlashModuleSupported(handle, module) || module == KOR_VEXA_MODULE_SHADOW_RAM) {
        return false;
    }
    if (module != KOR_VEXA_MODULE_NETLIST) {
        return true;
    }
    bool isSigned = false;
    return _KorVexaIsNetlistModuleSigned(handle, nullptr, 0, &isSigned) == KOR_SUCCESS && isSigned;
}

KOR_STATUS _KorVexaReadFactoryNetlistMinSecRev(KOR_ADAPTER_HANDLE handle, uint32_t* value) {
    if (value == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameters\n");
        return 1;
    }
    const uint32_t tlv = KOR_VEXA_TLV_NETLIST_MIN_SREV;
    uint32_t offset = 0;  // flash word offset of the TLV's data
    KOR_STATUS status = _KorVexaGetFactorySettingsTlvOffset(handle, (uint16_t)tlv, &offset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV offset for ID 0x%X \n", status, tlv);
        return status;
    }
    // The length word sits just before the data, in the factory settings area of the flash
    // (not in the shadow RAM, whose word of that index is something else).
    uint8_t length[2] = {};
    status = offset == 0 ? KOR_EEPROM_IMAGE_BAD : KorReadFlashBuffer(handle, 2 * (offset - 1), length, sizeof length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV size for ID 0x%X\n", status, tlv);
        return status;
    }
    if (vexa_le16(length) != kNetlistMinSrevTlvWords) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Incorrect TlvSize for ID 0x%X\n", tlv);
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint8_t data[2 * kNetlistMinSrevTlvWords] = {};
    status = KorReadFlashBuffer(handle, 2 * offset, data, sizeof data);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV value for ID 0x%X\n", status, tlv);
        return status;
    }
    *value = vexa_le32(data + 2);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetTlvMinSecRev(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* count, uint16_t* words) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!_KorVexaIsFlashModuleSupported(handle, module) || count == nullptr || (words != nullptr && *count == 0)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t tlv = module == KOR_VEXA_MODULE_NETLIST ? KOR_VEXA_TLV_NETLIST_MIN_SREV : KOR_VEXA_TLV_MIN_SREV;
    const uint32_t expected = module == KOR_VEXA_MODULE_NETLIST ? 3 : 5;
    uint32_t size = 0;
    KOR_STATUS status = KorGetTlvSize(handle, tlv, 0, 0, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV size for ID 0x%X\n", status, tlv);
        return status;
    }
    if (size != expected) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Incorrect TlvSize for ID 0x%X\n", tlv);
        return KOR_TLV_PARSE_FAILED;
    }
    if (words == nullptr) {
        *count = size;
        return KOR_SUCCESS;
    }
    if (*count != size) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Given size is different than size of TLV field\n",
                      KOR_TLV_PARSE_FAILED);
        return KOR_TLV_PARSE_FAILED;
    }
    uint32_t offset = 0;
    status = KorGetTlvOffset(handle, tlv, 0, 0, &offset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV offset for ID 0x%X \n", status, tlv);
        return status;
    }
    status = KorReadEepromBuffer16(handle, offset, size, words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV value for ID 0x%X \n", status, tlv);
    }
    return status;
}
