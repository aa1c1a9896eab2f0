// Combo-image writes of the shadow-RAM parts (gqab, MAC type 70; gqag, 72): the modules taken
// out of an image, the option ROM written in place, the manageability firmware written into the
// free area and handed to the running firmware, which authenticates it and takes it over (it is
// never overwritten in place), the free-area pointer moved past it, and the shadow-RAM portion
// written last with the device's settings kept.
#include <cstring>
#include <span>

#include "kor_flash_verify.h"
#include "kor_flsw_flash.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"

namespace {

constexpr uint32_t kRegFirmwareUpdate = 0x12108;
constexpr uint32_t kFirmwareUpdateDone = 1u << 29;
constexpr uint32_t kFirmwareImageBad = 1u << 30;
constexpr uint32_t kFirmwareUpdateStart = 1u << 31;
constexpr uint32_t kAuthenticationPolls = 25;
constexpr uint32_t kAuthenticationPollMs = 200;
constexpr uint32_t kMinimumComboImage = 8192;
// The firmware module's word that sizes the mDNS area after it (gqab).
constexpr uint32_t kFirmwareMdnsSizeWord = 41;
constexpr KOR_STATUS kPreviousFirmwareUpdateFailed = 0xC86A203A;
constexpr KOR_STATUS kDumpNotDone = 0xC86A2FFF;
// The gPHY reload of gqag: MDI configuration, the MMD registers of the clause-22 access.
constexpr uint32_t kRegMdicnfg = 0xE04;
constexpr uint32_t kPhyMmd1eE = 0x1E000E;
constexpr uint32_t kPhyMmdControl = 13;
constexpr uint32_t kPhyMmdData = 14;
constexpr KOR_STATUS kHardwareFailure = 0xC86A2019;

KorAdapter* _KorTremixWriteAdapter(KOR_ADAPTER_HANDLE handle, KOR_TREMIX_ADAPTER_INTERFACE** context = nullptr) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* found = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &found)) {
        return nullptr;
    }
    if (context != nullptr) {
        *context = found;
    }
    return adapter;
}

bool _KorTremixModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, bool gqag) {
    return gqag ? _KorGqagIsFlashModuleSupported(handle, module) : _KorGqabIsFlashModuleSupported(handle, module);
}

KOR_STATUS _KorTremixModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset, bool gqag) {
    return gqag ? _KorGqagGetFlashModuleOffset(handle, module, offset)
                : _KorGqabGetFlashModuleOffset(handle, module, offset);
}

KOR_STATUS _KorTremixModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size, bool gqag) {
    return gqag ? _KorGqagGetFlashModuleSize(handle, module, size) : _KorGqabGetFlashModuleSize(handle, module, size);
}

KOR_STATUS _KorTremixImageWordOf(const uint8_t* image, uint32_t length, uint32_t word, uint16_t* value) {
    if ((uint64_t)word * 2 + 2 > length) {
        return KOR_FLASH_IMAGE_BAD;
    }
    *value = (uint16_t)(image[2 * word] | image[2 * word + 1] << 8);
    return KOR_SUCCESS;
}

void _KorTremixProgress(KOR_PROGRESS_CALLBACK progress, uint32_t percent) {
    if (progress != nullptr) {
        progress(percent);
    }
}

}  // namespace

// ---- Modules out of an image -----------------------------------------------------------------------

namespace {

KOR_STATUS _KorTremixGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                             uint32_t length, uint8_t** start, uint32_t* size, bool gqag) {
    const char* failure = gqag ? "Error: _KorGqagGetModuleFromComboImage returned %x\n"
                               : "Error: _KorGqabGetModuleFromComboImage returned %x\n";
    if (image == nullptr || start == nullptr || size == nullptr || _KorTremixWriteAdapter(handle) == nullptr ||
        !_KorTremixModuleSupported(handle, module, gqag)) {
        return KOR_INVALID_PARAMETER;
    }
    *start = nullptr;
    KOR_STATUS status = gqag ? _KorGqagGetFlashModuleSizeFromBuffer(handle, module, image, length, size)
                             : _KorGqabGetFlashModuleSizeFromBuffer(handle, module, image, length, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
        return status;
    }
    if (!gqag && module == KOR_TREMIX_MODULE_SHADOW_RAM && length < kMinimumComboImage) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Given image is too small!\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_FLASH_IMAGE_BAD);
        return KOR_FLASH_IMAGE_BAD;
    }
    uint32_t offset = 0;
    KOR_STATUS answer = KOR_SUCCESS;
    const bool devicePlace = module == KOR_TREMIX_MODULE_OPTION_ROM || (gqag && module == KOR_TREMIX_MODULE_FIRMWARE);
    if (devicePlace) {
        status = _KorTremixModuleOffset(handle, module, &offset, gqag);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
            return status;
        }
        // The firmware right at 0x2000 leaves no room for an option ROM.
        if (length >= 2 * KOR_TREMIX_WORD_FIRMWARE_POINTER + 2 &&
            (image[2 * KOR_TREMIX_WORD_FIRMWARE_POINTER] | image[2 * KOR_TREMIX_WORD_FIRMWARE_POINTER + 1] << 8) ==
                0x8002) {
            answer = KOR_FLASH_REGION_EMPTY;
        }
    } else {
        status = gqag ? _KorGqagGetModuleOffsetFromBuffer(handle, module, image, length, &offset)
                      : _KorGqabGetModuleOffsetFromBuffer(handle, module, image, length, &offset);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
            return status;
        }
    }
    if ((uint64_t)offset + *size > length) {
        *size = 0;
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_FLASH_IMAGE_BAD);
        return KOR_FLASH_IMAGE_BAD;
    }
    if (offset >= length) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Corrupted image detected! ModuleOffset exceeds buffer size\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_FLASH_IMAGE_BAD);
        return KOR_FLASH_IMAGE_BAD;
    }
    *start = image + offset;
    if (answer != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, answer);
    }
    return answer;
}

}  // namespace

