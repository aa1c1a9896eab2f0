// The virtual functions of a 40-gigabit physical function (selk_i_vf.h): the VF record, its
// admin-queue rings, its VSI below the PF's VEB and its queues, enabled through the PF.
#include "selk_i_vf.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "shared/selk_adminq.h"

namespace {

constexpr uint32_t kTraceVf = 0x200;

KOR_SELK_VF* _KorSelkVf(KOR_VF_OBJECT* vf) {
    return vf != nullptr ? static_cast<KOR_SELK_VF*>(vf->ModuleData) : nullptr;
}

KOR_SELK_ADAPTER_INTERFACE* _KorSelkVfPfContext(const KOR_SELK_VF* v) {
    return static_cast<KOR_SELK_ADAPTER_INTERFACE*>(v->Pf->ModuleContext);
}

// Runs `body` with the PF's admin queue held (the tools queue, when the adapter sends through
// it); a queue that cannot be taken is the answer.
template <typename F>
KOR_STATUS _KorSelkWithAdminQueue(KorAdapter* pf, F body) {
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(pf, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    const KOR_STATUS status = body();
    _KorSelkReleaseToolsAq(pf);
    return status;
}

// The PF's queue slots take a transmit flag (1 transmit, 0 receive).
uint32_t _KorSelkTransmitFlag(uint32_t kind) { return kind == KOR_QUEUE_KIND_TRANSMIT ? 1 : 0; }

void _KorSelkVfSetRingRegisters(selk_adminq_ring* ring, uint32_t n, bool send) {
    ring->head = (send ? KOR_SELK_REG_VF_ASQ_HEAD : KOR_SELK_REG_VF_ARQ_HEAD) + 4 * n;
    ring->tail = (send ? KOR_SELK_REG_VF_ASQ_TAIL : KOR_SELK_REG_VF_ARQ_TAIL) + 4 * n;
    ring->bal = (send ? KOR_SELK_REG_VF_ASQ_BAL : KOR_SELK_REG_VF_ARQ_BAL) + 4 * n;
    ring->bah = (send ? KOR_SELK_REG_VF_ASQ_BAH : KOR_SELK_REG_VF_ARQ_BAH) + 4 * n;
    ring->len = (send ? KOR_SELK_REG_VF_ASQ_LEN : KOR_SELK_REG_VF_ARQ_LEN) + 4 * n;
}

void _KorSelkVfFillHardwareRecord(KOR_SELK_VF_HW* record, KOR_SELK_VF* object, KorAdapter* pf, uint32_t n) {
    const KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(pf->ModuleContext);
    selk_hw* hw = &record->Hw;
    hw->reg_base = context->Hw.reg_base;
    hw->adapter = pf;  // registers and DMA memory are reached through the PF
    hw->adapter_stopped = true;
    hw->device_id = KOR_SELK_VF_DEVICE_ID;
    hw->vendor_id = context->Hw.vendor_id;
    hw->hw_present = 1;
    hw->nvm.semaphore_expiry = 0xFFFFFFFF;
    hw->mac_type = SELK_MAC_VF;
    hw->aq.arq_buf_size = KOR_SELK_VF_AQ_BUFFER_SIZE;
    hw->aq.asq_buf_size = KOR_SELK_VF_AQ_BUFFER_SIZE;
    hw->osdep = context->Hw.osdep;
    record->VfNumber = n;
    object->Hw = record;
    object->Pf = pf;
    object->Mac[0] = KOR_SELK_VF_MAC_FIRST;
    object->Mac[3] = context->Hw.pf_id;
    object->Mac[4] = (uint8_t)n;
    object->Mac[5] = KOR_SELK_VF_MAC_LAST;
}

// The PF's VEB, made when it has none. An adapter reset or the switch loopback's clean-up takes
// the VEB away and clears its seid but not the "present" mark, so a VEB counts only with a seid.
KOR_STATUS _KorSelkVfAddVeb(KorAdapter* pf) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(pf->ModuleContext);
    if (context->VebPresent != 0 && context->VebSeid != 0) {
        return KOR_SUCCESS;
    }
    selk_hw* hw = &context->Hw;
    // The switch's elements are read when the VEB is first needed (an adapter opened without
    // its data path has not read them).
    if (context->MainVsiSeid == 0 && _KorSelkGetSwitchConfiguration(pf) != KOR_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelk_VfInitializeAdapter: VEB enablement failed\n");
        return KOR_INITIALIZATION_FAILED;
    }
    if (context->VebPresent != 0 && context->VebSeid != 0) {
        return KOR_SUCCESS;  // the switch has one
    }
    selk_vsi_context& main = context->MainVsi;
    main.seid = (uint16_t)context->MainVsiSeid;
    uint16_t seid = 0;
    if (selk_aq_get_vsi_params(hw, &main, nullptr) != SELK_SUCCESS ||
        selk_aq_add_veb(hw, main.uplink_seid, main.seid, 0, hw->pf_id != 0, &seid, false, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelk_VfInitializeAdapter: VEB enablement failed\n");
        return KOR_INITIALIZATION_FAILED;
    }
    context->VebSeid = seid;
    context->VebPresent = 1;
    return KOR_SUCCESS;
}

// Takes down what a VF has (queues, VSI, admin queue) and frees its records; the first failure.
KOR_STATUS _KorSelkVfTakeDown(KOR_VF_OBJECT* vf) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    v->Hw->Hw.adapter_stopped = true;
    const KOR_STATUS result = _KorSelkWithAdminQueue(v->Pf, [&] {
        const KOR_STATUS tx = _KorVfFreeTransmitResources(vf);
        const KOR_STATUS rx = _KorVfFreeReceiveResources(vf);
        return tx != KOR_SUCCESS ? tx : rx;
    });
    if (_KorVfShutdownAdminQ(vf) != KOR_SUCCESS) {
        KorDebugPrint(kTraceVf, "Failed to shutdown admin queue for Virtual Function\n");
    }
    KOR_FREE(v->Hw);
    KOR_FREE(v);
    vf->ModuleData = nullptr;
    return result;
}

// ---- Slots --------------------------------------------------------------------------------------------

KOR_STATUS _KorSelkVfInitializeAdapter(KOR_ADAPTER_HANDLE parent, uint32_t n, KOR_VF_OBJECT** out, uint32_t flags) {
    KorAdapter* pf = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(parent, &pf, &context) || out == nullptr || *out == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (n >= KOR_SELK_MAX_VFS) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VF_OBJECT* vf = *out;
    KOR_SELK_VF* object = static_cast<KOR_SELK_VF*>(KOR_ALLOCATE(sizeof(KOR_SELK_VF)));
    if (object == nullptr) {
        KorDebugPrint(kTraceVf, "_KorSelk_VfInitializeAdapter: Unable to allocate memory for VF adapter");
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_SELK_VF_HW* record = static_cast<KOR_SELK_VF_HW*>(KOR_ALLOCATE(sizeof(KOR_SELK_VF_HW)));
    if (record == nullptr) {
        KorDebugPrint(kTraceVf, "_KorSelk_VfInitializeAdapter: Unable to allocate memory for VF interface");
        KOR_FREE(object);
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(record, 0, sizeof(*record));
    memset(object, 0, sizeof(*object));
    _KorSelkVfFillHardwareRecord(record, object, pf, n);
    vf->ModuleData = object;

    // A VF whose admin queue, VEB or queues cannot be set up is taken down again: none of
    // these failures leaves a VF behind that looks usable.
    KOR_STATUS status = KOR_SUCCESS;
    if (flags != 0 && context->Hw.aq_initialized && context->Hw.aq_initialized_by_init) {
        status = _KorVfInitializeAdminQ(vf, KOR_SELK_VF_AQ_ENTRIES);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWithAdminQueue(pf, [&] {
            KOR_STATUS step = _KorSelkVfAddVeb(pf);
            if (step == KOR_SUCCESS && (step = _KorVfAllocateTransmitResources(vf, 1, 0)) != KOR_SUCCESS) {
                KorDebugPrint(kTraceVf, "_KorSelkVfInitializeAdapter: Failed to allocate TX resources.\n");
            }
            if (step == KOR_SUCCESS && (step = _KorVfAllocateReceiveResources(vf, 1, 0)) != KOR_SUCCESS) {
                KorDebugPrint(kTraceVf, "_KorSelkVfInitializeAdapter: Failed to allocate RX resources.\n");
            }
            return step;
        });
    }
    if (status != KOR_SUCCESS) {
        _KorSelkVfTakeDown(vf);
    }
    return status;
}

KOR_STATUS _KorSelkVfReleaseAdapter(KOR_VF_OBJECT* vf) {
    if (_KorSelkVf(vf) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = _KorSelkVfTakeDown(vf);
    _KorFreeVfObject(vf);
    return status;
}

KOR_STATUS _KorSelkVfShutdownAdminQ(KOR_VF_OBJECT* vf) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &v->Hw->Hw;
    if (hw->aq.asq.count != 0) {
        selk_shutdown_asq(hw);
    }
    if (hw->aq.arq.count != 0) {
        selk_shutdown_arq(hw);
    }
    v->Hw->AqInitialized = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkVfInitializeAdminQ(KOR_VF_OBJECT* vf, uint32_t entries) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_VF_HW* record = v->Hw;
    selk_hw* hw = &record->Hw;
    if (record->AqInitialized != 0) {
        if (hw->aq.num_asq_entries == entries) {
            KorDebugPrint(kTraceVf, "_KorSelkVfInitializeAdminQ: Failed to reinit Admin Queue\n");
            return KOR_AQ_INIT_FAILED;
        }
        _KorSelkVfShutdownAdminQ(vf);
    }
    // The ring's entry count is a 16-bit field of the record: a count it cannot hold is no
    // configuration either.
    if (entries == 0 || entries > KOR_SELK_VF_AQ_MAX_ENTRIES || hw->aq.asq_buf_size == 0 || hw->aq.arq_buf_size == 0) {
        KorDebugPrint(kTraceVf, "_KorSelkVfInitializeAdminQ: Invalid configuration\n");
        return KOR_AQ_INIT_FAILED;
    }
    hw->aq.num_asq_entries = (uint16_t)entries;
    hw->aq.num_arq_entries = (uint16_t)entries;
    _KorSelkVfSetRingRegisters(&hw->aq.asq, record->VfNumber, true);
    _KorSelkVfSetRingRegisters(&hw->aq.arq, record->VfNumber, false);
    if (selk_init_asq(hw) != SELK_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelkVfInitializeAdminQ: Failed to initialize Admin Send Queue\n");
        return KOR_INITIALIZATION_FAILED;
    }
    if (selk_init_arq(hw) != SELK_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelkVfInitializeAdminQ: Failed to initialize Admin Receive Queue\n");
        selk_shutdown_asq(hw);
        return KOR_INITIALIZATION_FAILED;
    }
    record->AqInitialized = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkVfReserved(KOR_VF_OBJECT*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t) {
    return KOR_NOT_IMPLEMENTED;
}

KOR_STATUS _KorSelkVfGetCurrentQueue(KOR_VF_OBJECT* vf, uint32_t* queue, const char* caller) {
    const KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr || queue == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_SELK_VF_HW* r = v->Hw;
    if (r->QueueCount == 0 || r->CurrentQueue < r->FirstQueue ||
        (uint64_t)r->CurrentQueue >= (uint64_t)r->FirstQueue + r->QueueCount) {
        KorDebugPrint(kTraceVf, "%s: current queue invalid. ", caller);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    *queue = r->CurrentQueue;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkVfGetCurrentTxQueue(KOR_VF_OBJECT* vf, uint32_t* queue) {
    return _KorSelkVfGetCurrentQueue(vf, queue, "_KorSelkVfGetCurrentTxQueue");
}

KOR_STATUS _KorSelkVfGetCurrentRxQueue(KOR_VF_OBJECT* vf, uint32_t* queue) {
    return _KorSelkVfGetCurrentQueue(vf, queue, "_KorSelkVfGetCurrentRxQueue");
}

KOR_STATUS _KorSelkVfEnableQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind) {
    const KOR_SELK_VF* v = _KorSelkVf(vf);
    return v != nullptr ? _KorEnableQueue(v->Pf, queue, _KorSelkTransmitFlag(kind)) : KOR_INVALID_ADAPTER_HANDLE;
}

KOR_STATUS _KorSelkVfDisableQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t kind) {
    const KOR_SELK_VF* v = _KorSelkVf(vf);
    return v != nullptr ? _KorDisableQueue(v->Pf, queue, _KorSelkTransmitFlag(kind)) : KOR_INVALID_ADAPTER_HANDLE;
}

// The VF's queues: `count` from count x n + 1 on, all below the PF's queues of the kind.
KOR_STATUS _KorSelkVfAllocate(KOR_VF_OBJECT* vf, uint32_t count, uint32_t descriptors, bool transmit) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_VF_HW* r = v->Hw;
    const KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVfPfContext(v);
    const uint64_t first = (uint64_t)count * r->VfNumber + 1;
    if (first + count >= (transmit ? context->TxQueueCount : context->RxQueueCount)) {
        KorDebugPrint(kTraceVf, transmit ? "_KorSelkVfAllocateTransmitResources: invalid number of LQPs to allocate\n"
                                         : "_KorSelkVfAllocateReceiveResources: invalid number of LQPs to allocate\n");
        return KOR_INITIALIZATION_FAILED;
    }
    r->QueueCount = count;
    r->FirstQueue = r->CurrentQueue = (uint32_t)first;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t q = r->FirstQueue; q < r->FirstQueue + count; ++q) {
        status = transmit ? _KorVfAllocateTransmitResourcesPerQueue(vf, q, count, descriptors)
                          : _KorVfAllocateReceiveResourcesPerQueue(vf, q, count, descriptors);
    }
    return status;
}

KOR_STATUS _KorSelkVfAllocateTransmitResources(KOR_VF_OBJECT* vf, uint32_t count, uint32_t descriptors) {
    return _KorSelkVfAllocate(vf, count, descriptors, true);
}

KOR_STATUS _KorSelkVfAllocateReceiveResources(KOR_VF_OBJECT* vf, uint32_t count, uint32_t descriptors) {
    return _KorSelkVfAllocate(vf, count, descriptors, false);
}

selk_macvlan_element _KorSelkVfFilter(const KOR_SELK_VF* v, uint16_t flags, uint32_t queue) {
    selk_macvlan_element element = {};
    memcpy(element.mac_addr, v->Mac, sizeof(element.mac_addr));
    element.flags = flags;
    element.queue_number = (uint16_t)queue;
    return element;
}

KOR_STATUS _KorSelkVfAddQueueVsi(KOR_VF_OBJECT* vf, KOR_SELK_VF* v, uint32_t queue) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVfPfContext(v);
    selk_hw* hw = &context->Hw;
    selk_vsi_context& vsi = v->Hw->Vsi;
    memset(&vsi, 0, sizeof(vsi));
    vsi.pf_num = hw->pf_id;
    vsi.vf_num = (uint8_t)v->Hw->VfNumber;
    vsi.connection_type = 1;
    vsi.uplink_seid = context->VebSeid;
    if (selk_aq_add_vsi(hw, &vsi, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelkVfAllocateTransmitResourcesPerQueue: VSI enablement failed\n");
        memset(&vsi, 0, sizeof(vsi));
        return KOR_INITIALIZATION_FAILED;
    }
    selk_macvlan_element element = _KorSelkVfFilter(v, KOR_SELK_VF_FILTER_ADD_FLAGS, queue);
    if (selk_aq_add_mac_vlan_filters(hw, vsi.seid, &element, 1, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelkVfAllocateTransmitResourcesPerQueue: failed to add MAC/VLAN pair\n");
        return KOR_INITIALIZATION_FAILED;
    }
    if (_KorVfEnableQueue(vf, queue, KOR_QUEUE_KIND_TRANSMIT) != KOR_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelkVfAllocateTransmitResourcesPerQueue: failed to enable queue");
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkVfAllocateTransmitResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t, uint32_t) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkWithAdminQueue(v->Pf, [&] { return _KorSelkVfAddQueueVsi(vf, v, queue); });
}

KOR_STATUS _KorSelkVfAllocateReceiveResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue, uint32_t, uint32_t) {
    return _KorVfEnableQueue(vf, queue, KOR_QUEUE_KIND_RECEIVE);
}

KOR_STATUS _KorSelkVfFreeTransmitResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS disabled = _KorVfDisableQueue(vf, queue, KOR_QUEUE_KIND_TRANSMIT);
    if (disabled != KOR_SUCCESS) {
        KorDebugPrint(kTraceVf, "_KorSelkVfFreeTransmitResourcesPerQueue: Failed to disable queue %u\n", queue);
        return disabled;
    }
    selk_hw* hw = &_KorSelkVfPfContext(v)->Hw;
    selk_vsi_context& vsi = v->Hw->Vsi;
    if (vsi.seid == 0) {
        return KOR_SUCCESS;  // the queue's VSI never came up
    }
    return _KorSelkWithAdminQueue(v->Pf, [&] {
        KOR_STATUS result = KOR_SUCCESS;
        selk_macvlan_element element = _KorSelkVfFilter(v, KOR_SELK_VF_FILTER_REMOVE_FLAGS, 0);
        if (selk_aq_remove_mac_vlan_filters(hw, vsi.seid, &element, 1, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(kTraceVf, "_KorSelkVfFreeTransmitResourcesPerQueue: failed to remove MAC/VLAN filter.\n");
            result = KOR_INITIALIZATION_FAILED;
        }
        if (selk_aq_delete_element(hw, vsi.seid, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(kTraceVf, "_KorSelkVfFreeTransmitResourcesPerQueue: failed to delete VSI.\n");
            result = KOR_INITIALIZATION_FAILED;
        }
        memset(&vsi, 0, sizeof(vsi));
        return result;
    });
}

KOR_STATUS _KorSelkVfFreeReceiveResourcesPerQueue(KOR_VF_OBJECT* vf, uint32_t queue) {
    return _KorVfDisableQueue(vf, queue, KOR_QUEUE_KIND_RECEIVE);
}

KOR_STATUS _KorSelkVfFree(KOR_VF_OBJECT* vf, bool transmit) {
    KOR_SELK_VF* v = _KorSelkVf(vf);
    if (v == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_SELK_VF_HW* r = v->Hw;
    const KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVfPfContext(v);
    if ((uint64_t)r->QueueCount + r->CurrentQueue >= (transmit ? context->TxQueueCount : context->RxQueueCount)) {
        KorDebugPrint(kTraceVf, transmit ? "_KorSelkVfFreeTransmitResources: invalid number of LQPs to free\n"
                                         : "_KorSelkVfFreeReceiveResources: invalid number of LQPs to free\n");
        return KOR_INITIALIZATION_FAILED;
    }
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t q = r->FirstQueue; q < r->FirstQueue + r->QueueCount; ++q) {
        const KOR_STATUS status =
            transmit ? _KorVfFreeTransmitResourcesPerQueue(vf, q) : _KorVfFreeReceiveResourcesPerQueue(vf, q);
        if (status != KOR_SUCCESS && !transmit) {
            KorDebugPrint(kTraceVf, "_KorSelkVfFreeReceiveResources: Failed to free RX Queue #%u\n", q);
        }
        result = status != KOR_SUCCESS ? status : result;
    }
    return result;
}

KOR_STATUS _KorSelkVfFreeTransmitResources(KOR_VF_OBJECT* vf) { return _KorSelkVfFree(vf, true); }

KOR_STATUS _KorSelkVfFreeReceiveResources(KOR_VF_OBJECT* vf) { return _KorSelkVfFree(vf, false); }

}  // namespace

void _KorSelkInstallVfOperations(KorAdapter* adapter) {
    KOR_PRIVATE_OPERATIONS* ops = adapter->PrivateOperations;
    if (ops == nullptr) {
        return;
    }
    ops->VfInitializeAdapter = _KorSelkVfInitializeAdapter;
    ops->VfReleaseAdapter = _KorSelkVfReleaseAdapter;
    ops->VfInitializeAdminQ = _KorSelkVfInitializeAdminQ;
    ops->VfShutdownAdminQ = _KorSelkVfShutdownAdminQ;
    ops->Reserved7 = _KorSelkVfReserved;
    ops->VfSendMessageToPf = _KorSelkVfSendMessageToPf;
    ops->PfReceiveMessageFromVf = _KorSelkPfReceiveMessageFromVf;
    ops->PfSendMessageToVf = _KorSelkPfSendMessageToVf;
    ops->VfReceiveMessageFromPf = _KorSelkVfReceiveMessageFromPf;
    ops->VfGetCurrentTxQueue = _KorSelkVfGetCurrentTxQueue;
    ops->VfGetCurrentRxQueue = _KorSelkVfGetCurrentRxQueue;
    ops->Reserved15 = _KorSelkVfReserved;
    ops->VfEnableQueue = _KorSelkVfEnableQueue;
    ops->VfDisableQueue = _KorSelkVfDisableQueue;
    ops->VfAllocateTransmitResources = _KorSelkVfAllocateTransmitResources;
    ops->VfAllocateReceiveResources = _KorSelkVfAllocateReceiveResources;
    ops->VfAllocateTransmitResourcesPerQueue = _KorSelkVfAllocateTransmitResourcesPerQueue;
    ops->VfAllocateReceiveResourcesPerQueue = _KorSelkVfAllocateReceiveResourcesPerQueue;
    ops->VfFreeTransmitResources = _KorSelkVfFreeTransmitResources;
    ops->VfFreeReceiveResources = _KorSelkVfFreeReceiveResources;
    ops->VfFreeTransmitResourcesPerQueue = _KorSelkVfFreeTransmitResourcesPerQueue;
    ops->VfFreeReceiveResourcesPerQueue = _KorSelkVfFreeReceiveResourcesPerQueue;
}
