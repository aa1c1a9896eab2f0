// Checks around a 40-gigabit module update: a signed module of an image must carry the header
// fields of the device's module and no lower security revision; the minimal security
// revisions are raised to the running modules' on request; after an update the flash is
// compared with the image; and the reset level the update left behind is answered. In a
// recovery mode a module is checked against what survives of the device, not its headers.
#include <algorithm>
#include <cstring>

#include "kor_flash_verify.h"
#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"
#include "shared/selk_nvm_write.h"

namespace {
constexpr uint32_t KOR_SELK_API_OPT_IN_SELK = 0x10009;
constexpr uint32_t KOR_SELK_API_OPT_IN_SQD = 0x1000A;
constexpr uint32_t KOR_SELK_API_PHY_REVISIONS = 0x1000B;
constexpr uint64_t KOR_SELK_SREV_MODULES_SELK = 0x200086;  // modules 1, 2, 7, 21
constexpr uint64_t KOR_SELK_SREV_MODULES_SQD = 0x2F0180;   // modules 7, 8, 16-19, 21
// Map versions around which modules 5 and 6 are verified.
constexpr uint32_t KOR_SELK_MAP_VERIFY_MANAGEABILITY = 0x200010;
constexpr uint32_t KOR_SELK_MAP_VERIFY_EXCEPTION = 0x100016;
// ANVM marks are read above this map version.
constexpr uint32_t KOR_SELK_MAP_ANVM_MARKS = 0x200023;
constexpr uint16_t KOR_SELK_ANVM_MARK_WORDS[] = {0x4D, 0x49, 0x4E};
constexpr uint16_t KOR_SELK_POINTER_LOW_BITS = 0x7FFF;

// The minimal security revision words of each module that has one (low, high).
struct KOR_SELK_MIN_REVISION_ROW {
    uint32_t Module;
    uint16_t Low;
    uint16_t High;
};
constexpr KOR_SELK_MIN_REVISION_ROW KOR_SELK_MIN_REVISIONS[] = {
    {1, 0x60, 0x61},  {2, 0x62, 0x63},  {7, 0x64, 0x65},  {8, 0x62, 0x63},  {16, 0x68, 0x69},
    {17, 0x6A, 0x6B}, {18, 0x6C, 0x6D}, {19, 0x6E, 0x6F}, {21, 0x66, 0x67},
};

uint32_t _KorSelkApiVersion(const selk_hw* hw) { return ((uint32_t)hw->aq.api_major << 16) | hw->aq.api_minor; }

uint32_t _KorSelkLe32(const uint8_t* b) {
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// One header field of the device's module against the image's. `readFailure` and
// `mismatch` are the messages (module id as their second value).
KOR_STATUS _KorSelkCompareHeaderField(KorAdapter* adapter, uint32_t module, uint32_t header, const uint8_t* image,
                                      uint32_t field, uint32_t width, const char* readFailure, const char* mismatch) {
    uint8_t device[KOR_SELK_HDR_KEY_SIZE] = {};
    const KOR_STATUS status = KorReadFlashModule(adapter, module, header + field, device, width);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, readFailure, status, (int)module);
        return status;
    }
    if (memcmp(device, image + header + field, width) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, mismatch, KOR_FLASH_IMAGE_BAD, (int)module);
        return KOR_FLASH_IMAGE_BAD;
    }
    return KOR_SUCCESS;
}