KOR_STATUS _KorGqabGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                           uint32_t length, uint8_t** start, uint32_t* size) {
    return _KorTremixGetModuleFromComboImage(handle, module, image, length, start, size, false);
}

KOR_STATUS _KorGqagGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                           uint32_t length, uint8_t** start, uint32_t* size) {
    return _KorTremixGetModuleFromComboImage(handle, module, image, length, start, size, true);
}

// ---- One module ----------------------------------------------------------------------------------

KOR_STATUS _KorGqabWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                    const uint8_t* data, uint32_t length) {
    KorAdapter* adapter = _KorTremixWriteAdapter(handle);
    const bool gqag = adapter != nullptr && adapter->MacType == 72;
    if (adapter == nullptr || data == nullptr || length == 0 || !_KorTremixModuleSupported(handle, module, gqag)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash module not supported.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (module != KOR_TREMIX_MODULE_FIRMWARE && module != KOR_TREMIX_MODULE_SECURED) {
        status = KorWriteFlashRegion(handle, data, length, offset, nullptr);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Writing flash region failed.\n");
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n", status);
        }
        return status;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Upgrading EMP Image - redirecting writes to 1st free area\n");
    if ((_KorTremixReadOr(adapter, kRegFirmwareUpdate, 0) & kFirmwareUpdateDone) == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Previous FW update not succeeded.\n");
        status = kPreviousFirmwareUpdateFailed;
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n", status);
        return status;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Previous FW update succeeded.\n");
    if ((_KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & KOR_TREMIX_EECD_DUMP_GOOD) == 0) {
        // The firmware's last copy of the shadow RAM did not finish: nothing is written, and the
        // caller learns that the update did not happen.
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Previous EEPROM dump not succeeded.\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n", kDumpNotDone);
        return kDumpNotDone;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Previous EEPROM dump succeeded.\n");
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Storing current MAC address.\n");
    uint8_t mac[6] = {};
    status = KorReadMacAddressFromEeprom(handle, 0, mac);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Cannot read MAC address!\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n", status);
        return status;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Writing new image to free area\n");
    status = KorWriteFlashRegion(handle, data, length, offset, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Writing flash region failed.\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n", status);
        return status;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Triggering the update\n");
    const uint32_t control = _KorTremixReadOr(adapter, kRegFirmwareUpdate, 0);
    (void)_KorTremixWrite(adapter, kRegFirmwareUpdate, (control & ~kFirmwareUpdateDone) | kFirmwareUpdateStart);
    KorDelayMilliseconds(kAuthenticationPollMs);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Waiting for authentication\n");
    for (uint32_t poll = 0; poll < kAuthenticationPolls; ++poll) {
        const uint32_t value = _KorTremixReadOr(adapter, kRegFirmwareUpdate, 0);
        if ((value & kFirmwareUpdateDone) != 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "FW Image authentication finished.\n");
            if ((value & kFirmwareImageBad) != 0) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Bad FW image!\n");
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n",
                              KOR_MODULE_AUTHENTICATION_FAILED);
                return KOR_MODULE_AUTHENTICATION_FAILED;
            }
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "FW image authenticated.\n");
            if (!gqag) {
                KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Reverting MAC Address\n");
                status = KorWriteMacAddressToEeprom(handle, 0, mac);
                if (status != KOR_SUCCESS) {
                    return status;
                }
            }
            return KorUpdateEepromChecksumAndCrc(handle);
        }
        KorDelayMilliseconds(kAuthenticationPollMs);
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "FW authentication timeout.\n");
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: _KorGqabWriteFlashModule returned %x\n", KOR_FIRMWARE_NOT_ACTIVATED);
    return KOR_FIRMWARE_NOT_ACTIVATED;
}

namespace {

KOR_STATUS _KorTremixUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                       const uint8_t* data, uint32_t length, bool gqag) {
    const char* failure =
        gqag ? "Error: _KorGqagUpdateFlashModule returned %x\n" : "Error: _KorGqabUpdateFlashModule returned %x\n";
    if (_KorTremixWriteAdapter(handle) == nullptr || !_KorTremixModuleSupported(handle, module, gqag)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Flash module not supported.\n");
        return KOR_INVALID_PARAMETER;
    }
    // Only whole modules are written: a write inside a module would need its current contents
    // merged in, which no caller asks for.
    if (offset != 0 || data == nullptr || length == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_INVALID_PARAMETER);
        return KOR_INVALID_PARAMETER;
    }
    auto* copy = static_cast<uint8_t*>(KOR_ALLOCATE(length));
    if (copy == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_RESOURCE_ALLOCATION_FAILED);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, data, length);
    const bool intoFreeArea = module == KOR_TREMIX_MODULE_FIRMWARE || (gqag && module == KOR_TREMIX_MODULE_SECURED);
    uint32_t place = 0;
    KOR_STATUS status =
        _KorTremixModuleOffset(handle, intoFreeArea ? KOR_TREMIX_MODULE_FREE_AREA : module, &place, gqag);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get flash module offset.\n");
    } else {
        status = _KorGqabWriteFlashModule(handle, module, place, copy, length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error writing module %d.\n", (int)module);
        }
    }
    KOR_FREE(copy);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorGqabUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                     const uint8_t* data, uint32_t length) {
    return _KorTremixUpdateFlashModule(handle, module, offset, data, length, false);
}

