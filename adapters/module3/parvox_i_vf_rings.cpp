// A 10-gigabit virtual function's rings and queue selection (parvox_i_vf_ops.h): the rings
// are the module's common ones, programmed at the virtual function's own queue registers
// (receive at 0x1000, transmit at 0x2000, 0x40 a queue), which its register access
// translates into its block of the parent's queues.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "parvox_i_txrx.h"
#include "parvox_i_vf_ops.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kTraceTxRx = 0x20;
constexpr uint32_t kVfSplitControl = 0x14;  // in the receive queue's block

// The split receive control: the buffer size in KB in bits 5:0, bits 13:8 and 26:22
// cleared, the descriptor type in bits 27:25.
constexpr uint32_t kSplitSizeMask = 0x3F;
constexpr uint32_t kSplitClearMask = 0x3F00 | 0x07C00000;
constexpr uint32_t kSplitTypeShift = 25;
constexpr uint32_t kSplitLargestKb = 16;
constexpr uint32_t kSplitFallbackKb = 2;
// The parent's pool offload control of the virtual function (0xEFC0 + 4 x its index).
constexpr uint32_t kParentPoolOffloadBase = 0xEFC0;
constexpr uint32_t kParentPoolOffloadBits = 0x19000000;

uint32_t _vfRxRegister(uint32_t queue, uint32_t field) { return PARVOX_VF_RX_QUEUES + PARVOX_QUEUE_STRIDE * queue + field; }
uint32_t _vfTxRegister(uint32_t queue, uint32_t field) { return PARVOX_VF_TX_QUEUES + PARVOX_QUEUE_STRIDE * queue + field; }

KOR_PARVOX_ADAPTER_INTERFACE* _vfContext(KOR_ADAPTER_HANDLE handle) { return _KorParvoxVirtContext(handle); }

uint32_t _read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }

KOR_STATUS _programTransmitRing(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t queue) {
    return _KorParvoxResetTransmitQueueAt(adapter, _KorParvoxTxQueue(context, queue), queue, _vfTxRegister,
                                          "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n");
}

KOR_STATUS _programReceiveRing(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t queue) {
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr || q->Ring == nullptr || q->Buffer == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    _KorParvoxArmReceiveRing(q, queue, _vfRxRegister);
    (void)_KorParvoxVirtEnableQueue(adapter, _vfRxRegister(queue, KOR_PARVOX_QUEUE_CONTROL));
    _KorParvoxVirtSetupSplitControl(adapter, queue);
    _KorParvoxWriteReceiveRing(adapter, q, queue, _vfRxRegister);
    return KOR_SUCCESS;
}

}  // namespace

uint32_t _KorParvoxVirtRxQueueRegister(uint32_t queue, uint32_t field) { return _vfRxRegister(queue, field); }
uint32_t _KorParvoxVirtTxQueueRegister(uint32_t queue, uint32_t field) { return _vfTxRegister(queue, field); }

void _KorParvoxVirtSetupSplitControl(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    const KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr) {
        return;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t largest = KorGetMaximumDmaAllocationSize();
    uint32_t kb = kSplitLargestKb;
    if (largest < KOR_PARVOX_DMA_BUFFER_SIZE) {
        kb = largest % 1024 == 0 ? largest / 1024 : kSplitFallbackKb;
    }
    const uint32_t control = _vfRxRegister(queue, kVfSplitControl);
    uint32_t value = _read(adapter, control);
    value = (value & ~kSplitSizeMask & ~kSplitClearMask) | (kb & kSplitSizeMask) | q->DescriptorType << kSplitTypeShift;
    (void)_KorParvoxWrite(adapter, control, value);
    KorDebugPrint(kTraceTxRx, "Wrote 0x%08x to the VF SRRCTL%d\n", value, queue);
    const uint32_t offload = kParentPoolOffloadBase + 4 * context->Vf.Index;
    uint32_t pool = 0;
    (void)KorReadMacRegister32(context->Vf.Parent, offload, &pool);
    pool |= kParentPoolOffloadBits;
    (void)KorWriteMacRegister32(context->Vf.Parent, offload, pool);
    KorDebugPrint(kTraceTxRx, "Wrote 0x%08x to the VMOLR\n", pool);
}

KOR_STATUS _KorParvoxVirtSetupRings(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KorAllocateTransmitResources(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxVirtStartAdapter failed to allocate TX resources\n");
        return status;
    }
    status = KorAllocateReceiveResources(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxVirtStartAdapter failed to allocate RX resources\n");
        return status;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; q++) {
        context->TxQueues[q].DescriptorType = KOR_PARVOX_DESCRIPTOR_ADVANCED;
    }
    for (uint32_t q = 0; q < context->RxQueueCount; q++) {
        context->RxQueues[q].DescriptorType = KOR_PARVOX_DESCRIPTOR_ADVANCED;
    }
    status = _programReceiveRing(adapter, context, context->CurrentRxQueue);
    for (uint32_t q = 0; status == KOR_SUCCESS && q < context->TxQueueCount; q++) {
        status = _programTransmitRing(adapter, context, q);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxVirtStartAdapter setup TX and RX resources\n");
    }
    return status;
}

KOR_STATUS _KorParvoxVirtSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    if (q == nullptr) {
        return 1;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    context->CurrentTxQueue = queue;
    if (q->Ring == nullptr) {
        KOR_STATUS status = KorAllocateTransmitResources(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0);
        if (status == KOR_SUCCESS) {
            status = _programTransmitRing(adapter, context, queue);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    const uint32_t control = _vfTxRegister(queue, KOR_PARVOX_QUEUE_CONTROL);
    const uint32_t value = _read(adapter, control);
    if ((value & PARVOX_QUEUE_ENABLE) == 0) {
        (void)_KorParvoxWrite(adapter, control, value | PARVOX_QUEUE_ENABLE);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    context->CurrentRxQueue = queue;
    if (q->Ring != nullptr) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorParvoxAllocateReceiveQueue(handle, queue);
    return status != KOR_SUCCESS ? status : _programReceiveRing(_KorGetAdapterFromHandle(handle), context, queue);
}
