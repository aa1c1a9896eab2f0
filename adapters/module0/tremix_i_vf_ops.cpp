// The operation table of a gigabit virtual function: its start, stop and reset, its transmit
// and receive units (with the parent's pool enables), the descriptor type it forces, its link
// (the parent's), its address (the parent's receive-address entry of its index) and its end of
// the PF/VF mailbox (tremix_i_vf.h).
#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "private/tremix_i_msix.h"
#include "private/tremix_i_statistics.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_mbx.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "tremix_i_vf.h"

namespace {

constexpr uint32_t kHardwareInitFlags = 0x7F000000;
constexpr uint32_t kAdvanced = 1;
constexpr uint32_t kTraceType = 0x20;
constexpr uint32_t kResetWaitMs = 5;
constexpr uint32_t kStopWaitMs = 500;
constexpr uint32_t kMsixTableLocation = 7;
// The virtual function's registers it reads or sets itself.
constexpr uint32_t kRegVfStatus = 0x0008;
constexpr uint32_t kStatusLinkUp = 0x2;
constexpr uint32_t kRegVmolr = 0x5AD0;
constexpr uint32_t kVmolrDefaults = 0x59010000;
constexpr uint32_t kRxBufferKb = 16;
constexpr uint32_t kSrrctlCleared = (0x3Fu << 8) | (0x3u << 25);
constexpr uint32_t kSrrctlDescriptorShift = 25;
constexpr uint32_t kSrrctlDropEnable = 1u << 31;
// The parent's pool enables and units.
constexpr uint32_t kParentTxPoolEnable = 0x0C90;
constexpr uint32_t kParentRxPoolEnable = 0x0C8C;
constexpr uint32_t kParentTctl = 0x0400;
constexpr uint32_t kTctlEnable = 0x2;
constexpr uint32_t kParentRctl = 0x0100;
constexpr uint32_t kRctlVfBits = 0x801A;
// The parent's receive-address entries.
constexpr uint32_t kReceiveAddressLow = 0x5400;
constexpr uint32_t kReceiveAddressHigh = 0x5404;
// The mailbox's polls.
constexpr uint32_t kAckPolls = 500;
constexpr uint32_t kAckPollMs = 5;
constexpr uint32_t kMessagePolls = 501;
constexpr uint32_t kMessagePollMs = 1;

// The link bit of register 8 last seen by HasLinkChanged (one for the whole process).
uint32_t gLastLinkBit = 0;

struct Vf {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
};

bool _resolve(KOR_ADAPTER_HANDLE handle, Vf* vf) {
    return _KorTremixResolve(handle, &vf->adapter, &vf->context) && vf->context->Vf.IsVf != 0;
}

uint32_t _srrctl(uint32_t q) { return q < 4 ? 0x280C + 0x100 * q : 0xC00C + 0x40 * q; }
uint32_t _queueControl(uint32_t q, bool transmit) {
    return transmit ? (q < 4 ? 0x3828 + 0x100 * q : 0xE028 + 0x40 * q) : (q < 4 ? 0x2828 + 0x100 * q : 0xC028 + 0x40 * q);
}

void _update(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t set, uint32_t clear) {
    uint32_t value = 0;
    if (KorReadMacRegister32(handle, offset, &value) == KOR_SUCCESS) {
        (void)KorWriteMacRegister32(handle, offset, (value & ~clear) | set);
    }
}

// The physical function's slots of the rings, packets and statistics, as a table to copy from.
KOR_ADAPTER_OPERATIONS _pfSlots(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS pf = {};
    _KorTremixInstallRingOperations(adapter, pf);
    _KorTremixInstallPacketOperations(adapter, pf);
    _KorTremixInstallStatisticsOperations(adapter, pf);
    _KorTremixInstallMsixOperations(adapter, pf);
    _KorTremixInstallBasicCallbacks(adapter, pf);
    _KorTremixInstallFilterOperations(adapter, pf);
    return pf;
}

bool _KorTremixVirtInitHardware(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Entering _KorTremixVirtInitHardware\n");
    if (context->Initialized != 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Initialization skipped because NIC is already initialized.\n");
        return true;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Reading MAC Address from shared code\n");
    gemlo_hw* hw = &context->Hw;
    (void)KorReadAdapterMacAddress(adapter, hw->mac.perm_addr);
    (void)gemlo_reset_hw(hw);
    KorDelayMilliseconds(kResetWaitMs);
    _KorTremixResetTransmitBookkeeping(adapter);
    (void)gemlo_init_hw(hw);
    context->Initialized = 1;
    return true;
}

KOR_STATUS _KorTremixVirtStopAdapter(KOR_ADAPTER_HANDLE handle) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorTremixVirtStopAdapter: Begin ");
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorConfigureInterrupts(handle, 0);
    vf.context->Stopped = 1;
    KorDelayMilliseconds(kStopWaitMs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtStartAdapter(KOR_ADAPTER_HANDLE handle) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorTremixVirtStartAdapter: Begin ");
    if (vf.context->Stopped == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Adapter is already started, exiting _KorTremixStartAdapter\n");
        return KOR_SUCCESS;
    }
    (void)KorStopAdapter(handle);
    const uint32_t flags = vf.adapter->InitFlags;
    const bool initialise = (flags & kHardwareInitFlags) != 0;
    if (initialise) {
        (void)_KorTremixVirtInitHardware(vf.adapter, vf.context);
    }
    if ((flags & KOR_INIT_FLAG_TX_RX) == 0) {
        vf.context->Stopped = 0;
        return KOR_SUCCESS;
    }
    KOR_STATUS status = KorAllocateTransmitResources(handle, 0xFFFFFFFF, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "_KorTremixVirtStartAdapter failed to allocate TX resources\n");
        return status;
    }
    status = KorAllocateReceiveResources(handle, 0xFFFFFFFF, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "_KorTremixVirtStartAdapter failed to allocate RX resources\n");
        return status;
    }
    for (uint32_t q = 0; q < vf.context->RxQueueCount; ++q) {
        KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(vf.context, q);
        ring->DescriptorType = kAdvanced;
        _KorTremixSetupReceiveStructuresPerQueue(vf.adapter, ring, q);
    }
    for (uint32_t q = 0; q < vf.context->TxQueueCount; ++q) {
        _KorTremixTxRing(vf.context, q)->DescriptorType = kAdvanced;
        _KorTremixSetupTransmitStructures(vf.adapter, q);
    }
    if (initialise) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
        uint32_t srrctl = 0;
        (void)KorReadMacRegister32(handle, _srrctl(0), &srrctl);
        srrctl = (srrctl & ~kSrrctlCleared) | kRxBufferKb | kAdvanced << kSrrctlDescriptorShift | kSrrctlDropEnable;
        (void)KorWriteMacRegister32(handle, _srrctl(0), srrctl);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, 0);
        // The pool's offload register is outside the virtual function's map: the refused
        // write is logged by the register access and changes nothing.
        uint32_t vmolr = 0;
        (void)KorReadMacRegister32(handle, kRegVmolr, &vmolr);
        if (KorWriteMacRegister32(handle, kRegVmolr, vmolr | kVmolrDefaults) == KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Wrote 0x%08x to the VMOLR\n", vmolr | kVmolrDefaults);
        }
    }
    vf.context->Stopped = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtResetAdapter(KOR_ADAPTER_HANDLE handle) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)KorStopAdapter(handle);
    _KorTremixResetLinkSettings(vf.adapter);
    vf.context->Initialized = 0;
    return KorStartAdapter(handle);
}