KOR_STATUS _KorGqagUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                     const uint8_t* data, uint32_t length) {
    return _KorTremixUpdateFlashModule(handle, module, offset, data, length, true);
}

// ---- The protected part of a combo image: option ROM and firmware ------------------------------------

namespace {

// Where the new firmware goes: at the nearer of the image's firmware and free-area places,
// unless that would overlap the running firmware; then after both, room permitting.
KOR_STATUS _KorTremixPlaceFirmware(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, uint32_t current, uint32_t nearest,
                                   uint32_t newSize, uint32_t mdns, bool gqag, uint32_t* place) {
    if (current - nearest >= newSize) {
        *place = nearest;
        return KOR_SUCCESS;
    }
    uint32_t currentSize = 0;
    if (_KorTremixModuleSize(handle, gqag ? KOR_TREMIX_MODULE_SECURED : KOR_TREMIX_MODULE_FIRMWARE, &currentSize,
                             gqag) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get flash module size.\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    const uint64_t afterCurrent = (uint64_t)current + currentSize;
    const uint64_t afterNew = (uint64_t)nearest + newSize;
    const uint64_t candidate = afterCurrent > afterNew ? afterCurrent : afterNew;
    const uint32_t flash = adapter->FlashInfo.WindowSize;
    if (flash == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get correct flash size\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (candidate + mdns + newSize > flash) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash device too small\n");
        return KOR_FLASH_TOO_SMALL;
    }
    *place = (uint32_t)candidate;
    return KOR_SUCCESS;
}

// Writes the new firmware (module 21, or gqag's secured module 37) and moves the free area.
KOR_STATUS _KorTremixWriteFirmware(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, uint8_t* image, uint32_t length,
                                   const uint8_t* module, uint32_t newSize, bool gqag) {
    const KOR_FLASH_MODULE_ID id = gqag ? KOR_TREMIX_MODULE_SECURED : KOR_TREMIX_MODULE_FIRMWARE;
    uint32_t current = 0;
    if (_KorTremixModuleOffset(handle, id, &current, gqag) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get flash module offset.\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    uint32_t inImage = 0;
    uint32_t freeInImage = 0;
    KOR_STATUS status = gqag ? _KorGqagGetModuleOffsetFromBuffer(handle, id, image, length, &inImage)
                             : _KorGqabGetModuleOffsetFromBuffer(handle, id, image, length, &inImage);
    if (status == KOR_SUCCESS) {
        status =
            gqag ? _KorGqagGetModuleOffsetFromBuffer(handle, KOR_TREMIX_MODULE_FREE_AREA, image, length, &freeInImage)
                 : _KorGqabGetModuleOffsetFromBuffer(handle, KOR_TREMIX_MODULE_FREE_AREA, image, length, &freeInImage);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get flash module offset from buffer.\n");
        return status;
    }
    uint32_t nearest = inImage < freeInImage ? inImage : freeInImage;
    uint32_t mdns = 0;
    if (!gqag) {
        const uint32_t at = 2 * kFirmwareMdnsSizeWord;
        const uint16_t word = at + 1 < newSize ? (uint16_t)(module[at] | module[at + 1] << 8) : 0xFFFF;
        if (_KorTremixPointerIsEmpty(word)) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "mDNS size is incorrect\n");
        } else {
            mdns = word;
        }
    }
    uint32_t place = 0;
    status = _KorTremixPlaceFirmware(handle, adapter, current, nearest, newSize, mdns, gqag, &place);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "New FW pointer: %x\n", place);
    status = KorWriteEeprom16(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER,
                              (uint16_t)(place / KOR_TREMIX_POINTER_UNIT | KOR_TREMIX_POINTER_IN_UNITS));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "New FPA pointer write failed.\n");
        return status;
    }
    status = gqag ? _KorGqagUpdateFlashModule(handle, id, 0, module, newSize)
                  : _KorGqabUpdateFlashModule(handle, id, 0, module, newSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem updating module %x\n", id);
        return status;
    }
    if (nearest == place) {
        nearest += newSize;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "New FPA pointer: %x\n", nearest);
    status = KorWriteEeprom16(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER,
                              (uint16_t)(nearest / KOR_TREMIX_POINTER_UNIT | KOR_TREMIX_POINTER_IN_UNITS));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Writing FPA pointer failed.\n");
        return status;
    }
    status = KorWriteEeprom16(handle, KOR_TREMIX_WORD_FREE_AREA_SIZE, (uint16_t)(newSize / KOR_TREMIX_POINTER_UNIT));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Writing new FPA size failed.\n");
    }
    return status;
}

