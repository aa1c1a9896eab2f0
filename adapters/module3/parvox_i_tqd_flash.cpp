// Flash register access of the register-access 10-gigabit MACs and the Tqd flash modules.
// The flash access register erases sectors or the device (write enable field 00 meanwhile)
// and carries the busy bit that the ownership waits for; the shared code's EEPROM resource
// is the ownership itself. A Tqd module is found through its shadow-RAM pointer word; an
// update writes it into the free area (or, for the option ROM and the PHY firmware, into its
// own area) and swaps the two pointer words, so that the old copy becomes the free area.
#include <cstring>

#include "kor_flash_parts.h"
#include "kor_flash_verify.h"
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqd_flash.h"
#include "shared/parvox_api.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqd_nvm.h"

namespace {

constexpr uint32_t kOwnershipTries = 10;
constexpr uint32_t kOwnershipPauseMs = 800;
constexpr uint32_t kErasePolls = 100000;  // 1 ms apart
constexpr uint32_t kSectorLimit = 512;
constexpr uint32_t kSectorsPerHold = 4;
constexpr uint32_t kHoldPauseMs = 5;
constexpr uint32_t kSector = 4096;
constexpr uint16_t kPointerInSectors = 0x8000;
constexpr uint16_t kWordOptionRom = 0x05;
constexpr uint16_t kWordPhyFirmware = 0x04;
constexpr uint16_t kWordEmpImage = 0x0F;
constexpr uint16_t kWordFreeArea = 0x3E;
constexpr uint8_t kValidBankFirst = 0x40;
constexpr uint8_t kValidBankLast = 0x7F;
constexpr KOR_FLASH_MODULE_ID kProtectedFirst = 1;
constexpr KOR_FLASH_MODULE_ID kProtectedLast = 27;
constexpr uint32_t kSkipOptionRom = 0x4;
constexpr uint32_t kSkipPrepare = 0x2;
constexpr KOR_STATUS kModuleUpdateFailed = KOR_FLASH_MODULE_UPDATE_FAILED;

struct Registers {
    KorAdapter* adapter = nullptr;
    uint32_t eec = 0;
    uint32_t fla = 0;
};

bool _KorParvoxFlashRegisters(KOR_ADAPTER_HANDLE handle, Registers* r) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || context->Hw.reg_map == nullptr) {
        return false;
    }
    r->adapter = _KorGetAdapterFromHandle(handle);
    r->eec = parvox_map(&context->Hw, PARVOX_MAP_EEC);
    r->fla = parvox_map(&context->Hw, PARVOX_MAP_FLA);
    return true;
}