KOR_STATUS _KorTremixVirtSetTransmitUnit(KOR_ADAPTER_HANDLE handle, uint8_t on) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (on != 0) {
        const KOR_ADAPTER_HANDLE parent = vf.context->Vf.Parent;
        _update(parent, kParentTxPoolEnable, 1u << vf.context->Vf.Index, 0);
        _update(parent, kParentTctl, kTctlEnable, 0);
        _update(handle, _queueControl(0, true), KOR_TREMIX_QUEUE_ENABLE, 0);
        return KOR_SUCCESS;
    }
    for (uint32_t q = 0; q < vf.context->TxQueueCount; ++q) {
        _update(handle, _queueControl(q, true), 0, KOR_TREMIX_QUEUE_ENABLE);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtSetReceiveUnit(KOR_ADAPTER_HANDLE handle, uint8_t on) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (on != 0) {
        _update(handle, _queueControl(0, false), 0, KOR_TREMIX_QUEUE_ENABLE);
        _update(handle, _queueControl(0, false), KOR_TREMIX_QUEUE_ENABLE, 0);
        const KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(vf.context, 0);
        (void)KorWriteMacRegister32(handle, _KorTremixRxQueueBase(0) + KOR_TREMIX_RING_HEAD, 0);
        (void)KorWriteMacRegister32(handle, _KorTremixRxQueueBase(0) + KOR_TREMIX_RING_TAIL,
                                    ring != nullptr && ring->Count != 0 ? ring->Count - 1 : 0);
        const KOR_ADAPTER_HANDLE parent = vf.context->Vf.Parent;
        _update(parent, kParentRxPoolEnable, 1u << vf.context->Vf.Index, 0);
        uint32_t rctl = 0;
        if (KorReadMacRegister32(parent, kParentRctl, &rctl) == KOR_SUCCESS && (rctl & kRctlVfBits) != kRctlVfBits) {
            (void)KorWriteMacRegister32(parent, kParentRctl, rctl | kRctlVfBits);
        }
        return KOR_SUCCESS;
    }
    for (uint32_t q = 0; q < vf.context->RxQueueCount; ++q) {
        _update(handle, _queueControl(q, false), 0, KOR_TREMIX_QUEUE_ENABLE);
    }
    return KOR_SUCCESS;
}