KOR_STATUS _KorGqabWriteProtectedFlashImageEx(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t length,
                                              uint32_t flags, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorTremixWriteAdapter(handle);
    _KorTremixProgress(progress, 0);
    // 1. The option ROM, now when it fits the device's area, else after the firmware.
    bool oromDone = true;
    uint8_t* orom = nullptr;
    uint32_t oromSize = 0;
    if (_KorGqabIsFlashModuleSupported(handle, KOR_TREMIX_MODULE_OPTION_ROM) &&
        (flags & KOR_SHARED_IMAGE_FLAG_SKIP_OPTION_ROM) == 0) {
        const KOR_STATUS found =
            _KorGqabGetModuleFromComboImage(handle, KOR_TREMIX_MODULE_OPTION_ROM, image, length, &orom, &oromSize);
        if (found == KOR_FLASH_REGION_EMPTY) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Warning: Empty module pointer %x\n", KOR_TREMIX_MODULE_OPTION_ROM);
            orom = nullptr;
        } else if (found != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem getting module %x from combo image\n",
                          KOR_TREMIX_MODULE_OPTION_ROM);
            return found;
        } else {
            uint32_t area = 0;
            const KOR_STATUS sized = _KorGqabGetFlashModuleSize(handle, KOR_TREMIX_MODULE_OPTION_ROM, &area);
            if (sized != KOR_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Could not get module size: %x\n", sized);
                return sized;
            }
            if (oromSize <= area) {
                const KOR_STATUS written =
                    _KorGqabUpdateFlashModule(handle, KOR_TREMIX_MODULE_OPTION_ROM, 0, orom, oromSize);
                if (written != KOR_SUCCESS) {
                    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem updating module %x\n",
                                  KOR_TREMIX_MODULE_OPTION_ROM);
                    return written;
                }
            } else {
                oromDone = false;
            }
        }
    }
    if (oromDone) {
        _KorTremixProgress(progress, 30);
    }
    // 2. The firmware.
    uint8_t* firmware = nullptr;
    uint32_t firmwareSize = 0;
    KOR_STATUS status =
        _KorGqabGetModuleFromComboImage(handle, KOR_TREMIX_MODULE_FIRMWARE, image, length, &firmware, &firmwareSize);
    if (status == KOR_FLASH_REGION_EMPTY) {
        // An image without firmware still owes a pending option ROM; it is not dropped.
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Warning: Empty module pointer %x\n", KOR_TREMIX_MODULE_FIRMWARE);
        if (!oromDone) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Option ROM does not fit the device's area\n");
            return KOR_FLASH_TOO_SMALL;
        }
        return KOR_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem getting module %x from combo image\n",
                      KOR_TREMIX_MODULE_FIRMWARE);
        return status;
    }
    status = _KorTremixWriteFirmware(handle, adapter, image, length, firmware, firmwareSize, false);
    if (status != KOR_SUCCESS) {
        return status;
    }
    _KorTremixProgress(progress, oromDone ? 70 : 40);
    // 3. A pending option ROM: the firmware's move may have left it room.
    if (!oromDone) {
        status = _KorGqabUpdateFlashModule(handle, KOR_TREMIX_MODULE_OPTION_ROM, 0, orom, oromSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem updating module %x\n", KOR_TREMIX_MODULE_OPTION_ROM);
            return status;
        }
        _KorTremixProgress(progress, 70);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqagWriteProtectedFlashImageEx(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t length,
                                              uint32_t /*flags*/, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorTremixWriteAdapter(handle);
    _KorTremixProgress(progress, 0);
    uint32_t inImage = 0;
    uint32_t onDevice = 0;
    const uint32_t head = length < 2048 ? length : 2048;
    if (_KorGqagGetFlashModuleSizeFromBuffer(handle, KOR_TREMIX_MODULE_SECURED, image, head, &inImage) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get secured module size from buffer.\n");
        return KOR_FLASH_INDEX_BAD;
    }
    const KOR_STATUS sized = _KorGqagGetFlashModuleSize(handle, KOR_TREMIX_MODULE_SECURED, &onDevice);
    if (sized != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Could not get module size: %x\n", sized);
        return sized;
    }
    if (inImage != onDevice) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "Error: Secured module size from buffer does not match Current secured module size\n");
        return KOR_FLASH_INDEX_BAD;
    }
    _KorTremixProgress(progress, 30);
    uint8_t* secured = nullptr;
    uint32_t securedSize = 0;
    KOR_STATUS status =
        _KorGqagGetModuleFromComboImage(handle, KOR_TREMIX_MODULE_SECURED, image, length, &secured, &securedSize);
    if (status == KOR_FLASH_REGION_EMPTY) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Warning: Empty module pointer %x\n", KOR_TREMIX_MODULE_SECURED);
        return KOR_NVM_UPDATE_FAILED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem getting module %x from combo image\n",
                      KOR_TREMIX_MODULE_SECURED);
        return status;
    }
    status = _KorTremixWriteFirmware(handle, adapter, image, length, secured, securedSize, true);
    if (status == KOR_SUCCESS) {
        _KorTremixProgress(progress, 70);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorGqagReloadGphyImage(KOR_ADAPTER_HANDLE handle) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    KorAdapter* adapter = _KorTremixWriteAdapter(handle, &context);
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Enter %s\n", "_KorGqagReloadGphyImage");
    if (adapter == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid input\n");
        return KOR_INVALID_PARAMETER;
    }
    gemlo_hw* hw = &context->Hw;
    uint16_t value = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (_KorTremixWrite(adapter, kRegMdicnfg, 0) != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: failed to write MDICNFG\n");
            return kHardwareFailure;
        }
        KorDelayMicroseconds(100);
        int32_t phy = gemlo_read_phy_reg(hw, kPhyMmd1eE, &value);
        if (phy != 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: failed to read PHY MMD 1E.E register\n");
            return (KOR_STATUS)phy;
        }
        phy = gemlo_write_phy_reg(hw, kPhyMmdData, 0x0600);
        if (phy != 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: failed to write to MMDAAD register\n");
            return (KOR_STATUS)phy;
        }
        phy = gemlo_read_phy_reg(hw, kPhyMmdData, &value);
        if (phy != 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: failed to read from MMDAAD register\n");
            return (KOR_STATUS)phy;
        }
    }
    if (_KorTremixWrite(adapter, kRegMdicnfg, 0) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: failed to write to MDICNFG\n");
        return kHardwareFailure;
    }
    KorDelayMicroseconds(100);
    const bool ok =
        gemlo_write_phy_reg(hw, kPhyMmdControl, 0x0000) == 0 && gemlo_write_phy_reg(hw, kPhyMmdData, 0x0000) == 0 &&
        gemlo_write_phy_reg(hw, kPhyMmdControl, 0x4000) == 0 && gemlo_read_phy_reg(hw, kPhyMmdData, &value) == 0 &&
        gemlo_write_phy_reg(hw, kPhyMmdData, 0x8000) == 0 && gemlo_read_phy_reg(hw, kPhyMmdData, &value) == 0;
    if (!ok) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: failed to execute third part of PHY access\n");
        return kHardwareFailure;
    }
    return KOR_SUCCESS;
}

