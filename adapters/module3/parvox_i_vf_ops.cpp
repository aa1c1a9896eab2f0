// A 10-gigabit virtual function's operations (parvox_i_vf_ops.h) and its operation table.
#include "parvox_i_vf_ops.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "parvox_i_queries.h"
#include "parvox_i_txrx.h"
#include "parvox_i_vf.h"
#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_mbx.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_vf.h"

namespace {

// The translation and the parent's receive-address table number the virtual functions from
// these values of the index the location gives.
constexpr uint32_t kTranslationBias = KOR_PARVOX_VF_INDEX_BIAS;
constexpr uint32_t kReceiveAddressBias = 15;

// Parent registers the virtual function's start opens: the VF receive and transmit enables.
constexpr uint32_t kParentVfEnables[] = {PARVOX_VF_RX_ENABLE, PARVOX_VF_RX_ENABLE + 4, PARVOX_VF_TX_ENABLE,
                                         PARVOX_VF_TX_ENABLE + 4};
static_assert(PARVOX_VF_ENABLE_WORDS == 2, "two enable words each way");

// The parent's receive DMA control the receive unit's enable sets bit 12 of, unless bit 16
// is set.
constexpr uint32_t kParentRxDmaControl = 0x2F00;
constexpr uint32_t kParentRxDmaKept = 1u << 16;
constexpr uint32_t kParentRxDmaSet = 1u << 12;

// Link-state answers.
constexpr uint32_t kSpeed10G = 0x80;
constexpr uint32_t kSpeed1G = 0x20;
constexpr uint32_t kVfMediaType = 5;
constexpr uint32_t kVfOffloadCapabilities = 0x2055;

// Reset indication and reset message.
constexpr uint32_t kResetPolls = 200;
constexpr uint32_t kResetPollDelayUs = 5;
constexpr uint32_t kResetMessageWaitMs = 10;
constexpr uint32_t kAfterResetWaitMs = 5;
constexpr uint32_t kStopWaitMs = 500;
constexpr uint32_t kQueueEnablePolls = 500;

// Mailbox waits of the table's send and receive.
constexpr uint32_t kAckTries = 1000;
constexpr uint32_t kAckDelayMs = 5;
constexpr uint32_t kMessageTries = 5001;
constexpr uint32_t kMessageDelayMs = 1;

// The virtual function's counters and the record's counters they extend to 64 bits: the
// packet counters the packet update reads, and the rest the statistics read adds.
struct VfCounter {
    uint32_t Register;
    uint32_t Index;
};
constexpr VfCounter kVfPacketCounters[] = {
    {PARVOX_VF_GOOD_RX_PACKETS, KOR_PARVOX_STAT_GOOD_RECEIVED},
    {PARVOX_VF_GOOD_TX_PACKETS, KOR_PARVOX_STAT_GOOD_TRANSMITTED},
};
constexpr VfCounter kVfOtherCounters[] = {
    {PARVOX_VF_GOOD_RX_OCTETS, KOR_PARVOX_STAT_GOOD_OCTETS_RECEIVED},
    {PARVOX_VF_GOOD_TX_OCTETS, KOR_PARVOX_STAT_GOOD_OCTETS_TRANSMITTED},
    {PARVOX_VF_MULTICAST_RX_PACKETS, KOR_PARVOX_STAT_MULTICAST_RECEIVED},
};
constexpr uint64_t kVfCounterWrap = 1ull << 32;

// The link-change bit last seen, one for the module.
uint32_t gLastLinkChange = 0;

KOR_PARVOX_ADAPTER_INTERFACE* _vfContext(KOR_ADAPTER_HANDLE handle) { return _KorParvoxVirtContext(handle); }

uint32_t _vfRead(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    uint32_t value = 0;
    (void)_KorParvoxVirtReadRegister32(handle, offset, &value);
    return value;
}

void _vfWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    (void)_KorParvoxVirtWriteRegister32(handle, offset, value);
}

