// A gigabit virtual function's device record (from its parent physical function), bring-up,
// release and register access checked against the virtual function's register map
// (tremix_i_vf.h).
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "kor_vf_parent.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "tremix_i_vf.h"

namespace {

constexpr uint32_t kPciBarMemory = 2;
constexpr uint32_t kVfFrameLimit = 9216;
constexpr uint32_t kReadClass = 2;
constexpr uint32_t kWriteClass = 4;

// The registers of the virtual function's map: single dwords and ranges (any byte offset).
constexpr uint32_t kVfRegisters[] = {
    0x0000, 0x0004, 0x0008, 0x0C40, 0x0F04, 0x0F10, 0x0F14, 0x0F18, 0x0F34, 0x0F3C, 0x0F40, 0x0F44,
    0x0F48, 0x0F50, 0x1048, 0x1520, 0x1524, 0x1528, 0x152C, 0x1530, 0x1580, 0x1680, 0x1684, 0x1688,
    0x1700, 0x1740, 0x24E8, 0x2828, 0x2830, 0x2928, 0x2930, 0x30E8, 0x34E8, 0x3828, 0x3838, 0x383C,
    0x3928, 0x3938, 0x393C,
};
struct VfRange {
    uint32_t First;
    uint32_t Last;
};
constexpr VfRange kVfRanges[] = {{0x0800, 0x083F}, {0x2800, 0x2818}, {0x2900, 0x2918}, {0x3800, 0x3818}, {0x3900, 0x3918}};

KOR_STATUS _checkedAccess(KOR_ADAPTER_HANDLE handle, uint32_t offset, KorAdapter** adapter, bool write) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    if (offset >= KOR_TREMIX_VF_WINDOW_SIZE || !_KorTremixIsVfRegister(offset)) {
        // An offset the virtual function does not decode is refused, not sent to the device.
        KorDebugPrint(write ? kWriteClass : kReadClass,
                      write ? "Write of illegal register offset 0x%05x\n" : "Read of illegal register offset 0x%05x\n",
                      offset);
        return KOR_INVALID_MAC_REGISTER;
    }
    if ((*adapter)->RegisterBase == 0) {
        return KOR_REGISTER_ACCESS_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtReadRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _checkedAccess(handle, offset, &adapter, false);
    if (status != KOR_SUCCESS || value == nullptr) {
        return status != KOR_SUCCESS ? status : KOR_INVALID_PARAMETER;
    }
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtWriteRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _checkedAccess(handle, offset, &adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value) ? KOR_SUCCESS
                                                                                : KOR_REGISTER_ACCESS_FAILED;
}

bool _mapWindow(uint64_t physical, uintptr_t* mapped) {
    void* at = nullptr;
    uint32_t length = KOR_TREMIX_VF_WINDOW_SIZE;
    if (physical == 0 || KorMmapAddress(&at, physical, &length) != KOR_SUCCESS || at == nullptr) {
        return false;
    }
    if (length < KOR_TREMIX_VF_WINDOW_SIZE) {
        KorUnmapAddress(at, physical, length);
        return false;
    }
    *mapped = (uintptr_t)at;
    return true;
}

// Gives back the two windows (mapped at 16 KB each), the parent and the context.
void _takeDown(KorAdapter* adapter) {
    auto* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    if (adapter->RegisterBase != 0 && context->RegisterPhysical != 0) {
        KorUnmapAddress((void*)adapter->RegisterBase, context->RegisterPhysical, KOR_TREMIX_VF_WINDOW_SIZE);
    }
    adapter->RegisterBase = 0;
    context->RegisterPhysical = 0;
    if (context->Vf.WindowVirtual != 0) {
        KorUnmapAddress((void*)context->Vf.WindowVirtual, context->Vf.WindowPhysical, KOR_TREMIX_VF_WINDOW_SIZE);
        context->Vf.WindowVirtual = 0;
        context->MsixVirtual = 0;
    }
    if (context->Vf.Parent != nullptr) {
        (void)KorReleaseAdapter(context->Vf.Parent);
        context->Vf.Parent = nullptr;
    }
    _KorTremixFreeContext(adapter);
}

KOR_STATUS _failBringUp(KorAdapter* adapter, KOR_STATUS status) {
    _takeDown(adapter);
    _KorClearAdapterOperations(adapter);
    return status;
}

}  // namespace

