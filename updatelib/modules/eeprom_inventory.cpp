// Whether the adapter has an EEPROM or a shadow RAM for its NVM words, and the inventory data
// read from them: ETrack id, NVM versions, the module action, checksum, VPD and serial number.
#include "adapters/vem_nvm_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "modules/vem_nvm_location.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
#include "vpd/vem_vpd.h"
#include "zor.h"

namespace {

constexpr uint32_t kChecksumValid = 1;
constexpr uint32_t kChecksumInvalid = 2;
constexpr uint32_t kVersionTextSize = 64;

}  // namespace

// True when the adapter keeps no version of the major.minor form in its NVM: it answers "not
// implemented" (the oldest generations), or its text has no minor (an add-in card of the middle
// generations gives its part-number words instead). Such an adapter is inventoried with its
// version not available; a failed read of the words is still a failure.
bool _VemAdapterHasNoNvmVersion(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return false;
    }
    char text[kVersionTextSize] = {};
    const KOR_STATUS status = KorGetNvmVersion(handle, text);
    if (status == KOR_NOT_IMPLEMENTED) {
        return true;
    }
    if (status != KOR_SUCCESS) {
        return false;
    }
    text[kVersionTextSize - 1] = '\0';
    uint32_t major = 0;
    uint32_t minor = 0;
    return !_VemGenParseNvmVersion(text, &major, &minor);
}

bool _VemIsEepromOrShadowRamSupported(const VEM_DEVICE* device) {
    return _VemIsPhysicalEepromSupported(device) || _VemIsShadowRamSupported(device);
}

bool _VemIsEepromImageAvailable(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    if (_VemIsPhysicalEepromSupported(device)) {
        return device->EepromModule.ImagePath[0] != '\0';
    }
    return device->NvmModule.ImagePath[0] != '\0';
}

VEM_STATUS _VemGetInfoFromEeprom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_EEPROM_MODULE& eeprom = device->EepromModule;
    VEM_STATUS result = VEM_SUCCESS;
    VEM_STATUS status = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadETrackId error", status);
        eeprom.ETrackId = 0;
    }
    status = _VemGetNvmVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmVersion error", status);
        if (_VemAdapterHasNoNvmVersion(device)) {
            eeprom.NvmVersion.Parts[0] = 0;  // shown as not available
            eeprom.NvmVersion.Parts[1] = 0;
        } else {
            result = status;
        }
    }
    if (_VemIsEepromImageAvailable(device)) {
        status = _VemGetNvmVersionFromImage(device);
        if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
            VEM_TRACE_FAILURE("_VemGetNvmVersionFromImage error", status);
            result = status;
        }
    }
    // A physical EEPROM is the EEPROM module; a shadow RAM belongs to the NVM module.
    const bool physical = _VemIsPhysicalEepromSupported(device);
    VEM_MODULE_STATE* module = physical ? &eeprom.ModuleState : &device->NvmModule.ModuleState;
    VemSetStateAndReason(
        module, _VemDetermineNvmModuleAction(device, physical ? VEM_NVM_ACTION_KIND_EEPROM : VEM_NVM_ACTION_KIND_NVM,
                                             true, false));

    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS checksum = KorValidateEepromChecksum(handle);
    if (checksum != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorValidateEepromChecksum error", checksum);
        eeprom.NvmChecksumStatus = kChecksumInvalid;
        module->State = VEM_MODULE_UPDATE_REQUIRED;
    } else {
        eeprom.NvmChecksumStatus = kChecksumValid;
    }

    eeprom.VpdStatus = VEM_VPD_STATE_VALID;
    VPD_BUFFER* vpd = _VemGetDeviceVpd(device);
    const VPD_STATUS loaded = vpd != nullptr ? LoadVPD(handle, vpd) : VPD_OUT_OF_MEMORY;
    if (loaded == VPD_NOT_FOUND || loaded == VPD_BLANK) {
        VEM_TRACE_FAILURE("LoadVPD warning", loaded);
        eeprom.VpdStatus = VEM_VPD_STATE_NONE;
    } else if (loaded == VPD_SUCCESS) {
        status = _VemReadFamilyVersion(&eeprom);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadFamilyVersion error", status);
            result = status;
        }
    } else {
        VEM_TRACE_FAILURE("LoadVPD error", loaded);
        VemLogMessage(VEM_LOG_WARNING, "VPD is not valid.\n");
        eeprom.VpdStatus = VEM_VPD_STATE_INVALID;
        module->State = VEM_MODULE_UPDATE_REQUIRED;
    }
    _VemReadSerialNumberText(device);
    return result;
}
