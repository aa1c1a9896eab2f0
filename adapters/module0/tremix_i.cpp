// Classification of PCI functions into gigabit adapter MAC types and the module's register
// paths: the mapped register set, the I/O-port window, the configuration-space window and the
// indirect path of the diagnostics; with the context helpers the module's files share.
#include "tremix_i.h"

#include <cstring>

#include "kor_basedriver_flash.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqc.h"
#include "shared/gemlo_registers.h"
#include "tremix_i_internal.h"
#include "private/tremix_txrx.h"

namespace {

// Shared-code MAC type 1..40 to the adapter MAC type.
constexpr uint8_t _KorTremixMacTypeTable[GEMLO_MAC_LAST] = {
    1,  3,  6,  7,  8,  8,  8,  8,  11, 11, 13, 13, 20, 20, 30, 31, 31, 40, 50, 51,
    52, 53, 54, 55, 57, 58, 59, 60, 61, 62, 63, 64, 66, 67, 69, 70, 71, 72, 65, 68,
};

// Identities classified as another before the shared code sees them.
struct KorTremixIdRemap {
    uint16_t from;
    uint16_t to;
};
constexpr KorTremixIdRemap kTremixIdRemaps[] = {{0x10BE, 0x10F5}, {0xFF20, 0xF0E0}};

constexpr uint16_t kTremixVirtualFunctionIds[] = {0x10CA, 0x1520, 0x152D, 0x152F};

// The register offsets the oldest types have no register at.
constexpr uint32_t kTremixOldGapFirst = 0x5800;
constexpr uint32_t kTremixOldGapLast = 0xFFFF;
constexpr KOR_MAC_TYPE kTremixOldGapLastType = 5;

constexpr uint32_t kIndirectReadStart = 0x80000000;
constexpr uint32_t kIndirectDone = 0x40000000;
constexpr uint32_t kIndirectPolls = 50;
constexpr uint32_t kIndirectPollUs = 2;

KOR_STATUS _KorTremixCheckOffset(const KorAdapter* adapter, uint32_t offset) {
    if (offset >= KOR_TREMIX_REGISTER_WINDOW_SIZE) {
        return KOR_INVALID_MAC_REGISTER;
    }
    if (adapter->MacType <= kTremixOldGapLastType && offset >= kTremixOldGapFirst && offset <= kTremixOldGapLast) {
        return KOR_INVALID_MAC_REGISTER;
    }
    return KOR_SUCCESS;
}

uint32_t _KorTremixTranslate(const KorAdapter* adapter, uint32_t offset) {
    return adapter->MacType == KOR_MAC_TYPE_GEMLO_GQC ? gemlo_translate_register_gqc(offset) : offset;
}

}  // namespace

// ---- Helpers shared by the module's files ------------------------------------------------------

