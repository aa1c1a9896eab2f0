// Tqe and the embedded generations: the comparison of an NVM image with the running NVM
// before an update. The free area must keep its size, and each signed module of the image must
// carry the running module's LAD id, size, device id and key, and a security revision that
// is not below the one the device holds (the firmware's update behaviour may waive that).
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqe.h"
#include "shared/parvox_osdep.h"

namespace {

constexpr KOR_FLASH_MODULE_ID kShadowRam = 0;
constexpr KOR_FLASH_MODULE_ID kOptionRom = 7;
constexpr KOR_FLASH_MODULE_ID kPhyConfiguration = 22;
constexpr KOR_FLASH_MODULE_ID kFreeArea = 30;
constexpr KOR_FLASH_MODULE_ID kFirstChecked = 1;
constexpr KOR_FLASH_MODULE_ID kLastChecked = 27;

struct MinimalSrevWords {
    KOR_FLASH_MODULE_ID module;
    uint32_t low;
    uint32_t high;
};
constexpr MinimalSrevWords kMinimalSrevWords[] = {{7, 0x48, 0x49}, {9, 0x46, 0x47}, {21, 0x4A, 0x4B}};

uint32_t Le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// One header field of the image's module against the same bytes of the device's module.
struct Field {
    uint32_t flag;
    uint32_t at;
    uint32_t bytes;
    const char* unreadable;
    const char* mismatch;
};
constexpr Field kFields[] = {
    {KOR_TQE_VALIDATE_LAD_ID, KOR_TQE_HEADER_LAD_ID, 4, "ERROR 0x%X: Could not read LAD ModuleID for module %d\n",
     "ERROR 0x%X: LAD ModuleID for module %d do not match\n"},
    {KOR_TQE_VALIDATE_MODULE_SIZE, KOR_TQE_HEADER_MODULE_SIZE, 4,
     "ERROR 0x%X: Could not read Module Size for module %d\n", "ERROR 0x%X: Module Size for module %d do not match\n"},
    {KOR_TQE_VALIDATE_DEVICE_ID, KOR_TQE_HEADER_DEVICE_ID, 2, "ERROR 0x%X: Could not read DeviceID for module %d\n",
     "ERROR 0x%X: Device ID for module %d do not match\n"},
    {KOR_TQE_VALIDATE_KEY, KOR_TQE_HEADER_KEY, KOR_TQE_HEADER_KEY_BYTES,
     "ERROR 0x%X: Could not read module %d RSA Private Key\n",
     "ERROR 0x%X: RSA Private Key for module %d do not match\n"},
};

// The free area of the image must be as large as the device's: its modules are placed by it.
KOR_STATUS CheckFreeAreaSize(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t length) {
    uint8_t* bank = nullptr;
    uint32_t bankBytes = 0;
    KOR_STATUS status = _KorTqeGetModuleFromComboImage(handle, kShadowRam, image, length, &bank, &bankBytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, kShadowRam);
        bank = nullptr;
    }
    uint32_t word = 0;
    uint16_t device = 0;
    status = KorGetFlashModulePointerOffset(handle, kFreeArea, &word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get FPA module %d pointer offset\n", status,
                      kShadowRam);
    } else {
        word++;
        status = KorReadEeprom16(handle, word, &device);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get FPA module %d size\n", status, kShadowRam);
        }
    }
    const bool imageWordKnown = bank != nullptr && 2 * word + 1 < bankBytes;
    const uint16_t imageWord = imageWordKnown ? (uint16_t)(bank[2 * word] | bank[2 * word + 1] << 8) : 0;
    if (status != KOR_SUCCESS && imageWordKnown && imageWord == device) {
        return status;
    }
    if (status != KOR_SUCCESS || !imageWordKnown || imageWord != device) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: FPA Module %d size mismatch\n", KOR_FLASH_IMAGE_BAD,
                      kShadowRam);
        return KOR_FLASH_IMAGE_BAD;
    }
    return KOR_SUCCESS;
}

