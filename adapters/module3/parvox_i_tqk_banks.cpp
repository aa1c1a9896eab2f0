// The shadow-RAM banks and module copies of the Tqk and Vqh flash, on the device and in a
// whole-flash image: which bank is valid (and on Vqh which is the recovery bank), where the
// copy in use of each module starts and how large it is, a module cut out of an image, the
// netlist version text and the image type.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kor_dual_bank.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "shared/parvox_aci_nvm.h"

namespace {

constexpr uint32_t kBankOffsets[KOR_VQH_SR_BANK_COUNT] = {0x0, 0x10000, 0x20000};
constexpr uint16_t kMarkRecovery = 0x80;
constexpr uint16_t kVqhNvmCopyShift = 2;      // control word 1 bits 3:2
constexpr uint16_t kVqhNetlistCopyShift = 2;  // control word 2 bits 3:2
constexpr uint16_t kVqhOromCopyShift = 6;     // control word 2 bits 7:6
constexpr uint16_t kWordControl2 = 0x76;
constexpr uint32_t kSectorBytes = 4096;
constexpr uint32_t kNetlistTextSize = 64;
constexpr uint32_t kImageTypeBytes = 20;
constexpr uint32_t kImageMarker = 0x0FF0A55A;
// The firmware-package header identifier as stored.
constexpr uint8_t kPackageId[16] = {0xf0, 0x18, 0x87, 0x8c, 0xcb, 0x7d, 0x49, 0x43,
                                    0x98, 0x00, 0xa0, 0x2f, 0x05, 0x9a, 0xca, 0x02};

// The modules kept in banks: pointer word, size word, the bank bit of control word 1 (Tqk's
// two copies), name; a recovery copy has its module's words.
constexpr KOR_DUAL_BANK_MODULE kTqkDualBankModules[] = {
    {KOR_TQK_MODULE_OPTION_ROM, PARVOX_SR_OROM_BANK_PTR, PARVOX_SR_OROM_BANK_SIZE, PARVOX_SR_CTRL_OROM_BANK2,
     " (OROM)"},
    {KOR_TQK_MODULE_NETLIST, PARVOX_SR_NETLIST_BANK_PTR, PARVOX_SR_NETLIST_BANK_SIZE, PARVOX_SR_CTRL_NETLIST_BANK2,
     " (NETLIST)"},
    {KOR_TQK_MODULE_FLAT_NVM, PARVOX_SR_NVM_BANK_PTR, PARVOX_SR_NVM_BANK_SIZE, PARVOX_SR_CTRL_NVM_BANK2, " (NVM)"},
    {KOR_TQK_MODULE_RECOVERY_OPTION_ROM, PARVOX_SR_OROM_BANK_PTR, PARVOX_SR_OROM_BANK_SIZE, PARVOX_SR_CTRL_OROM_BANK2,
     " (OROM RECOVERY)"},
    {KOR_TQK_MODULE_RECOVERY_NETLIST, PARVOX_SR_NETLIST_BANK_PTR, PARVOX_SR_NETLIST_BANK_SIZE,
     PARVOX_SR_CTRL_NETLIST_BANK2, " (NETLIST RECOVERY)"},
    {KOR_TQK_MODULE_RECOVERY_FLAT_NVM, PARVOX_SR_NVM_BANK_PTR, PARVOX_SR_NVM_BANK_SIZE, PARVOX_SR_CTRL_NVM_BANK2,
     " (NVM RECOVERY)"},
};

const char* _KorTqkDualBankModuleName(KOR_FLASH_MODULE_ID module) {
    const KOR_DUAL_BANK_MODULE* row = _KorTqkDualBankModule(module);
    return row != nullptr ? row->Name : "";
}

bool _IsRecovery(uint16_t control) { return (control & PARVOX_SR_CTRL_VALID_MASK) == kMarkRecovery; }
bool _IsRecoveryId(KOR_FLASH_MODULE_ID m) {
    return m == KOR_TQK_MODULE_RECOVERY_OPTION_ROM || m == KOR_TQK_MODULE_RECOVERY_NETLIST ||
           m == KOR_TQK_MODULE_RECOVERY_FLAT_NVM;
}

// The copy in use: its start past the pointer start, from the control words.
uint32_t _CopyOffset(bool vqh, KOR_FLASH_MODULE_ID module, uint16_t control1, uint16_t control2, uint32_t size) {
    const KOR_FLASH_MODULE_ID base = (KOR_FLASH_MODULE_ID)(module & 0xFF);
    if (!vqh) {
        return (control1 & _KorTqkDualBankModule(module)->BankBit) != 0 ? size : 0;
    }
    uint32_t index = 0;
    if (base == KOR_TQK_MODULE_OPTION_ROM) {
        index = (control2 >> kVqhOromCopyShift) & 0x3;
    } else if (base == KOR_TQK_MODULE_NETLIST) {
        index = (control2 >> kVqhNetlistCopyShift) & 0x3;
    } else {
        index = (control1 >> kVqhNvmCopyShift) & 0x3;
    }
    return index * size;
}

// Control word 1 of the banks, from the device or an image.
using ControlReader = KOR_BANK_WORD_READ;

KOR_STATUS _DeviceControl(KOR_ADAPTER_HANDLE handle, const uint8_t* /*image*/, uint32_t at, uint16_t* value) {
    return KorReadFlash16(handle, at, value);
}
KOR_STATUS _ImageControl(KOR_ADAPTER_HANDLE /*handle*/, const uint8_t* image, uint32_t at, uint16_t* value) {
    *value = (uint16_t)(image[at] | image[at + 1] << 8);
    return KOR_SUCCESS;
}

KOR_STATUS _VqhBanks(KOR_ADAPTER_HANDLE handle, const uint8_t* image, ControlReader read, uint16_t* control) {
    for (uint32_t b = 0; b < KOR_VQH_SR_BANK_COUNT; b++) {
        const KOR_STATUS status = read(handle, image, kBankOffsets[b], &control[b]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read NVM Control Word 1 from SR Bank %u\n", b);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _VqhValidBank(KOR_ADAPTER_HANDLE handle, const uint8_t* image, ControlReader read, uint32_t* offset) {
    uint16_t c[KOR_VQH_SR_BANK_COUNT] = {};
    const KOR_STATUS status = _VqhBanks(handle, image, read, c);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int valid =
        (int)KorIsShadowRamBankValid(c[0]) + (int)KorIsShadowRamBankValid(c[1]) + (int)KorIsShadowRamBankValid(c[2]);
    if (valid != 1) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid Shadow RAM bank configuration: #0 %s, #1 %s, #2 %s\n",
                      KorIsShadowRamBankValid(c[0]) ? "valid" : "not valid",
                      KorIsShadowRamBankValid(c[1]) ? "valid" : "not valid",
                      KorIsShadowRamBankValid(c[2]) ? "valid" : "not valid");
        return KOR_FLASH_INDEX_BAD;
    }
    *offset = KorIsShadowRamBankValid(c[0])   ? kBankOffsets[0]
              : KorIsShadowRamBankValid(c[1]) ? kBankOffsets[1]
                                              : kBankOffsets[2];
    return KOR_SUCCESS;
}

KOR_STATUS _VqhRecoveryBank(KOR_ADAPTER_HANDLE handle, const uint8_t* image, ControlReader read, uint32_t* offset) {
    uint16_t c[KOR_VQH_SR_BANK_COUNT] = {};
    const KOR_STATUS status = _VqhBanks(handle, image, read, c);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t b = 0; b < KOR_VQH_SR_BANK_COUNT; b++) {
        if (_IsRecovery(c[b])) {
            *offset = kBankOffsets[b];
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: No recovery bank found\n");
    return KOR_FLASH_INDEX_BAD;
}

bool _IsVqh(KOR_ADAPTER_HANDLE handle) { return KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_VQH; }

uint16_t _ImageWord(const uint8_t* image, uint32_t at) { return (uint16_t)(image[at] | image[at + 1] << 8); }

// The bank of an image that holds `module`'s pointer and size words.
KOR_STATUS _ImageBankOf(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* image, uint32_t size,
                        uint32_t* bank) {
    if (_IsVqh(handle)) {
        return _IsRecoveryId(module) ? _KorVqhGetShadowRamRecoveryBankOffsetFromImage(handle, image, size, bank)
                                     : _KorVqhGetShadowRamValidBankOffsetFromImage(handle, image, size, bank);
    }
    return _KorTqkGetShadowRamValidBankOffsetFromImage(handle, image, size, bank);
}

}  // namespace

const KOR_DUAL_BANK_MODULE* _KorTqkDualBankModule(KOR_FLASH_MODULE_ID module) {
    return KorFindDualBankModule(kTqkDualBankModules, module);
}

KOR_STATUS _KorTqkGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return KorReadValidShadowRamBank(handle, nullptr, _DeviceControl, kBankOffsets[1], offset);
}

