// The structured image write of the 40-gigabit module: a full NVM image written module by
// module through the firmware in the family's order (ids 0 to 27 as the device supports
// them), the device's settings carried into the new shadow RAM, the preservation-rules module
// handled across versions that have it and versions that do not, all inside one update flow.
// Also the image validation that runs first and the EMP pre-update of images that bring
// adaptive-NVM support.
#include <cstring>

#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"

namespace {
constexpr uint32_t KOR_SELK_VALIDATE_ALL = 0x7FFFFFFF;
// The double update: an image whose EMP area names this device and LAN module id.
constexpr uint32_t KOR_SELK_EMP_DEVICE_ID_BYTE = 0x284;
constexpr uint16_t KOR_SELK_EMP_DOUBLE_UPDATE_DEVICE = 0x154B;
constexpr uint32_t KOR_SELK_EMP_LAN_MODULE_BYTE = 0x3C;
constexpr uint32_t KOR_SELK_EMP_LAN_MODULE_MASK = 0x3FFFFFFF;
constexpr uint32_t KOR_SELK_EMP_LAN_MODULE = 1;
constexpr uint32_t KOR_SELK_EMP_FW_VERSION_BYTE = 0x3C8;
// Structure versions from which an image must carry the preservation-rules module.
constexpr uint32_t KOR_SELK_RULES_STRUCTURE_SELK = 0x4002;
constexpr uint32_t KOR_SELK_RULES_STRUCTURE_SQD = 0x1004;
constexpr uint32_t KOR_SELK_RULES_WAIT_AFTER_EMPR_MS = 10000;
constexpr uint8_t KOR_SELK_PROGRESS_SHADOW_RAM = 5;

uint32_t _KorSelkLe32(const uint8_t* b) {
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// A module of the image (a missing one is not an error of its own: the caller decides).
KOR_STATUS _KorSelkImageModule(KorAdapter* adapter, uint32_t module, const uint8_t* image, uint32_t size,
                               const uint8_t** data, uint32_t* length) {
    uint8_t* found = nullptr;
    *length = 0;
    const KOR_STATUS status =
        KorGetModuleFromComboImage(adapter, module, const_cast<uint8_t*>(image), size, &found, length);
    *data = found;
    return status;
}

// The image's shadow RAM as words (little-endian pairs), allocated for the caller.
KOR_STATUS _KorSelkImageShadowRamWords(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint16_t** words,
                                       uint32_t* count) {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    KOR_STATUS status = _KorSelkImageModule(adapter, SELK_NVM_MODULE_SHADOW_RAM, image, size, &bytes, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *count = length / 2;
    *words = static_cast<uint16_t*>(KOR_ALLOCATE((*count + 1) * sizeof(uint16_t)));
    if (*words == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < *count; ++i) {
        (*words)[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return KOR_SUCCESS;
}

// The new shadow RAM with the device's settings carried into it, and the device's current
// words beside it, prepared before anything is written so that a setting that cannot be kept
// stops the update while the device is still untouched.
struct KOR_SELK_SHADOW_RAM_PLAN {
    uint16_t* Words;
    uint32_t Count;
    uint16_t* Device;
};

KOR_STATUS _KorSelkPrepareShadowRam(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                    KOR_SELK_SHADOW_RAM_PLAN* plan) {
    KOR_STATUS status = _KorSelkImageShadowRamWords(adapter, image, size, &plan->Words, &plan->Count);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, 0);
        return status;
    }
    if ((flags & SELK_UPDATE_FLAG_NO_PF_ALLOCATIONS) == 0) {
        status = _KorSelkPreservePfAllocations(adapter, plan->Words, plan->Count, image, size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Can not update image to write");
            return status;
        }
    }
    if ((flags & SELK_UPDATE_FLAG_NO_FEATURE_CONFIG) == 0) {
        status = _KorSelkPreserveFeatureConfig(adapter, plan->Words, plan->Count);
        if (status != KOR_SUCCESS && status != KOR_FEATURE_NOT_ENABLED) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          "ERROR: Can not update image to write (preserve Feature Configuration)");
            return status;
        }
    }
    plan->Device = static_cast<uint16_t*>(KOR_ALLOCATE((plan->Count + 1) * sizeof(uint16_t)));
    if (plan->Device == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = KorReadEepromBuffer16(adapter, 0, plan->Count, plan->Device);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to read eeprom buffer\n");
        return status;
    }
    // The areas that belong to the device (boot configuration and the protected blocks), unless
    // a recovery firmware found no valid shadow RAM: its words are no settings to keep.
    if (_KorSelkIsShadowRamLost(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "No valid shadow RAM on the device: the image's protected blocks are kept.\n");
        return KOR_SUCCESS;
    }
    return _KorSelkPreserveProtectedBlocks(adapter, plan->Words, plan->Count, plan->Device, plan->Count);
}

void _KorSelkFreePlan(KOR_SELK_SHADOW_RAM_PLAN* plan) {
    if (plan->Words != nullptr) {
        KOR_FREE(plan->Words);
    }
    if (plan->Device != nullptr) {
        KOR_FREE(plan->Device);
    }
    *plan = {};
}

KOR_STATUS _KorSelkWriteImageModule(KorAdapter* adapter, uint32_t module, const uint8_t* image, uint32_t size) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    KOR_STATUS status = _KorSelkImageModule(adapter, module, image, size, &data, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, (int)module);
        return status;
    }
    status = KorUpdateFlashModule(adapter, module, data, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Failed updating module %d\n", status, (int)module);
    }
    return status;
}
}  // namespace