// ---- The whole combo image ----------------------------------------------------------------------------

namespace {

KOR_STATUS _KorTremixWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* constImage, uint32_t length,
                                             KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress, bool gqag) {
    const char* failure = gqag ? "Error: _KorGqagWriteSharedFlashImageEx returned %x\n"
                               : "Error: _KorGqabWriteSharedFlashImageEx returned %x\n";
    if (_KorTremixWriteAdapter(handle) == nullptr || constImage == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid input\n");
        return KOR_INVALID_PARAMETER;
    }
    // The module look-ups hand out pointers into the image; nothing here writes through them.
    uint8_t* image = const_cast<uint8_t*>(constImage);
    KOR_STATUS status = gqag ? _KorGqagWriteProtectedFlashImageEx(handle, image, length, flags, progress)
                             : _KorGqabWriteProtectedFlashImageEx(handle, image, length, flags, progress);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      gqag ? "_KorGqagWriteProtectedFlashImageEx failed - %08X\n"
                           : "_KorGqabWriteProtectedFlashImageEx failed - %08X\n",
                      status);
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
        return status;
    }
    uint8_t* shadow = nullptr;
    uint32_t shadowSize = 0;
    status = _KorTremixGetModuleFromComboImage(handle, KOR_TREMIX_MODULE_SHADOW_RAM, image, length, &shadow,
                                               &shadowSize, gqag);
    if (status == KOR_FLASH_REGION_EMPTY) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Warning: Empty module pointer %x\n", KOR_TREMIX_MODULE_SHADOW_RAM);
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
        return status;
    }
    if (status != KOR_SUCCESS || shadow == nullptr || shadowSize < 2 * (KOR_TREMIX_WORD_FREE_AREA_SIZE + 1)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem updating module %x\n", KOR_TREMIX_MODULE_SHADOW_RAM);
        status = status != KOR_SUCCESS ? status : KOR_FLASH_IMAGE_BAD;
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
        return status;
    }
    const uint32_t words = shadowSize / 2;
    auto* buffer = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)words * sizeof(uint16_t)));
    if (buffer == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_RESOURCE_ALLOCATION_FAILED);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < words; ++i) {
        buffer[i] = (uint16_t)(shadow[2 * i] | shadow[2 * i + 1] << 8);
    }
    // The free area as the firmware write just left it, not as the image has it; and the
    // firmware pointer the hand-over moved, which the image's word would point back at the old
    // module.
    status = KorReadEeprom16(handle, KOR_TREMIX_WORD_FIRMWARE_POINTER, &buffer[KOR_TREMIX_WORD_FIRMWARE_POINTER]);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER, &buffer[KOR_TREMIX_WORD_FREE_AREA_POINTER]);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, KOR_TREMIX_WORD_FREE_AREA_SIZE, &buffer[KOR_TREMIX_WORD_FREE_AREA_SIZE]);
    }
    // gqag's option-ROM and secured-module pointers follow its firmware the same way.
    if (status == KOR_SUCCESS && gqag && words > KOR_TREMIX_WORD_SECURED_POINTER_NO_OROM) {
        status = KorReadEeprom16(handle, KOR_TREMIX_WORD_OROM_POINTER, &buffer[KOR_TREMIX_WORD_OROM_POINTER]);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(handle, KOR_TREMIX_WORD_SECURED_POINTER_NO_OROM,
                                     &buffer[KOR_TREMIX_WORD_SECURED_POINTER_NO_OROM]);
        }
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Writing EEPROM portion of shared flash image.\n");
        status = KorWriteEepromImage(handle, buffer, words,
                                     (uint8_t)((flags & KOR_SHARED_IMAGE_FLAG_SHADOW_RAM) != 0 ? 1 : 0), nullptr);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem updating module %x Status %08X\n",
                          KOR_TREMIX_MODULE_SHADOW_RAM, status);
        }
    }
    KOR_FREE(buffer);
    if (status == KOR_SUCCESS && gqag) {
        _KorTremixProgress(progress, 80);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Reloading gPHY image\n");
        status = _KorGqagReloadGphyImage(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Problem reloading gPHY image\n");
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
        return status;
    }
    _KorTremixProgress(progress, 100);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorGqabWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                           KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    return _KorTremixWriteSharedFlashImageEx(handle, image, length, flags, progress, false);
}