KOR_STATUS _KorVqhGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _VqhValidBank(handle, nullptr, _DeviceControl, offset);
}

KOR_STATUS _KorVqhGetShadowRamRecoveryBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _VqhRecoveryBank(handle, nullptr, _DeviceControl, offset);
}

KOR_STATUS _KorTqkGetValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    return _IsVqh(handle) ? _KorVqhGetShadowRamValidBankOffset(handle, offset)
                          : _KorTqkGetShadowRamValidBankOffset(handle, offset);
}

KOR_STATUS _KorTqkGetShadowRamValidBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                       uint32_t* offset) {
    if (image == nullptr || offset == nullptr || size < KOR_TQK_SR_BANK_COUNT * KOR_TQK_SR_BANK_SIZE) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return KorReadValidShadowRamBank(handle, image, _ImageControl, kBankOffsets[1], offset);
}

KOR_STATUS _KorVqhGetShadowRamValidBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                       uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || offset == nullptr || size < KOR_VQH_SR_BANK_COUNT * KOR_TQK_SR_BANK_SIZE) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return _VqhValidBank(handle, image, _ImageControl, offset);
}

KOR_STATUS _KorVqhGetShadowRamRecoveryBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image,
                                                          uint32_t size, uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || offset == nullptr || size < KOR_VQH_SR_BANK_COUNT * KOR_TQK_SR_BANK_SIZE) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return _VqhRecoveryBank(handle, image, _ImageControl, offset);
}

