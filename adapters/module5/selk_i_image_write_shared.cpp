// The shared flash image write of the 40-gigabit module: it decides from the image and the
// device whether the write keeps the layout (flat or structured) or changes it, and runs the
// flat write, the structured write or a layout transition. A transition needs the transition
// firmware (TFW) that the flat image carries: once running it rearranges the flash between
// the two layouts. Also the NVM bank switch of a flat device and the rearrangement command.
#include <cstring>

#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"
#include "shared/selk_nvm_write.h"

namespace {
constexpr uint32_t KOR_SELK_REG_EMP_RESET_DELAY = 0xB8180;  // low 6 bits: EMP reset delay, 100 ms units
constexpr uint32_t KOR_SELK_EMP_RESET_DELAY_DURING_WRITE = 0x1F;
constexpr uint32_t KOR_SELK_REARRANGE_ATTEMPTS = 3;
constexpr uint32_t KOR_SELK_REARRANGE_LIMIT_MS = 179999;
constexpr uint32_t KOR_SELK_REARRANGE_POLL_MS = 100;
constexpr uint32_t KOR_SELK_REARRANGE_LOOK_MS = 2;
constexpr uint32_t KOR_SELK_REARRANGE_RETRY_MS = 2000;
constexpr uint8_t KOR_SELK_PROGRESS_BANK_SWITCH = 5;
constexpr uint8_t KOR_SELK_PROGRESS_TFW = 5;
constexpr uint8_t KOR_SELK_PROGRESS_REARRANGED = 10;
constexpr uint8_t KOR_SELK_PROGRESS_PFA = 15;
constexpr uint8_t KOR_SELK_PROGRESS_HALF = 50;
constexpr uint8_t KOR_SELK_PROGRESS_DONE = 100;
constexpr uint32_t KOR_SELK_TRANSITION_FLAGS = 0x8000000A;  // the structured half keeps only what the PFA carried
constexpr uint16_t KOR_SELK_SR_FLAT_NVM_PTR = 0x42;

// The image's shadow RAM words (allocated for the caller).
KOR_STATUS _KorSelkImageWords(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint16_t** words,
                              uint32_t* count) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    KOR_STATUS status = KorGetModuleFromComboImage(adapter, SELK_NVM_MODULE_SHADOW_RAM, const_cast<uint8_t*>(image),
                                                   size, &bytes, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Both SR basic banks are invalid.\n");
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

// The module of the image written whole, through the base driver when the OS layer runs in
// base-driver mode.
KOR_STATUS _KorSelkWriteWholeModule(KorAdapter* adapter, uint32_t module, uint8_t selector, const uint8_t* data,
                                    uint32_t length) {
    if (KorIsDriverlessMode()) {
        return _KorSelkBaseDriverUpdateFlashModuleEx(adapter, module, selector, 0, data, length);
    }
    return _KorSelkUpdateFlashModuleEx(adapter, module, selector, 0, data, length);
}
}  // namespace

uint8_t _KorSelkFlatPreservationSelector(uint32_t flags) {
    const bool macs = (flags & SELK_UPDATE_FLAG_NO_MACS) != 0;
    const bool features = (flags & SELK_UPDATE_FLAG_NO_FEATURE_CONFIG) != 0;
    if ((flags & SELK_UPDATE_FLAG_NO_PF_ALLOCATIONS) != 0) {
        if (macs && features) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "No preservation selected.\n");
            return KOR_SELK_PRESERVE_NOTHING;
        }
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Partial preservation selected.\n");
        return KOR_SELK_PRESERVE_SELECTED;
    }
    if (macs || features) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Partial preservation selected.\n");
        return KOR_SELK_PRESERVE_SELECTED;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Full preservation selected\n");
    return KOR_SELK_PRESERVE_ALL;
}

bool _KorSelkNvmBank2Offset(uint16_t pointer, uint32_t bankSize, uint32_t* offset) {
    // The pointer rule of every module pointer: sectors with bit 15, else words.
    if (selk_nvm_pointer_absent(pointer)) {
        return false;
    }
    *offset = selk_nvm_pointer_to_bytes(pointer) + bankSize;
    return true;
}