bool _KorTremixIsVirtualFunctionId(uint16_t deviceId) {
    for (uint16_t id : kTremixVirtualFunctionIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorTremixRead(KorAdapter* adapter, uint32_t offset, uint32_t* value) {
    return KorReadMacRegister32(adapter, offset, value);
}

uint32_t _KorTremixReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback) {
    uint32_t value = fallback;
    return _KorTremixRead(adapter, offset, &value) == KOR_SUCCESS ? value : fallback;
}

KOR_STATUS _KorTremixWrite(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    return KorWriteMacRegister32(adapter, offset, value);
}

bool _KorTremixBaseDriverRegisters(const KorAdapter* adapter, uint32_t flags) {
    return (flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0 ||
           ((flags & KOR_TREMIX_FLAG_BAR_EXCLUSIVE) != 0 && adapter->MemoryBarExclusive != 0);
}

KOR_TREMIX_ADAPTER_INTERFACE* _KorTremixGetContext(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->MacType == 0 || KorMacTypeModule(adapter->MacType) != KOR_TREMIX_MODULE_ID) {
        return nullptr;
    }
    return static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

bool _KorTremixResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_TREMIX_ADAPTER_INTERFACE** context) {
    *adapter = nullptr;
    *context = _KorTremixGetContext(handle);
    if (*context == nullptr) {
        return false;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    return true;
}

void _KorTremixFreeContext(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    _KorTremixUnmapFlash(adapter);
    if (context->MsixVirtual != 0) {
        KorUnmapAddress((void*)context->MsixVirtual, context->MsixPhysical, KOR_TREMIX_MSIX_WINDOW_SIZE);
        context->MsixVirtual = 0;
    }
    if (adapter->RegisterBase != 0 && context->RegisterPhysical != 0) {
        KorUnmapAddress((void*)adapter->RegisterBase, context->RegisterPhysical, KOR_TREMIX_REGISTER_WINDOW_SIZE);
    }
    adapter->RegisterBase = 0;
    context->RegisterPhysical = 0;
    if (context->WindowReady != 0) {
        KorDestroyMutex(&adapter->CsrWindow.Mutex);
        context->WindowReady = 0;
    }
    _KorTremixFreeAllRings(adapter);
    KOR_FREE(context->TxQueues);
    KOR_FREE(context->RxQueues);
    KOR_FREE(context->SavedExtendedControl);
    if (adapter->IpSecSaTable.Table != nullptr) {
        KOR_FREE(adapter->IpSecSaTable.Table);
        adapter->IpSecSaTable.Table = nullptr;
    }
    KOR_FREE(context);
    adapter->ModuleContext = nullptr;
}

// ---- Classification -------------------------------------------------------------------------

KOR_MAC_TYPE _KorTremixAdapterMacType(gemlo_mac_type shared) {
    if (shared == GEMLO_MAC_UNDEFINED || shared > GEMLO_MAC_LAST) {
        return 0;
    }
    return _KorTremixMacTypeTable[shared - 1];
}

KOR_MAC_TYPE _KorTremixGetMacIdFromPci(const KOR_VENDOR_INFORMATION& ids, gemlo_hw* hw) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixGetMacIdFromPci\n");
    gemlo_hw* record = hw;
    if (record == nullptr) {
        record = static_cast<gemlo_hw*>(KOR_ALLOCATE(sizeof(gemlo_hw)));
        if (record == nullptr) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to allocate memory\n");
            return 0;
        }
        memset(record, 0, sizeof(*record));
    }
    record->device_id = ids.DeviceId;
    record->revision_id = ids.Revision;
    record->vendor_id = ids.VendorId;
    record->subsystem_device_id = ids.SubsystemId;
    record->subsystem_vendor_id = ids.SubsystemVendorId;
    for (const KorTremixIdRemap& remap : kTremixIdRemaps) {
        if (record->device_id == remap.from) {
            record->device_id = remap.to;
        }
    }
    KOR_MAC_TYPE result = 0;
    if (gemlo_set_mac_type(record) == GEMLO_STATUS_SUCCESS) {
        result = _KorTremixAdapterMacType(record->mac.type);
    }
    if (hw == nullptr) {
        KOR_FREE(record);
    }
    return result;
}

bool _KorTremixIsDeviceFromPci(const KOR_VENDOR_INFORMATION* ids) {
    if (ids == nullptr || ids->VendorId != KOR_MAKER_VENDOR_ID) {
        return false;
    }
    return _KorTremixGetMacIdFromPci(*ids, nullptr) != 0;
}

uint8_t _KorTremixGetDeviceFlagByte(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || adapter->MacType < KOR_MAC_TYPE_GEMLO_GQM) {
        return 0;
    }
    return context->Hw.dev_spec.gqm.sgmii_active;
}

// ---- Memory-mapped register set ------------------------------------------------------------------

KOR_STATUS _KorTremixReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t translated = _KorTremixTranslate(adapter, offset);
    const KOR_STATUS range = _KorTremixCheckOffset(adapter, translated);
    if (range != KOR_SUCCESS) {
        return range;
    }
    // Nothing is mapped (a bring-up that gave the mapping back): no address to read at.
    if (adapter->RegisterBase == 0) {
        return KOR_REGISTER_ACCESS_FAILED;
    }
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + translated);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t translated = _KorTremixTranslate(adapter, offset);
    const KOR_STATUS range = _KorTremixCheckOffset(adapter, translated);
    if (range != KOR_SUCCESS) {
        return range;
    }
    if (adapter->RegisterBase == 0) {
        return KOR_REGISTER_ACCESS_FAILED;
    }
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + translated, value) ? KOR_SUCCESS
                                                                                    : KOR_REGISTER_ACCESS_FAILED;
}