KOR_STATUS _KorGqagWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                           KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    return _KorTremixWriteSharedFlashImageEx(handle, image, length, flags, progress, true);
}

KOR_STATUS _KorGqabWriteFlashImageRaw(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                      KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorTremixWriteAdapter(handle);
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorGqabWriteFlashImage\n");
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flash = 0;
    const KOR_STATUS sized = KorGetFlashSize(handle, &flash);
    if (sized != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash size cannot be defined\n");
        return sized;
    }
    if (image == nullptr || length == 0 || length > flash) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash image doesn't fit flash device\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if ((flags & KOR_FLASH_WRITE_NO_MAC_PRESERVATION) == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "MAC address preservation not supported.\n");
        return KOR_NOT_IMPLEMENTED;
    }
    if ((flags & KOR_FLASH_WRITE_NO_ERASE) == 0) {
        const KOR_STATUS erased = KorEraseFlashImage(handle);
        if (erased != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash region cannot be erased\n");
            return erased;
        }
    }
    const KOR_STATUS written = _KorFlswWriteFlashData(handle, 0, length, image, progress);
    if (written != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash region cannot be written\n");
    }
    return written;
}

KOR_STATUS _KorGqabWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                   KOR_PROGRESS_CALLBACK progress) {
    return _KorGqabWriteFlashImageRaw(handle, image, length, KOR_FLASH_WRITE_NO_MAC_PRESERVATION, progress);
}

// ---- Verification -----------------------------------------------------------------------------------

namespace {

// Shadow-RAM words the verification leaves out: the device's own addresses, pointers and
// checksums, which an update keeps or makes anew.
constexpr uint16_t kGqabVerifySkip[] = {0x00, 0x01, 0x02, 0x0A, 0x10, 0x11, 0x12, 0x30, 0x31, 0x37, 0x3F, 0x40, 0x41};
constexpr uint16_t kGqagVerifySkip[] = {0x00, 0x01, 0x02, 0x03, 0x08, 0x09, 0x0D, 0x0E, 0x10, 0x11, 0x12, 0x17, 0x20,
                                        0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2A, 0x2B, 0x2C, 0x2D, 0x2F, 0x30,
                                        0x31, 0x34, 0x35, 0x37, 0x38, 0x39, 0x3A, 0x3C, 0x3D, 0x3F, 0x40, 0x41, 0x44,
                                        0x45, 0x46, 0x47, 0x48, 0x4A, 0x50, 0x51,
                                        // the secured-module pointers, which the shadow-RAM
                                        // writer keeps as the device's like 0x10 and 0x4A
                                        0x7F0, 0x7F1};
constexpr uint32_t kGqabSkippedBytes[] = {0x1F3, 0x1F8};
constexpr uint32_t kVpdWord = 0x2F;
constexpr uint32_t kVpdBytes = 1024;
constexpr uint32_t kAltMacBytes = 6;

bool _KorTremixVerifySkips(uint32_t byte, bool gqag, uint16_t vpd, uint16_t altMac) {
    const uint32_t word = byte / 2;
    for (uint16_t w : gqag ? std::span<const uint16_t>(kGqagVerifySkip) : std::span<const uint16_t>(kGqabVerifySkip)) {
        if (w == word) {
            return true;
        }
    }
    if (!gqag && (byte == kGqabSkippedBytes[0] || byte == kGqabSkippedBytes[1])) {
        return true;
    }
    if (vpd != 0xFFFF && byte >= 2u * vpd && byte < 2u * vpd + kVpdBytes) {
        return true;
    }
    return altMac != 0xFFFF && byte >= 2u * altMac && byte < 2u * altMac + kAltMacBytes;
}

// Compares [flashAt, flashAt + count) of the flash with the image from imageAt, reading the
// flash in bursts of whole dwords (the bytes of a partial dword at either end one by one).
KOR_STATUS _KorTremixCompareFlash(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t imageAt, uint32_t flashAt,
                                  uint32_t count, uint32_t* failing, KOR_STATUS differ) {
    constexpr uint32_t kChunk = 4096;
    uint32_t dwords[kChunk / 4];
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = flashAt + done;
        uint32_t length = count - done < kChunk ? count - done : kChunk;
        bool burst = at % 4 == 0 && length >= 4;
        if (burst) {
            length -= length % 4;
            burst = _KorFlswReadFlashData(handle, at, length, dwords, nullptr) == KOR_SUCCESS;
        } else {
            length = 1;
        }
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t value = 0;
            if (burst) {
                value = (uint8_t)(dwords[i / 4] >> (8 * (i % 4)));
            } else if (KorReadFlash8(handle, at + i, &value) != KOR_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash read error at offset 0x%x\n", at + i);
                *failing = at + i;
                return KOR_FLASH_READ_FAILED;
            }
            if (value != image[imageAt + done + i]) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash verify error at offset 0x%x\n", at + i);
                *failing = at + i;
                return differ;
            }
        }
        done += length;
    }
    return KOR_SUCCESS;
}