bool _KorSelkIsTransitionFwRunning(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr || _KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not acquire Tools AQ.\n");
        return false;
    }
    uint8_t progress = 0;
    const bool running = selk_aq_nvm_progress(&context->Hw, &progress, nullptr) == SELK_SUCCESS;
    KorDebugPrint(KOR_SELK_TRACE_ERROR,
                  running ? "Transition FW is availavle.\n" : "Transition FW is not availavle.\n");
    _KorSelkReleaseToolsAq(adapter);
    return running;
}

KOR_STATUS _KorSelkGetRequiredUpdateType(KorAdapter* adapter, uint32_t* type, const uint8_t* image, uint32_t size) {
    bool imageFlat = false;
    bool deviceFlat = false;
    KOR_STATUS status = _KorSelkIsFlatNvm(adapter, &imageFlat, image, size);
    if (status == KOR_SUCCESS) {
        status = _KorSelkIsFlatNvm(adapter, &deviceFlat, nullptr, 0);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    bool imageSwitch = false;
    uint16_t* words = nullptr;
    uint32_t count = 0;
    if (imageFlat && _KorSelkImageWords(adapter, image, size, &words, &count) == KOR_SUCCESS) {
        imageSwitch = SELK_SR_IMAGE_SWITCH < count && (words[SELK_SR_IMAGE_SWITCH] & SELK_SR_IMAGE_SWITCH_BIT) != 0;
    }
    if (words != nullptr) {
        KOR_FREE(words);
    }
    const bool tfw = adapter->MacType != KOR_MAC_TYPE_SELK && _KorSelkIsTransitionFwRunning(adapter);
    const char* line = nullptr;
    status = selk_nvm_required_update_type(adapter->MacType, imageFlat, deviceFlat, tfw, imageSwitch, type, &line);
    if (line != nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", line);
    }
    return status;
}

KOR_STATUS _KorSelkRearrangeFlash(KorAdapter* adapter, uint8_t direction) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    // One elapsed-time budget for every attempt: an attempt after a timed-out one polls once.
    uint32_t elapsed = 0;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 0; attempt < KOR_SELK_REARRANGE_ATTEMPTS; ++attempt) {
        status = _KorSelkAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't acquire flash ownership for write.\n");
            return status;
        }
        if (selk_aq_rearrange_nvm(hw, direction, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error during execution of rearrangement command.\n");
            _KorSelkReleaseFlashOwnership(adapter);
            return KOR_FLASH_WRITE_FAILED;
        }
        for (;;) {
            if (KorIsDriverlessMode()) {
                status = _KorSelkBaseDriverGetDriverStatus(adapter);
                if (status == KOR_FLASH_BUSY) {
                    status = KOR_TIMEOUT_ERROR;
                }
            } else {
                KorDelayMilliseconds(KOR_SELK_REARRANGE_LOOK_MS);
                status = _KorSelkWaitForAqEvent(adapter, SELK_AQC_NVM_UPDATE, 0, nullptr, 0);
                if (status == KOR_NO_RECEIVE_PENDING) {
                    status = KOR_TIMEOUT_ERROR;
                }
            }
            if (status == KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash rearrangement finished successfully.\n");
                _KorSelkReleaseFlashOwnership(adapter);
                return KOR_SUCCESS;
            }
            if (status != KOR_TIMEOUT_ERROR) {
                break;
            }
            KorDelayMilliseconds(KOR_SELK_REARRANGE_POLL_MS);
            elapsed += KOR_SELK_REARRANGE_POLL_MS;
            uint8_t progress = 0;
            if (selk_aq_nvm_progress(hw, &progress, nullptr) == SELK_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash rearrangemet progress: %d%%.\n", (int)progress);
            } else {
                KorDebugPrint(KOR_SELK_TRACE_FW, "Can't read rearrangemet progress.\n");
            }
            if (elapsed > KOR_SELK_REARRANGE_LIMIT_MS) {
                break;
            }
        }
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash rearrangement failed, %d attempts left.\n",
                      (int)(KOR_SELK_REARRANGE_ATTEMPTS - 1 - attempt));
        KorReleaseFlashOwnership(adapter);
        KorDelayMilliseconds(KOR_SELK_REARRANGE_RETRY_MS);
    }
    _KorSelkReleaseFlashOwnership(adapter);
    return status;
}