uint32_t _parentRead(const KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(context->Vf.Parent, offset, &value);
    return value;
}

void _parentWrite(const KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t offset, uint32_t value) {
    (void)KorWriteMacRegister32(context->Vf.Parent, offset, value);
}

void _openParentVfEnables(const KOR_PARVOX_ADAPTER_INTERFACE* context) {
    for (uint32_t reg : kParentVfEnables) {
        _parentWrite(context, reg, 0xFFFFFFFF);
    }
}


// The hardware initialisation: address, reset with the driver's answer, started.
KOR_STATUS _initHardware(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxVirtInitHardware\n");
    if (context->Vf.HardwareReady != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Initialization skipped because NIC is already initialized.\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Reading MAC Address from shared code\n");
    (void)_KorParvoxVirtReadAdapterMacAddress(handle, context->Hw.mac.perm_addr);
    const KOR_STATUS status = _KorParvoxVirtReset(_KorGetAdapterFromHandle(handle));
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(kAfterResetWaitMs);
    memcpy(context->Hw.mac.addr, context->Hw.mac.perm_addr, sizeof(context->Hw.mac.addr));
    (void)parvox_start_hw(&context->Hw);
    context->Vf.HardwareReady = 1;
    context->Vf.Started = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _vfConfigureInterrupts(KOR_ADAPTER_HANDLE /*handle*/, uint32_t /*mask*/) { return KOR_SUCCESS; }

KOR_STATUS _vfInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* /*unused*/) {
    if (_vfContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorGetAdapterFromHandle(handle)->OffloadCapabilities = kVfOffloadCapabilities;
    return KOR_SUCCESS;
}

KOR_STATUS _vfGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* speeds) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KorGetLinkCapabilities(context->Vf.Parent, speeds);
}

uint32_t _vfGetMediaType(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    return context == nullptr ? 0xFFFF : KorGetMediaType(context->Vf.Parent);
}

KOR_STATUS _vfResetLink(KOR_ADAPTER_HANDLE handle, void* state, void* /*unused*/) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (state != nullptr) {
        (void)KorGetLinkState(context->Vf.Parent, static_cast<uint32_t*>(state));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _vfGetRegisterSetAddress(KOR_ADAPTER_HANDLE handle, uint64_t* physical) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KorGetRegisterSetAddress(context->Vf.Parent, physical);
}

bool _vfGetQueueEnableStatus(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    if (_vfContext(handle) == nullptr) {
        return false;
    }
    const uint32_t control =
        (transmit != 0 ? PARVOX_VF_TX_QUEUE_CONTROL : PARVOX_VF_RX_QUEUE_CONTROL) + PARVOX_QUEUE_STRIDE * queue;
    return (_vfRead(handle, control) & PARVOX_QUEUE_ENABLE) != 0;
}

KOR_STATUS _vfSlotSetupAdapterOperations(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    _KorParvoxVirtSetupAdapterOperations(adapter, adapter->InitFlags);
    return KOR_SUCCESS;
}

KOR_STATUS _vfSlotInitializeAdapter(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                    uint32_t flags) {
    return _KorParvoxVirtInitializeAdapter(location, device, handle, flags);
}

}  // namespace

KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxVirtContext(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr && context->Vf.IsVf != 0 ? context : nullptr;
}

bool _KorParvoxVirtEnableQueue(KOR_ADAPTER_HANDLE handle, uint32_t control) {
    _vfWrite(handle, control, _vfRead(handle, control) | PARVOX_QUEUE_ENABLE);
    for (uint32_t poll = 0; poll < kQueueEnablePolls; poll++) {
        if ((_vfRead(handle, control) & PARVOX_QUEUE_ENABLE) != 0) {
            return true;
        }
        KorDelayMilliseconds(1);
    }
    return false;
}