// Both descriptor types are advanced on a virtual function: any other request is logged and
// the rings are set to advanced all the same.
KOR_STATUS _KorTremixVirtSetTxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (type != kAdvanced) {
        KorDebugPrint(kTraceType, "_KorTremixVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                      (int)type);
    }
    return _pfSlots(vf.adapter).SetTxDescriptorType(handle, kAdvanced);
}

KOR_STATUS _KorTremixVirtSetRxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (type != kAdvanced) {
        KorDebugPrint(kTraceType, "_KorTremixVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                      (int)type);
    }
    return _pfSlots(vf.adapter).SetRxDescriptorType(handle, kAdvanced);
}

bool _KorTremixVirtGetQueueEnableStatus(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    Vf vf;
    if (!_resolve(handle, &vf)) {
        return false;
    }
    const uint32_t count = transmit != 0 ? vf.context->TxQueueCount : vf.context->RxQueueCount;
    uint32_t value = 0;
    return queue < count && KorReadMacRegister32(handle, _queueControl(queue, transmit != 0), &value) == KOR_SUCCESS &&
           (value & KOR_TREMIX_QUEUE_ENABLE) != 0;
}

bool _KorTremixVirtHasLinkChanged(KOR_ADAPTER_HANDLE handle) {
    uint32_t status = 0;
    if (KorReadMacRegister32(handle, kRegVfStatus, &status) != KOR_SUCCESS) {
        return false;
    }
    const uint32_t bit = status & kStatusLinkUp;
    const bool changed = bit != gLastLinkBit;
    gLastLinkBit = bit;
    return changed;
}

KOR_STATUS _KorTremixVirtReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    Vf vf;
    if (!_resolve(handle, &vf) || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE parent = vf.context->Vf.Parent;
    const uint32_t k = vf.context->Vf.Index;
    uint32_t low = 0;
    uint32_t high = 0;
    KOR_STATUS status = KorReadMacRegister32(parent, kReceiveAddressLow + 8 * k, &low);
    if (status == KOR_SUCCESS) {
        status = KorReadMacRegister32(parent, kReceiveAddressHigh + 8 * k, &high);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint8_t bytes[6] = {(uint8_t)low, (uint8_t)(low >> 8), (uint8_t)(low >> 16), (uint8_t)(low >> 24),
                              (uint8_t)high, (uint8_t)(high >> 8)};
    memcpy(address, bytes, sizeof(bytes));
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state) {
    return KorGetLinkState(_KorTremixVfParent(handle), state);
}
KOR_STATUS _KorTremixVirtGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities) {
    return KorGetLinkCapabilities(_KorTremixVfParent(handle), capabilities);
}
uint32_t _KorTremixVirtGetMediaType(KOR_ADAPTER_HANDLE handle) { return KorGetMediaType(_KorTremixVfParent(handle)); }