KOR_STATUS _KorTqkGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TQK_MODULE_SHADOW_RAM) {
        *size = KOR_TQK_SR_BANK_SIZE;
        return KOR_SUCCESS;
    }
    const KOR_DUAL_BANK_MODULE* row = _KorTqkDualBankModule(module);
    if (row == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint16_t word = row->SizeWord;
    uint16_t units = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (_IsRecoveryId(module)) {
        uint32_t bank = 0;
        status = _KorVqhGetShadowRamRecoveryBankOffset(handle, &bank);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get valid Shadow RAM bank offset\n");
            return status;
        }
        status = _KorTqkReadFlash16(handle, bank + 2u * word, &units);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Read of module size from FLASH failed.\n");
            return status;
        }
    } else if ((status = KorReadEeprom16(handle, word, &units)) != KOR_SUCCESS) {
        return status;
    }
    *size = (uint32_t)units * kSectorBytes;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr || !_KorTqkIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TQK_MODULE_SHADOW_RAM) {
        const KOR_STATUS status = _KorTqkGetValidBankOffset(handle, offset);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get Shadow RAM offset\n");
        }
        return status;
    }
    uint32_t pointerWord = 0;
    (void)_KorTqkGetFlashModulePointerOffset(handle, module, &pointerWord);
    uint16_t pointer = 0, control1 = 0, control2 = 0;
    uint32_t size = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (_IsRecoveryId(module)) {
        // The recovery bank's own words place its copies.
        uint32_t bank = 0;
        status = _KorVqhGetShadowRamRecoveryBankOffset(handle, &bank);
        if (status == KOR_SUCCESS) {
            status = _KorTqkReadFlash16(handle, bank + 2u * pointerWord, &pointer);
        }
        if (status == KOR_SUCCESS) {
            status = _KorTqkReadFlash16(handle, bank, &control1);
        }
        if (status == KOR_SUCCESS) {
            status = _KorTqkReadFlash16(handle, bank + 2u * kWordControl2, &control2);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read module (%d) pointer\n", module);
            return status;
        }
    } else {
        if ((status = KorReadEeprom16(handle, pointerWord, &pointer)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read module (%d) pointer\n", module);
            return status;
        }
        if ((status = KorReadEeprom16(handle, PARVOX_SR_CONTROL_WORD, &control1)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read NVM Control Word 1\n");
            return status;
        }
        if ((status = KorReadEeprom16(handle, kWordControl2, &control2)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read NVM Control Word 2\n");
            return status;
        }
    }
    if ((status = _KorTqkGetFlashModuleSize(handle, module, &size)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read module size\n");
        return status;
    }
    *offset = KorDualBankPointerOffset(pointer) + _CopyOffset(_IsVqh(handle), module, control1, control2, size);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               const uint8_t* image, uint32_t size, uint32_t* moduleSize) {
    if (image == nullptr || moduleSize == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bank = 0;
    const KOR_STATUS status = _ImageBankOf(handle, module, image, size, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get Shadow RAM offset from image\n");
        return status;
    }
    if (module == KOR_TQK_MODULE_SHADOW_RAM) {
        *moduleSize = KOR_TQK_SR_BANK_SIZE;
    } else if (_KorTqkDualBankModule(module) != nullptr) {
        *moduleSize = (uint32_t)_ImageWord(image, bank + 2u * _KorTqkDualBankModule(module)->SizeWord) * kSectorBytes;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetFlashModuleOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    if (image == nullptr || offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bank = 0;
    KOR_STATUS status = _ImageBankOf(handle, module, image, size, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get Shadow RAM offset from image\n");
        return status;
    }
    if (module == KOR_TQK_MODULE_SHADOW_RAM) {
        *offset = bank;
    } else {
        uint32_t pointerWord = 0;
        if (_KorTqkGetFlashModulePointerOffset(handle, module, &pointerWord) != KOR_SUCCESS) {
            return KOR_INVALID_PARAMETER;
        }
        uint32_t moduleSize = 0;
        status = _KorTqkGetFlashModuleSizeFromBuffer(handle, module, image, size, &moduleSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read module size from image\n");
            return status;
        }
        *offset = KorDualBankPointerOffset(_ImageWord(image, bank + 2 * pointerWord)) +
                  _CopyOffset(_IsVqh(handle), module, _ImageWord(image, bank),
                              _ImageWord(image, bank + 2u * kWordControl2), moduleSize);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Module 0x%X%s offset in image: 0x%X\n", module,
                  _KorTqkDualBankModuleName(module), *offset);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                          uint32_t size, uint8_t** start, uint32_t* moduleSize) {
    if (image == nullptr || start == nullptr || moduleSize == nullptr ||
        !_KorTqkIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorTqkGetFlashModuleSizeFromBuffer(handle, module, image, size, moduleSize) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read Module size from image.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint32_t offset = 0;
    if (_KorTqkGetFlashModuleOffsetFromImage(handle, image, size, module, &offset) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read Module offset from image.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    // The module must lie inside the image as a whole: its start and its end.
    if (offset >= size || *moduleSize > size - offset) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Module offset = %x exceeds buf size = %x\n", offset, size);
        return KOR_INVALID_PARAMETER;
    }
    *start = image + offset;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkFormatNetlistVersion(const uint8_t* module, uint32_t bytes, char* text) {
    if (module == nullptr || text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    auto word = [module](uint32_t i) { return (uint32_t)(module[2 * i] | module[2 * i + 1] << 8); };
    auto dword = [&word](uint32_t i) { return word(i) | word(i + 1) << 16; };
    if (bytes < 8) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to determine start of Netlist ID Block\n");
        return KOR_FLASH_INDEX_BAD;
    }
    const uint32_t b = (word(3) & PARVOX_NETLIST_NODE_COUNT_MASK) * 2 + 6;
    if ((b + 0x2F) * 2 + 1 >= bytes) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to determine start of Netlist ID Block\n");
        return KOR_FLASH_INDEX_BAD;
    }
    snprintf(text, kNetlistTextSize, "%X.%X.%X-%X.%X.%X.%X", dword(b + 2), dword(b + 4), word(b + 7), word(b + 6),
             dword(b + 8), word(b + 0x2F), dword(b + 0x18));
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetNetlistVersion(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, char* text) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (image != nullptr) {
        uint8_t* start = nullptr;
        uint32_t moduleSize = 0;
        const KOR_STATUS status = _KorTqkGetModuleFromComboImage(
            handle, KOR_TQK_MODULE_NETLIST, const_cast<uint8_t*>(image), size, &start, &moduleSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Problem getting SR module pointer\n");
            return status;
        }
        return _KorTqkFormatNetlistVersion(start, moduleSize, text);
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read flash size\n");
        return status;
    }
    uint32_t moduleSize = 0;
    status = _KorTqkGetFlashModuleSize(handle, KOR_TQK_MODULE_NETLIST, &moduleSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read Netlist module size.\n");
        return status;
    }
    if (moduleSize > flashSize || moduleSize == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Incorrect Netlist module size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint8_t* module = static_cast<uint8_t*>(KOR_ALLOCATE(moduleSize));
    if (module == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to allocate buffer for Netlist\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = _KorTqkReadFlashModule(handle, KOR_TQK_MODULE_NETLIST, 0, module, moduleSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not read Netlist module\n");
    } else {
        status = _KorTqkFormatNetlistVersion(module, moduleSize, text);
    }
    KOR_FREE(module);
    return status;
}

KOR_STATUS _KorTqkGetFlashImageType(const uint8_t* image, uint32_t size, uint32_t* type) {
    if (image == nullptr || type == nullptr || size < kImageTypeBytes) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t marker =
        (uint32_t)image[16] | (uint32_t)image[17] << 8 | (uint32_t)image[18] << 16 | (uint32_t)image[19] << 24;
    bool zero = true;
    for (uint32_t i = 0; i < 16; i++) {
        zero = zero && image[i] == 0;
    }
    if (memcmp(image, kPackageId, sizeof(kPackageId)) == 0) {
        *type = 4;
    } else if (marker == kImageMarker) {
        *type = zero ? 1 : 3;
    } else {
        *type = 2;
    }
    return KOR_SUCCESS;
}