// The device's security revision of a module: the minimal revision kept in the shadow RAM
// when the firmware keeps them for it, else the revision field of the module on flash.
KOR_STATUS _KorSelkDeviceRevision(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint32_t module,
                                  uint32_t header, uint32_t* revision) {
    const bool phyModule = module >= 16 && module <= 19;
    bool useMinimum =
        KorIsOptInSupported(adapter) && (!phyModule || (adapter->MacType == KOR_MAC_TYPE_SELK_SQD &&
                                                        _KorSelkApiVersion(&context->Hw) > KOR_SELK_API_PHY_REVISIONS));
    uint16_t low = 0;
    uint16_t high = 0;
    if (useMinimum && !_KorSelkMinimalRevisionWords(module, &low, &high)) {
        // A signed module without minimal revision words (the flat NVM module, which holds the
        // whole NVM) would refuse every image: its running revision is the reference instead.
        KorDebugPrint(KOR_SELK_TRACE_FLASH,
                      "Module %d has no minimal security revision: comparing with its running revision.\n",
                      (int)module);
        useMinimum = false;
    }
    if (useMinimum) {
        uint16_t lowWord = 0;
        uint16_t highWord = 0;
        KOR_STATUS status = KorReadEeprom16(adapter, low, &lowWord);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(adapter, high, &highWord);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Minimal Security Revision\n",
                          status, (int)module);
            return status;
        }
        *revision = ((uint32_t)highWord << 16) | lowWord;
        return KOR_SUCCESS;
    }
    uint8_t field[4] = {};
    const KOR_STATUS status = KorReadFlashModule(adapter, module, header + KOR_SELK_HDR_SREV, field, sizeof(field));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Security Revision\n", status,
                      (int)module);
        return status;
    }
    *revision = _KorSelkLe32(field);
    return KOR_SUCCESS;
}

// True when the device's module reads erased where its header's LAD module id and module size
// sit (a read failure is left to the field checks, which report it).
bool _KorSelkRunningHeaderErased(KorAdapter* adapter, uint32_t module, uint32_t header) {
    constexpr uint32_t kLast =
        KOR_SELK_HDR_LAD_ID > KOR_SELK_HDR_MODULE_SIZE ? KOR_SELK_HDR_LAD_ID : KOR_SELK_HDR_MODULE_SIZE;
    uint8_t fields[kLast + 4] = {};
    if (KorReadFlashModule(adapter, module, header, fields, sizeof(fields)) != KOR_SUCCESS) {
        return false;
    }
    for (uint32_t at : {(uint32_t)KOR_SELK_HDR_LAD_ID, (uint32_t)KOR_SELK_HDR_MODULE_SIZE}) {
        if (_KorSelkLe32(fields + at) != 0xFFFFFFFFu) {
            return false;
        }
    }
    return true;
}

// A minimal revision pair that reads erased was never written by the firmware.
constexpr uint32_t KOR_SELK_ERASED_REVISION = 0xFFFFFFFFu;

