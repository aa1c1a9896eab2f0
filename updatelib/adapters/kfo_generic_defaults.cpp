// Generic default operations that every device's table starts with, before its family's
// overrides: the EEPROM post-update inventory, the flash presence query and the PHY-sharing
// rule. (The word accessors are beside their dispatchers.)
#include "adapters/kfo_dispatch.h"
#include "kor_names.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

VEM_STATUS _VemGenInventoryEepromPostUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
    if (result != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadETrackId error", result);
        device->EepromModule.ETrackId = 0;
    }
    const VEM_STATUS version = _VemGetNvmVersion(device);
    if (version != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmVersion error", version);
        result = version;
    }
    const VEM_STATUS vpd = _VemInventoryVpdPostUpdate(device);
    if (vpd != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInventoryVpdPostUpdate error", vpd);
        return VEM_INVENTORY_ERROR;
    }
    return result;
}

VEM_STATUS _VemGenIsFlashSupported(VEM_DEVICE* device, bool* supported) {
    if (device == nullptr || supported == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *supported = false;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint32_t size = 0;
    const KOR_STATUS status = KorGetFlashSize(handle, &size);
    if (status == KOR_SUCCESS) {
        *supported = true;
        return VEM_SUCCESS;
    }
    if (status == KOR_FLASH_DOES_NOT_EXIST) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorGetFlashSize error", status);
    return VEM_DEVICE_ERROR;
}

VEM_STATUS _VemGenIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy) {
    if (function == nullptr || previous == nullptr || needsNewPhy == nullptr || function->Node == nullptr ||
        previous->Node == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // Functions of different PCI device ids sit behind different PHYs.
    *needsNewPhy = function->Node->Device.DeviceId != previous->Node->Device.DeviceId;
    return VEM_SUCCESS;
}