KOR_STATUS _KorParvoxVirtReadRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr || context->Vf.Parent == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorReadMacRegister32(context->Vf.Parent,
                                parvox_translate_vf_register(offset, context->Vf.Index - kTranslationBias), value);
}

KOR_STATUS _KorParvoxVirtWriteRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr || context->Vf.Parent == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorWriteMacRegister32(context->Vf.Parent,
                                 parvox_translate_vf_register(offset, context->Vf.Index - kTranslationBias), value);
}

KOR_STATUS _KorParvoxVirtReset(KorAdapter* adapter) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    parvox_hw* hw = &context->Hw;
    (void)parvox_stop_adapter(hw);
    _vfWrite(adapter, PARVOX_VF_CTRL, _vfRead(adapter, PARVOX_VF_CTRL) | PARVOX_VF_CTRL_RESET);
    (void)_vfRead(adapter, PARVOX_VF_STATUS);
    KorDelayMicroseconds(1);
    bool indicated = false;
    for (uint32_t poll = 0; poll < kResetPolls && !indicated; poll++) {
        hw->mbx.vf_mailbox_bits |= _vfRead(adapter, PARVOX_VFMAILBOX) & (PARVOX_VFMAILBOX_RSTI | PARVOX_VFMAILBOX_RSTD);
        indicated = (hw->mbx.vf_mailbox_bits & (PARVOX_VFMAILBOX_RSTI | PARVOX_VFMAILBOX_RSTD)) != 0;
        if (!indicated) {
            KorDelayMicroseconds(kResetPollDelayUs);
        }
    }
    if (!indicated) {
        return KOR_TIMEOUT_ERROR;
    }
    context->Vf.ResetCount++;
    hw->mbx.timeout = PARVOX_MBX_TIMEOUT;
    uint32_t message[PARVOX_VF_RESET_REPLY_WORDS] = {PARVOX_VF_RESET};
    if (parvox_write_mbx(hw, message, 1, 0) != PARVOX_SUCCESS) {
        return KOR_TIMEOUT_ERROR;
    }
    KorDelayMilliseconds(kResetMessageWaitMs);
    uint32_t reply[PARVOX_VF_RESET_REPLY_WORDS] = {};
    if (parvox_poll_mbx(hw, reply, PARVOX_VF_RESET_REPLY_WORDS, 0) != PARVOX_SUCCESS ||
        reply[0] != (PARVOX_VT_MSGTYPE_ACK | PARVOX_VF_RESET)) {
        return KOR_INVALID_MAC_REGISTER;
    }
    memcpy(hw->mac.perm_addr, &reply[1], sizeof(hw->mac.perm_addr));
    hw->mac.mc_select_mode = reply[3];
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtStopAdapter(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "_KorParvoxVirtStopAdapter: Begin ");
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorConfigureInterrupts(handle, 0);
    context->Vf.Stopped = 1;
    KorDelayMilliseconds(kStopWaitMs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtStartAdapter(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "_KorParvoxVirtStartAdapter: Begin ");
    if (context->Vf.Stopped == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Adapter is already started, exiting _KorParvoxVirtStartAdapter\n");
        return KOR_SUCCESS;
    }
    (void)KorStopAdapter(handle);
    const uint32_t flags = _KorGetAdapterFromHandle(handle)->InitFlags;
    if ((flags & KOR_PARVOX_VF_HARDWARE_FLAGS) != 0) {
        const KOR_STATUS status = _initHardware(handle, context);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    _openParentVfEnables(context);
    if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
        const KOR_STATUS status = _KorParvoxVirtSetupRings(handle);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((flags & KOR_PARVOX_VF_HARDWARE_FLAGS) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_INIT,
                          "Setting up tx/rx defaults by writing to several tx and rx registers\n");
            _KorParvoxVirtSetupSplitControl(handle, 0);
        }
    }
    context->Vf.Stopped = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtResetAdapter(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)KorStopAdapter(handle);
    context->Vf.Started = 0;
    // A reset runs the hardware initialisation (and its reset message) again.
    context->Vf.HardwareReady = 0;
    return KorStartAdapter(handle);
}