bool _KorTremixIsVfRegister(uint32_t offset) {
    for (uint32_t reg : kVfRegisters) {
        if (reg == offset) {
            return true;
        }
    }
    for (const VfRange& range : kVfRanges) {
        if (offset >= range.First && offset <= range.Last) {
            return true;
        }
    }
    return false;
}

bool _KorTremixIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION* location) {
    return location != nullptr && _KorIsVirtualFunctionLocation(*location);
}

KOR_STATUS _KorTremixVirtGetParentDeviceInfo(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    KOR_DEVICE parent = {};
    KOR_DEVICE_LOCATION parentLocation = {};
    KOR_STATUS status = KorReadVirtualFunctionParent(location, device, &parentLocation, &parent, KOR_TREMIX_TRACE_ERROR);
    if (status == KOR_SUCCESS) {
        const KOR_VENDOR_INFORMATION ids = {parent.VendorId, parent.DeviceId, parent.SubsystemVendorId,
                                            parent.SubsystemId, parent.Revision};
        if (!_KorTremixIsDeviceFromPci(&ids) || _KorTremixGetMacIdFromPci(ids, nullptr) != KOR_MAC_TYPE_GEMLO_GQN) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                          parent.DeviceId);
            status = KOR_INVALID_PCI_SLOT;
        }
    }
    if (status == KOR_SUCCESS) {
        uint32_t pages = 0;
        (void)_KorReadPciConfigDwordChecked(parentLocation, KOR_TREMIX_SRIOV_SYSTEM_PAGE_SIZE / 4, &pages);
        uint64_t stride = (uint64_t)pages * KOR_TREMIX_SRIOV_PAGE_BYTES;
        stride = stride > KOR_TREMIX_VF_WINDOW_SIZE ? stride : KOR_TREMIX_VF_WINDOW_SIZE;
        const uint64_t k = KorVirtualFunctionIndex(location);
        device->Signature = KOR_RECORD_SIGNATURE;
        device->VendorId = parent.VendorId;
        device->DeviceId = KOR_TREMIX_VF_DEVICE_ID_GQN;
        device->SubsystemId = parent.SubsystemId;
        device->SubsystemVendorId = parent.SubsystemVendorId;
        device->Revision = parent.Revision;
        device->ClassCode = 2;
        device->SubClass = parent.SubClass;
        device->BarCount = 2;
        device->Bars[0] = {kPciBarMemory, KorReadSriovBar(parentLocation, KOR_TREMIX_SRIOV_VF_BAR0) + stride * k};
        device->Bars[1] = {kPciBarMemory, KorReadSriovBar(parentLocation, KOR_TREMIX_SRIOV_VF_BAR3) + 2 * stride * k};
        device->Location = location;
    }
    return status;
}

