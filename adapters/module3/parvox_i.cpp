// Classification of PCI functions of the 10-gigabit family (the shared code's MAC type mapped
// to the adapter MAC type), the module context's access, and the two register-access pairs
// (memory-mapped and port I/O) the operation table switches between.
#include "parvox_i.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"

namespace {

// Shared-code MAC type minus 1 to the adapter MAC type; the virtual-function types map to
// the one "other" type.
constexpr KOR_MAC_TYPE _KorParvoxMacTypeTable[KOR_PARVOX_MAC_TABLE_ENTRIES] = {
    KOR_MAC_TYPE_PARVOX_TQA,   KOR_MAC_TYPE_PARVOX_TQB,   KOR_MAC_TYPE_PARVOX_OTHER, KOR_MAC_TYPE_PARVOX_TQD,
    KOR_MAC_TYPE_PARVOX_OTHER, KOR_MAC_TYPE_PARVOX_TQE,   KOR_MAC_TYPE_PARVOX_TQF_X, KOR_MAC_TYPE_PARVOX_TQF_A,
    KOR_MAC_TYPE_PARVOX_OTHER, KOR_MAC_TYPE_PARVOX_OTHER, KOR_MAC_TYPE_PARVOX_OTHER, KOR_MAC_TYPE_PARVOX_TQK,
    KOR_MAC_TYPE_PARVOX_OTHER, KOR_MAC_TYPE_PARVOX_VQH,
};

constexpr uint32_t kVirtualFunctionFlagMask = 0xFF;

}  // namespace

KOR_MAC_TYPE _KorParvoxMacTypeFromSharedType(uint32_t sharedType) {
    if (sharedType == 0 || sharedType > KOR_PARVOX_MAC_TABLE_ENTRIES) {
        return 0;  // unknown, and the Vqh virtual function (15): not this module's
    }
    return _KorParvoxMacTypeTable[sharedType - 1];
}

bool _KorParvoxIsVirtualFunctionSharedType(uint32_t sharedType) {
    switch (sharedType) {
    case PARVOX_MAC_TQB_VF:
    case PARVOX_MAC_TQD_VF:
    case PARVOX_MAC_TQE_VF:
    case PARVOX_MAC_TQF_X_VF:
    case PARVOX_MAC_TQF_A_VF:
    case PARVOX_MAC_TQK_VF:
    case PARVOX_MAC_VQH_VF: return true;
    default: return false;
    }
}

uint32_t _KorParvoxTrimInitFlags(uint32_t sharedType, uint32_t flags) {
    // Told by the MAC type rather than by a list of device ids: every id the shared code
    // classifies as a virtual function is one, also those a fixed list would miss.
    return _KorParvoxIsVirtualFunctionSharedType(sharedType) ? (flags & kVirtualFunctionFlagMask) : flags;
}

KOR_MAC_TYPE _KorParvoxGetMacTypeFromSharedCode(parvox_hw* hw) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxGetMacTypeFromSharedCode\n");
    hw->mac.type = PARVOX_MAC_UNKNOWN;
    if (hw->vendor_id != KOR_MAKER_VENDOR_ID) {
        return 0;
    }
    (void)parvox_set_mac_type(hw);  // an unknown id leaves type 0
    return _KorParvoxMacTypeFromSharedType(hw->mac.type);
}

namespace {

// The shared-code MAC type of an identity, through a temporary record (0 without memory).
uint32_t _KorParvoxSharedTypeOf(const KOR_VENDOR_INFORMATION& information, KOR_MAC_TYPE* macType) {
    *macType = 0;
    parvox_hw* hw = static_cast<parvox_hw*>(KOR_ALLOCATE(sizeof(parvox_hw)));
    if (hw == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "parvox_hw mem allocation failed!");
        return 0;
    }
    memset(hw, 0, sizeof(*hw));
    hw->device_id = information.DeviceId;
    hw->vendor_id = information.VendorId;
    hw->revision_id = information.Revision;
    hw->subsystem_device_id = information.SubsystemId;
    hw->subsystem_vendor_id = information.SubsystemVendorId;
    *macType = _KorParvoxGetMacTypeFromSharedCode(hw);
    const uint32_t sharedType = hw->mac.type;
    KOR_FREE(hw);
    return sharedType;
}

}  // namespace