KOR_STATUS _KorSelkSwitchNvmBank(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t control = 0;
    KOR_STATUS status = KorReadEeprom16(adapter, SELK_SR_CONTROL, &control);
    uint8_t* bank = nullptr;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read NVM control word from device.\n");
    } else if ((control & SELK_SR_CONTROL_SECOND_COPY) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Correct NVM bank, we can procede with transition.\n");
    } else {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Switching NVM banks.\n");
        uint32_t size = 0;
        uint32_t flash = 0;
        status = KorGetFlashModuleSize(adapter, SELK_NVM_MODULE_FLAT_NVM, &size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read NVM bank size.\n");
        } else if (size == 0) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "NVM bank size cannot be 0.\n");
            status = KOR_FLASH_IMAGE_BAD;
        } else if (KorGetFlashSize(adapter, &flash) == KOR_SUCCESS && size > flash) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: NVM bank size 0x%X exceeds flash size 0x%X.\n", size, flash);
            status = KOR_FLASH_IMAGE_BAD;
        } else if ((bank = static_cast<uint8_t*>(KOR_ALLOCATE(size))) == nullptr) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't allocate memory for NVM bank.\n");
            status = KOR_RESOURCE_ALLOCATION_FAILED;
        } else if ((status = KorReadFlashModule(adapter, SELK_NVM_MODULE_FLAT_NVM, 0, bank, size)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read NVM bank.\n");
        } else if ((status = KorUpdateFlashModule(adapter, SELK_NVM_MODULE_FLAT_NVM, bank, size)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "NVM bank update failed.\n");
        } else if ((status = KorReadEeprom16(adapter, SELK_SR_CONTROL, &control)) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read NVM control word from device.\n");
        } else if ((control & SELK_SR_CONTROL_SECOND_COPY) != 0) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "NVM bank, is still incorrect, can't continue transition.\n");
            status = KOR_FLASH_WRITE_FAILED;
        } else {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Correct NVM bank, switching bank succeeded.\n");
        }
    }
    if (bank != nullptr) {
        KOR_FREE(bank);
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Exiting %s - status 0x%08X\n", __func__, status);
    return status;
}

KOR_STATUS _KorSelkWriteFlatFlashImage(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                       KOR_PROGRESS_CALLBACK progress) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t order[2] = {SELK_NVM_MODULE_OPTION_ROM, SELK_NVM_MODULE_FLAT_NVM};
    if (context->TransitionPending != 0) {
        order[0] = SELK_NVM_MODULE_FLAT_NVM;
        order[1] = SELK_NVM_MODULE_OPTION_ROM;
        context->TransitionPending = 0;
    }
    const uint8_t selector = _KorSelkFlatPreservationSelector(flags);
    for (uint32_t k = 0; k < 2 && status == KOR_SUCCESS; ++k) {
        const uint32_t module = order[k];
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Updating module %d.\n", (int)module);
        uint8_t* data = nullptr;
        uint32_t length = 0;
        status = KorGetModuleFromComboImage(adapter, module, const_cast<uint8_t*>(image), size, &data, &length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, (int)module);
            break;
        }
        if (module != SELK_NVM_MODULE_OPTION_ROM || (flags & SELK_UPDATE_FLAG_NO_OPTION_ROM) == 0) {
            status = _KorSelkWriteWholeModule(adapter, module, selector, data, length);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Failed updating module %d\n", status, (int)module);
                break;
            }
        }
        if (progress != nullptr) {
            progress(k == 0 ? KOR_SELK_PROGRESS_HALF : KOR_SELK_PROGRESS_DONE);
        }
    }
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