// The security revision the device holds for a module: its minimum where the firmware keeps
// one and the opt-in is there, else the running module's own.
KOR_STATUS DeviceSrev(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t headerAt, uint32_t* srev) {
    uint32_t low = 0;
    uint32_t high = 0;
    const KOR_MAC_TYPE macType = _KorGetAdapterFromHandle(handle)->MacType;
    if (KorIsOptInSupported(handle) && _KorTqeMinimalSrevWords(macType, module, &low, &high)) {
        uint16_t lowWord = 0;
        uint16_t highWord = 0;
        KOR_STATUS status = KorReadEeprom16(handle, low, &lowWord);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(handle, high, &highWord);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Minimal Security Revision\n",
                          status, module);
            return status;
        }
        *srev = (uint32_t)highWord << 16 | lowWord;
        return KOR_SUCCESS;
    }
    uint8_t bytes[4] = {};
    const KOR_STATUS status = KorReadFlashModule(handle, module, headerAt + KOR_TQE_HEADER_SREV, bytes, 4);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Security Revision\n", status,
                      module);
        return status;
    }
    *srev = Le32(bytes);
    return KOR_SUCCESS;
}

KOR_STATUS CheckModule(KOR_ADAPTER_HANDLE handle, uint32_t flags, KOR_FLASH_MODULE_ID module, const uint8_t* start,
                       uint32_t moduleLength) {
    if (moduleLength < KOR_TQE_SIGNED_HEADER_BYTES) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", KOR_FLASH_IMAGE_BAD,
                      module);
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t headerAt = module == kOptionRom ? moduleLength - KOR_TQE_SIGNED_HEADER_BYTES : 0;
    const uint8_t* header = start + headerAt;
    uint8_t device[KOR_TQE_HEADER_KEY_BYTES];
    for (const Field& f : kFields) {
        if ((flags & f.flag) == 0) {
            continue;
        }
        const KOR_STATUS status = KorReadFlashModule(handle, module, headerAt + f.at, device, f.bytes);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, f.unreadable, status, module);
            return status;
        }
        if (memcmp(device, header + f.at, f.bytes) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, f.mismatch, KOR_FLASH_IMAGE_BAD, module);
            return KOR_FLASH_IMAGE_BAD;
        }
    }
    if ((flags & KOR_TQE_VALIDATE_SREV) != 0) {
        uint32_t running = 0;
        const KOR_STATUS status = DeviceSrev(handle, module, headerAt, &running);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (Le32(header + KOR_TQE_HEADER_SREV) < running &&
            _KorParvoxHostIfGetUpdateBehaviour(handle) != KOR_TQE_UPDATE_BEHAVIOUR_ANY_SREV) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "ERROR 0x%X: Module %d has Security Revision lower than one in running NVM\n",
                          KOR_LOWER_SECURITY_REVISION, module);
            return KOR_LOWER_SECURITY_REVISION;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

bool _KorTqeMinimalSrevWords(KOR_MAC_TYPE macType, KOR_FLASH_MODULE_ID module, uint32_t* low, uint32_t* high) {
    // Only Tqe keeps the minimums there; on TQF_a word 0x49 is the feature-list pointer.
    if (macType != KOR_MAC_TYPE_PARVOX_TQE) {
        return false;
    }
    for (const MinimalSrevWords& w : kMinimalSrevWords) {
        if (w.module == module) {
            *low = w.low;
            *high = w.high;
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorTqeValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags, const uint8_t* data,
                                         uint32_t length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* image = const_cast<uint8_t*>(data);
    if ((flags & KOR_TQE_VALIDATE_FREE_AREA_SIZE) != 0) {
        const KOR_STATUS status = CheckFreeAreaSize(handle, image, length);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    for (KOR_FLASH_MODULE_ID module = kFirstChecked; module <= kLastChecked; module++) {
        if (!KorIsFlashModuleSupported(handle, module) || !KorIsFlashModuleSigned(handle, module)) {
            continue;
        }
        uint8_t* start = nullptr;
        uint32_t moduleLength = 0;
        KOR_STATUS status = _KorTqeGetModuleFromComboImage(handle, module, image, length, &start, &moduleLength);
        if (status == KOR_FLASH_REGION_EMPTY) {
            continue;
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, module);
            return status;
        }
        if (module == kPhyConfiguration) {
            continue;
        }
        if ((status = CheckModule(handle, flags, module, start, moduleLength)) != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}