// A module check in a recovery mode. The running module's header may be the damaged part the
// image is to repair, so it is not the reference: what survives is the device id the function
// answers on the bus and the minimal security revisions kept in the shadow RAM, when the
// firmware runs on a valid one (this family keeps no revision in its secure section or in
// fuses). The header fields that only the damaged module could give (LAD module id, module
// size, key), and the revision when no valid shadow RAM holds one, stay unchecked, and the
// trace says so.
KOR_STATUS _KorSelkValidateModuleInRecovery(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint32_t module,
                                            uint32_t flags, const uint8_t* data, uint32_t header) {
    if ((flags & KOR_SELK_VALIDATE_DEVICE_ID) != 0) {
        const uint16_t imageDevice =
            (uint16_t)(data[header + KOR_SELK_HDR_DEVICE_ID] | (data[header + KOR_SELK_HDR_DEVICE_ID + 1] << 8));
        if (imageDevice != context->Hw.device_id) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Device ID for module %d do not match\n",
                          KOR_FLASH_IMAGE_BAD, (int)module);
            return KOR_FLASH_IMAGE_BAD;
        }
    }
    bool revisionChecked = false;
    uint16_t low = 0;
    uint16_t high = 0;
    if ((flags & KOR_SELK_VALIDATE_SREV) != 0 && !_KorSelkIsShadowRamLost(adapter) &&
        _KorSelkMinimalRevisionWords(module, &low, &high)) {
        uint16_t lowWord = 0;
        uint16_t highWord = 0;
        KOR_STATUS status = KorReadEeprom16(adapter, low, &lowWord);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(adapter, high, &highWord);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Minimal Security Revision\n",
                          status, (int)module);
            return status;
        }
        const uint32_t minimum = ((uint32_t)highWord << 16) | lowWord;
        const uint32_t imageRevision = _KorSelkLe32(data + header + KOR_SELK_HDR_SREV);
        // The recovery firmware answers the capabilities: a check it has switched off stays off.
        const bool checkDisabled =
            _KorSelkDiscoverCapabilities(adapter, true) == KOR_SUCCESS && context->Hw.dev_caps.srev_check_disabled;
        revisionChecked = minimum != KOR_SELK_ERASED_REVISION;
        if (revisionChecked && imageRevision < minimum && !checkDisabled) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          "ERROR 0x%X: Module %d has Security Revision lower than one in running NVM\n",
                          KOR_LOWER_SECURITY_REVISION, (int)module);
            return KOR_LOWER_SECURITY_REVISION;
        }
    }
    const uint32_t unchecked = flags & (KOR_SELK_VALIDATE_LAD_ID | KOR_SELK_VALIDATE_SIZE | KOR_SELK_VALIDATE_KEY |
                                        (revisionChecked ? 0 : KOR_SELK_VALIDATE_SREV));
    if (unchecked != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Recovery mode: module %d fields left unchecked:%s%s%s%s\n", (int)module,
                      (unchecked & KOR_SELK_VALIDATE_LAD_ID) != 0 ? " LAD ModuleID" : "",
                      (unchecked & KOR_SELK_VALIDATE_SIZE) != 0 ? " Module Size" : "",
                      (unchecked & KOR_SELK_VALIDATE_SREV) != 0 ? " Security Revision" : "",
                      (unchecked & KOR_SELK_VALIDATE_KEY) != 0 ? " RSA Private Key" : "");
    }
    return KOR_SUCCESS;
}

// Whether the image (words given) or the device carries the ANVM marks.
KOR_STATUS _KorSelkIsAdaptiveNvmEnabled(KorAdapter* adapter, const uint16_t* image, uint32_t words, bool* enabled) {
    uint32_t map = 0;
    KOR_STATUS status = _KorSelkGetNvmMapVersion(adapter, &map, nullptr, image, words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Failed to get NVM map version\n", status);
        return status;
    }
    *enabled = false;
    if (map <= KOR_SELK_MAP_ANVM_MARKS) {
        return KOR_SUCCESS;
    }
    for (uint16_t word : KOR_SELK_ANVM_MARK_WORDS) {
        uint16_t value = 0;
        status = _KorSelkReadSrWord(adapter, word, &value, image, words);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((value & KOR_SELK_POINTER_LOW_BITS) == KOR_SELK_POINTER_LOW_BITS) {
            return KOR_SUCCESS;
        }
    }
    *enabled = true;
    return KOR_SUCCESS;
}
}  // namespace

uint32_t _KorSelkSignedHeaderOffset(uint32_t module, uint32_t size) {
    if (module == SELK_NVM_MODULE_EMP_IMAGE || size < KOR_SELK_SIGNED_HEADER_SIZE) {
        return 0;
    }
    return size - KOR_SELK_SIGNED_HEADER_SIZE;
}

