// The EEPROM update: the image built from the configured file, written over the adapter's
// words, verified, and a reboot asked for when the EEPROM's size changed; and the EEPROM
// module step of the update sequences, with its step lines and system-log lines.
#include "adapters/vem_kfo.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"

namespace {

constexpr const char* kModule = "EEPROM";
constexpr const char* kSavedImageName = "lumora_eeprom.bin";
// Required actions up to this value ask for nothing stronger than a BMC reset.
constexpr uint32_t kBelowReboot = 7;

// What one update holds until its end.
struct VEM_EEPROM_UPDATE {
    VEM_LIST Map;
    VEM_IMAGE_HANDLE Image;
    uint16_t* Current;
    VEM_NVM_LOCATION* Exclude;
};

// Writes the image and verifies it. The update's status.
// The configured file as it stands must fit the adapter before anything is carried over.
VEM_STATUS _VemEepromCheckFileFits(VEM_DEVICE* device, KOR_ADAPTER_HANDLE handle) {
    VEM_IMAGE_HANDLE file = {};
    VEM_STATUS status = _VemReadEepromImageFile(device, &file);
    if (status == VEM_SUCCESS) {
        status = _VemCheckEepromImageFits(handle, &file);
    }
    _VemReleaseImageHandle(&file);
    return status;
}

VEM_STATUS _VemEepromWriteAndVerify(VEM_DEVICE* device, KOR_ADAPTER_HANDLE handle, VEM_EEPROM_UPDATE* u,
                                    uint32_t sizeBefore) {
    VEM_STATUS status = _VemEepromCheckFileFits(device, handle);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCheckEepromImageFits error", status);
        return status;
    }
    status = _VemCreateEepromImage(device, &u->Map, &u->Image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateEepromImage error", status);
        // The adapter's own words cannot be carried over without the rules that name them.
        if (!VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK) &&
            _VemFindDeviceConfigRecord(KorGetMacType(handle), 0, nullptr) != VEM_SUCCESS) {
            VemLogMessage(VEM_LOG_ERROR, "\tNo preservation rules for this adapter; nothing was written.\n");
        }
        return status;
    }
    const uint32_t words = u->Image.PayloadSize;
    u->Current = static_cast<uint16_t*>(KOR_ALLOCATE((words + 1u) * sizeof(uint16_t)));
    if (u->Current == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    KOR_STATUS kor = KorManuallyDetectEeprom(handle);
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorManuallyDetectEeprom error", kor);
        return VEM_DEVICE_ERROR;
    }
    kor = KorReadEepromBuffer16(handle, 0, words, u->Current);
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEepromBuffer16 error", kor);
        return VEM_UPDATE_ERROR;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE)) {
        _VemSaveImage(kSavedImageName, u->Image.Payload, 2u * words);
    }
    // A damaged VPD does not stop the update; it marks the result.
    VEM_STATUS result = VEM_SUCCESS;
    const VEM_STATUS vpd = _VemCheckVpdIntegrity(device, &u->Image);
    if (vpd != VEM_SUCCESS && vpd != VEM_STATUS_NOT_SUPPORTED) {
        VEM_TRACE_FAILURE("_VemCheckVpdIntegrity error", vpd);
        VemLogMessage(VEM_LOG_WARNING, "\tVPD corrupted.\n");
        result = vpd;
    }
    _VemConvertLittleEndianToWords(u->Image.Payload, words);
    kor = KorWriteEepromImage(handle, reinterpret_cast<const uint16_t*>(u->Image.Payload), words, 1, u->Current);
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorWriteEepromImage error", kor);
        return VEM_UPDATE_ERROR;
    }
    const bool enabled = _VemIsEepromOrShadowRamSupported(device);
    if (VemAreOptionFlagsSet(VEM_OPTION_SKIP_VERIFICATION)) {
        _VemLogModuleStep(VEM_LOG_INFO, kModule, "verification", "skipped", enabled);
        return result;
    }
    _VemLogModuleStep(VEM_LOG_INFO, kModule, "verification", "started", enabled);
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    uint32_t count = 0;
    const uint32_t kind = _VemGetVerificationExcludeKind();
    status = _VemGetNvmExcludeArray(&source, &u->Image, &u->Map, &u->Exclude, &count, kind);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmExcludeArray error", status);
        return status;
    }
    status = _VemCompareEeprom(handle, u->Exclude, count, VemShowProgress, u->Image);
    _VemLogModuleStep(VEM_LOG_INFO, kModule, "verification", "finished", enabled);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCompareEeprom error", status);
        result = status;
    }
    // An EEPROM that now reports another size takes effect after a reboot.
    const uint32_t sizeAfter = KorGetEepromFlashSize(handle);
    if (sizeAfter != sizeBefore && device->RequiredActions <= kBelowReboot) {
        VemSetResetFlag(&device->RequiredActions, VEM_ACTION_REBOOT);
    }
    return result;
}

}  // namespace