KOR_STATUS _KorSelkValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags, const uint8_t* image,
                                          uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if ((flags & SELK_UPDATE_FLAG_NO_MACS) != 0) {
        uint16_t* words = nullptr;
        uint32_t count = 0;
        status = _KorSelkImageShadowRamWords(adapter, image, size, &words, &count);
        for (uint32_t fpa : {SELK_NVM_MODULE_FPA_1, SELK_NVM_MODULE_FPA_2}) {
            if (status != KOR_SUCCESS || !KorIsFlashModuleSupported(adapter, fpa)) {
                continue;
            }
            uint32_t pointer = 0;
            status = KorGetFlashModulePointerOffset(adapter, fpa, &pointer);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get FPA module %d pointer offset\n", status,
                              (int)fpa);
                break;
            }
            uint16_t deviceSize = 0;
            status = KorReadEeprom16(adapter, pointer + 1, &deviceSize);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get FPA module %d size\n", status, (int)fpa);
                break;
            }
            if (pointer + 1 >= count || words[pointer + 1] != deviceSize) {
                status = KOR_FLASH_IMAGE_BAD;
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: FPA Module %d size mismatch\n", status, (int)fpa);
            }
        }
        if (words != nullptr) {
            KOR_FREE(words);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    for (uint32_t module = 0; module <= KOR_SELK_LAST_LISTED_MODULE; ++module) {
        if (!KorIsFlashModuleSupported(adapter, module) || !KorIsFlashModuleSigned(adapter, module)) {
            continue;
        }
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        status = _KorSelkImageModule(adapter, module, image, size, &data, &length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, (int)module);
            return status;
        }
        status = KorValidateModuleForUpdate(adapter, module, flags, data, length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Module %x cannot be updated\n", status, module);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkPreUpdateEmpImage(KorAdapter* adapter, const uint8_t* image, uint32_t size) {
    const uint8_t* area = nullptr;
    uint32_t length = 0;
    KOR_STATUS status = _KorSelkImageModule(adapter, SELK_NVM_MODULE_FPA_1, image, size, &area, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get ShadowRAM module from image\n", status);
        return status;
    }
    if (length < KOR_SELK_EMP_FW_VERSION_BYTE + 4) {
        return KOR_SUCCESS;  // too short to be an EMP image: nothing to pre-update
    }
    const uint16_t device =
        (uint16_t)(area[KOR_SELK_EMP_DEVICE_ID_BYTE] | (area[KOR_SELK_EMP_DEVICE_ID_BYTE + 1] << 8));
    if (device != KOR_SELK_EMP_DOUBLE_UPDATE_DEVICE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Double Update not applicable - DID not equal to 0x154B\n");
        return KOR_SUCCESS;
    }
    if ((_KorSelkLe32(area + KOR_SELK_EMP_LAN_MODULE_BYTE) & KOR_SELK_EMP_LAN_MODULE_MASK) != KOR_SELK_EMP_LAN_MODULE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Double Update not applicable - LAN Module ID not equal to 0x1\n");
        return KOR_SUCCESS;
    }
    const uint32_t stored = _KorSelkLe32(area + KOR_SELK_EMP_FW_VERSION_BYTE);
    const uint32_t transition = (stored >> 16) | (stored << 16);
    uint32_t running = 0;
    status = _KorSelkReadFwVersionFromFlash(adapter, &running);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Could not read FW Version for module EMP Image\n", status);
        return status;
    }
    if (running != transition) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "WARNING: transition FW version do not match running FW version.\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR,
                  "Upgrading from NVM Image without Adaptive NVM support to one with this support enabled.\n");
    status = _KorSelkImageModule(adapter, SELK_NVM_MODULE_FPA_1, image, size, &area, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status,
                      (int)SELK_NVM_MODULE_FPA_1);
        return status;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context->FlashSize != 0 && length > context->FlashSize) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Module size 0x%X exceeds flash size 0x%X\n", length,
                      context->FlashSize);
        return KOR_FLASH_IMAGE_BAD;
    }
    status = KorUpdateFlashModule(adapter, SELK_NVM_MODULE_EMP_IMAGE, area, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot pre-update (DCR185) EMP Image.\n", status);
    }
    return status;
}

