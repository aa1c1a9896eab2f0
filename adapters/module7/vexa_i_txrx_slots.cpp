// The 100-gigabit module's queue slots for test traffic: the current queues and their
// counts, the queue records (transmit records for the transmit slots, receive records for
// the receive slots), descriptor counts and type, the maximum frame size, and the installer
// of every transmit/receive slot.
#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "vexa_i_internal.h"
#include "vexa_i_txrx.h"

namespace {

constexpr uint32_t kTxMethods = (1u << 0) | (1u << 2);  // descriptor write-back, head register
constexpr uint32_t kRxMethods = 1u << 0;
constexpr uint32_t kTxEnableBit = 0x1;

KOR_STATUS _KorVexaSetCurrentQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t count = transmit ? context->TxQueueCount : context->RxQueueCount;
    void* array = transmit ? context->TxControl : context->RxControl;
    if (array == nullptr || queue >= count) {
        return 1;
    }
    (transmit ? context->CurrentTxQueue : context->CurrentRxQueue) = queue;
    // A queue gets its rings and its set-up the first time it is made current.
    if (transmit && _KorVexaTxQueue(context, queue)->Ring == nullptr) {
        KOR_STATUS status = KorAllocateTransmitResources(handle, 0xFFFFFFFF, 0);
        return status != KOR_SUCCESS ? status : _KorVexaSetupTransmitStructuresPerQueue(handle, queue);
    }
    if (!transmit && _KorVexaRxQueue(context, queue)->Ring == nullptr) {
        KOR_STATUS status = _KorVexaAllocateReceiveResourcesPerQueue(handle, 0xFFFFFFFF, queue);
        return status != KOR_SUCCESS ? status : _KorVexaSetupReceiveStructuresPerQueue(handle, queue);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorVexaSetCurrentQueue(handle, queue, true);
}
KOR_STATUS _KorVexaSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorVexaSetCurrentQueue(handle, queue, false);
}
uint32_t _KorVexaGetCurrentTxQueue(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return context != nullptr ? context->CurrentTxQueue : 0;
}
uint32_t _KorVexaGetCurrentRxQueue(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return context != nullptr ? context->CurrentRxQueue : 0;
}
uint32_t _KorVexaGetTransmitQueueCount(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return context != nullptr ? context->TxQueueCount : 0;
}
uint32_t _KorVexaGetReceiveQueueCount(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return context != nullptr ? context->RxQueueCount : 0;
}

// The transmit slots give and take transmit-queue records, the receive slots receive-queue
// records. A set with size 0 reads that queue's record (as every family answers it); with a
// whole record it takes the record's indexes only: the rings, buffers and firmware ids stay
// the module's.
KOR_STATUS _KorVexaGetTransmitQueueInfo(KOR_ADAPTER_HANDLE handle, void* out) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->TxControl == nullptr || out == nullptr) {
        return 1;
    }
    memcpy(out, _KorVexaTxQueue(context, context->CurrentTxQueue), sizeof(KOR_VEXA_TX_QUEUE));
    return KOR_SUCCESS;
}
KOR_STATUS _KorVexaSetTransmitQueueInfo(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* info, uint32_t size) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->TxControl == nullptr || info == nullptr || queue >= context->TxQueueCount) {
        return 1;
    }
    if (size == 0) {
        memcpy(info, _KorVexaTxQueue(context, queue), sizeof(KOR_VEXA_TX_QUEUE));
        return KOR_SUCCESS;
    }
    if (size < sizeof(KOR_VEXA_TX_QUEUE)) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const KOR_VEXA_TX_QUEUE* from = static_cast<const KOR_VEXA_TX_QUEUE*>(info);
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    if (from->NextToUse >= q->DescriptorCount || from->Head >= q->DescriptorCount) {
        return KOR_INVALID_PARAMETER;
    }
    q->NextToUse = from->NextToUse;
    q->Head = from->Head;
    q->FreeCount = from->FreeCount;
    return KOR_SUCCESS;
}
KOR_STATUS _KorVexaGetReceiveQueueInfo(KOR_ADAPTER_HANDLE handle, void* out) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->RxControl == nullptr || out == nullptr) {
        return 1;
    }
    memcpy(out, _KorVexaRxQueue(context, context->CurrentRxQueue), sizeof(KOR_VEXA_RX_QUEUE));
    return KOR_SUCCESS;
}
KOR_STATUS _KorVexaSetReceiveQueueInfo(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* info, uint32_t size) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->RxControl == nullptr || info == nullptr || queue >= context->RxQueueCount) {
        return 1;
    }
    if (size == 0) {
        memcpy(info, _KorVexaRxQueue(context, queue), sizeof(KOR_VEXA_RX_QUEUE));
        return KOR_SUCCESS;
    }
    if (size < sizeof(KOR_VEXA_RX_QUEUE)) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const KOR_VEXA_RX_QUEUE* from = static_cast<const KOR_VEXA_RX_QUEUE*>(info);
    KOR_VEXA_RX_QUEUE* q = _KorVexaRxQueue(context, queue);
    if (from->NextToClean >= _KorVexaRxDescriptors(q) && q->Ring != nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    q->NextToClean = from->NextToClean;
    q->ReadyCount = from->ReadyCount;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetTransmitDescriptorCount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->TxControl == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tx Resources not allocated.\n");
        *count = 0;
        return KOR_RESOURCE_UNAVAILABLE;
    }
    *count = _KorVexaTxQueue(context, context->CurrentTxQueue)->DescriptorCount;
    return KOR_SUCCESS;
}
KOR_STATUS _KorVexaGetRxResourceAllocationAmount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->RxControl == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Rx Resources not allocated.\n");
        *count = 0;
        return KOR_RESOURCE_UNAVAILABLE;
    }
    *count = _KorVexaRxQueue(context, context->CurrentRxQueue)->DescriptorCount;
    return KOR_SUCCESS;
}