bool _KorSelkMinimalRevisionWords(uint32_t module, uint16_t* low, uint16_t* high) {
    for (const KOR_SELK_MIN_REVISION_ROW& row : KOR_SELK_MIN_REVISIONS) {
        if (row.Module == module) {
            *low = row.Low;
            *high = row.High;
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorSelkValidateModuleForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t flags,
                                           const uint8_t* data, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!KorIsFlashModuleSupported(adapter, module) || data == nullptr || size == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t expected = 0;
    KOR_STATUS status = KorGetFlashModuleSize(adapter, module, &expected);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module size.\n");
        return status;
    }
    // The header is read at a fixed place of a module of the expected size: a module of
    // another size (also one too short to hold a header) is refused before any field is read.
    if (size != expected || size < KOR_SELK_SIGNED_HEADER_SIZE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Module %u has unexpected size %u instead of %u\n",
                      KOR_FLASH_IMAGE_BAD, module, size, expected);
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t header = _KorSelkSignedHeaderOffset(module, size);
    if (_KorSelkIsFirmwareInRecoveryMode(adapter)) {
        return _KorSelkValidateModuleInRecovery(adapter, context, module, flags, data, header);
    }
    if (_KorSelkRunningHeaderErased(adapter, module, header)) {
        // A module written in place whose write was cut before its header: the erased header
        // is the damage the image is to repair and cannot be the reference.
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Module %d on the device has an erased header: checking what survives.\n",
                      (int)module);
        return _KorSelkValidateModuleInRecovery(adapter, context, module, flags, data, header);
    }
    if ((flags & KOR_SELK_VALIDATE_LAD_ID) != 0) {
        status = _KorSelkCompareHeaderField(adapter, module, header, data, KOR_SELK_HDR_LAD_ID, 4,
                                            "ERROR 0x%X: Could not read LAD ModuleID for module %d\n",
                                            "ERROR 0x%X: LAD ModuleID for module %d do not match\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if ((flags & KOR_SELK_VALIDATE_SIZE) != 0) {
        status = _KorSelkCompareHeaderField(adapter, module, header, data, KOR_SELK_HDR_MODULE_SIZE, 4,
                                            "ERROR 0x%X: Could not read Module Size for module %d\n",
                                            "ERROR 0x%X: Module Size for module %d do not match\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if ((flags & KOR_SELK_VALIDATE_SREV) != 0) {
        uint32_t deviceRevision = 0;
        status = _KorSelkDeviceRevision(adapter, context, module, header, &deviceRevision);
        if (status != KOR_SUCCESS) {
            return status;
        }
        status = _KorSelkDiscoverCapabilities(adapter, true);
        if (status != KOR_SUCCESS) {
            return status;
        }
        const uint32_t imageRevision = _KorSelkLe32(data + header + KOR_SELK_HDR_SREV);
        const bool checkDisabled = context->Hw.dev_caps.srev_check_disabled;
        if (imageRevision < deviceRevision) {
            if (!checkDisabled) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR,
                              "ERROR 0x%X: Module %d has Security Revision lower than one in running NVM\n",
                              KOR_LOWER_SECURITY_REVISION, (int)module);
                return KOR_LOWER_SECURITY_REVISION;
            }
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "NvmImageFieleValue<NvmValue\n, %d, %d", (int)imageRevision,
                          (int)deviceRevision);
        }
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      checkDisabled ? "FW disables sec_rev check\n" : "FW enables sec_rev check\n");
    }
    if ((flags & KOR_SELK_VALIDATE_DEVICE_ID) != 0) {
        status = _KorSelkCompareHeaderField(adapter, module, header, data, KOR_SELK_HDR_DEVICE_ID, 2,
                                            "ERROR 0x%X: Could not read DeviceID for module %d\n",
                                            "ERROR 0x%X: Device ID for module %d do not match\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if ((flags & KOR_SELK_VALIDATE_KEY) != 0) {
        status = _KorSelkCompareHeaderField(adapter, module, header, data, KOR_SELK_HDR_KEY, KOR_SELK_HDR_KEY_SIZE,
                                            "ERROR 0x%X: Could not read module %d RSA Private Key\n",
                                            "ERROR 0x%X: RSA Private Key for module %d do not match\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

bool _KorSelkIsOptInSupported(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    bool supported = false;
    if (_KorSelkResolve(handle, &adapter, &context)) {
        const uint32_t api = _KorSelkApiVersion(&context->Hw);
        supported = (adapter->MacType == KOR_MAC_TYPE_SELK && api > KOR_SELK_API_OPT_IN_SELK) ||
                    (adapter->MacType == KOR_MAC_TYPE_SELK_SQD && api > KOR_SELK_API_OPT_IN_SQD);
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s return %s \n", __func__, supported ? "TRUE" : "FALSE");
    return supported;
}

KOR_STATUS _KorSelkUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t modules) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint64_t family = 0;
    if (adapter->MacType == KOR_MAC_TYPE_SELK) {
        family = KOR_SELK_SREV_MODULES_SELK;
    } else if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        family = KOR_SELK_SREV_MODULES_SQD;
    } else {
        status = KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    if (status == KOR_SUCCESS && (modules & ~family) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Modules passed to function as an argument are not supported \n");
        status = KOR_INVALID_PARAMETER;
    } else if (status == KOR_SUCCESS && modules != family) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "No all supported Modules are selected. Single module update not implemented.\n");
        status = KOR_NOT_IMPLEMENTED;
    }
    if (status == KOR_SUCCESS) {
        status = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        } else {
            selk_hw* hw = &context->Hw;
            const selk_status sent = selk_aq_update_min_srev(hw, 0, 0, 0, nullptr);
            if (sent != SELK_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Admin Queue command failed: %s (0x%x)\n", selk_status_text(sent),
                              (unsigned)hw->aq.asq_last_status);
                status = KOR_AQ_COMMAND_FAILED;
            } else {
                status = KorUpdateEepromChecksum(adapter);
                if (status != KOR_SUCCESS) {
                    KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to update checksum \n");
                }
            }
            KorReleaseFlashOwnership(adapter);
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s return error: %s \n", __func__, KorGetStatusCodeDescription(status));
    }
    return status;
}

