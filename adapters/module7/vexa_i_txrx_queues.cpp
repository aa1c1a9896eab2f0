// Transmit and receive queues of the 100-gigabit module for test traffic: rings and buffers
// in DMA memory, transmit queues added to and disabled in the firmware each under its own
// queue id and TEID, receive queues programmed through their context window and enabled,
// and the queue slots (current queue, counts, queue records, descriptor type, frame size).
#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "shared/vexa_lan_queue.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_reset.h"
#include "shared/vexa_sched.h"
#include "vexa_i_internal.h"
#include "vexa_i_txrx.h"

namespace {

constexpr uint32_t kEnablePolls = 20;
// The test traffic's promiscuous mode: unicast and multicast.
constexpr uint32_t kTestPromiscuousMode = 7;
constexpr uint32_t kEnablePollMs = 5;
constexpr uint32_t kTxQueueType = 2;  // the context's VM/VF type for a PF queue
constexpr uint32_t kContextUnitShift = 7;

void _KorVexaFreeDma(KOR_ADAPTER_HANDLE handle, void* address) {
    if (address != nullptr) {
        _KorFreeDeviceDmaMemory(handle, address, KOR_HERE);
    }
}

bool _KorVexaTxRxResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_VEXA_ADAPTER_INTERFACE** context) {
    return _KorVexaResolve(handle, adapter, context);
}

void _KorVexaFreeTxQueueMemory(KOR_ADAPTER_HANDLE handle, KOR_VEXA_TX_QUEUE* q) {
    if (q->Ring != nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Freeing TX descriptors.\n");
    }
    _KorVexaFreeDma(handle, q->Ring);
    q->Ring = nullptr;
    q->RingPhysical = 0;
    KOR_FREE(q->Shadow);
    q->Shadow = nullptr;
    if (q->HeadWriteBack != nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Freeing TX Head write-back memory.\n");
    }
    _KorVexaFreeDma(handle, q->HeadWriteBack);
    q->HeadWriteBack = nullptr;
    q->HeadWriteBackPhysical = 0;
    KOR_FREE(q->BufferIndex);
    q->BufferIndex = nullptr;
    KOR_FREE(q->BatchBuffer);
    q->BatchBuffer = nullptr;
}

void _KorVexaFreeRxQueueMemory(KOR_ADAPTER_HANDLE handle, KOR_VEXA_RX_QUEUE* q, uint32_t queue) {
    if (q->Ring != nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Freeing RX descriptors for Q%d.\n", (int)queue);
    }
    _KorVexaFreeDma(handle, q->Ring);
    q->Ring = nullptr;
    q->RingPhysical = 0;
    if (q->Buffer != nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Freeing RX buffers for Q%d.\n", (int)queue);
        for (uint32_t i = 0; i < q->BufferCount; ++i) {
            _KorVexaFreeDma(handle, q->Buffer[i]);
        }
    }
    KOR_FREE(q->Buffer);
    q->Buffer = nullptr;
    KOR_FREE(q->BufferPhysical);
    q->BufferPhysical = nullptr;
    KOR_FREE(q->Shadow);
    q->Shadow = nullptr;
    q->BufferCount = 0;
}

KOR_STATUS _KorVexaAllocateTransmitResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context) || context->TxControl == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: TxControl array was not allocated and is NULL\n", __func__);
        return KOR_SUCCESS;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    bool failed = false;
    if (q->Ring == nullptr) {
        q->DescriptorCount = _KorVexaRoundDescriptors(count, KOR_VEXA_DEFAULT_TX_DESCRIPTORS);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "TX Resources allocated %d\n", (int)q->DescriptorCount);
        const uint32_t bytes = q->DescriptorCount * KOR_VEXA_DESCRIPTOR_UNIT;
        q->Ring = static_cast<uint8_t*>(
            _KorAllocateDeviceDmaMemory(handle, bytes, KOR_VEXA_RING_ALIGNMENT, &q->RingPhysical, KOR_HERE));
        if (q->Ring == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tx Desc (DMA) alloc failed\n");
            failed = true;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "TX Desc ring: v0x%p (p0x%16llx)\n", (void*)q->Ring,
                          (unsigned long long)q->RingPhysical);
            q->Shadow = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
            q->BufferIndex = static_cast<uint32_t*>(KOR_ALLOCATE(q->DescriptorCount * sizeof(uint32_t)));
            if (q->Shadow == nullptr) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tx Desc (cache) alloc failed\n");
                failed = true;
            } else if (q->BufferIndex == nullptr) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tx Buffer Index table alloc failed\n");
                failed = true;
            }
        }
    }
    if (!failed && q->HeadWriteBack == nullptr) {
        q->HeadWriteBack = static_cast<uint32_t*>(_KorAllocateDeviceDmaMemory(
            handle, sizeof(uint32_t), KOR_VEXA_HEAD_WRITE_BACK_ALIGNMENT, &q->HeadWriteBackPhysical, KOR_HERE));
        if (q->HeadWriteBack == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tx Head WB alloc failed\n");
            failed = true;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "TX head writeback: v0x%p, p0x%llx\n", (void*)q->HeadWriteBack,
                          (unsigned long long)q->HeadWriteBackPhysical);
        }
    }
    if (failed) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: TX Recource allocation failed.\n");
        _KorVexaFreeTxQueueMemory(handle, q);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Takes the queue out of the firmware under its own queue id and TEID.