bool _KorVexaGetQueueEnableStatus(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return false;
    }
    if (transmit != 0) {
        return (_KorVexaReadOr(adapter, KOR_VEXA_REG_TX_ENABLE_STATUS, 0) & kTxEnableBit) != 0;
    }
    return (_KorVexaReadOr(adapter, KOR_VEXA_REG_RX_CONTROL + 4 * queue, 0) & KOR_VEXA_RX_ENABLED) != 0;
}

KOR_STATUS _KorVexaSetRxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || type > 1 || context->RxControl == nullptr) {
        return 1;
    }
    for (uint32_t i = 0; i < context->RxQueueCount; ++i) {
        KOR_VEXA_RX_QUEUE* q = _KorVexaRxQueue(context, i);
        if (q->DescriptorType == type) {
            continue;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Setting descriptor type %d in queue %d\n", (int)type, (int)i);
        q->DescriptorType = type;
        if (q->Ring != nullptr) {
            // The queue is stopped, given its new layout and started again.
            KOR_STATUS status = _KorVexaDisableReceiveQueue(handle, i);
            if (status == KOR_SUCCESS) {
                status = _KorVexaSetupReceiveStructuresPerQueue(handle, i);
            }
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    return KOR_SUCCESS;
}
uint32_t _KorVexaGetRxDescriptorType(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->RxControl == nullptr) {
        return 0;
    }
    const uint32_t type = _KorVexaRxQueue(context, context->CurrentRxQueue)->DescriptorType;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Getting RX descriptor type %d for queue %d\n", (int)type,
                  (int)context->CurrentRxQueue);
    return type;
}

KOR_STATUS _KorVexaGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context) || size == nullptr) {
        return 1;
    }
    const uint32_t largest = KorGetMaximumDmaAllocationSize();
    *size = largest < KOR_VEXA_MAX_FRAME_SIZE ? largest : KOR_VEXA_MAX_FRAME_SIZE;
    adapter->MaxFrameSize = *size;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetUnit(KOR_ADAPTER_HANDLE /*handle*/, uint8_t /*enable*/) { return KOR_SUCCESS; }

uint32_t _KorVexaGetResourceCalculationMethods(KOR_ADAPTER_HANDLE /*handle*/, bool transmit) {
    return transmit ? kTxMethods : kRxMethods;
}