// The handle, its adapter, the image and its length (at most the flash window).
KOR_STATUS _KorTremixCheckVerifyArguments(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                          KorAdapter** adapterOut) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid Adapter Handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorTremixWriteAdapter(handle);
    if (adapter == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid adapter structure\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Buffer is null pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (length == 0 || length > adapter->FlashInfo.WindowSize) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid buffer length\n");
        return KOR_INVALID_PARAMETER;
    }
    *adapterOut = adapter;
    return KOR_SUCCESS;
}

// 1. The shadow RAM: the device's valid bank, read whole, against the image's valid bank, byte
// by byte but for the words left out (the VPD and alternate MAC areas named by the device's
// pointer words among them).
KOR_STATUS _KorTremixVerifyShadowRam(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* out,
                                     KOR_PROGRESS_CALLBACK progress, bool gqag) {
    uint16_t vpd = 0;
    uint16_t altMac = 0;
    uint16_t signature = 0;
    if (KorReadEeprom16(handle, kVpdWord, &vpd) != KOR_SUCCESS) {
        *out = kVpdWord;
        return KOR_FLASH_READ_FAILED;
    }
    if (KorReadEeprom16(handle, KOR_TREMIX_WORD_ALT_MAC_POINTER, &altMac) != KOR_SUCCESS) {
        *out = KOR_TREMIX_WORD_ALT_MAC_POINTER;
        return KOR_FLASH_READ_FAILED;
    }
    if (KorReadFlash16(handle, 2 * KOR_TREMIX_WORD_SIZE, &signature) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash read error at offset 0x%x\n", 2 * KOR_TREMIX_WORD_SIZE);
        *out = KOR_TREMIX_WORD_SIZE;
        return KOR_FLASH_READ_FAILED;
    }
    const uint32_t deviceBank = (signature & 0xC000) == 0x4000 ? 0 : KOR_TREMIX_SHADOW_RAM_BANK_BYTES;
    const uint32_t signatureByte = 2 * KOR_TREMIX_WORD_SIZE + 1;
    const uint32_t imageBank =
        length > signatureByte && (image[signatureByte] & 0xC0) == 0x40 ? 0 : KOR_TREMIX_SHADOW_RAM_BANK_BYTES;
    if (imageBank + KOR_TREMIX_SHADOW_RAM_BANK_BYTES > length) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid buffer length\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bank[KOR_TREMIX_SHADOW_RAM_BANK_BYTES / 4];
    if (_KorFlswReadFlashData(handle, deviceBank, KOR_TREMIX_SHADOW_RAM_BANK_BYTES, bank, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash read error at offset 0x%x\n", deviceBank);
        *out = deviceBank;
        return KOR_FLASH_READ_FAILED;
    }
    for (uint32_t i = 0; i < KOR_TREMIX_SHADOW_RAM_BANK_BYTES; ++i) {
        if (i % 1000 == 0) {
            _KorTremixProgress(progress, i * 100 / length);
        }
        if (_KorTremixVerifySkips(i, gqag, vpd, altMac)) {
            continue;
        }
        if ((uint8_t)(bank[i / 4] >> (8 * (i % 4))) != image[imageBank + i]) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash verify error at offset 0x%x\n", deviceBank + i);
            *out = deviceBank + i;
            return KOR_FLASH_READ_FAILED;
        }
    }
    return KOR_SUCCESS;
}

// 2. (gqab) The option ROM, where the layout has one; the device's and the image's must be of
// one size.
KOR_STATUS _KorGqabVerifyOptionRom(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* out) {
    uint16_t freeArea = 0;
    uint16_t firmware = 0;
    if (KorReadEeprom16(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER, &freeArea) != KOR_SUCCESS ||
        KorReadEeprom16(handle, KOR_TREMIX_WORD_FIRMWARE_POINTER, &firmware) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Eeprom read error at offset 0x%x\n", KOR_TREMIX_WORD_FREE_AREA_POINTER);
        return KOR_FLASH_READ_FAILED;
    }
    if (freeArea == 0xFFFF || firmware == 0xFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Shadow RAM FW pointer corrupted!\n");
        return KOR_FLASH_READ_FAILED;
    }
    if (_KorTremixPointerToOffset(freeArea) == KOR_TREMIX_FLASH_OROM_OFFSET ||
        _KorTremixPointerToOffset(firmware) == KOR_TREMIX_FLASH_OROM_OFFSET) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Option ROM not present in Flash ");
        return KOR_SUCCESS;
    }
    uint32_t deviceSize = 0;
    uint32_t imageSize = 0;
    if (_KorGqabGetFlashModuleSize(handle, KOR_TREMIX_MODULE_OPTION_ROM, &deviceSize) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error reading flash module size!\n");
        return KOR_INVALID_PARAMETER;
    }
    if (_KorGqabGetFlashModuleSizeFromBuffer(handle, KOR_TREMIX_MODULE_OPTION_ROM, image, length, &imageSize) !=
        KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error reading flash module size from buffer!\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((uint64_t)KOR_TREMIX_FLASH_OROM_OFFSET + imageSize > length) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Option ROM in file has bigger size than buffer!\n");
        return KOR_INVALID_PARAMETER;
    }
    if (imageSize != deviceSize) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Option ROM in file has different size than Option ROM in NVM!\n");
        return KOR_INVALID_PARAMETER;
    }
    return _KorTremixCompareFlash(handle, image, KOR_TREMIX_FLASH_OROM_OFFSET, KOR_TREMIX_FLASH_OROM_OFFSET, imageSize,
                                  out, KOR_INVALID_PARAMETER);
}

