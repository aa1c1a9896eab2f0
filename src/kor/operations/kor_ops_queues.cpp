// Public transmit and receive operations with their queue checks, the current-queue forms,
// the MSI-X table accesses and the generic LED blink.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

bool _KorTxQueueValid(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return KorIsAdapterHandleValid(handle) && queue < KorGetTransmitQueueCount(handle);
}
bool _KorRxQueueValid(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return KorIsAdapterHandleValid(handle) && queue < KorGetReceiveQueueCount(handle);
}

}  // namespace

#define KOR_SLOT_OR_EMPTY(SLOT, ...)                                                                   \
    (_KorRecord(handle)->Operations.SLOT != nullptr ? _KorRecord(handle)->Operations.SLOT(__VA_ARGS__) \
                                                    : KOR_NOT_IMPLEMENTED)

// ---- On a given queue ----------------------------------------------------------------------------

KOR_STATUS KorTransmitDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                  uint32_t* sent) {
    if (!_KorTxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(TransmitDataOnQueue, handle, queue, data, size, sent);
}

KOR_STATUS KorTransmitDataAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                            uint32_t wait, uint32_t* sent) {
    if (!_KorTxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(TransmitDataAndConfirmOnQueue, handle, queue, data, size,
                             wait != 0 ? wait : KOR_DEFAULT_CONFIRM_WAIT, sent);
}

KOR_STATUS KorTransmitDataAndDescriptorAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                         uint32_t size, uint32_t wait, uint32_t* sent,
                                                         void* descriptor) {
    if (!_KorTxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(TransmitDataAndDescriptorAndConfirmOnQueue, handle, queue, data, size,
                             wait != 0 ? wait : KOR_DEFAULT_CONFIRM_WAIT, sent, descriptor);
}

KOR_STATUS KorTransmitDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* descriptor) {
    if (!_KorTxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(TransmitDescriptorOnQueue, handle, queue, descriptor);
}

KOR_STATUS KorTransmitDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                               uint32_t* sent, void* descriptor) {
    if (!_KorTxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(TransmitDataAndDescriptorOnQueue, handle, queue, data, size, sent, descriptor);
}

KOR_STATUS KorGetTransmitResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    if (!_KorTxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(GetTransmitResourceCountOnQueue, handle, queue, count);
}

KOR_STATUS KorReceiveDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size,
                                 uint32_t* status) {
    if (!_KorRxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(ReceiveDataOnQueue, handle, queue, buffer, size, status);
}

KOR_STATUS KorReceiveDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size,
                                              void* descriptor, void* extra) {
    if (!_KorRxQueueValid(handle, queue)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(ReceiveDataAndDescriptorOnQueue, handle, queue, buffer, size, descriptor, extra);
}

KOR_STATUS KorGetReceiveResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    if (count == nullptr || !_KorRxQueueValid(handle, queue)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(GetReceiveResourceCountOnQueue, handle, queue, count);
}

// ---- On the current queue -------------------------------------------------------------------------

KOR_STATUS KorTransmitData(KOR_ADAPTER_HANDLE handle, void* data, uint32_t size, uint32_t* sent) {
    return KorTransmitDataOnQueue(handle, KorGetCurrentTxQueue(handle), data, size, sent);
}
KOR_STATUS KorTransmitDataAndConfirm(KOR_ADAPTER_HANDLE handle, void* data, uint32_t size, uint32_t wait,
                                     uint32_t* sent) {
    return KorTransmitDataAndConfirmOnQueue(handle, KorGetCurrentTxQueue(handle), data, size, wait, sent);
}
KOR_STATUS KorTransmitDataAndDescriptor(KOR_ADAPTER_HANDLE handle, void* data, uint32_t size, uint32_t* sent,
                                        void* descriptor) {
    return KorTransmitDataAndDescriptorOnQueue(handle, KorGetCurrentTxQueue(handle), data, size, sent, descriptor);
}
KOR_STATUS KorTransmitDescriptor(KOR_ADAPTER_HANDLE handle, void* descriptor) {
    return KorTransmitDescriptorOnQueue(handle, KorGetCurrentTxQueue(handle), descriptor);
}
KOR_STATUS KorGetTransmitResourceCount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    return KorGetTransmitResourceCountOnQueue(handle, KorGetCurrentTxQueue(handle), count);
}
KOR_STATUS KorReceiveData(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, uint32_t* status) {
    return KorReceiveDataOnQueue(handle, KorGetCurrentRxQueue(handle), buffer, size, status);
}
KOR_STATUS KorReceiveDataAndDescriptor(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, void* descriptor,
                                       void* extra) {
    return KorReceiveDataAndDescriptorOnQueue(handle, KorGetCurrentRxQueue(handle), buffer, size, descriptor, extra);
}
KOR_STATUS KorGetReceiveResourceCount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return KorGetReceiveResourceCountOnQueue(handle, KorGetCurrentRxQueue(handle), count);
}

KOR_STATUS KorDrainReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    uint32_t rounds = 0;
    KOR_STATUS status = KorGetReceiveResourceCountOnQueue(handle, queue, &rounds);
    for (uint32_t i = 0; status == KOR_SUCCESS && i < rounds; ++i) {
        uint32_t pending = 0;
        status = KorGetReceiveResourceCountOnQueue(handle, queue, &pending);
        if (status != KOR_SUCCESS || pending == 0) {
            break;
        }
        uint32_t size = 0;
        status = KorReceiveDataOnQueue(handle, queue, nullptr, &size, nullptr);
    }
    return status;
}