KOR_STATUS _KorVexaTransmitDataAndDescriptorAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                              uint32_t size, uint32_t wait, uint32_t* sent,
                                                              void* descriptor) {
    const KOR_STATUS status = KorTransmitDataAndDescriptorOnQueue(handle, queue, data, size, sent, descriptor);
    return status != KOR_SUCCESS ? status : _KorVexaConfirmTransmit(handle, queue, wait);
}

}  // namespace

void _KorVexaInstallTxRxOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.AllocateTransmitResources = _KorVexaAllocateTransmitResources;
    ops.FreeTransmitResources = _KorVexaFreeTransmitResources;
    ops.AllocateReceiveResources = _KorVexaAllocateReceiveResources;
    ops.AllocateReceiveResourcesPerQueue = _KorVexaAllocateReceiveResourcesPerQueue;
    ops.FreeReceiveResources = _KorVexaFreeReceiveResources;
    ops.FreeReceiveResourcesPerQueue = _KorVexaFreeReceiveResourcesPerQueue;
    ops.DisableReceiveQueue = _KorVexaDisableReceiveQueue;
    ops.SetTransmitUnit = _KorVexaSetUnit;
    ops.SetReceiveUnit = _KorVexaSetUnit;
    ops.SetCurrentTxQueue = _KorVexaSetCurrentTxQueue;
    ops.SetCurrentRxQueue = _KorVexaSetCurrentRxQueue;
    ops.GetCurrentTxQueue = _KorVexaGetCurrentTxQueue;
    ops.GetCurrentRxQueue = _KorVexaGetCurrentRxQueue;
    ops.GetTransmitQueueCount = _KorVexaGetTransmitQueueCount;
    ops.GetReceiveQueueCount = _KorVexaGetReceiveQueueCount;
    ops.GetTransmitQueueInfo = _KorVexaGetTransmitQueueInfo;
    ops.SetTransmitQueueInfo = _KorVexaSetTransmitQueueInfo;
    ops.GetReceiveQueueInfo = _KorVexaGetReceiveQueueInfo;
    ops.SetReceiveQueueInfo = _KorVexaSetReceiveQueueInfo;
    ops.GetTransmitDescriptorCount = _KorVexaGetTransmitDescriptorCount;
    ops.GetRxResourceAllocationAmount = _KorVexaGetRxResourceAllocationAmount;
    ops.GetQueueEnableStatus = _KorVexaGetQueueEnableStatus;
    ops.SetRxDescriptorType = _KorVexaSetRxDescriptorType;
    ops.SetPromiscuousMode = _KorVexaSetPromiscuousMode;
    ops.SetupVlanFiltering = _KorVexaSetupVlanFiltering;
    ops.GetVlanFilterSupport = _KorVexaGetVlanFilterSupport;
    ops.GetRxDescriptorType = _KorVexaGetRxDescriptorType;
    ops.GetMaxFrameSize = _KorVexaGetMaxFrameSize;
    ops.TransmitDataAndDescriptorOnQueue = _KorVexaTransmitDataAndDescriptorOnQueue;
    ops.TransmitDataOnQueue = _KorVexaTransmitDataOnQueue;
    ops.TransmitDescriptorOnQueue = _KorVexaTransmitDescriptorOnQueue;
    ops.TransmitDataAndConfirmOnQueue = _KorVexaTransmitDataAndConfirmOnQueue;
    ops.TransmitDataAndDescriptorAndConfirmOnQueue = _KorVexaTransmitDataAndDescriptorAndConfirmOnQueue;
    ops.ReceiveDataAndDescriptorOnQueue = _KorVexaReceiveDataAndDescriptorOnQueue;
    ops.ReceiveDataOnQueue = _KorVexaReceiveDataOnQueue;
    ops.GetReceiveResourceCountOnQueue = _KorVexaGetReceiveResourceCountOnQueue;
    ops.GetTransmitDescriptorCountOnQueue = _KorVexaGetTransmitDescriptorCountOnQueue;
    ops.GetTransmitResourceCountOnQueue = KorGetTransmitResourceCountLimited;
    ops.SetResourceCalculationMethod = _KorVexaSetResourceCalculationMethod;
    ops.LoadPackets = _KorVexaLoadPackets;
    ops.TransmitPackets = _KorVexaTransmitPackets;
    ops.GetResourceCalculationMethod = _KorVexaGetResourceCalculationMethods;
}
