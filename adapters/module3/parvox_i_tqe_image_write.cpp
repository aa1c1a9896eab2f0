// Tqe and the embedded generations: module writes and whole-image writes. The firmware owns
// the flash, so a module never goes straight into place: it is written into the first free
// area and the firmware, asked to apply it, authenticates the copy and puts it where the
// module lives. A new EMP image restarts the firmware, which then runs with its own shadow
// RAM; the device's words read before the write are put back afterwards.
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqe.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_osdep.h"

namespace {

constexpr KOR_FLASH_MODULE_ID kShadowRam = 0;
constexpr KOR_FLASH_MODULE_ID kOptionRom = 7;
constexpr KOR_FLASH_MODULE_ID kPhyFirmware = 9;
constexpr KOR_FLASH_MODULE_ID kEmpImage = 21;
constexpr KOR_FLASH_MODULE_ID kFreeArea = 30;
constexpr KOR_FLASH_MODULE_ID kProtectedFirst = 1;
constexpr KOR_FLASH_MODULE_ID kProtectedLast = 27;
// The shadow-RAM word that names the PHY firmware's version, and where a PHY firmware module
// carries it (high byte first).
constexpr uint32_t kWordPhyFirmwareVersion = 0x19;
constexpr uint32_t kPhyVersionHighAt = 1534;
constexpr uint32_t kPhyVersionLowAt = 1535;
// The PHY firmware restart: bit 6 of the flash-related register pulsed, then the PHY's loader
// control (bit 0 cleared) and firmware start (bit 0 set) in its vendor device.
constexpr uint32_t kPhyFirmwareResetBit = 0x40;
constexpr uint32_t kPhyVendorDevice = 30;
constexpr uint32_t kPhyLoaderControl = 0xC474;
constexpr uint32_t kPhyFirmwareStart = 0xC442;
constexpr uint32_t kPhyRestartSettleMs = 1000;
// Bit 9 of the SW/FW sync register: an image is being written into the free area.
constexpr uint32_t kImageUpdateMarker = 0x200;
// The words of the device that an image write keeps: the free-area pointer and the module size.
constexpr uint32_t kWordFreeAreaPointer = 0x40;

KOR_PARVOX_ADAPTER_INTERFACE* Context(KOR_ADAPTER_HANDLE handle) { return _KorParvoxGetContext(handle); }

uint32_t MarkerRegister(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    return parvox_map(&context->Hw, PARVOX_MAP_SW_FW_SYNC);
}

// Sets the marker for the time of the write, unless another writer holds it.
KOR_STATUS WriteIntoFreeArea(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length, uint32_t offset) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = Context(handle);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t reg = MarkerRegister(context);
    uint32_t marker = 0;
    if (KorReadMacRegister32(handle, reg, &marker) != KOR_SUCCESS) {
        return KOR_FLASH_WRITE_FAILED;
    }
    if ((marker & kImageUpdateMarker) != 0) {
        // Reading the register took its hardware semaphore: the value read goes back, which
        // frees it and leaves the other writer's marker.
        (void)_KorParvoxWrite(adapter, reg, marker);
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Another image update in progress, wait until it's finished and retry\n");
        return KOR_IMAGE_UPDATE_IN_PROGRESS;
    }
    (void)_KorParvoxWrite(adapter, reg, marker | kImageUpdateMarker);
    const KOR_STATUS written = KorWriteFlashRegion(handle, data, length, offset, nullptr);
    const uint32_t now = _KorParvoxReadOr(adapter, reg, marker | kImageUpdateMarker);
    (void)_KorParvoxWrite(adapter, reg, now & ~kImageUpdateMarker);
    return written == KOR_SUCCESS ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
}