KOR_STATUS _KorVexaDisableTxQueueInFirmware(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_TX_QUEUE* q, uint32_t queue) {
    if (q->InFirmware == 0) {
        return KOR_SUCCESS;
    }
    const int result = vexa_disable_vsi_txq(context->Hw.port_info, 1, &q->QueueHandle, &q->QueueId, &q->QueueTeid,
                                            VEXA_DIS_TXQ_RESET_NONE, 0, context->VsiHandle, 0);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to disable Queue # %d in FW.\n", (int)queue);
        return KOR_AQ_COMMAND_FAILED;
    }
    q->InFirmware = 0;
    q->QueueTeid = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaFreeTransmitResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context) || context->TxControl == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    // The free goes on after a failed disable.
    const KOR_STATUS status = _KorVexaDisableTxQueueInFirmware(context, q, queue);
    _KorVexaFreeTxQueueMemory(handle, q);
    return status;
}

KOR_STATUS _KorVexaSetRxQueueState(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t reg = KOR_VEXA_REG_RX_CONTROL + 4 * queue;
    uint32_t value = _KorVexaReadOr(adapter, reg, 0);
    if (((value & KOR_VEXA_RX_ENABLED) != 0) == enable) {
        return KOR_SUCCESS;
    }
    value = enable ? (value | KOR_VEXA_RX_ENABLE_REQUEST) : (value & ~KOR_VEXA_RX_ENABLE_REQUEST);
    _KorVexaWrite(adapter, reg, value);
    for (uint32_t poll = 0; poll < kEnablePolls; ++poll) {
        KorDelayMilliseconds(kEnablePollMs);
        if (((_KorVexaReadOr(adapter, reg, 0) & KOR_VEXA_RX_ENABLED) != 0) == enable) {
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                  enable ? "ERROR: Could not enable Rx queue no %d, although tried for 100 milliseconds\n"
                         : "ERROR: Could not disable Rx queue no %d, although tried for 100 milliseconds\n",
                  (int)queue);
    return 0xC86A1005;
}

}  // namespace

KOR_VEXA_TX_QUEUE* _KorVexaTxQueue(KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t queue) {
    return static_cast<KOR_VEXA_TX_QUEUE*>(context->TxControl) + queue;
}
KOR_VEXA_RX_QUEUE* _KorVexaRxQueue(KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t queue) {
    return static_cast<KOR_VEXA_RX_QUEUE*>(context->RxControl) + queue;
}
uint32_t _KorVexaRxDescriptors(const KOR_VEXA_RX_QUEUE* q) {
    return q->DescriptorType == 1 ? q->DescriptorCount / 2 : q->DescriptorCount;
}
uint32_t _KorVexaRoundDescriptors(uint32_t requested, uint32_t fallback) {
    if (requested == 0 || requested == 0xFFFFFFFF) {
        return fallback;
    }
    return (requested + KOR_VEXA_DESCRIPTOR_ROUNDING - 1) / KOR_VEXA_DESCRIPTOR_ROUNDING * KOR_VEXA_DESCRIPTOR_ROUNDING;
}