// ---- I/O-port window -------------------------------------------------------------------------------
// The address port is the I/O base, the data port the base + 4; the two accesses are one step
// for the device, and the programs' one thread keeps anything else off the address port.

KOR_STATUS _KorTremixWriteRegisterPortIo(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->IoPortBase == 0) {
        return KOR_IO_FAILURE;
    }
    if (offset >= KOR_TREMIX_REGISTER_WINDOW_SIZE) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorWritePort32(context->IoPortBase, offset);
    KorWritePort32((uint16_t)(context->IoPortBase + 4), value);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixReadRegisterPortIo(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->IoPortBase == 0) {
        return KOR_IO_FAILURE;
    }
    if (offset >= KOR_TREMIX_REGISTER_WINDOW_SIZE) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorWritePort32(context->IoPortBase, offset);
    *value = KorReadPort32((uint16_t)(context->IoPortBase + 4));
    return KOR_SUCCESS;
}

// ---- Configuration-space window ---------------------------------------------------------------------

KOR_STATUS _KorTremixConfigurePciWindow(KorAdapter* adapter) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (!(_KorTremixIsIn(mac, 54, 62) || mac >= 66)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT,
                  "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
    adapter->CsrWindow.AddressDword = KOR_TREMIX_WINDOW_ADDRESS_DWORD;
    adapter->CsrWindow.DataDword = KOR_TREMIX_WINDOW_DATA_DWORD;
    adapter->CsrWindow.EnableMask = KOR_TREMIX_WINDOW_ENABLE;
    // Configured once per context: a second configuration keeps the mutex it has.
    if (context != nullptr && context->WindowReady == 0) {
        KorInitializeMutex(&adapter->CsrWindow.Mutex);
        context->WindowReady = 1;
    }
    return KOR_SUCCESS;
}

bool _KorTremixIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return false;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    if (_KorTremixConfigurePciWindow(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Access to CSR via I/O PCI is not supported for this device\n");
        return false;
    }
    uint32_t status = 0;
    const KOR_STATUS read = adapter->Operations.ReadMacRegister32 != nullptr
                                ? adapter->Operations.ReadMacRegister32(handle, GEMLO_STATUS, &status)
                                : KOR_NOT_IMPLEMENTED;
    if (read == KOR_SUCCESS && status != 0 && status != 0xFFFFFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "CSR via PCI I/O: STATUS #%08X\n", status);
        return true;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
    return false;
}

// ---- Indirect path of the diagnostics ----------------------------------------------------------------

KOR_STATUS _KorTremixReadMacRegisterIndirect(KorAdapter* adapter, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorTremixIsHub(adapter->MacType)) {
        return _KorTremixRead(adapter, offset, value);
    }
    _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_ADDRESS, offset);
    const uint32_t control = _KorTremixReadOr(adapter, KOR_TREMIX_REG_INDIRECT_CONTROL, 0);
    _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_CONTROL, control | kIndirectReadStart);
    for (uint32_t poll = 0; poll < kIndirectPolls; poll++) {
        if ((_KorTremixReadOr(adapter, KOR_TREMIX_REG_INDIRECT_CONTROL, 0) & kIndirectDone) != 0) {
            break;
        }
        KorDelayMicroseconds(kIndirectPollUs);
    }
    return _KorTremixRead(adapter, KOR_TREMIX_REG_INDIRECT_DATA, value);
}

KOR_STATUS _KorTremixWriteMacRegisterIndirect(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    if (!_KorTremixIsHub(adapter->MacType)) {
        return _KorTremixWrite(adapter, offset, value);
    }
    _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_ADDRESS, offset);
    _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_WRITE_DATA, value);
    const uint32_t control = _KorTremixReadOr(adapter, KOR_TREMIX_REG_INDIRECT_CONTROL, 0);
    return _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_CONTROL, control | kIndirectDone);
}