KOR_STATUS _KorSelkDowngradePreservationRules(KorAdapter* adapter, const uint8_t* image, uint32_t size) {
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t* rules = nullptr;
    uint32_t length = 0;
    if (_KorSelkImageModule(adapter, SELK_NVM_MODULE_PRESERVATION_RULES, image, size, &rules, &length) == KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    uint16_t* words = nullptr;
    uint32_t count = 0;
    uint32_t structure = 0;
    KOR_STATUS status = _KorSelkImageShadowRamWords(adapter, image, size, &words, &count);
    if (status == KOR_SUCCESS) {
        status = _KorSelkGetNvmMapVersion(adapter, nullptr, &structure, words, count);
    }
    if (words != nullptr) {
        KOR_FREE(words);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot read map structure version from the image.\n", status);
        return status;
    }
    const uint32_t threshold =
        adapter->MacType == KOR_MAC_TYPE_SELK ? KOR_SELK_RULES_STRUCTURE_SELK : KOR_SELK_RULES_STRUCTURE_SQD;
    if (structure > threshold) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Preservation Rules Module is missing from the image.\n",
                      KOR_SELK_PRESERVATION_RULES_FAILED);
        return KOR_SELK_PRESERVATION_RULES_FAILED;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "WARNING: Downgrade to an image without Preservation Rules module.\n");
    uint32_t moduleSize = 0;
    status = KorGetFlashModuleSize(adapter, SELK_NVM_MODULE_PRESERVATION_RULES, &moduleSize);
    if (status != KOR_SUCCESS || moduleSize == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Failed to cleanup Preservation Rules Module\n", status);
        return KOR_SELK_PRESERVATION_RULES_FAILED;
    }
    uint8_t* zeros = static_cast<uint8_t*>(KOR_ALLOCATE(moduleSize));
    if (zeros == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(zeros, 0, moduleSize);
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Overwriting the Preservation Rules module with zeros for downgrade.\n");
    status = KorUpdateFlashModule(adapter, SELK_NVM_MODULE_PRESERVATION_RULES, zeros, moduleSize);
    KOR_FREE(zeros);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Failed to cleanup Preservation Rules Module\n", status);
        return KOR_SELK_PRESERVATION_RULES_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkInitialUpdatePreservationRules(KorAdapter* adapter, const uint8_t* image, uint32_t size) {
    if (!KorIsFlashModuleSupported(adapter, SELK_NVM_MODULE_PRESERVATION_RULES)) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Waiting after EMPR.\n");
    KorDelayMilliseconds(KOR_SELK_RULES_WAIT_AFTER_EMPR_MS);
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Starting initial update of module %d (Preservation Rules module).\n",
                  (int)SELK_NVM_MODULE_PRESERVATION_RULES);
    return _KorSelkWriteImageModule(adapter, SELK_NVM_MODULE_PRESERVATION_RULES, image, size);
}