KOR_STATUS _KorSelkTransitionToFlatNvm(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                       KOR_PROGRESS_CALLBACK progress) {
    KOR_STATUS status = KOR_SUCCESS;
    if (_KorSelkIsTransitionFwRunning(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Transition to flat FW is already loaded.\n");
    } else {
        uint32_t bankSize = 0;
        uint32_t empSize = 0;
        uint32_t pointerWord = 0;
        uint16_t* words = nullptr;
        uint32_t count = 0;
        uint32_t start = 0;
        status = KorGetFlashModuleSizeFromBuffer(adapter, SELK_NVM_MODULE_FLAT_NVM, image, size, &bankSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read NVM bank module size from image.\n");
            return status;
        }
        status = KorGetFlashModulePointerOffset(adapter, SELK_NVM_MODULE_FLAT_NVM, &pointerWord);
        if (status != KOR_SUCCESS) {
            pointerWord = KOR_SELK_SR_FLAT_NVM_PTR;
        }
        status = KorGetFlashModuleSize(adapter, SELK_NVM_MODULE_EMP_IMAGE, &empSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read EMP image module size.\n");
            return status;
        }
        status = _KorSelkImageWords(adapter, image, size, &words, &count);
        if (status != KOR_SUCCESS) {
            return status;
        }
        const bool located = pointerWord < count && _KorSelkNvmBank2Offset(words[pointerWord], bankSize, &start);
        KOR_FREE(words);
        if (!located || (uint64_t)start + empSize > size) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "NVM bank 2 is beyond NVM size.\n");
            return KOR_FLASH_IMAGE_BAD;
        }
        status = KorUpdateFlashModule(adapter, SELK_NVM_MODULE_EMP_IMAGE, image + start, empSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write transition FW during transition to flat NVM.\n");
            return status;
        }
    }
    if (progress != nullptr) {
        progress(KOR_SELK_PROGRESS_TFW);
    }
    bool flat = false;
    status = _KorSelkIsFlatNvm(adapter, &flat, nullptr, 0);
    if (status == KOR_SUCCESS && !flat) {
        status = _KorSelkRearrangeFlash(adapter, SELK_NVM_REARRANGE_TO_FLAT);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash rearrangement failed.\n");
        }
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (progress != nullptr) {
        progress(KOR_SELK_PROGRESS_REARRANGED);
    }
    status = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't acquire flash ownership for write.\n");
        return status;
    }
    uint16_t* words = nullptr;
    uint32_t count = 0;
    status = _KorSelkImageWords(adapter, image, size, &words, &count);
    if (status == KOR_SUCCESS) {
        status = _KorSelkPreserveFieldsInTransitionToFlat(adapter, flags, words, count);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't create PFA during transition to flat.\n");
        }
    }
    if (words != nullptr) {
        KOR_FREE(words);
    }
    if (status == KOR_SUCCESS) {
        if (progress != nullptr) {
            progress(KOR_SELK_PROGRESS_PFA);
        }
        status = _KorSelkWriteFlatFlashImage(adapter, image, size, flags, progress);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write flat NVM during transition to flat.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        uint32_t device = 0;
        status = KorReadETrackId(adapter, &device);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read ETrack ID from device.\n");
        } else {
            const uint8_t* e = image + SELK_NVM_IMAGE_ETRACK_BYTE;
            const uint32_t own =
                (uint32_t)e[0] | ((uint32_t)e[1] << 8) | ((uint32_t)e[2] << 16) | ((uint32_t)e[3] << 24);
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device Etrack ID %#X, Image Etrack ID %#X.\n", device, own);
            if (device != own) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR,
                              "Device Etrack Id doesn't mach with image ETrack Id - update failed.\n");
                status = KOR_FLASH_WRITE_FAILED;
            }
        }
    }
    KorReleaseFlashOwnership(adapter);
    return status;
}

KOR_STATUS _KorSelkTransitionToStructuredNvm(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress) {
    if (!_KorSelkIsTransitionFwRunning(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error. TFW is not loaded, transition can't be completed.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    bool flat = false;
    KOR_STATUS status = _KorSelkIsFlatNvm(adapter, &flat, nullptr, 0);
    if (status == KOR_SUCCESS && flat) {
        status = _KorSelkRearrangeFlash(adapter, SELK_NVM_REARRANGE_TO_STRUCT);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash rearrangement failed in transition to structured NVM.\n");
        }
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The device's MACs go into the image's shadow RAM, which the structured write then
    // writes as the image's: it works on a copy of the image.
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, image, size);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    status = KorGetModuleFromComboImage(adapter, SELK_NVM_MODULE_SHADOW_RAM, copy, size, &bytes, &length);
    if (status == KOR_SUCCESS && (flags & SELK_UPDATE_FLAG_NO_MACS) == 0) {
        uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE((length / 2 + 1) * sizeof(uint16_t)));
        if (words == nullptr) {
            status = KOR_RESOURCE_ALLOCATION_FAILED;
        } else {
            for (uint32_t i = 0; i < length / 2; ++i) {
                words[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            }
            status = _KorSelkPreserveFieldsInTransitionToStructured(adapter, flags, words, length / 2);
            for (uint32_t i = 0; status == KOR_SUCCESS && i < length / 2; ++i) {
                bytes[2 * i] = (uint8_t)words[i];
                bytes[2 * i + 1] = (uint8_t)(words[i] >> 8);
            }
            KOR_FREE(words);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Preservation faild in transition to structured NVM.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWriteStructuredFlashImage(adapter, copy, size, flags | KOR_SELK_TRANSITION_FLAGS, progress);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          "Structured to structured update failed during transition to structured NVM.\n");
        }
    }
    KOR_FREE(copy);
    return status;
}