// The bytes of an image's shadow RAM as words, low byte first, with the device's free-area
// pointer and module size in place of the image's.
KOR_STATUS DeviceFreeAreaWords(KOR_ADAPTER_HANDLE handle, uint16_t* words, uint32_t count) {
    for (uint32_t word = kWordFreeAreaPointer; word <= KOR_TQE_WORD_MODULE_SIZE && word < count; word++) {
        const KOR_STATUS status = KorReadEeprom16(handle, word, &words[word]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParvoxRestartPhyFirmware(KOR_ADAPTER_HANDLE handle, uint32_t* /*state*/) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = Context(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t reg = parvox_map(&context->Hw, PARVOX_MAP_GRC);
    const uint32_t value = _KorParvoxReadOr(adapter, reg, 0);
    (void)_KorParvoxWrite(adapter, reg, value | kPhyFirmwareResetBit);
    (void)_KorParvoxWrite(adapter, reg, value & ~kPhyFirmwareResetBit);
    // The PHY leaves its loader and starts the new firmware; a PHY that does not answer has
    // none to restart.
    uint16_t word = 0;
    if (KorReadPhyRegister16Ex(handle, kPhyVendorDevice, kPhyLoaderControl, &word) == KOR_SUCCESS) {
        (void)KorWritePhyRegister16Ex(handle, kPhyVendorDevice, kPhyLoaderControl, (uint16_t)(word & ~1u));
    }
    if (KorReadPhyRegister16Ex(handle, kPhyVendorDevice, kPhyFirmwareStart, &word) == KOR_SUCCESS) {
        (void)KorWritePhyRegister16Ex(handle, kPhyVendorDevice, kPhyFirmwareStart, (uint16_t)(word | 1u));
    }
    KorDelayMilliseconds(kPhyRestartSettleMs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqeWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                   uint32_t length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = Context(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (module == kPhyFirmware && context->Hw.mac.special_device != 0) {
        return KOR_SUCCESS;
    }
    if (!KorIsFlashModuleSupported(handle, module) || data == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t* saved = nullptr;
    uint32_t savedWords = 0;
    if (KorGetFlashModuleOffset(handle, kFreeArea, &offset) != KOR_SUCCESS) {
        status = KOR_RESOURCE_UNAVAILABLE;
    } else if (KorGetFlashModuleSize(handle, kFreeArea, &size) != KOR_SUCCESS) {
        status = KOR_FLASH_DOES_NOT_EXIST;
    } else if (length > size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Module too big for provisioning area.\n");
        status = KOR_FLASH_TOO_SMALL;
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Upgrading NVM module - redirecting writes to 1st free area\n");
    }
    if (status == KOR_SUCCESS && module == kEmpImage) {
        // The restarted firmware comes up with the shadow RAM of the image; the device's own
        // words go back once it runs.
        if ((status = KorGetEepromSize(handle, &savedWords)) == KOR_SUCCESS) {
            saved = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)savedWords * sizeof(uint16_t) + 2));
            status =
                saved == nullptr ? KOR_RESOURCE_ALLOCATION_FAILED : KorReadEepromBuffer16(handle, 0, savedWords, saved);
        }
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing new image to free area\n");
        status = WriteIntoFreeArea(handle, data, length, offset);
    }
    if (status == KOR_SUCCESS) {
        status = _KorParvoxHostIfFlashModuleUpdate(handle, module);
    }
    if (status == KOR_SUCCESS && module == kEmpImage) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Reverting MAC Address and RW words\n");
        status = KorWriteSharedShadowRamImage(handle, saved, savedWords, 1, 1, nullptr);
    }
    if (status == KOR_SUCCESS && module == kPhyFirmware && length > kPhyVersionLowAt) {
        const uint16_t version = (uint16_t)(data[kPhyVersionHighAt] << 8 | data[kPhyVersionLowAt]);
        uint32_t state = 0;
        if ((status = KorWriteEeprom16(handle, kWordPhyFirmwareVersion, version)) == KOR_SUCCESS) {
            status = KorReadFlashControlState(handle, &state);
        }
    }
    if (saved != nullptr) {
        KOR_FREE(saved);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeWriteFlashModule returned %x\n", status);
    }
    return status;
}

namespace {

// The module reads and writes of a Tqe module update; a failed write is a write failure,
// whatever the firmware answered.
KOR_STATUS _KorTqeReadWholeModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length) {
    return KorReadFlashModule(handle, module, offset, buffer, length);
}

KOR_STATUS _KorTqeWriteModuleForUpdate(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                       uint32_t length) {
    if (_KorTqeWriteFlashModule(handle, module, data, length) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error writing module %d.\n", module);
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqeUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                    const uint8_t* data, uint32_t length) {
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t size = 0;
    if (Context(handle) == nullptr || length == 0 || data == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameters.\n");
        status = KOR_INVALID_PARAMETER;
    } else if (!KorIsFlashModuleSupported(handle, module)) {
        status = KOR_INVALID_PARAMETER;
    } else if (KorGetFlashModuleSize(handle, module, &size) != KOR_SUCCESS || size == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading module size.\n");
        status = KOR_FLASH_DOES_NOT_EXIST;
    } else {
        status = _KorParvoxWriteModuleRange(handle, module, size, offset, data, length, _KorTqeReadWholeModule,
                                            _KorTqeWriteModuleForUpdate);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeUpdateFlashModule returned %x\n", status);
    }
    return status;
}

KOR_STATUS _KorTqeWriteProtectedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                             KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    if (Context(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* image = const_cast<uint8_t*>(data);
    KOR_FLASH_MODULE_ID modules[kProtectedLast + 1];
    uint32_t count = 0;
    for (KOR_FLASH_MODULE_ID m = kProtectedFirst; m <= kProtectedLast; m++) {
        if (KorIsFlashModuleSupported(handle, m)) {
            modules[count++] = m;
        }
    }
    if (progress != nullptr) {
        progress(0);
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t position = 0; position < count; position++) {
        const KOR_FLASH_MODULE_ID module = modules[position];
        if (module == kOptionRom && (flags & KOR_TQE_WRITE_SKIP_OPTION_ROM) != 0) {
            continue;
        }
        uint8_t* start = nullptr;
        uint32_t size = 0;
        const KOR_STATUS found = _KorTqeGetModuleFromComboImage(handle, module, image, length, &start, &size);
        if (found == KOR_FLASH_REGION_EMPTY) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Warning: Empty module pointer %x\n", module);
            continue;
        }
        if (found != KOR_SUCCESS || _KorTqeUpdateFlashModule(handle, module, 0, start, size) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Problem updating module %x\n", module);
            status = KOR_TQE_MODULE_UPDATE_FAILED | module;
            break;
        }
        if (progress != nullptr) {
            progress((uint8_t)((position + 1) * 100 / count));
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeWriteProtectedFlashImageEx returned %x\n", status);
    }
    return status;
}

KOR_STATUS _KorTqeWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                  KOR_PROGRESS_CALLBACK progress) {
    return _KorTqeWriteProtectedFlashImageEx(handle, image, length, 0, progress);
}

KOR_STATUS _KorTqeWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                          KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    if (Context(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if ((flags & KOR_TQE_WRITE_SKIP_VALIDATION) == 0 &&
        KorGetFlashAccessMode(handle) == KOR_TQE_FLASH_MODE_HOST_INTERFACE) {
        status = KorValidateImageForUpdate(handle, KOR_TQE_VALIDATE_ALL, data, length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeWriteSharedFlashImageEx returned %x\n", status);
            return status;
        }
    }
    uint8_t* image = const_cast<uint8_t*>(data);
    uint8_t* bank = nullptr;
    uint32_t size = 0;
    uint16_t* words = nullptr;
    if (_KorTqeGetModuleFromComboImage(handle, kShadowRam, image, length, &bank, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Problem updating module %x\n", kShadowRam);
        status = KOR_FLASH_IMAGE_BAD;
    } else if ((words = static_cast<uint16_t*>(KOR_ALLOCATE(size))) == nullptr) {
        status = KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint32_t count = size / 2;
    const uint8_t skipPrepare = (flags & KOR_TQE_WRITE_SKIP_PREPARE) != 0 ? 1 : 0;
    // The shadow RAM goes in before the modules and again after them: a module write reads
    // the device's words, and the EMP image's restart brings the firmware's own back.
    for (int pass = 0; pass < 2 && status == KOR_SUCCESS; pass++) {
        if (pass == 1) {
            status = _KorTqeWriteProtectedFlashImageEx(handle, image, length, flags, progress);
            if (status != KOR_SUCCESS) {
                break;
            }
        }
        for (uint32_t i = 0; i < count; i++) {
            words[i] = (uint16_t)(bank[2 * i] | bank[2 * i + 1] << 8);
        }
        if ((status = DeviceFreeAreaWords(handle, words, count)) != KOR_SUCCESS) {
            break;
        }
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing EEPROM portion of shared flash image.\n");
        if ((status = KorWriteSharedShadowRamImage(handle, words, count, skipPrepare, 0, nullptr)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Problem updating module %x\n", kShadowRam);
        }
    }
    if (words != nullptr) {
        KOR_FREE(words);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeWriteSharedFlashImageEx returned %x\n", status);
    }
    return status;
}
