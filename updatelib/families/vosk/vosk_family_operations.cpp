// The server gigabit family's own operations; everything else it does is generic.
#include <cstdlib>

#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "families/vosk/vem_vosk_operations.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "zor.h"

namespace {

constexpr uint16_t kETrackMarkHighFirst = 0x8;  // top four bits of the high word
constexpr uint16_t kETrackInvalid = 0x8000;
constexpr uint32_t kResetsTaken =
    VEM_ACTION_HICR_RESET | VEM_ACTION_BMC_RESET | VEM_ACTION_REBOOT | VEM_ACTION_POWER_CYCLE;
constexpr uint32_t kNvmVersionTextSize = 64;

}  // namespace

VEM_STATUS _VemVoskGetNvmVersion(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PHY_VERSION& version = device->EepromModule.NvmVersion;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    char text[kNvmVersionTextSize] = {};
    const KOR_STATUS status = KorGetNvmVersion(handle, text);
    version.Parts[0] = 0;
    version.Parts[1] = 0;
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetNvmVersion error", status);
        return VEM_DEVICE_ERROR;
    }
    text[kNvmVersionTextSize - 1] = '\0';
    // These generations print both numbers in decimal: 1.10 is major 1, minor 10.
    char* end = nullptr;
    const unsigned long major = strtoul(text, &end, 10);
    if (end == text || *end != '.') {
        return VEM_DEVICE_ERROR;
    }
    const char* start = end + 1;
    const unsigned long minor = strtoul(start, &end, 10);
    if (end == start) {
        return VEM_DEVICE_ERROR;
    }
    version.Parts[0] = (uint32_t)major;
    version.Parts[1] = (uint32_t)minor;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVoskGetNvmVersionFromImage(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    const VEM_STATUS status = _VemGenGetNvmVersionFromImage(device, VEM_VOSK_NVM_VERSION_WORD, &major, &minor);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetNvmVersionFromImage error", status);
        return status;
    }
    device->EepromModule.ImageNvmVersion.Parts[0] = major;
    device->EepromModule.ImageNvmVersion.Parts[1] = minor;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVoskETrackFromWords(uint16_t low, uint16_t high, uint32_t* eTrackId) {
    if (eTrackId == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((high >> 12) == kETrackMarkHighFirst) {
        *eTrackId = (uint32_t)high << 16 | low;
    } else if ((high & kETrackInvalid) != 0) {
        return VEM_VOSK_NO_ETRACK;
    } else {
        *eTrackId = (uint32_t)low << 16 | high;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemVoskGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId) {
    if (image == nullptr || eTrackId == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemGetImageValue16(image, VEM_VOSK_ETRACK_LOW_WORD, &low);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, VEM_VOSK_ETRACK_HIGH_WORD, &high);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    return _VemVoskETrackFromWords(low, high, eTrackId);
}

VEM_STATUS _VemVoskReadPbaFromDevice(VEM_DEVICE* device) {
    const VEM_STATUS status = _VemGenReadPbaFromDevice(device, VEM_VOSK_PBA_WORD);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenReadPbaFromDevice error", status);
    }
    return status;
}

VEM_STATUS _VemVoskIsOromSupported(VEM_DEVICE* device, bool* supported) {
    if (supported != nullptr) {
        *supported = false;
    }
    if (device == nullptr || supported == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t answer = 0;
    const ZOR_STATUS status = ZorGetFlashSupportInformation(_VemGetDeviceAdapterHandle(device), &answer);
    if (status != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorGetFlashSupportInformation error", status);
        return VEM_DEVICE_ERROR;
    }
    *supported = answer != 0;
    if (*supported) {
        // A flash without an option-ROM area (gqag whose word 0x4A is empty) holds none: the
        // checks that read the area would otherwise fail the run.
        uint32_t start = 0;
        *supported =
            ZorGetOpRomStart(_VemGetDeviceAdapterHandle(device), &start) != ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED);
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemVoskGetOromOffset(VEM_DEVICE* /*device*/, VEM_IMAGE_HANDLE* /*image*/, uint32_t* byteOffset) {
    if (byteOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *byteOffset = VEM_VOSK_OROM_OFFSET;
    return VEM_SUCCESS;
}

bool _VemVoskIsResetSupported(VEM_FUNCTION* /*function*/, uint32_t resetKinds) {
    return (resetKinds & kResetsTaken) != 0;
}

VEM_STATUS _VemVoskGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* resetFlags) {
    if (device == nullptr || resetFlags == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *resetFlags = 0;
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    const VEM_MODULE_STATE& eeprom = device->EepromModule.ModuleState;
    if ((nvm.State == VEM_MODULE_DONE && nvm.Result == 0) || (eeprom.State == VEM_MODULE_DONE && eeprom.Result == 0)) {
        *resetFlags = VEM_ACTION_POWER_CYCLE;
    }
    return VEM_SUCCESS;
}