// 3. (gqab) The firmware, from where the device runs it against the image's place.
KOR_STATUS _KorGqabVerifyFirmware(KOR_ADAPTER_HANDLE handle, const KorAdapter* adapter, const uint8_t* image,
                                  uint32_t length, uint32_t* out) {
    uint16_t imageFirmware = 0;
    uint32_t deviceAt = 0;
    uint32_t size = 0;
    if (_KorTremixImageWordOf(image, length, KOR_TREMIX_WORD_FIRMWARE_POINTER, &imageFirmware) != KOR_SUCCESS ||
        _KorGqabGetFlashModuleOffset(handle, KOR_TREMIX_MODULE_FIRMWARE, &deviceAt) != KOR_SUCCESS) {
        return KOR_FLASH_IMAGE_BAD;
    }
    if (_KorGqabGetFlashModuleSize(handle, KOR_TREMIX_MODULE_FIRMWARE, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error reading FLASH FW module size");
        return KOR_INVALID_PARAMETER;
    }
    if (size == 0 || size > adapter->FlashInfo.WindowSize) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Invalid FW module size\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t imageAt = _KorTremixPointerToOffset(imageFirmware);
    if ((uint64_t)imageAt + size > length) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "EMP image module exceeds buffer size\n");
        return KOR_INVALID_PARAMETER;
    }
    return _KorTremixCompareFlash(handle, image, imageAt, deviceAt, size, out, KOR_INVALID_PARAMETER);
}

// 2. (gqag) The secured module; its sizes must agree before it is compared.
KOR_STATUS _KorGqagVerifySecuredModule(KOR_ADAPTER_HANDLE handle, const KorAdapter* adapter, const uint8_t* image,
                                       uint32_t length, uint32_t* out) {
    uint32_t deviceAt = 0;
    uint32_t imageAt = 0;
    uint32_t deviceSize = 0;
    uint32_t imageSize = 0;
    if (_KorGqagGetFlashModuleOffset(handle, KOR_TREMIX_MODULE_SECURED, &deviceAt) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get flash module offset from NVM on platform.\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    if (_KorGqagGetModuleOffsetFromBuffer(handle, KOR_TREMIX_MODULE_SECURED, image, length, &imageAt) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get secured module offset from buffer.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if (_KorGqagGetFlashModuleSize(handle, KOR_TREMIX_MODULE_SECURED, &deviceSize) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error reading FLASH secured module size");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    if (_KorGqagGetFlashModuleSizeFromBuffer(handle, KOR_TREMIX_MODULE_SECURED, image, length, &imageSize) !=
        KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not get secured module size from buffer.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    // Modules of different sizes differ: that is no pass.
    if (deviceSize != imageSize) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "Secured module in Platform NVM is defferent from the NVM on the file.\n");
        *out = deviceAt;
        return KOR_INVALID_PARAMETER;
    }
    if ((uint64_t)imageAt + imageSize > length || (uint64_t)deviceAt + deviceSize > adapter->FlashInfo.WindowSize) {
        return KOR_FLASH_IMAGE_BAD;
    }
    return _KorTremixCompareFlash(handle, image, imageAt, deviceAt, imageSize, out, KOR_INVALID_PARAMETER);
}

// The flash against an image: the shadow RAM, then on gqab the option ROM and the firmware, on
// gqag the secured module. `failing` gets the offset of a difference or failed read where one
// is known.
KOR_STATUS _KorTremixVerifyFlash(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* failing,
                                 KOR_PROGRESS_CALLBACK progress, bool gqag) {
    uint32_t unused = 0;
    uint32_t* out = failing != nullptr ? failing : &unused;
    *out = 0;
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = _KorTremixCheckVerifyArguments(handle, image, length, &adapter);
    if (status == KOR_SUCCESS) {
        status = _KorTremixVerifyShadowRam(handle, image, length, out, progress, gqag);
    }
    if (status == KOR_SUCCESS && !gqag) {
        status = _KorGqabVerifyOptionRom(handle, image, length, out);
        if (status == KOR_SUCCESS) {
            status = _KorGqabVerifyFirmware(handle, adapter, image, length, out);
        }
    } else if (status == KOR_SUCCESS) {
        status = _KorGqagVerifySecuredModule(handle, adapter, image, length, out);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    _KorTremixProgress(progress, 100);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorGqabVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t /*skip*/, const uint8_t* image, uint32_t length,
                               uint32_t* failing, KOR_PROGRESS_CALLBACK progress) {
    return _KorTremixVerifyFlash(handle, image, length, failing, progress, false);
}

KOR_STATUS _KorGqagVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t /*skip*/, const uint8_t* image, uint32_t length,
                               uint32_t* failing, KOR_PROGRESS_CALLBACK progress) {
    return _KorTremixVerifyFlash(handle, image, length, failing, progress, true);
}

KOR_STATUS _KorGqabVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* module,
                             uint32_t* failing, KOR_PROGRESS_CALLBACK progress) {
    if (module != nullptr) {
        *module = 0;
    }
    return _KorTremixVerifyFlash(handle, image, length, failing, progress, false);
}

KOR_STATUS _KorGqagVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* module,
                             uint32_t* failing, KOR_PROGRESS_CALLBACK progress) {
    if (module != nullptr) {
        *module = 0;
    }
    return _KorTremixVerifyFlash(handle, image, length, failing, progress, true);
}
