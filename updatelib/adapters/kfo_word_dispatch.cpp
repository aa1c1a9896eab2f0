// The word dispatchers through which the whole library reads and writes device words
// (EEPROM or shadow-RAM words, flash words), for every family, and the generic operations
// the fill installs behind them: the access layer's word reads and writes on the adapter
// handle of the device's current function.
#include "adapters/kfo_dispatch.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

VEM_STATUS _VemReadEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t* value) {
    return VEM_KFO_DEVICE_CALL(device, ReadEeprom16, VEM_STATUS_NOT_SUPPORTED, device, wordOffset, value);
}

VEM_STATUS _VemReadEepromBuffer16(VEM_DEVICE* device, uint32_t wordOffset, uint32_t count, uint16_t* words,
                                  void* argument1, void* argument2) {
    return VEM_KFO_DEVICE_CALL(device, ReadEepromBuffer16, VEM_STATUS_NOT_SUPPORTED, device, wordOffset, count, words,
                               argument1, argument2);
}

VEM_STATUS _VemReadFlash16(VEM_DEVICE* device, uint32_t byteOffset, uint16_t* value) {
    return VEM_KFO_DEVICE_CALL(device, ReadFlash16, VEM_STATUS_NOT_SUPPORTED, device, byteOffset, value);
}

VEM_STATUS _VemWriteEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t value) {
    return VEM_KFO_DEVICE_CALL(device, WriteEeprom16, VEM_STATUS_NOT_SUPPORTED, device, wordOffset, value);
}

namespace {

// The adapter handle of the device's current function; traces its absence.
KOR_ADAPTER_HANDLE _VemGenWordHandle(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
    }
    return handle;
}

// Any access-layer failure is a device error for the caller.
VEM_STATUS _VemGenWordResult(const char* operation, KOR_STATUS status) {
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE(operation, status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGenReadEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t* value) {
    if (device == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGenWordHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    return _VemGenWordResult("KorReadEeprom16 error", KorReadEeprom16(handle, wordOffset, value));
}

VEM_STATUS _VemGenReadEepromBuffer16(VEM_DEVICE* device, uint32_t wordOffset, uint32_t count, uint16_t* words,
                                     void* /*argument1*/, void* /*argument2*/) {
    if (device == nullptr || words == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGenWordHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    return _VemGenWordResult("KorReadEepromBuffer16 error", KorReadEepromBuffer16(handle, wordOffset, count, words));
}

VEM_STATUS _VemGenReadFlash16(VEM_DEVICE* device, uint32_t byteOffset, uint16_t* value) {
    if (device == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGenWordHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    return _VemGenWordResult("KorReadFlash16 error", KorReadFlash16(handle, byteOffset, value));
}

VEM_STATUS _VemGenWriteEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t value) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGenWordHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    return _VemGenWordResult("KorWriteEeprom16 error", KorWriteEeprom16(handle, wordOffset, value));
}