KOR_STATUS _KorTremixVirtInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                           uint32_t flags) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixVirtInitializeAdapter\n");
    if (handle == nullptr || device == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "  InitFlags       = 0x%08X\n", flags);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->InitFlags = flags;
    auto* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_TREMIX_ADAPTER_INTERFACE)));
    if (context == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to allocate memory for adapter interface\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context, 0, sizeof(*context));
    adapter->ModuleContext = context;

    const KOR_VENDOR_INFORMATION ids = {device->VendorId, device->DeviceId, device->SubsystemVendorId,
                                        device->SubsystemId, device->Revision};
    adapter->MacType = _KorTremixIsDeviceFromPci(&ids) ? _KorTremixGetMacIdFromPci(ids, &context->Hw) : 0;
    if (adapter->MacType != KOR_MAC_TYPE_GEMLO_GQN_VF && adapter->MacType != KOR_MAC_TYPE_GEMLO_GQAI_VF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Device appears to not be a supported 1gb device\n");
        adapter->MacType = 0;
        return _failBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }

    // The register set (BAR 0) and the second window (BAR 1), 16 KB each.
    uintptr_t registers = 0;
    const uint64_t registerPhysical = KorGetDeviceBarAddress(device, 0, kPciBarMemory);
    if (!_mapWindow(registerPhysical, &registers)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Device could not get mapped memory address\n");
        return _failBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    adapter->RegisterBase = registers;
    context->RegisterPhysical = registerPhysical;
    context->Vf.WindowPhysical = KorGetDeviceBarAddress(device, 1, kPciBarMemory);
    if (_mapWindow(context->Vf.WindowPhysical, &context->Vf.WindowVirtual)) {
        context->MsixPhysical = context->Vf.WindowPhysical;
        context->MsixVirtual = context->Vf.WindowVirtual;
    }
    context->Vf.IsVf = 1;
    context->Vf.Index = KorVirtualFunctionIndex(location);

    _KorTremixVirtSetupAdapterOperations(adapter);
    gemlo_hw* hw = &context->Hw;
    hw->adapter = adapter;
    hw->reg_base = reinterpret_cast<uint8_t*>(adapter->RegisterBase);
    hw->mac.get_link_status = 0;
    memset(hw->mac.addr, 0, sizeof(hw->mac.addr));
    context->Stopped = 1;
    (void)gemlo_setup_init_funcs(hw, true);
    _KorTremixSetBusInfo(adapter);
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

    context->TxQueueCount = KOR_TREMIX_VF_QUEUES;
    context->RxQueueCount = KOR_TREMIX_VF_QUEUES;
    const size_t bytes = sizeof(KOR_TREMIX_QUEUE_RECORD) * KOR_TREMIX_VF_QUEUES;
    context->TxQueues = static_cast<KOR_TREMIX_QUEUE_RECORD*>(KOR_ALLOCATE(bytes));
    context->RxQueues = static_cast<KOR_TREMIX_QUEUE_RECORD*>(KOR_ALLOCATE(bytes));
    if (context->TxQueues == nullptr || context->RxQueues == nullptr) {
        return _failBringUp(adapter, KOR_RESOURCE_ALLOCATION_FAILED);
    }
    memset(context->TxQueues, 0, bytes);
    memset(context->RxQueues, 0, bytes);
    for (uint32_t q = 0; q < KOR_TREMIX_VF_QUEUES; ++q) {
        _KorTremixTxRing(context, q)->DescriptorType = 1;
        _KorTremixRxRing(context, q)->DescriptorType = 1;
    }
    const uint32_t platformMax = KorGetMaximumDmaAllocationSize();
    adapter->MaxFrameSize = platformMax < kVfFrameLimit ? platformMax : kVfFrameLimit;

    // The parent stays open for the virtual function's whole life: the link, the receive
    // address and the pool enables are its. Its status is the bring-up's.
    KOR_DEVICE_LOCATION parentLocation = {};
    KOR_DEVICE record = {};
    KOR_DEVICE parent = {};
    KOR_STATUS status =
        KorReadVirtualFunctionParent(location, &record, &parentLocation, &parent, KOR_TREMIX_TRACE_ERROR);
    if (status == KOR_SUCCESS) {
        status = KorInitializeAdapter(parentLocation, nullptr, &context->Vf.Parent, 0);
    }
    if (status != KOR_SUCCESS) {
        context->Vf.Parent = nullptr;
        return _failBringUp(adapter, status);
    }
    // The default link settings ask the parent for its capabilities, so they come last.
    _KorTremixResetLinkSettings(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorTremixVirtReleaseAdapter: Begin ");
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Stopping the adapter\n");
        (void)KorStopAdapter(handle);
        KorDelayMilliseconds(10);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Resetting the hardware\n");
        (void)gemlo_reset_hw(&context->Hw);
        context->Initialized = 0;
    }
    // The parent goes after the virtual function's own stop, which still writes through it.
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Freeing tx/rx resources\n");
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Unmapping registerset and flash\n");
    _takeDown(adapter);
    return KOR_SUCCESS;
}

KOR_ADAPTER_HANDLE _KorTremixVfParent(KOR_ADAPTER_HANDLE handle) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    return context != nullptr && context->Vf.IsVf != 0 ? context->Vf.Parent : nullptr;
}

// Registers of the virtual function, for the slot table.
KOR_STATUS _KorTremixVfReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorTremixVirtReadRegister(handle, offset, value);
}
KOR_STATUS _KorTremixVfWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    return _KorTremixVirtWriteRegister(handle, offset, value);
}