VEM_STATUS _VemUpdateEeprom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_EEPROM_UPDATE u = {};
    VemListInitialize(&u.Map);
    VEM_STATUS status = VEM_SUCCESS;
    if (device->NvmMapPath[0] != '\0') {
        status = _VemReadNvmMapFile(device->NvmMapPath, &u.Map);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNvmMapFile error", status);
            VemLogMessage(VEM_LOG_ERROR, "\tEEPROM map read incorrectly. Skipping update.");
        }
    }
    if (status == VEM_SUCCESS) {
        device->EepromModule.ModuleState.State = VEM_MODULE_IN_PROGRESS;
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
            status = VEM_DEVICE_ERROR;
        } else {
            status = _VemEepromWriteAndVerify(device, handle, &u, KorGetEepromFlashSize(handle));
        }
    }
    _VemReleaseImageHandle(&u.Image);
    _VemFreeNvmMapList(&u.Map);
    KOR_FREE(u.Current);
    KOR_FREE(u.Exclude);
    // The module's result is the public form of the status, so that a failure shows in the report.
    device->EepromModule.ModuleState.State = VEM_MODULE_DONE;
    device->EepromModule.ModuleState.Result = VemFilterReturnCode(status, VEM_UPDATE_ERROR);
    return status;
}

VEM_STATUS _VemUpdateEepromModule(VEM_DEVICE* device, uint32_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(device->CurrentFunction, &name);
    const bool enabled = _VemIsEepromOrShadowRamSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, kModule, "update", "started", enabled);
    const VEM_STATUS status = _VemUpdateEeprom(device);
    if (status != VEM_SUCCESS && status != VEM_VPD_INTEGRITY_CHANGED) {
        VEM_TRACE_FAILURE("_VemUpdateEeprom error", status);
        _VemLogModuleStep(VEM_LOG_ERROR, kModule, "update", "failed", enabled);
        VemLogSystemMessage(VEM_LOG_ERROR, "EEPROM update failed for %s - %s", name.Location, name.Branding);
        VemLogSystemMessage(VEM_LOG_ERROR, "%s", VemGetMessage(VEM_MESSAGES_EXIT_CODES, status));
        *mask = _VemGetModulesToUpdateMask(device, device->CurrentFunction, true);
        // An image that does not fit the adapter keeps its own code: nothing was written.
        return status == VEM_NVM_IMAGE_NOT_COMPATIBLE ? status : VEM_UPDATE_ERROR;
    }
    _VemLogModuleStep(VEM_LOG_INFO, kModule, "update", "successful", enabled);
    VemLogSystemMessage(VEM_LOG_INFO, "EEPROM update successful for %s - %s", name.Location, name.Branding);
    VemLogSystemMessage(VEM_LOG_INFO, "  Updated from %X to %X", device->EepromModule.PreviousETrackId,
                        device->EepromModule.ImageETrackId);
    return status;
}