KOR_MAC_TYPE _KorParvoxGetMacTypeFromPci(const KOR_VENDOR_INFORMATION& information) {
    KOR_MAC_TYPE macType = 0;
    (void)_KorParvoxSharedTypeOf(information, &macType);
    return macType;
}

bool _KorParvoxIsDeviceFromPci(const KOR_VENDOR_INFORMATION& information) {
    return _KorParvoxGetMacTypeFromPci(information) != 0;
}

uint32_t _KorParvoxRegisterWindowSize(KOR_MAC_TYPE macType) {
    if (_KorParvoxIsAciGeneration(macType)) {
        return KOR_PARVOX_REGISTER_WINDOW_TQK;
    }
    if (macType <= KOR_MAC_TYPE_PARVOX_TQD) {
        return KOR_PARVOX_REGISTER_WINDOW_OLDER;
    }
    return KOR_PARVOX_REGISTER_WINDOW_TQE;
}

// ---- Context and helpers ---------------------------------------------------------------------------

KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxGetContext(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (KorMacTypeModule(adapter->MacType) != KOR_PARVOX_MODULE_ID) {
        return nullptr;
    }
    return static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

bool _KorParvoxBaseDriverRoute(KorAdapter* adapter, uint32_t flags) {
    return (flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0 ||
           ((flags & KOR_PARVOX_INIT_BASE_DRIVER_SERVED) != 0 && adapter->OpenedDriverless != 0);
}

void _KorParvoxFreeContext(KorAdapter* adapter) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    if (context->TxQueues != nullptr) {
        KOR_FREE(context->TxQueues);
    }
    if (context->RxQueues != nullptr) {
        KOR_FREE(context->RxQueues);
    }
    KOR_FREE(context);
    adapter->ModuleContext = nullptr;
}

// ---- Register access ---------------------------------------------------------------------------------

namespace {

uint32_t _KorParvoxWindowOf(KorAdapter* adapter) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    return context != nullptr && context->RegisterWindowSize != 0 ? context->RegisterWindowSize
                                                                  : _KorParvoxRegisterWindowSize(adapter->MacType);
}

}  // namespace

KOR_STATUS _KorParvoxReadRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (offset >= _KorParvoxWindowOf(adapter)) {
        return KOR_INVALID_MAC_REGISTER;
    }
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (offset >= _KorParvoxWindowOf(adapter)) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReadRegister32ByPort(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->IoPortBase == 0) {
        return KOR_IO_FAILURE;
    }
    if (offset >= _KorParvoxWindowOf(_KorGetAdapterFromHandle(handle))) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorWritePort32(context->IoPortBase, offset);
    *value = KorReadPort32((uint16_t)(context->IoPortBase + 4));
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteRegister32ByPort(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->IoPortBase == 0) {
        return KOR_IO_FAILURE;
    }
    if (offset >= _KorParvoxWindowOf(_KorGetAdapterFromHandle(handle))) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorWritePort32(context->IoPortBase, offset);
    KorWritePort32((uint16_t)(context->IoPortBase + 4), value);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteModuleRange(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t size,
                                      uint32_t offset, const uint8_t* data, uint32_t length, ParvoxModuleRead read,
                                      ParvoxModuleWrite write) {
    uint32_t flash = 0;
    if (KorGetFlashSize(handle, &flash) == KOR_SUCCESS && size > flash) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Module size 0x%X exceeds flash size 0x%X\n", size, flash);
        return KOR_FLASH_IMAGE_BAD;
    }
    if (offset >= size || length > size - offset) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Requested Offset+BufferSize overlaps module size.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if (offset == 0) {
        return write(handle, module, data, length);
    }
    // A part of the module: the whole module read, patched and written.
    uint8_t* whole = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (whole == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(whole, 0xFF, size);
    KOR_STATUS status = KOR_SUCCESS;
    if (read(handle, module, 0, whole, size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading module %d.\n", module);
        status = KOR_FLASH_READ_FAILED;
    } else {
        memcpy(whole + offset, data, length);
        status = write(handle, module, whole, size);
    }
    KOR_FREE(whole);
    return status;
}