KOR_STATUS _KorVexaAllocateTransmitResources(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->TransmitPool.ItemCount == 0) {
        uint32_t buffers = count;
        if (buffers == 0 || buffers == 0xFFFFFFFF) {
            buffers = context->TxQueueCount > KOR_VEXA_MIN_TX_BUFFERS ? context->TxQueueCount : KOR_VEXA_MIN_TX_BUFFERS;
        }
        const KOR_STATUS status = _KorAllocateTransmitBuffers(adapter, buffers, KOR_VEXA_MAX_FRAME_SIZE, 0);
        if (status != KOR_SUCCESS && status != KOR_PARTIAL_ALLOCATION) {
            return status;
        }
    }
    if (context->TxControl == nullptr) {
        return KOR_SUCCESS;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        const KOR_STATUS status = _KorVexaAllocateTransmitResourcesPerQueue(handle, count, q);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Cannot allocate resources for all queues (%d), stopped at Q %d\n",
                          (int)context->TxQueueCount, (int)q);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaFreeTransmitResources(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (context->TxControl != nullptr) {
        for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
            const KOR_STATUS status = _KorVexaFreeTransmitResourcesPerQueue(handle, q);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not free resources of Tx queue no %d\n", (int)q);
                result = status;
            }
        }
    }
    if (adapter->TransmitPool.ItemCount != 0 && _KorFreeTransmitBuffers(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not free Tx buffers.\n");
        return 1;
    }
    return result;
}

KOR_STATUS _KorVexaAllocateReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context) || context->RxControl == nullptr ||
        queue >= context->RxQueueCount) {
        return 1;
    }
    KOR_VEXA_RX_QUEUE* q = _KorVexaRxQueue(context, queue);
    bool failed = false;
    if (q->Ring == nullptr) {
        q->DescriptorCount = _KorVexaRoundDescriptors(count, KOR_VEXA_DEFAULT_RX_DESCRIPTORS);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "RX Resources allocated %d\n", (int)q->DescriptorCount);
        const uint32_t bytes = q->DescriptorCount * KOR_VEXA_DESCRIPTOR_UNIT;
        q->Ring = static_cast<uint8_t*>(
            _KorAllocateDeviceDmaMemory(handle, bytes, KOR_VEXA_RING_ALIGNMENT, &q->RingPhysical, KOR_HERE));
        q->Shadow = q->Ring != nullptr ? static_cast<uint8_t*>(KOR_ALLOCATE(bytes)) : nullptr;
        if (q->Ring == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Rx Desc (DMA) alloc failed\n");
            failed = true;
        } else if (q->Shadow == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Rx Desc (cache) alloc failed\n");
            failed = true;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "RX Desc ring: v0x%p (p0x%016llx)\n", (void*)q->Ring,
                          (unsigned long long)q->RingPhysical);
        }
    }
    if (!failed && q->Buffer == nullptr) {
        q->BufferCount = 0;
        const uint32_t n = q->DescriptorCount;
        q->BufferPhysical = static_cast<uint64_t*>(KOR_ALLOCATE(n * sizeof(uint64_t)));
        q->Buffer = q->BufferPhysical != nullptr ? static_cast<uint8_t**>(KOR_ALLOCATE(n * sizeof(uint8_t*))) : nullptr;
        if (q->BufferPhysical == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Rx Buffer (physical ptr table) alloc failed\n");
            failed = true;
        } else if (q->Buffer == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Rx Buffer (virtual ptr table) alloc failed\n");
            failed = true;
        }
        for (uint32_t i = 0; !failed && i < n; ++i) {
            q->Buffer[i] = static_cast<uint8_t*>(_KorAllocateDeviceDmaMemory(
                handle, KOR_VEXA_MAX_FRAME_SIZE, KOR_VEXA_RING_ALIGNMENT, &q->BufferPhysical[i], KOR_HERE));
            if (q->Buffer[i] == nullptr) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Rx Buffer (DMA) alloc failed\n");
                failed = true;
                break;
            }
            memset(q->Buffer[i], 0, KOR_VEXA_MAX_FRAME_SIZE);
            q->BufferCount = i + 1;
        }
    }
    if (failed) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: RX Recource allocation failed.\n");
        _KorVexaFreeRxQueueMemory(handle, q, queue);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaAllocateReceiveResources(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t /*unused*/) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->RxControl == nullptr) {
        return 1;
    }
    return _KorVexaAllocateReceiveResourcesPerQueue(handle, count, 0);
}

KOR_STATUS _KorVexaEnableReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorVexaSetRxQueueState(handle, queue, true);
}
KOR_STATUS _KorVexaDisableReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorVexaSetRxQueueState(handle, queue, false);
}