KOR_STATUS _KorParvoxSetWriteEnableField(KOR_ADAPTER_HANDLE handle, uint32_t field) {
    Registers r;
    if (!_KorParvoxFlashRegisters(handle, &r)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t value = 0;
    KOR_STATUS status = _KorParvoxRead(r.adapter, r.eec, &value);
    if (status == KOR_SUCCESS) {
        status = _KorParvoxWrite(r.adapter, r.eec, (value & ~KOR_PARVOX_EEC_FWE_MASK) | field);
    }
    return status;
}

// The pointer word of a module with a pointer (none for the shadow RAM).
bool _KorTqdPointerWord(KOR_FLASH_MODULE_ID module, uint16_t* word) {
    switch (module) {
    case KOR_TQD_MODULE_OPTION_ROM: *word = kWordOptionRom; return true;
    case KOR_TQD_MODULE_PHY_FIRMWARE: *word = kWordPhyFirmware; return true;
    case KOR_TQD_MODULE_EMP_IMAGE: *word = kWordEmpImage; return true;
    case KOR_TQD_MODULE_FREE_AREA: *word = kWordFreeArea; return true;
    default: return false;
    }
}

// The valid shadow-RAM bank of an image (its first byte 0x40-0x7F), at byte 0 or 4096.
const uint8_t* _KorTqdValidBank(const uint8_t* image, uint32_t length) {
    for (uint32_t at = 0; at <= KOR_TQD_SHADOW_RAM_BANK; at += KOR_TQD_SHADOW_RAM_BANK) {
        if (at + KOR_TQD_SHADOW_RAM_BANK <= length && image[at] >= kValidBankFirst && image[at] <= kValidBankLast) {
            return image + at;
        }
    }
    return nullptr;
}

uint16_t _KorTqdImageWord(const uint8_t* bank, uint16_t word) {
    return (uint16_t)(bank[2 * word] | bank[2 * word + 1] << 8);
}

bool _KorTqdPointerCorrupt(uint16_t pointer) { return pointer == 0 || pointer == 0xFFFF; }

uint32_t _KorTqdPointerBytes(uint16_t pointer) {
    return (pointer & kPointerInSectors) != 0 ? (uint32_t)(pointer & 0x7FFF) * kSector : pointer;
}

// The module's size before any cut to the flash or the image.
uint32_t _KorTqdNominalSize(KOR_FLASH_MODULE_ID module) {
    if (module == KOR_TQD_MODULE_SHADOW_RAM) {
        return KOR_TQD_SHADOW_RAM_BANK;
    }
    return module == KOR_TQD_MODULE_OPTION_ROM ? KOR_TQD_OPTION_ROM_SIZE : KOR_TQD_MODULE_SIZE;
}

KOR_STATUS _KorTqdReadWord(KOR_ADAPTER_HANDLE handle, uint16_t word, uint16_t* value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return parvox_read_eeprom(&context->Hw, word, value) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorTqdWriteWord(KOR_ADAPTER_HANDLE handle, uint16_t word, uint16_t value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return parvox_write_eeprom(&context->Hw, word, value) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_WRITE_FAILURE;
}

}  // namespace

// ---- Write enable and ownership ------------------------------------------------------------------
KOR_STATUS _KorParvoxEnableFlashWrites(KOR_ADAPTER_HANDLE handle) {
    return _KorParvoxSetWriteEnableField(handle, KOR_PARVOX_EEC_FWE_ENABLE);
}

KOR_STATUS _KorParvoxDisableFlashWrites(KOR_ADAPTER_HANDLE handle) {
    return _KorParvoxSetWriteEnableField(handle, KOR_PARVOX_EEC_FWE_DISABLE);
}

KOR_STATUS _KorParvoxAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t /*write*/) {
    Registers r;
    if (!_KorParvoxFlashRegisters(handle, &r)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    parvox_hw* hw = &_KorParvoxGetContext(handle)->Hw;
    for (uint32_t attempt = 0; attempt < kOwnershipTries; attempt++) {
        uint32_t fla = KOR_PARVOX_FLA_BUSY;
        (void)_KorParvoxRead(r.adapter, r.fla, &fla);
        if (fla == PARVOX_REGISTER_GONE) {
            break;  // the adapter no longer answers: nothing will free the flash
        }
        if ((fla & KOR_PARVOX_FLA_BUSY) == 0 && hw->mac.ops.acquire_swfw_sync != nullptr &&
            hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_EEPROM) == PARVOX_SUCCESS) {
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kOwnershipPauseMs);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Unable to acquire SW semaphore\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorParvoxReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.mac.ops.release_swfw_sync != nullptr) {
        context->Hw.mac.ops.release_swfw_sync(&context->Hw, PARVOX_SWFW_EEPROM);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqbAcquireFlashOwnership(KOR_ADAPTER_HANDLE /*handle*/, uint32_t /*write*/) { return KOR_SUCCESS; }
KOR_STATUS _KorTqbReleaseFlashOwnership(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_SUCCESS; }

// ---- Erases -------------------------------------------------------------------------------------------
KOR_STATUS _KorParvoxFlashEraseStep(KOR_ADAPTER_HANDLE handle, uint32_t sector) {
    Registers r;
    if (!_KorParvoxFlashRegisters(handle, &r)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t fla = 0;
    KOR_STATUS status = _KorParvoxRead(r.adapter, r.fla, &fla);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (sector == KOR_PARVOX_ERASE_DEVICE) {
        fla |= KOR_PARVOX_FLA_DEVICE_ERASE;
    } else if (sector >= kSectorLimit) {
        return KOR_INVALID_PARAMETER;
    } else {
        fla = (fla & ~(KOR_PARVOX_FLA_SECTOR_MASK << KOR_PARVOX_FLA_SECTOR_SHIFT)) |
              sector << KOR_PARVOX_FLA_SECTOR_SHIFT | KOR_PARVOX_FLA_SECTOR_ERASE;
    }
    uint32_t eec = 0;
    status = _KorParvoxRead(r.adapter, r.eec, &eec);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Writes stay disabled (field 00) while the flash erases.
    (void)_KorParvoxWrite(r.adapter, r.eec, eec & ~KOR_PARVOX_EEC_FWE_MASK);
    status = _KorParvoxWrite(r.adapter, r.fla, fla);
    bool done = false;
    for (uint32_t i = 0; status == KOR_SUCCESS && i < kErasePolls && !done; i++) {
        KorDelayMilliseconds(1);
        uint32_t value = KOR_PARVOX_FLA_BUSY;
        (void)_KorParvoxRead(r.adapter, r.fla, &value);
        if (value == PARVOX_REGISTER_GONE) {
            break;  // the adapter no longer answers
        }
        done = (value & KOR_PARVOX_FLA_BUSY) == 0;
    }
    (void)_KorParvoxWrite(r.adapter, r.eec, eec);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (!done) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqdEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    if (offset % kSector != 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquireFlashOwnership(handle, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Unable to acquire access!\n");
        return status;
    }
    bool held = true;
    const uint32_t first = offset / kSector;
    const uint32_t count = (uint32_t)(((uint64_t)size + kSector - 1) / kSector);
    for (uint32_t sector = first; sector < first + count; sector++) {
        status = _KorParvoxFlashEraseStep(handle, sector);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Unable to erase sector %x!\n", sector);
            break;
        }
        if (sector != 0 && sector % kSectorsPerHold == 0) {
            // Let the firmware reach the flash between groups of sectors.
            (void)KorReleaseFlashOwnership(handle);
            KorDelayMilliseconds(kHoldPauseMs);
            status = KorAcquireFlashOwnership(handle, 1);
            if (status != KOR_SUCCESS) {
                held = false;
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Lost flash access!\n");
                break;
            }
        }
    }
    if (held) {
        (void)KorReleaseFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorTqdEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = KorAcquireFlashOwnership(handle, 1);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorParvoxFlashEraseStep(handle, KOR_PARVOX_ERASE_DEVICE);
    (void)KorReleaseFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorTqdGetFlashVerifyStartOffset(KOR_ADAPTER_HANDLE /*handle*/, uint32_t* offset) {
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *offset += KOR_TQD_VERIFY_SKIP;
    return KOR_SUCCESS;
}

// ---- The module table ---------------------------------------------------------------------------------
bool _KorTqdIsFlashModuleSupported(KOR_ADAPTER_HANDLE /*handle*/, KOR_FLASH_MODULE_ID module) {
    uint16_t word = 0;
    return module == KOR_TQD_MODULE_SHADOW_RAM || _KorTqdPointerWord(module, &word);
}

KOR_STATUS _KorTqdGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE /*handle*/, KOR_FLASH_MODULE_ID module,
                                              uint32_t* word) {
    uint16_t pointer = 0;
    if (word == nullptr || !_KorTqdPointerWord(module, &pointer)) {
        return KOR_INVALID_PARAMETER;
    }
    *word = pointer;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqdGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TQD_MODULE_SHADOW_RAM) {
        Registers r;
        if (!_KorParvoxFlashRegisters(handle, &r)) {
            return KOR_INVALID_ADAPTER_HANDLE;
        }
        uint32_t eec = 0;
        const KOR_STATUS status = _KorParvoxRead(r.adapter, r.eec, &eec);
        if (status == KOR_SUCCESS) {
            *offset = (eec & PARVOX_EEC_SECTOR1_VALID) != 0 ? KOR_TQD_SHADOW_RAM_BANK : 0;
        }
        return status;
    }
    uint16_t word = 0;
    if (!_KorTqdPointerWord(module, &word)) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    const KOR_STATUS status = _KorTqdReadWord(handle, word, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (_KorTqdPointerCorrupt(pointer)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Shadow RAM pointer corrupted!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *offset = _KorTqdPointerBytes(pointer);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqdGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    if (size == nullptr || !_KorTqdIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    *size = _KorTqdNominalSize(module);
    if (module != KOR_TQD_MODULE_OPTION_ROM) {
        return KOR_SUCCESS;
    }
    uint32_t offset = 0;
    uint32_t flash = 0;
    KOR_STATUS status = _KorTqdGetFlashModuleOffset(handle, module, &offset);
    if (status == KOR_SUCCESS) {
        status = KorGetFlashSize(handle, &flash);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (flash < offset + *size) {
        *size = flash > offset ? flash - offset : 0;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Warning! OROM size decreased to 0x%x", *size);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqdGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               const uint8_t* image, uint32_t length, uint32_t* size) {
    if (module != KOR_TQD_MODULE_OPTION_ROM || image == nullptr) {
        return _KorTqdGetFlashModuleSize(handle, module, size);
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The option ROM is cut to the end of the image rather than of the flash.
    *size = KOR_TQD_OPTION_ROM_SIZE;
    const uint8_t* start = _KorTqdValidBank(image, length);
    if (start == nullptr) {
        return KOR_SUCCESS;
    }
    const uint16_t pointer = _KorTqdImageWord(start, kWordOptionRom);
    if (_KorTqdPointerCorrupt(pointer)) {
        return KOR_SUCCESS;
    }
    const uint32_t offset = _KorTqdPointerBytes(pointer);
    if (length < offset + *size) {
        *size = length > offset ? length - offset : 0;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Warning! OROM size decreased to 0x%x", *size);
    }
    return KOR_SUCCESS;
}

// ---- Modules in an image and on the device -----------------------------------------------------------
KOR_STATUS _KorTqdGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                          uint32_t length, uint8_t** start, uint32_t* size) {
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    uint32_t moduleSize = 0;
    if (!_KorTqdIsFlashModuleSupported(handle, module) || image == nullptr || start == nullptr || size == nullptr) {
        return status;
    }
    status = _KorTqdGetFlashModuleSizeFromBuffer(handle, module, image, length, &moduleSize);
    const uint8_t* bank = nullptr;
    if (status == KOR_SUCCESS && length < KOR_TQD_VERIFY_SKIP) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Given image is too small!\n");
        status = KOR_FLASH_IMAGE_BAD;
    } else if (status == KOR_SUCCESS && (bank = _KorTqdValidBank(image, length)) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "No valid Shadow RAM bank found in image!\n");
        status = KOR_FLASH_IMAGE_BAD;
    } else if (status == KOR_SUCCESS && module == KOR_TQD_MODULE_SHADOW_RAM) {
        *start = const_cast<uint8_t*>(bank);
        *size = moduleSize;
        return KOR_SUCCESS;
    } else if (status == KOR_SUCCESS) {
        uint16_t word = 0;
        (void)_KorTqdPointerWord(module, &word);
        const uint16_t pointer = _KorTqdImageWord(bank, word);
        if (_KorTqdPointerCorrupt(pointer)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Pointer for module %d is empty\n", module);
            *size = 0;
            status = KOR_FLASH_REGION_EMPTY;
        } else {
            const uint32_t offset = _KorTqdPointerBytes(pointer);
            if ((uint64_t)offset + moduleSize > length) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                              "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
                *size = 0;
                status = KOR_FLASH_IMAGE_BAD;
            } else {
                *start = image + offset;
                *size = moduleSize;
                return KOR_SUCCESS;
            }
        }
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqdGetModuleFromComboImage returned %x\n", status);
    return status;
}

KOR_STATUS _KorTqdReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length) {
    uint32_t size = 0;
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (buffer != nullptr && _KorTqdIsFlashModuleSupported(handle, module) &&
        _KorTqdGetFlashModuleSize(handle, module, &size) == KOR_SUCCESS && offset < size) {
        memset(buffer, 0xFF, length);
        if ((uint64_t)offset + length > size) {
            length = size - offset;
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                          "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d\n",
                          length);
        }
        uint32_t moduleOffset = 0;
        status = _KorTqdGetFlashModuleOffset(handle, module, &moduleOffset);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Requested to read Module=%d of size=0x%X from offset=0x%X\n", module,
                          length, offset);
            uint32_t flash = 0;
            if (KorGetFlashSize(handle, &flash) != KOR_SUCCESS ||
                (uint64_t)flash < (uint64_t)offset + length + moduleOffset) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Requested read region overlaps flash size!\n");
                status = KOR_INVALID_PARAMETER;
            } else {
                status = KorMemReadFlashData(handle, moduleOffset + offset, length, buffer, nullptr);
            }
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqdReadFlashModule returned %x\n", status);
    }
    return status;
}

KOR_STATUS _KorTqdWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                   uint32_t length) {
    // The option ROM and the PHY firmware are written in place; everything else into the free
    // area, which then becomes the module.
    const KOR_FLASH_MODULE_ID target = module == KOR_TQD_MODULE_OPTION_ROM || module == KOR_TQD_MODULE_PHY_FIRMWARE
                                           ? module
                                           : KOR_TQD_MODULE_FREE_AREA;
    uint32_t offset = 0;
    uint32_t size = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (_KorTqdGetFlashModuleOffset(handle, target, &offset) != KOR_SUCCESS) {
        status = KOR_RESOURCE_UNAVAILABLE;
    } else if (_KorTqdGetFlashModuleSize(handle, target, &size) != KOR_SUCCESS) {
        status = KOR_FLASH_IMAGE_BAD;
    } else if (length > size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Module too big for provisioning area.\n");
        status = KOR_FLASH_TOO_SMALL;
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing new image to free area\n");
        if (KorWriteFlashRegion(handle, data, length, offset, nullptr) != KOR_SUCCESS) {
            status = KOR_FLASH_WRITE_FAILED;
        }
    }
    if (status == KOR_SUCCESS && module != KOR_TQD_MODULE_SHADOW_RAM && module != KOR_TQD_MODULE_OPTION_ROM) {
        uint16_t moduleWord = 0;
        uint16_t targetWord = 0;
        (void)_KorTqdPointerWord(module, &moduleWord);
        (void)_KorTqdPointerWord(target, &targetWord);
        uint16_t modulePointer = 0;
        uint16_t targetPointer = 0;
        if (_KorTqdReadWord(handle, moduleWord, &modulePointer) != KOR_SUCCESS ||
            _KorTqdReadWord(handle, targetWord, &targetPointer) != KOR_SUCCESS) {
            status = KOR_EEPROM_READ_FAILED;
        } else if (_KorTqdWriteWord(handle, moduleWord, targetPointer) != KOR_SUCCESS ||
                   _KorTqdWriteWord(handle, targetWord, modulePointer) != KOR_SUCCESS) {
            status = KOR_EEPROM_WRITE_FAILURE;
        } else if (KorUpdateEepromChecksumAndCrc(handle) != KOR_SUCCESS) {
            status = KOR_CHECKSUM_CALCULATION_FAILED;
        }
    }
    if (status == KOR_SUCCESS && module == KOR_TQD_MODULE_PHY_FIRMWARE) {
        uint32_t state = 0;
        status = KorReadFlashControlState(handle, &state);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqdWriteFlashModule returned %x\n", status);
    }
    return status;
}

KOR_STATUS _KorTqdUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                    const uint8_t* data, uint32_t length) {
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t size = 0;
    if (!KorIsAdapterHandleValid(handle) || data == nullptr || length == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameters.\n");
        status = KOR_INVALID_PARAMETER;
    } else if (!_KorTqdIsFlashModuleSupported(handle, module)) {
        status = KOR_WRONG_MODULE_FOR_DEVICE;
    } else if (_KorTqdGetFlashModuleSize(handle, module, &size) != KOR_SUCCESS || size == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading module size.\n");
        status = KOR_FLASH_DOES_NOT_EXIST;
    } else {
        status = _KorParvoxWriteModuleRange(handle, module, size, offset, data, length, _KorTqdReadFlashModule,
                                            _KorTqdWriteFlashModule);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqdUpdateFlashModule returned %x\n", status);
    }
    return status;
}