// ---- Queue selection and information ------------------------------------------------------------------

KOR_STATUS KorSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(SetCurrentTxQueue, handle, queue);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    return queue == 0 ? KOR_SUCCESS : KOR_NOT_IMPLEMENTED;  // one queue is always current
}

KOR_STATUS KorSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(SetCurrentRxQueue, handle, queue);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    return queue == 0 ? KOR_SUCCESS : KOR_NOT_IMPLEMENTED;
}

KOR_STATUS KorSetTransmitQueueInfo(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* info, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(SetTransmitQueueInfo, handle, queue, info, value);
    if (status == KOR_NOT_IMPLEMENTED && queue == 0) {
        return KorGetTransmitQueueInfo(handle, info);
    }
    return status;
}

KOR_STATUS KorSetReceiveQueueInfo(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* info, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(SetReceiveQueueInfo, handle, queue, info, value);
    if (status == KOR_NOT_IMPLEMENTED && queue == 0) {
        return KorGetReceiveQueueInfo(handle, info);
    }
    return status;
}

KOR_STATUS KorGetQueueConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t* first, uint32_t* second, uint8_t* third) {
    if (first != nullptr) {
        *first = 1;
    }
    if (second != nullptr) {
        *second = 1;
    }
    if (third != nullptr) {
        *third = 1;
    }
    if (!KorIsAdapterHandleValid(handle) || _KorRecord(handle)->Operations.GetQueueConfiguration == nullptr) {
        return KOR_SUCCESS;
    }
    return _KorRecord(handle)->Operations.GetQueueConfiguration(handle, first, second, third);
}

KOR_STATUS KorLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* packets, uint32_t totalSize,
                          uint32_t packetSize, uint32_t* count) {
    if (!_KorTxQueueValid(handle, queue) || packets == nullptr || count == nullptr || packetSize == 0 ||
        totalSize < packetSize || totalSize % packetSize != 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t maxFrame = 0;
    if (KorGetMaxFrameSize(handle, &maxFrame) != KOR_SUCCESS || packetSize > maxFrame) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(LoadPackets, handle, queue, packets, totalSize, packetSize, count);
}

KOR_STATUS KorTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t a2, uint32_t a3, uint32_t a4,
                              uint32_t* sent) {
    if (!_KorTxQueueValid(handle, queue) || sent == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(TransmitPackets, handle, queue, a2, a3, a4, sent);
}

KOR_STATUS KorSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* record) {
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(SetupMultiQueueFifo, handle, enable, record);
    // The offload mode follows the split only on adapters that offer the mode's bit: an adapter
    // that splits its FIFOs without it (its capability word lacks the bit) would otherwise have
    // a split that was made reported as refused, and its mode left as it was is the right one.
    if (status != KOR_SUCCESS || !KorIsOffloadSupported(handle, KOR_OFFLOAD_MULTI_QUEUE_FIFO, nullptr)) {
        return status;
    }
    return KorSetOffloadMode(handle, enable ? KOR_OFFLOAD_MULTI_QUEUE_FIFO : 0);
}

// ---- MSI-X table ------------------------------------------------------------------------------------

KOR_STATUS KorReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t entry, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t size = KorGetMsixTableSize(handle);
    if (size == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    if ((uint64_t)entry * 4 >= size || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(ReadMsixTable32, handle, entry * 4, value);
}

KOR_STATUS KorWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t entry, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t size = KorGetMsixTableSize(handle);
    if (size == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    if ((uint64_t)entry * 4 >= size) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(WriteMsixTable32, handle, entry * 4, value);
}

KOR_STATUS KorGetMsixCapability(KOR_ADAPTER_HANDLE handle, uint32_t* a1, uint64_t* a2, uint32_t* a3, uint32_t* a4,
                                bool* a5) {
    if (!KorIsAdapterHandleValid(handle) || a1 == nullptr || a2 == nullptr || a3 == nullptr || a4 == nullptr ||
        a5 == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(GetMsixCapability, handle, a1, a2, a3, a4, a5);
    if (status == KOR_NOT_IMPLEMENTED) {
        *a1 = 0;
        *a2 = 0;
        *a3 = 0;
        *a4 = 0;
        *a5 = false;
    }
    return status;
}

// ---- LED and host interface ------------------------------------------------------------------------------

KOR_STATUS KorBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds, uint32_t intervalMs) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SLOT_OR_EMPTY(BlinkAdapterLed, handle, seconds, intervalMs);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    if (seconds != 0 && intervalMs != 0) {
        const uint64_t total = (uint64_t)seconds * 1000;
        uint64_t waited = 0;
        for (uint32_t step = 0; waited < total; ++step) {
            KorSetAdapterLed(handle, (step & 1) != 0);
            KorDelayMilliseconds(intervalMs);
            waited += intervalMs;
        }
        status = KOR_SUCCESS;
    }
    // The generic blink always leaves the LED off.
    KorSetAdapterLed(handle, false);
    return status;
}

KOR_STATUS KorSendHostInterfaceCmd(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorSendHostInterfaceCmd function\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == 0 || length % 4 != 0) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(SendHostInterfaceCmd, handle, buffer, length);
}