KOR_STATUS _KorSelkWriteStructuredFlashImage(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress) {
    if (adapter == nullptr || !KorIsAdapterHandleValid(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid interface\n");
        return KOR_INVALID_PARAMETER;
    }
    if (image == nullptr || size == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const bool rulesBefore = KorIsFlashModuleSupported(adapter, SELK_NVM_MODULE_PRESERVATION_RULES);
    KOR_STATUS status = KOR_SUCCESS;
    if (context->TransitionPending != 0) {
        context->TransitionPending = 0;
    } else if ((flags & SELK_UPDATE_FLAG_NO_VALIDATION) == 0) {
        status = _KorSelkValidateImageForUpdate(adapter, KOR_SELK_VALIDATE_ALL, image, size);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    // The new shadow RAM and every setting it keeps are ready before the first write.
    KOR_SELK_SHADOW_RAM_PLAN plan = {};
    if (KorIsFlashModuleSupported(adapter, SELK_NVM_MODULE_SHADOW_RAM)) {
        status = _KorSelkPrepareShadowRam(adapter, image, size, flags, &plan);
        if (status != KOR_SUCCESS) {
            _KorSelkFreePlan(&plan);
            return status;
        }
    }
    status = _KorSelkStartUpdateFlow(adapter);
    if (status != KOR_SUCCESS) {
        _KorSelkFreePlan(&plan);
        return status;
    }
    status = _KorSelkPreUpdateEmpImage(adapter, image, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR 0x%X: Cannot pre-update EMP Image to enable support for Adaptive NVM.\n", status);
    } else if (rulesBefore) {
        status = _KorSelkDowngradePreservationRules(adapter, image, size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Couldn't perform Preservation Rules Module downgrade.\n",
                          status);
        }
    }
    if (status != KOR_SUCCESS) {
        _KorSelkEndUpdateFlow(adapter);
        _KorSelkFreePlan(&plan);
        return status;
    }
    uint32_t listed[KOR_SELK_LAST_LISTED_MODULE + 1] = {};
    uint32_t count = 0;
    for (uint32_t module = 0; module <= KOR_SELK_LAST_LISTED_MODULE; ++module) {
        if (KorIsFlashModuleSupported(adapter, module)) {
            listed[count++] = module;
        }
    }
    context->TransitionPending = 0;
    bool retryRules = false;
    bool lastPresent = false;
    bool completed = true;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t module = listed[k];
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Updating module %d.\n", (int)module);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        const KOR_STATUS found = _KorSelkImageModule(adapter, module, image, size, &data, &length);
        lastPresent = found == KOR_SUCCESS;
        if (found != KOR_SUCCESS) {
            if (module == SELK_NVM_MODULE_CONFIG_METADATA) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR,
                              "WARNING: Skipping Metadata module update. The image is not an Adaptive NVM.\n");
                continue;
            }
            if (module == SELK_NVM_MODULE_PRESERVATION_RULES) {
                continue;
            }
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", found, (int)module);
            status = found;
            completed = false;
            break;
        }
        KOR_STATUS written = KOR_SUCCESS;
        if (module == SELK_NVM_MODULE_SHADOW_RAM) {
            if (progress != nullptr) {
                progress(KOR_SELK_PROGRESS_SHADOW_RAM);
            }
            const uint8_t keep = (flags & SELK_UPDATE_FLAG_NO_MACS) != 0 ? 1 : 0;
            written = KorWriteEepromImage(adapter, plan.Words, plan.Count, keep, plan.Device);
        } else if (module == SELK_NVM_MODULE_OPTION_ROM && (flags & SELK_UPDATE_FLAG_NO_OPTION_ROM) != 0) {
            written = KOR_SUCCESS;
        } else {
            written = KorUpdateFlashModule(adapter, module, data, length);
            if (written != KOR_SUCCESS && module == SELK_NVM_MODULE_PRESERVATION_RULES) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR,
                              "WARNING 0x%X: Failed updating module %d. Retry after EMP Image "
                              "update.\n",
                              written, (int)module);
                retryRules = true;
                written = KOR_SUCCESS;
            }
        }
        if (written != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Failed updating module %d\n", written, (int)module);
            status = KOR_SELK_MODULE_UPDATE_FAILED | (module & 0xFF);
            completed = false;
            break;
        }
        if (progress != nullptr) {
            progress((uint8_t)((k + 1) * 100 / count));
        }
    }
    if (completed && !rulesBefore && lastPresent) {
        if (_KorSelkInitialUpdatePreservationRules(adapter, image, size) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          "ERROR 0x%X: Failed to perform initial update of Preservation Rules "
                          "Module\n",
                          KOR_SELK_PRESERVATION_RULES_FAILED);
            _KorSelkEndUpdateFlow(adapter);
            _KorSelkFreePlan(&plan);
            return KOR_SELK_PRESERVATION_RULES_FAILED;
        }
    }
    if (status == KOR_SUCCESS && adapter->MacType != KOR_MAC_TYPE_SELK_SQD &&
        !_KorSelkIsFirmwareInRecoveryMode(adapter)) {
        const KOR_STATUS oem = KorRunOemPostUpdateFlow(adapter);
        if (oem != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Can't run OEM post update flow\n");
            if (oem == KOR_NOT_IMPLEMENTED) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "OEM post update is not implemented.\n");
            } else {
                status = oem;
            }
        }
    }
    if (retryRules) {
        // The retry's failure is the result unless an earlier one already is.
        const KOR_STATUS retried = _KorSelkWriteImageModule(adapter, SELK_NVM_MODULE_PRESERVATION_RULES, image, size);
        if (retried != KOR_SUCCESS && status == KOR_SUCCESS) {
            status = KOR_SELK_PRESERVATION_RULES_FAILED;
        }
    }
    const KOR_STATUS ended = _KorSelkEndUpdateFlow(adapter);
    if (ended != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to end update step.\n");
        if (status == KOR_SUCCESS) {
            status = ended;
        }
    }
    _KorSelkFreePlan(&plan);
    return status;
}