KOR_STATUS _KorParvoxVirtSetTransmitUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (enable != 0) {
        _parentWrite(context, PARVOX_TX_DMA_GLOBAL_CONTROL,
                     _parentRead(context, PARVOX_TX_DMA_GLOBAL_CONTROL) | PARVOX_TX_DMA_GLOBAL_ENABLE);
        if (!_KorParvoxVirtEnableQueue(handle, PARVOX_VF_TX_QUEUE_CONTROL)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Unable to Set Transmit Path\n");
        }
        return KOR_SUCCESS;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; q++) {
        const uint32_t control = PARVOX_VF_TX_QUEUE_CONTROL + PARVOX_QUEUE_STRIDE * q;
        const uint32_t value = _vfRead(handle, control);
        if ((value & PARVOX_QUEUE_ENABLE) != 0) {
            _vfWrite(handle, control, value & ~PARVOX_QUEUE_ENABLE);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtSetReceiveUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t parentControl = _parentRead(context, PARVOX_RX_CONTROL);
    if (enable == 0) {
        for (uint32_t q = 0; q < context->RxQueueCount; q++) {
            const uint32_t control = PARVOX_VF_RX_QUEUE_CONTROL + PARVOX_QUEUE_STRIDE * q;
            _vfWrite(handle, control, _vfRead(handle, control) & ~PARVOX_QUEUE_ENABLE);
        }
        return KOR_SUCCESS;
    }
    _openParentVfEnables(context);
    const uint32_t queue = context->CurrentRxQueue;
    (void)_KorParvoxVirtEnableQueue(handle, _KorParvoxVirtRxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL));
    const KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q != nullptr && q->DescriptorCount != 0) {
        _vfWrite(handle, _KorParvoxVirtRxQueueRegister(queue, KOR_PARVOX_RING_TAIL), q->DescriptorCount - 1);
    }
    if ((parentControl & PARVOX_RX_CONTROL_ENABLE) == 0) {
        _parentWrite(context, PARVOX_RX_CONTROL, parentControl | PARVOX_RX_CONTROL_ENABLE);
    }
    const uint32_t dmaControl = _parentRead(context, kParentRxDmaControl);
    if ((dmaControl & kParentRxDmaKept) == 0) {
        _parentWrite(context, kParentRxDmaControl, dmaControl | kParentRxDmaSet);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state) {
    if (_vfContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (state == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t links = _vfRead(handle, PARVOX_VF_LINKS);
    KOR_LINK_STATE* record = reinterpret_cast<KOR_LINK_STATE*>(state);
    record->LinkUp = (links & PARVOX_LINKS_UP) != 0;
    record->Speed = (links & PARVOX_LINKS_SPEED_10G) != 0 ? kSpeed10G : kSpeed1G;
    record->MediaType = kVfMediaType;
    return KOR_SUCCESS;
}

bool _KorParvoxVirtHasLinkChanged(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return false;
    }
    const uint32_t bit = _parentRead(context, PARVOX_LINKS) & PARVOX_LINKS_CHANGE;
    const bool changed = bit != gLastLinkChange;
    gLastLinkChange = bit;
    return changed;
}

KOR_STATUS _KorParvoxVirtReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The parent's receive address the virtual function was given when the parent enabled it
    // (the entry is filled whatever the answer).
    KOR_PARVOX_RECEIVE_ADDRESS entry = {};
    (void)KorGetVirtualDeviceInfo(context->Vf.Parent, context->Vf.Index - kReceiveAddressBias, &entry);
    memcpy(address, entry.Address, sizeof(entry.Address));
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxVirtSendMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t /*mailbox*/, const uint32_t* words,
                                            uint32_t length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr || words == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "VF Sending Msg: Size = %d\t Data = %8.8x\n", length, words[0]);
    // Through the generic layer, which refuses more words than the buffer holds.
    if (length > UINT16_MAX ||
        parvox_write_mbx(&context->Hw, const_cast<uint32_t*>(words), (uint16_t)length, 0) != PARVOX_SUCCESS) {
        return KOR_TIMEOUT_ERROR;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Waiting for ACK\n");
    int status = PARVOX_ERR_MBX;
    for (uint32_t attempt = 0; attempt < kAckTries; attempt++) {
        status = parvox_check_for_ack(&context->Hw, 0);
        if (status == PARVOX_SUCCESS) {
            break;
        }
        KorDelayMilliseconds(kAckDelayMs);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Status = %8.8x\n", (uint32_t)status);
    return status == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorParvoxVirtReceiveMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t /*mailbox*/, uint32_t* words,
                                               uint32_t* length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr || words == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "VF Receiving Message\n");
    for (uint32_t attempt = 0; attempt < kMessageTries; attempt++) {
        if (parvox_check_for_msg(&context->Hw, 0) == PARVOX_SUCCESS) {
            const uint16_t size = (uint16_t)(*length > UINT16_MAX ? UINT16_MAX : *length);
            return parvox_read_mbx(&context->Hw, words, size, 0) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_TIMEOUT_ERROR;
        }
        KorDelayMilliseconds(kMessageDelayMs);
    }
    return KOR_TIMEOUT_ERROR;
}