KOR_STATUS _KorTremixVirtResetLink(KOR_ADAPTER_HANDLE handle, void* /*settings*/, void* state) {
    if (state != nullptr) {
        (void)KorGetLinkState(handle, static_cast<uint32_t*>(state));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtSendMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t /*mailbox*/, const uint32_t* message,
                                            uint32_t length) {
    Vf vf;
    if (!_resolve(handle, &vf) || message == nullptr || length > GEMLO_MBX_WORDS) {
        return KOR_TIMEOUT_ERROR;
    }
    uint32_t words[GEMLO_MBX_WORDS] = {};
    memcpy(words, message, length * sizeof(uint32_t));
    if (gemlo_write_mbx(&vf.context->Hw, words, (uint16_t)length, 0) != GEMLO_STATUS_SUCCESS) {
        return KOR_TIMEOUT_ERROR;
    }
    for (uint32_t poll = 0; poll < kAckPolls; ++poll) {
        if (gemlo_check_for_ack(&vf.context->Hw, 0) == GEMLO_STATUS_SUCCESS) {
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kAckPollMs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorTremixVirtReceiveMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t /*mailbox*/, uint32_t* message,
                                               uint32_t* length) {
    Vf vf;
    if (!_resolve(handle, &vf) || message == nullptr || length == nullptr || *length > GEMLO_MBX_WORDS) {
        return KOR_TIMEOUT_ERROR;
    }
    for (uint32_t poll = 0; poll < kMessagePolls; ++poll) {
        if (gemlo_check_for_msg(&vf.context->Hw, 0) == GEMLO_STATUS_SUCCESS) {
            return gemlo_read_mbx(&vf.context->Hw, message, (uint16_t)*length, 0) == GEMLO_STATUS_SUCCESS
                       ? KOR_SUCCESS
                       : KOR_TIMEOUT_ERROR;
        }
        KorDelayMilliseconds(kMessagePollMs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorTremixVirtGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* limit) {
    if (!KorIsAdapterHandleValid(handle) || limit == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t platform = KorGetMaximumDmaAllocationSize();
    *limit = platform < KOR_TREMIX_JUMBO_LIMIT ? platform : KOR_TREMIX_JUMBO_LIMIT;
    return KOR_SUCCESS;
}

uint32_t _KorTremixVirtGetModuleId(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_TREMIX_MODULE_ID; }
KOR_STATUS _KorTremixVirtConfigureInterrupts(KOR_ADAPTER_HANDLE /*handle*/, uint32_t /*on*/) { return KOR_SUCCESS; }
KOR_STATUS _KorTremixVirtInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorGetAdapterFromHandle(handle)->OffloadCapabilities = KOR_TREMIX_VF_OFFLOAD_CAPABILITIES;
    if (capabilities != nullptr) {
        *capabilities = KOR_TREMIX_VF_OFFLOAD_CAPABILITIES;
    }
    return KOR_SUCCESS;
}
uint32_t _KorTremixVirtGetMsixTableSize(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_TREMIX_MSIX_WINDOW_SIZE; }
KOR_STATUS _KorTremixVirtGetMsixTableLocation(KOR_ADAPTER_HANDLE /*handle*/, uint32_t* location) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *location = kMsixTableLocation;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixVirtSlotInitializeAdapter(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION location,
                                               KOR_DEVICE* device, uint32_t flags) {
    return _KorTremixVirtInitializeAdapter(location, device, handle, flags);
}

}  // namespace

void _KorTremixVirtSetupAdapterOperations(KorAdapter* adapter) {
    const KOR_ADAPTER_OPERATIONS pf = _pfSlots(adapter);
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    _KorClearAdapterOperations(adapter);
    ops.InitializeAdapter = _KorTremixVirtSlotInitializeAdapter;
    ops.ReleaseAdapter = _KorTremixVirtReleaseAdapter;
    ops.StartAdapter = _KorTremixVirtStartAdapter;
    ops.StopAdapter = _KorTremixVirtStopAdapter;
    ops.ResetAdapter = _KorTremixVirtResetAdapter;
    ops.ReadMacRegister32 = _KorTremixVfReadMacRegister32;
    ops.WriteMacRegister32 = _KorTremixVfWriteMacRegister32;
    ops.GetMaxFrameSize = _KorTremixVirtGetMaxFrameSize;
    ops.GetModuleId = _KorTremixVirtGetModuleId;
    ops.ConfigureInterrupts = _KorTremixVirtConfigureInterrupts;
    ops.InitOffloadCapabilities = _KorTremixVirtInitOffloadCapabilities;
    ops.GetMsixTableSize = _KorTremixVirtGetMsixTableSize;
    ops.GetMsixTableLocation = _KorTremixVirtGetMsixTableLocation;
    ops.ReadMsixTable32 = pf.ReadMsixTable32;
    ops.WriteMsixTable32 = pf.WriteMsixTable32;
    ops.ResetLink = _KorTremixVirtResetLink;
    ops.GetLinkState = _KorTremixVirtGetLinkState;
    ops.GetLinkCapabilities = _KorTremixVirtGetLinkCapabilities;
    ops.GetMediaType = _KorTremixVirtGetMediaType;
    ops.HasLinkChanged = _KorTremixVirtHasLinkChanged;
    ops.ReadAdapterMacAddress = _KorTremixVirtReadAdapterMacAddress;
    ops.GetAdapterStatistics = pf.GetAdapterStatistics;
    ops.UpdatePacketCounters = pf.UpdatePacketCounters;
    ops.ClearAdapterStatistics = pf.ClearAdapterStatistics;
    ops.SetRxDescriptorType = _KorTremixVirtSetRxDescriptorType;
    ops.SetTxDescriptorType = _KorTremixVirtSetTxDescriptorType;
    ops.SetTransmitUnit = _KorTremixVirtSetTransmitUnit;
    ops.SetReceiveUnit = _KorTremixVirtSetReceiveUnit;
    ops.GetQueueEnableStatus = _KorTremixVirtGetQueueEnableStatus;
    ops.SendMailboxMessage = _KorTremixVirtSendMailboxMessage;
    ops.ReceiveMailboxMessage = _KorTremixVirtReceiveMailboxMessage;
    ops.GetLinkSettings = pf.GetLinkSettings;
    ops.GetRegisterSetAddress = pf.GetRegisterSetAddress;
    ops.SetOffloadMode = pf.SetOffloadMode;
    // The rings, queues, descriptor types, resources, packets and buffer addresses are the
    // physical function's own callbacks, run on the virtual function's registers.
    ops.AllocateTransmitResources = pf.AllocateTransmitResources;
    ops.AllocateReceiveResources = pf.AllocateReceiveResources;
    ops.FreeTransmitResources = pf.FreeTransmitResources;
    ops.FreeReceiveResources = pf.FreeReceiveResources;
    ops.FreeReceiveResourcesPerQueue = pf.FreeReceiveResourcesPerQueue;
    ops.DisableReceiveQueue = pf.DisableReceiveQueue;
    ops.GetTransmitQueueCount = pf.GetTransmitQueueCount;
    ops.GetReceiveQueueCount = pf.GetReceiveQueueCount;
    ops.GetCurrentTxQueue = pf.GetCurrentTxQueue;
    ops.GetCurrentRxQueue = pf.GetCurrentRxQueue;
    ops.SetCurrentTxQueue = pf.SetCurrentTxQueue;
    ops.SetCurrentRxQueue = pf.SetCurrentRxQueue;
    ops.GetTransmitDescriptorCount = pf.GetTransmitDescriptorCount;
    ops.GetRxResourceAllocationAmount = pf.GetRxResourceAllocationAmount;
    ops.GetTransmitQueueInfo = pf.GetTransmitQueueInfo;
    ops.GetReceiveQueueInfo = pf.GetReceiveQueueInfo;
    ops.SetTransmitQueueInfo = pf.SetTransmitQueueInfo;
    ops.SetReceiveQueueInfo = pf.SetReceiveQueueInfo;
    ops.GetTxDescriptorType = pf.GetTxDescriptorType;
    ops.GetRxDescriptorType = pf.GetRxDescriptorType;
    ops.SetResourceCalculationMethod = pf.SetResourceCalculationMethod;
    ops.GetResourceCalculationMethod = pf.GetResourceCalculationMethod;
    ops.GetTransmitDescriptorCountOnQueue = pf.GetTransmitDescriptorCountOnQueue;
    ops.GetReceiveResourceCountOnQueue = pf.GetReceiveResourceCountOnQueue;
    ops.TransmitDataOnQueue = pf.TransmitDataOnQueue;
    ops.TransmitDataAndConfirmOnQueue = pf.TransmitDataAndConfirmOnQueue;
    ops.TransmitDataAndDescriptorAndConfirmOnQueue = pf.TransmitDataAndDescriptorAndConfirmOnQueue;
    ops.TransmitDescriptorOnQueue = pf.TransmitDescriptorOnQueue;
    ops.TransmitDataAndDescriptorOnQueue = pf.TransmitDataAndDescriptorOnQueue;
    ops.ReceiveDataOnQueue = pf.ReceiveDataOnQueue;
    ops.ReceiveDataAndDescriptorOnQueue = pf.ReceiveDataAndDescriptorOnQueue;
    ops.LoadPackets = pf.LoadPackets;
    ops.TransmitPackets = pf.TransmitPackets;
}
