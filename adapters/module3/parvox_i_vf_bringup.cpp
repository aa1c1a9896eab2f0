// A 10-gigabit virtual function's device record, bring-up, release and operation table
// (parvox_i_vf.h).
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "kor_vf_parent.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "parvox_i_vf.h"
#include "parvox_i_vf_ops.h"
#include "shared/parvox_api.h"

namespace {

// The largest single DMA buffer a virtual function takes.
constexpr uint32_t kVfDmaBufferCap = 0x4000;


// The virtual-function device id of a parent of this MAC type, 0 for a parent whose
// virtual functions are not opened here.
uint16_t _vfDeviceIdOfParent(KOR_MAC_TYPE parent) {
    switch (parent) {
    case KOR_MAC_TYPE_PARVOX_TQB: return KOR_PARVOX_VF_DEVICE_ID_TQB;
    case KOR_MAC_TYPE_PARVOX_TQD: return KOR_PARVOX_VF_DEVICE_ID_TQD;
    default: return 0;
    }
}

// Takes down what a failed bring-up made: the parent, the queue records and the context.
KOR_STATUS _failVfBringUp(KorAdapter* adapter, KOR_STATUS status) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context != nullptr) {
        if (context->Vf.Parent != nullptr) {
            (void)KorReleaseAdapter(context->Vf.Parent);
        }
        KOR_FREE(context->TxQueues);
        KOR_FREE(context->RxQueues);
        KOR_FREE(context);
        adapter->ModuleContext = nullptr;
    }
    _KorClearAdapterOperations(adapter);
    return status;
}

KOR_STATUS _allocateVfQueues(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    context->TxQueueCount = parvox_get_num_of_tx_queues(&context->Hw);
    context->RxQueueCount = parvox_get_num_of_rx_queues(&context->Hw);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Queue Counts: Tx = %d, Rx = %d\n", context->TxQueueCount,
                  context->RxQueueCount);
    const size_t tx = sizeof(KOR_PARVOX_TX_QUEUE) * context->TxQueueCount;
    const size_t rx = sizeof(KOR_PARVOX_RX_QUEUE) * context->RxQueueCount;
    context->TxQueues = static_cast<KOR_PARVOX_TX_QUEUE*>(KOR_ALLOCATE(tx));
    context->RxQueues = static_cast<KOR_PARVOX_RX_QUEUE*>(KOR_ALLOCATE(rx));
    if (context->TxQueues == nullptr || context->RxQueues == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context->TxQueues, 0, tx);
    memset(context->RxQueues, 0, rx);
    return KOR_SUCCESS;
}

}  // namespace

bool _KorParvoxIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION* location) {
    return location != nullptr && _KorIsVirtualFunctionLocation(*location);
}

KOR_STATUS _KorParvoxVirtGetParentDeviceInfo(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    KOR_DEVICE parent = {};
    KOR_DEVICE_LOCATION parentLocation = {};
    KOR_STATUS status = KorReadVirtualFunctionParent(location, device, &parentLocation, &parent, KOR_PARVOX_TRACE_ERROR);
    if (status == KOR_SUCCESS) {
        const KOR_VENDOR_INFORMATION ids = {parent.VendorId, parent.DeviceId, parent.SubsystemVendorId,
                                            parent.SubsystemId, parent.Revision};
        const uint16_t vfDeviceId = _vfDeviceIdOfParent(_KorParvoxGetMacTypeFromPci(ids));
        if (vfDeviceId == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                          parent.DeviceId);
            status = KOR_INVALID_PCI_SLOT;
        } else {
            *device = parent;
            device->Signature = KOR_RECORD_SIGNATURE;
            device->DeviceId = vfDeviceId;
            device->Location = location;
            device->FromConfigSpace = 0;
            // The register BAR is the virtual function's own, which names its PCI function
            // to the OS layer (and so its DMA memory); its registers are reached through the
            // parent all the same.
            uint32_t pages = 0;
            (void)_KorReadPciConfigDwordChecked(parentLocation, KOR_PARVOX_SRIOV_SYSTEM_PAGE_SIZE / 4, &pages);
            uint64_t stride = (uint64_t)pages * KOR_PARVOX_SRIOV_PAGE_BYTES;
            stride = stride > KOR_PARVOX_VF_WINDOW_SIZE ? stride : KOR_PARVOX_VF_WINDOW_SIZE;
            const uint64_t number = KorVirtualFunctionIndex(location) - KOR_PARVOX_VF_INDEX_BIAS;
            device->BarCount = 1;
            device->Bars[0] = {KOR_BAR_TYPE_MEMORY, KorReadSriovBar(parentLocation, KOR_PARVOX_SRIOV_VF_BAR0) + stride * number};
        }
    }
    return status;
}