namespace {

// A counter that does not clear when read: its low half is the register, and a value below the
// one seen last means the register wrapped once since.
void _vfExtendCounters(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context, const VfCounter* counters,
                       size_t count) {
    for (size_t i = 0; i < count; i++) {
        const uint32_t raw = _vfRead(handle, counters[i].Register);
        uint64_t& counter = context->Statistics[counters[i].Index];
        uint64_t wraps = counter & ~(kVfCounterWrap - 1);
        if (raw < (uint32_t)counter) {
            wraps += kVfCounterWrap;
        }
        counter = wraps | raw;
    }
}

}  // namespace

KOR_STATUS _KorParvoxVirtUpdatePacketCounters(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _vfExtendCounters(handle, context, kVfPacketCounters, sizeof(kVfPacketCounters) / sizeof(kVfPacketCounters[0]));
    return KOR_SUCCESS;
}

// The access layer passes the record without its length: it is the whole statistics record.
KOR_STATUS _KorParvoxVirtGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* buffer) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_KorParvoxVirtUpdatePacketCounters(handle);
    _vfExtendCounters(handle, context, kVfOtherCounters, sizeof(kVfOtherCounters) / sizeof(kVfOtherCounters[0]));
    memcpy(buffer, context->Statistics, sizeof(context->Statistics));
    return KOR_SUCCESS;
}

namespace {

// Every queue of one side onto advanced descriptors; `transmit` also logs each queue changed.
template <typename Queue>
void _vfForceAdvanced(Queue* queues, uint32_t count, bool transmit) {
    for (uint32_t q = 0; q < count && queues != nullptr; q++) {
        if (queues[q].DescriptorType != KOR_PARVOX_DESCRIPTOR_ADVANCED) {
            if (transmit) {
                KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Setting TX descriptor type %d\n", KOR_PARVOX_DESCRIPTOR_ADVANCED);
            }
            queues[q].DescriptorType = KOR_PARVOX_DESCRIPTOR_ADVANCED;
        }
    }
}

}  // namespace

// A virtual function takes advanced descriptors only, whatever is asked.
KOR_STATUS _KorParvoxVirtSetTxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (type != KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT,
                      "_KorParvoxVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n", type);
    }
    _vfForceAdvanced(context->TxQueues, context->TxQueueCount, true);
    return KOR_SUCCESS;
}