namespace {

KOR_STATUS _KorTqdWriteProtectedFlashImageEx(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t length, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress) {
    KOR_FLASH_MODULE_ID modules[kProtectedLast + 1];
    uint32_t count = 0;
    for (KOR_FLASH_MODULE_ID m = kProtectedFirst; m <= kProtectedLast; m++) {
        if (_KorTqdIsFlashModuleSupported(handle, m)) {
            modules[count++] = m;
        }
    }
    if (progress != nullptr) {
        progress(0);
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t position = 0; position < count && status == KOR_SUCCESS; position++) {
        const KOR_FLASH_MODULE_ID module = modules[position];
        if (module == KOR_TQD_MODULE_OPTION_ROM && (flags & kSkipOptionRom) != 0) {
            continue;
        }
        uint8_t* start = nullptr;
        uint32_t size = 0;
        const KOR_STATUS found = _KorTqdGetModuleFromComboImage(handle, module, image, length, &start, &size);
        if (found == KOR_FLASH_REGION_EMPTY) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Warning: Empty module pointer %x\n", module);
            continue;
        }
        if (found != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Problem updating module %x\n", module);
            status = KOR_FLASH_IMAGE_BAD;
            break;
        }
        if (_KorTqdUpdateFlashModule(handle, module, 0, start, size) != KOR_SUCCESS) {
            status = kModuleUpdateFailed | module;
            break;
        }
        if (progress != nullptr) {
            progress((uint8_t)((position + 1) * 100 / count));
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqdWriteProtectedFlashImageEx returned %x\n", status);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorTqdWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                          KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle) || data == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid input\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* image = const_cast<uint8_t*>(data);
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t offset = 0;
    if (_KorTqdGetFlashModuleOffset(handle, KOR_TQD_MODULE_EMP_IMAGE, &offset) == KOR_SHADOW_RAM_POINTERS_CORRUPTED) {
        // No module can be found on the device: the whole image goes in as it is.
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Pointers corrupted\n");
        status = KorGenericWriteSharedFlashImage(handle, image, length, progress);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Generic write shared flash failed with %08X\n", status);
        }
    } else {
        status = _KorTqdWriteProtectedFlashImageEx(handle, image, length, flags, progress);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorTqdWriteProtectedFlashImageEx failed - %08X\n", status);
        }
        uint8_t* bank = nullptr;
        uint32_t size = 0;
        if (status == KOR_SUCCESS) {
            const KOR_STATUS found =
                _KorTqdGetModuleFromComboImage(handle, KOR_TQD_MODULE_SHADOW_RAM, image, length, &bank, &size);
            if (found == KOR_FLASH_REGION_EMPTY) {
                KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Warning: Empty module pointer %x\n", KOR_TQD_MODULE_SHADOW_RAM);
                status = KOR_FLASH_REGION_EMPTY;
            } else if (found != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Problem updating module %x\n", KOR_TQD_MODULE_SHADOW_RAM);
                status = KOR_FLASH_IMAGE_BAD;
            }
        }
        if (status == KOR_SUCCESS) {
            uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE(size));
            if (words == nullptr) {
                status = KOR_RESOURCE_ALLOCATION_FAILED;
            } else {
                for (uint32_t i = 0; i < size / 2; i++) {
                    words[i] = (uint16_t)(bank[2 * i] | bank[2 * i + 1] << 8);
                }
                KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing EEPROM portion of shared flash image.\n");
                // The device's swapped module pointers are kept (the slot's fifth argument
                // skips keeping them: 0).
                if (KorWriteSharedShadowRamImage(handle, words, size / 2, (flags & kSkipPrepare) != 0 ? 1 : 0, 0,
                                                 nullptr) != KOR_SUCCESS) {
                    status = KOR_EEPROM_WRITE_FAILURE;
                }
                KOR_FREE(words);
            }
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqdWriteSharedFlashImageEx returned %x\n", status);
    }
    return status;
}