KOR_STATUS _KorSelkWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                           KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size < SELK_NVM_IMAGE_MIN_SIZE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Incorrect image size (image to small).\n");
        context->TransitionPending = 0;
        return KOR_FLASH_IMAGE_BAD;
    }
    context->RequiredResetLevel = KOR_SELK_RESET_LEVEL_NONE;
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't acquire tool AQ.\n");
        return status;
    }
    uint32_t savedDelay = 0;
    _KorSelkReadRegister(adapter, KOR_SELK_REG_EMP_RESET_DELAY, &savedDelay);
    _KorSelkWriteRegister(adapter, KOR_SELK_REG_EMP_RESET_DELAY, KOR_SELK_EMP_RESET_DELAY_DURING_WRITE);
    uint32_t type = 0;
    status = _KorSelkGetRequiredUpdateType(adapter, &type, image, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't retrieve required update type.\n");
    }
    uint32_t mode = 0;
    if (status == KOR_SUCCESS && (status = KorGetFirmwareRecoveryMode(adapter, &mode)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't get reocovery mode type.\n");
    }
    if (status == KOR_SUCCESS && mode != 0) {
        // The device's settings cannot be read back in a recovery mode: the image carries them
        // (the recovery flow puts the manufacturing data in before it writes).
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Recovery mode detected, skipping preservation, preserved fields could be corrupted.\n");
        flags |= KOR_SELK_UPDATE_RECOVERY_FLAGS;
    }
    if (status == KOR_SUCCESS) {
        switch (type) {
        case SELK_UPDATE_FLAT_TO_FLAT: {
            uint16_t* words = nullptr;
            uint32_t count = 0;
            status = _KorSelkImageWords(adapter, image, size, &words, &count);
            const bool switchBanks = status == KOR_SUCCESS && SELK_SR_IMAGE_SWITCH < count &&
                                     (words[SELK_SR_IMAGE_SWITCH] & SELK_SR_IMAGE_SWITCH_BIT) != 0;
            if (words != nullptr) {
                KOR_FREE(words);
            }
            if (status == KOR_SUCCESS && switchBanks) {
                status = _KorSelkSwitchNvmBank(adapter);
                if (status != KOR_SUCCESS) {
                    KorDebugPrint(KOR_SELK_TRACE_ERROR,
                                  "Error: can't switch NVM banks for transition to structured.\n");
                } else if (progress != nullptr) {
                    progress(KOR_SELK_PROGRESS_BANK_SWITCH);
                }
            }
            if (status == KOR_SUCCESS) {
                status = _KorSelkWriteFlatFlashImage(adapter, image, size, flags, progress);
            }
            break;
        }
        case SELK_UPDATE_STRUCTURED_TO_STRUCTURED:
            status = _KorSelkWriteStructuredFlashImage(adapter, image, size, flags, progress);
            break;
        case SELK_UPDATE_TO_FLAT:
            context->TransitionPending = 1;
            status = _KorSelkTransitionToFlatNvm(adapter, image, size, flags, progress);
            break;
        case SELK_UPDATE_TO_STRUCTURED:
            context->TransitionPending = 1;
            status = _KorSelkTransitionToStructuredNvm(adapter, image, size, flags, progress);
            break;
        default:
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Not supported update type.\n");
            status = KOR_NOT_IMPLEMENTED;
            break;
        }
    }
    context->TransitionPending = 0;
    _KorSelkWriteRegister(adapter, KOR_SELK_REG_EMP_RESET_DELAY, savedDelay);
    _KorSelkReleaseToolsAq(adapter);
    return status;
}