KOR_STATUS _KorVexaFreeReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context) || context->RxControl == nullptr ||
        queue >= context->RxQueueCount) {
        return 1;
    }
    if ((_KorVexaReadOr(adapter, KOR_VEXA_REG_RX_CONTROL + 4 * queue, 0) & KOR_VEXA_RX_ENABLED) != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "ERROR: Rx queue no %d is still enabled. Disable queue prior to freeing its resources. \n",
                      (int)queue);
        return 0xC86A1004;
    }
    (void)vexa_clear_rxq_ctx(&context->Hw, context->FirstRxQueue + queue);
    _KorVexaFreeRxQueueMemory(handle, _KorVexaRxQueue(context, queue), queue);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaFreeReceiveResources(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->RxControl == nullptr) {
        return KOR_SUCCESS;
    }
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        KOR_STATUS status = _KorVexaDisableReceiveQueue(handle, q);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not disable Rx queue no %d\n", (int)q);
            result = status;
            continue;
        }
        status = _KorVexaFreeReceiveResourcesPerQueue(handle, q);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not free resources of Rx queue no %d\n", (int)q);
            result = status;
        }
    }
    return result;
}

KOR_STATUS _KorVexaSetupTransmitStructuresPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context) || context->TxControl == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tx Control not allocated.\n");
        return 1;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    if (q->Ring == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Queue %d Tx Ring not allocated.\n", (int)queue);
        return 1;
    }
    memset(q->Ring, 0, q->DescriptorCount * KOR_VEXA_DESCRIPTOR_UNIT);
    memset(q->Shadow, 0, q->DescriptorCount * KOR_VEXA_DESCRIPTOR_UNIT);
    q->NextToUse = 0;
    q->FreeCount = q->DescriptorCount;
    q->Cleared = q->Head = q->SecondIndex = 0;
    for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
        q->BufferIndex[i] = KOR_VEXA_NO_BUFFER;
        if (q->BatchBuffer != nullptr) {
            q->BatchBuffer[i] = KOR_VEXA_NO_BUFFER;
        }
    }
    // A queue still known to the firmware from an earlier set-up goes first, under its own id.
    (void)_KorVexaDisableTxQueueInFirmware(context, q, queue);

    vexa_tlan_ctx ctx = {};
    ctx.base = q->RingPhysical >> kContextUnitShift;
    ctx.port_num = context->Hw.port_info != nullptr ? context->Hw.port_info->lport : 0;
    ctx.pf_num = context->Hw.pf_id;
    ctx.vmvf_type = kTxQueueType;
    ctx.src_vsi = context->VsiNumber;
    ctx.qnum_in_func = (uint16_t)queue;
    ctx.qlen = q->DescriptorCount;
    ctx.tso_ena = 1;
    ctx.legacy_int = 1;
    uint8_t buffer[vexa_txq_group_size(1)] = {};
    // The parent is the port's last node until the queue-group node is picked.
    if (context->Hw.port_info != nullptr && context->Hw.port_info->sched != nullptr) {
        vexa_put_le32(buffer, context->Hw.port_info->sched->last_node_teid);
    }
    buffer[4] = 1;
    uint8_t* entry = buffer + VEXA_TXQ_GROUP_HEADER;
    vexa_put_le16(entry + VEXA_TXQ_ENTRY_ID, (uint16_t)queue);
    int result =
        vexa_pack_context(&context->Hw, &ctx, entry + VEXA_TXQ_ENTRY_CTX, VEXA_TXQ_CTX_SIZE, vexa_tlan_ctx_info);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot set CTX: %s (%s)\n", _KorVexaGetStatusString(result),
                      _KorVexaGetAqErrorString(context->Hw.adminq.last_fw_status));
        return KOR_CONFIGURATION_FAILED;
    }
    entry[VEXA_TXQ_ENTRY_ELEMENT + 1] = VEXA_SCHED_VALID_GENERIC;
    // Each queue under its own queue handle of traffic class 0.
    result =
        vexa_enable_vsi_txq(context->Hw.port_info, context->VsiHandle, 0, (uint16_t)queue, 1, buffer, sizeof(buffer));
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot add LAN txq: %s (%s)\n", _KorVexaGetStatusString(result),
                      _KorVexaGetAqErrorString(context->Hw.adminq.last_fw_status));
        return KOR_CONFIGURATION_FAILED;
    }
    q->QueueId = (uint16_t)queue;
    q->QueueHandle = (uint16_t)queue;
    q->QueueTeid = vexa_le32(entry + VEXA_TXQ_ENTRY_TEID);
    q->InFirmware = 1;
    _KorVexaWrite(adapter, KOR_VEXA_REG_TX_HEAD + 4 * queue, 0);
    _KorVexaWrite(adapter, KOR_VEXA_REG_TX_TAIL + 4 * queue, 0);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, " AqData.txqs[0].tx_q_id: %d\n", (int)q->QueueId);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, " AqData.txqs[0].queue_teid: %d\n", (int)q->QueueTeid);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Setup transmit structures result: Success\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetupReceiveStructuresPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxRxResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: Invalid Adapter Structure.\n", __func__);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->RxControl == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: RxControl array was not allocated and is NULL.\n", __func__);
        return 1;
    }
    KOR_VEXA_RX_QUEUE* q = _KorVexaRxQueue(context, queue);
    if (q->Ring == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: Queue %d Rx Ring not allocated.\n", __func__, (int)queue);
        return 1;
    }
    q->NextToClean = 0;
    q->ReadyCount = 0;
    const uint32_t descriptors = _KorVexaRxDescriptors(q);
    const uint32_t size = q->DescriptorType == 1 ? 32 : 16;
    for (uint32_t i = 0; i < descriptors; ++i) {
        uint8_t* d = q->Ring + i * size;
        memset(d, 0, size);
        vexa_put_le32(d, (uint32_t)q->BufferPhysical[i]);
        vexa_put_le32(d + 4, (uint32_t)(q->BufferPhysical[i] >> 32));
        memcpy(q->Shadow + i * size, d, size);
    }
    vexa_rlan_ctx ctx = {};
    ctx.base = q->RingPhysical >> kContextUnitShift;
    ctx.qlen = (uint16_t)descriptors;
    ctx.dbuf = (uint16_t)(KOR_VEXA_MAX_FRAME_SIZE >> kContextUnitShift);
    ctx.dsize = q->DescriptorType == 1 ? 1 : 0;
    ctx.crcstrip = 1;
    ctx.rxmax = KOR_VEXA_MAX_FRAME_SIZE;
    ctx.lrxqthresh = 1;
    const uint32_t hwQueue = context->FirstRxQueue + queue;
    int result = vexa_clear_rxq_ctx(&context->Hw, hwQueue);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: Failed to clear RxQ %u context: %s\n", __func__, hwQueue,
                      _KorVexaGetStatusString(result));
    }
    result = vexa_write_rxq_ctx(&context->Hw, &ctx, hwQueue);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: Failed to clear RxQ %u context: %s\n", __func__, hwQueue,
                      _KorVexaGetStatusString(result));
        return KOR_CONFIGURATION_FAILED;
    }
    q->TailValue = descriptors - 1;
    _KorVexaWrite(adapter, KOR_VEXA_REG_RX_TAIL + 4 * queue, 0);
    _KorVexaWrite(adapter, KOR_VEXA_REG_RX_TAIL + 4 * queue, q->TailValue);
    _KorVexaWrite(adapter, KOR_VEXA_REG_RX_TAIL_SET + 4 * queue, 1);
    const KOR_STATUS status = _KorVexaEnableReceiveQueue(handle, queue);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR - Cannot enable RX Queue: %s\n", __func__,
                      KorGetStatusCodeDescription(status));
        return status;
    }
    q->NextToClean = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetupTxRxResources(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->TxControl == nullptr || context->RxControl == nullptr) {
        return 1;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        if (_KorVexaSetupTransmitStructuresPerQueue(handle, q) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not setup Tx Resources (queue context).\n");
            return KOR_CONFIGURATION_FAILED;
        }
    }
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        if (_KorVexaRxQueue(context, q)->Ring == nullptr) {
            continue;  // a receive queue gets its rings the first time it is made current
        }
        if (_KorVexaSetupReceiveStructuresPerQueue(handle, q) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not setup Rx Resources (queue context).\n");
            return KOR_CONFIGURATION_FAILED;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaStartTxRx(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = KorAllocateTransmitResources(handle, 0xFFFFFFFF, 0);
    if (status == KOR_SUCCESS) {
        status = KorAllocateReceiveResources(handle, 0xFFFFFFFF, 0);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaInitializeVsi(handle);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaSetupTxRxResources(handle);
    }
    if (status == KOR_SUCCESS) {
        const KOR_STATUS promiscuous = KorSetPromiscuousMode(handle, kTestPromiscuousMode);
        if (promiscuous != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Setup promiscuous mode failed 0x%X\n", promiscuous);
            const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
            if (context == nullptr || !context->Hw.default_device) {
                status = promiscuous;
            }
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to allocate TX resources 0x%X\n", status);
        _KorVexaStopTxRx(handle);
    }
    return status;
}

void _KorVexaStopTxRx(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS promiscuous = KorSetPromiscuousMode(handle, 0);
    if (promiscuous != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Disable promiscuous mode failed 0x%X\n", promiscuous);
    }
    (void)KorFreeTransmitResources(handle);
    (void)KorFreeReceiveResources(handle);
    _KorVexaDeinitializeVsi(handle);
}