KOR_STATUS _KorParvoxVirtInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                           uint32_t flags) {
    KOR_STATUS entry = KOR_SUCCESS;
    KorAdapter* adapter = _KorParvoxBringUpEntry(handle, device, &entry);
    if (adapter == nullptr) {
        return entry;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxAttachContext(adapter);
    if (context == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    adapter->InitFlags = flags;

    // The parent physical function, opened beside the virtual function for its registers.
    KOR_DEVICE_LOCATION parentLocation = {};
    if (KorGetDeviceLocationFromPciExpressSlot(location.BaseDriverId, &parentLocation) == KOR_SUCCESS) {
        (void)KorInitializeAdapter(parentLocation, nullptr, &context->Vf.Parent, 0);
    }
    context->Vf.IsVf = 1;
    context->Vf.Index = KorVirtualFunctionIndex(location);

    const KOR_VENDOR_INFORMATION ids = {device->VendorId, device->DeviceId, device->SubsystemVendorId,
                                        device->SubsystemId, device->Revision};
    const KOR_MAC_TYPE macType = _KorParvoxGetMacTypeFromPci(ids);
    if (macType == 0) {
        return _failVfBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    adapter->MacType = macType;
    uint64_t parentRegisters = 0;
    if (context->Vf.Parent == nullptr ||
        KorGetRegisterSetAddress(context->Vf.Parent, &parentRegisters) != KOR_SUCCESS || parentRegisters == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Register set address for parent is NULL. Cannot continue init\n");
        return _failVfBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }

    _KorParvoxVirtSetupAdapterOperations(adapter, flags);
    context->CurrentRxQueue = 0;
    context->CurrentTxQueue = 0;
    parvox_hw* hw = &context->Hw;
    _KorParvoxFillHardwareIdentity(hw, adapter, (uintptr_t)parentRegisters);
    if (parvox_init_shared_code(hw) != PARVOX_SUCCESS) {
        return _failVfBringUp(adapter, KOR_ADAPTER_INITIALIZATION_FAILED);
    }
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    if (_allocateVfQueues(context) != KOR_SUCCESS) {
        return _failVfBringUp(adapter, KOR_RESOURCE_ALLOCATION_FAILED);
    }
    const uint32_t platformMax = KorGetMaximumDmaAllocationSize();
    adapter->MaxFrameSize = platformMax < kVfDmaBufferCap ? platformMax : kVfDmaBufferCap;
    context->Vf.Stopped = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "_KorParvoxVirtReleaseAdapter: Begin ");
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Stopping the adapter\n");
        (void)KorStopAdapter(handle);
        KorDelayMilliseconds(10);
        context->Vf.Started = 0;
    }
    // The parent goes last: stopping the virtual function still writes through it.
    if (context->Vf.Parent != nullptr) {
        (void)KorReleaseAdapter(context->Vf.Parent);
        context->Vf.Parent = nullptr;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Freeing tx/rx resources\n");
    (void)KorFreeTransmitResources(handle);
    (void)KorFreeReceiveResources(handle);
    KOR_FREE(context->TxQueues);
    KOR_FREE(context->RxQueues);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Unmapping registerset and flash\n");
    KOR_FREE(context);
    adapter->ModuleContext = nullptr;
    return KOR_SUCCESS;
}