// ---- The bit-banged SPI record ----------------------------------------------------------------
namespace {

constexpr uint32_t kSpiClock = 0x1;
constexpr uint32_t kSpiChipSelect = 0x2;
constexpr uint32_t kSpiDataOut = 0x4;
constexpr uint32_t kSpiDataIn = 0x8;
constexpr uint8_t kSpiDataInShift = 3;
constexpr uint32_t kGrantPolls = 10000;  // 100 us apart
constexpr uint32_t kGrantPollUs = 100;

// Request hook: read ownership of the flash, then the pins through the request bit. Without the
// ownership the pins are left alone and the access stops with its status.
KOR_STATUS _KorParvoxSpiRequest(void* opaque) {
    KorAdapter* adapter = static_cast<KorAdapter*>(opaque);
    const KOR_STATUS owned = KorAcquireFlashOwnership(adapter, 0);
    if (owned != KOR_SUCCESS && owned != KOR_NOT_IMPLEMENTED) {
        return owned;
    }
    Registers r;
    if (!_KorParvoxFlashRegisters(adapter, &r)) {
        (void)KorReleaseFlashOwnership(adapter);
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t fla = _KorParvoxReadOr(adapter, r.fla, 0);
    (void)_KorParvoxWrite(adapter, r.fla, fla | KOR_PARVOX_FLA_REQUEST);
    for (uint32_t poll = 0; poll < kGrantPolls; poll++) {
        if ((_KorParvoxReadOr(adapter, r.fla, 0) & KOR_PARVOX_FLA_GRANT) != 0) {
            break;
        }
        KorDelayMicroseconds(kGrantPollUs);
    }
    _KorSpiSetChipSelect(adapter, 1);
    _KorSpiSetDataOut(adapter, 0);
    _KorSpiLowerClock(adapter);
    return KOR_SUCCESS;
}

void _KorParvoxSpiRelease(void* opaque) {
    KorAdapter* adapter = static_cast<KorAdapter*>(opaque);
    Registers r;
    if (_KorParvoxFlashRegisters(adapter, &r)) {
        const uint32_t fla = _KorParvoxReadOr(adapter, r.fla, 0);
        (void)_KorParvoxWrite(adapter, r.fla, fla & ~KOR_PARVOX_FLA_REQUEST);
    }
    (void)KorReleaseFlashOwnership(adapter);
}

}  // namespace

void _KorParvoxInitFlashSpiRecord(KorAdapter* adapter) {
    Registers r;
    if (!_KorParvoxFlashRegisters(adapter, &r)) {
        return;
    }
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    info.SpiControlRegister = r.fla;
    info.SpiDataRegister = r.fla;
    info.ClockMask = kSpiClock;
    info.ChipSelectMask = kSpiChipSelect;
    info.DataOutMask = kSpiDataOut;
    info.DataInMask = kSpiDataIn;
    info.DataInShift = kSpiDataInShift;
    info.PreAccess = _KorParvoxSpiRequest;
    info.PostAccess = _KorParvoxSpiRelease;
}

void _KorParvoxInstallRegisterFlashOperations(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const KOR_MAC_TYPE macType = adapter->MacType;
    if (macType != KOR_MAC_TYPE_PARVOX_TQE && macType != KOR_MAC_TYPE_PARVOX_TQF_X &&
        macType != KOR_MAC_TYPE_PARVOX_TQF_A) {
        ops.EnableFlashWrites = _KorParvoxEnableFlashWrites;
        ops.DisableFlashWrites = _KorParvoxDisableFlashWrites;
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQB) {
        ops.AcquireFlashOwnership = _KorTqbAcquireFlashOwnership;
        ops.ReleaseFlashOwnership = _KorTqbReleaseFlashOwnership;
    } else if (macType != KOR_MAC_TYPE_PARVOX_TQA) {
        ops.AcquireFlashOwnership = _KorParvoxAcquireFlashOwnership;
        ops.ReleaseFlashOwnership = _KorParvoxReleaseFlashOwnership;
    }
    if (macType != KOR_MAC_TYPE_PARVOX_TQD) {
        return;
    }
    _KorTqdInstallFlashAccessOperations(ops);
    ops.EraseFlashRegion = _KorTqdEraseFlashRegion;
    ops.EraseFlashImage = _KorTqdEraseFlashImage;
    ops.GetFlashVerifyStartOffset = _KorTqdGetFlashVerifyStartOffset;
    ops.IsFlashModuleSupported = _KorTqdIsFlashModuleSupported;
    ops.GetFlashModulePointerOffset = _KorTqdGetFlashModulePointerOffset;
    ops.GetFlashModuleOffset = _KorTqdGetFlashModuleOffset;
    ops.GetFlashModuleSize = _KorTqdGetFlashModuleSize;
    ops.GetFlashModuleSizeFromBuffer = _KorTqdGetFlashModuleSizeFromBuffer;
    ops.GetModuleFromComboImage = _KorTqdGetModuleFromComboImage;
    ops.ReadFlashModule = _KorTqdReadFlashModule;
    ops.UpdateFlashModule = _KorTqdUpdateFlashModule;
    ops.WriteSharedFlashImageEx = _KorTqdWriteSharedFlashImageEx;
}