// The flat NVM module begins with the basic banks, which are the firmware's shadow RAM: the
// firmware commits them itself (into the bank it chooses, with the running words it keeps, such
// as the minimum security revisions), and the shadow RAM's own verification compares them word
// by word without the words the update may not change. The module's byte check therefore takes
// the device's banks as they stand and compares the rest of the module with the image.
KOR_STATUS _KorSelkVerifyFlatModule(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t* detail) {
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, image, size);
    uint8_t* module = nullptr;
    uint32_t length = 0;
    KOR_STATUS status = KorGetModuleFromComboImage(adapter, SELK_NVM_MODULE_FLAT_NVM, copy, size, &module, &length);
    const uint32_t banksEnd = SELK_NVM_BANK1 + SELK_NVM_BANK_SIZE;
    const uint32_t at = status == KOR_SUCCESS ? (uint32_t)(module - copy) : banksEnd;
    if (at < banksEnd) {
        status = KorReadFlashModule(adapter, SELK_NVM_MODULE_FLAT_NVM, 0, module, std::min(length, banksEnd - at));
    }
    if (status == KOR_SUCCESS) {
        status = _KorGenericVerifyNvmModule(adapter, copy, size, SELK_NVM_MODULE_FLAT_NVM, detail, nullptr);
    }
    KOR_FREE(copy);
    return status;
}