// The receive side: every queue with a ring gets its split control again (the type is in it).
KOR_STATUS _KorParvoxVirtSetRxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _vfContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (type != KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT,
                      "_KorParvoxVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n", type);
    }
    _vfForceAdvanced(context->RxQueues, context->RxQueueCount, false);
    for (uint32_t q = 0; q < context->RxQueueCount && context->RxQueues != nullptr; q++) {
        if (context->RxQueues[q].Ring != nullptr) {
            _KorParvoxVirtSetupSplitControl(handle, q);
        }
    }
    return KOR_SUCCESS;
}

void _KorParvoxVirtSetupAdapterOperations(KorAdapter* adapter, uint32_t /*flags*/) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    // The physical function's rings, data path and batch transmit; the slots below that a
    // virtual function answers itself replace theirs.
    _KorParvoxInstallRingOperations(ops);
    _KorParvoxInstallDataPathOperations(ops);
    _KorParvoxInstallBatchOperations(ops);
    ops.SetCurrentTxQueue = _KorParvoxVirtSetCurrentTxQueue;
    ops.SetCurrentRxQueue = _KorParvoxVirtSetCurrentRxQueue;
    // The queue operations at the physical function's own queue registers it has none of.
    ops.FreeReceiveResourcesPerQueue = nullptr;
    ops.AllocateReceiveResourcesPerQueue = nullptr;
    // The blast resources program the rings at the physical function's registers.
    ops.AllocateTxBlastResources = nullptr;
    ops.DisableReceiveQueue = nullptr;
    ops.ClearTxArbiterControl = nullptr;
    ops.SetupAdapterOperations = _vfSlotSetupAdapterOperations;
    ops.InitializeAdapter = _vfSlotInitializeAdapter;
    ops.ReleaseAdapter = _KorParvoxVirtReleaseAdapter;
    ops.StartAdapter = _KorParvoxVirtStartAdapter;
    ops.StopAdapter = _KorParvoxVirtStopAdapter;
    ops.ResetAdapter = _KorParvoxVirtResetAdapter;
    ops.GetRegisterSetAddress = _vfGetRegisterSetAddress;
    ops.ReadMacRegister32 = _KorParvoxVirtReadRegister32;
    ops.WriteMacRegister32 = _KorParvoxVirtWriteRegister32;
    ops.SetTransmitUnit = _KorParvoxVirtSetTransmitUnit;
    ops.SetReceiveUnit = _KorParvoxVirtSetReceiveUnit;
    ops.ConfigureInterrupts = _vfConfigureInterrupts;
    ops.ResetLink = _vfResetLink;
    ops.GetLinkState = _KorParvoxVirtGetLinkState;
    ops.GetLinkCapabilities = _vfGetLinkCapabilities;
    ops.HasLinkChanged = _KorParvoxVirtHasLinkChanged;
    ops.ReadAdapterMacAddress = _KorParvoxVirtReadAdapterMacAddress;
    ops.GetMediaType = _vfGetMediaType;
    ops.SetTxDescriptorType = _KorParvoxVirtSetTxDescriptorType;
    ops.SetRxDescriptorType = _KorParvoxVirtSetRxDescriptorType;
    ops.GetAdapterStatistics = _KorParvoxVirtGetAdapterStatistics;
    ops.UpdatePacketCounters = _KorParvoxVirtUpdatePacketCounters;
    // A virtual function has none of these of its own.
    ops.ClearAdapterStatistics = nullptr;
    ops.GetCrcErrorCount = nullptr;
    ops.GetFifoSize = nullptr;
    ops.SetOffloadMode = nullptr;
    ops.GetQueueEnableStatus = _vfGetQueueEnableStatus;
    ops.InitOffloadCapabilities = _vfInitOffloadCapabilities;
    ops.SendMailboxMessage = _KorParvoxVirtSendMailboxMessage;
    ops.ReceiveMailboxMessage = _KorParvoxVirtReceiveMailboxMessage;
    ops.GetModuleId = _KorParvoxGetModuleId;
}