KOR_STATUS _KorSelkVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failingModule,
                             uint32_t* detail, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error: Unable to acquire admin queue \n", __func__);
        return status;
    }
    uint32_t map = 0;
    status = _KorSelkGetNvmMapVersion(adapter, &map, nullptr, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to get NVM map version\n");
        _KorSelkReleaseToolsAq(adapter);
        return status;
    }
    const bool skipManageability = map <= KOR_SELK_MAP_VERIFY_MANAGEABILITY && map != KOR_SELK_MAP_VERIFY_EXCEPTION;
    uint32_t listed[KOR_SELK_LAST_LISTED_MODULE] = {};
    uint32_t count = 0;
    for (uint32_t module = 1; module <= KOR_SELK_LAST_LISTED_MODULE; ++module) {
        if ((skipManageability && (module == 5 || module == 6)) || !KorIsFlashModuleSupported(adapter, module)) {
            continue;
        }
        listed[count++] = module;
    }
    for (uint32_t k = 0; k < count && status == KOR_SUCCESS; ++k) {
        const uint32_t module = listed[k];
        if (module == SELK_NVM_MODULE_CONFIG_METADATA) {
            uint8_t* shadowRam = nullptr;
            uint32_t shadowRamSize = 0;
            status = KorGetModuleFromComboImage(adapter, SELK_NVM_MODULE_SHADOW_RAM, const_cast<uint8_t*>(image), size,
                                                &shadowRam, &shadowRamSize);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get ShadowRAM module from image\n", status);
                break;
            }
            // The image's shadow RAM as words, for the map-version and mark readers.
            const uint32_t words = shadowRamSize / 2;
            uint16_t* imageWords = static_cast<uint16_t*>(KOR_ALLOCATE(words * sizeof(uint16_t) + 2));
            if (imageWords == nullptr) {
                status = KOR_RESOURCE_ALLOCATION_FAILED;
                break;
            }
            for (uint32_t i = 0; i < words; ++i) {
                imageWords[i] = (uint16_t)(shadowRam[2 * i] | (shadowRam[2 * i + 1] << 8));
            }
            bool imageAnvm = false;
            bool deviceAnvm = false;
            status = _KorSelkIsAdaptiveNvmEnabled(adapter, imageWords, words, &imageAnvm);
            if (status == KOR_SUCCESS) {
                status = _KorSelkIsAdaptiveNvmEnabled(adapter, nullptr, 0, &deviceAnvm);
            }
            KOR_FREE(imageWords);
            if (status != KOR_SUCCESS) {
                break;
            }
            if (imageAnvm != deviceAnvm) {
                status = KOR_FLASH_IMAGE_BAD;
                KorDebugPrint(KOR_SELK_TRACE_ERROR,
                              "%s: Error 0x%X - Adaptive NVM is not supported in both Image and Flash\n", __func__,
                              status);
                if (failingModule != nullptr) {
                    *failingModule = module;
                }
                break;
            }
            if (!imageAnvm) {
                continue;
            }
        }
        if (module == SELK_NVM_MODULE_FLAT_NVM) {
            status = _KorSelkVerifyFlatModule(adapter, image, size, detail);
        } else {
            status = _KorGenericVerifyNvmModule(adapter, image, size, module, detail, nullptr);
        }
        if (status != KOR_SUCCESS) {
            if (failingModule != nullptr) {
                *failingModule = module;
            }
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error 0x%X - module %d verification failed\n", __func__, status,
                          (int)module);
            break;
        }
        if (progress != nullptr) {
            progress((uint8_t)((k + 1) * 100 / count));
        }
    }
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

KOR_STATUS _KorSelkGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, KOR_RESET_LEVEL* level) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr || level == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *level = context->RequiredResetLevel;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (disabled == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // The capability query needs the firmware free of our NVM hold; the caller gets back
    // exactly the ownership it held.
    const bool heldWrite = adapter->FlashInfo.WriteOwnershipHeld != 0;
    const bool heldRead = adapter->FlashInfo.ReadOwnershipHeld != 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (heldWrite || heldRead) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(adapter);
    }
    if (!_KorSelkIsFirmwareInRecoveryMode(adapter) && _KorSelkDiscoverCapabilities(adapter, true) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Cannot discover device capabilities\n");
    }
    if (heldWrite || heldRead) {
        status = KorAcquireFlashOwnership(adapter, heldWrite ? KOR_FLASH_ACCESS_WRITE : KOR_FLASH_ACCESS_READ);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    *disabled = context->Hw.dev_caps.srev_check_disabled;
    KorDebugPrint(KOR_SELK_TRACE_ERROR, *disabled ? "Security check disabled\n" : "Security check enabled\n");
    return KOR_SUCCESS;
}
