// The 40-gigabit VMDq set-up: a pool is a MAC filter of the main VSI that steers the pool's
// address to its queue. The enable adds the ten pools' filters and selects their receive
// queues; the disable removes them again and goes back to queue 0.
#include "selk_diag_vmdq.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint32_t kTrace = 0x18;
constexpr uint32_t kPoolByte = 2;  // the address byte a pool's index is added to
constexpr uint16_t kAddWord0 = 0x0001;
constexpr uint16_t kAddWord1 = 0x0009;
constexpr uint16_t kRemoveWord = 0x0001;
constexpr uint8_t kRemoveByte = 0x01;

void _BrunSelkPut16(uint8_t* at, uint16_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

// Pool i's filter element, to add (with its queue) or to remove.
void _BrunSelkPoolElement(const uint8_t* mac, uint32_t pool, bool add, selk_macvlan_element* element) {
    memset(element, 0, sizeof(*element));
    uint8_t* b = reinterpret_cast<uint8_t*>(element);
    memcpy(b, mac, 6);
    b[kPoolByte] = (uint8_t)(b[kPoolByte] + pool);
    if (add) {
        _BrunSelkPut16(b + 6, kAddWord0);
        _BrunSelkPut16(b + 8, kAddWord1);
        _BrunSelkPut16(b + 10, (uint16_t)pool);
    } else {
        _BrunSelkPut16(b + 6, kRemoveWord);
        b[8] = kRemoveByte;
    }
}

// The filters of `count` pools added or removed on the main VSI.
bool _BrunSelkPoolFilters(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, const uint8_t* mac, uint32_t count,
                          bool add) {
    selk_macvlan_element elements[BRUN_SELK_VMDQ_POOLS];
    for (uint32_t i = 0; i < count; ++i) {
        _BrunSelkPoolElement(mac, i, add, &elements[i]);
    }
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return false;
    }
    const uint16_t seid = (uint16_t)context->MainVsiSeid;
    const selk_status status =
        add ? selk_aq_add_mac_vlan_filters(&context->Hw, seid, elements, (uint16_t)count, nullptr)
            : selk_aq_remove_mac_vlan_filters(&context->Hw, seid, elements, (uint16_t)count, nullptr);
    (void)_KorSelkReleaseToolsAq(adapter);
    return status == SELK_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunSelkSetupVMDqForTest(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* queues, uint32_t* flags,
                                     uint8_t* byte, uint8_t enable) {
    KorDebugPrint(kTrace, "Entering: %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (node == nullptr || pools == nullptr || !_KorSelkResolve(node->AdapterHandle, &adapter, &context)) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint8_t mac[6] = {};
    if (KorReadAdapterMacAddress(h, mac) != KOR_SUCCESS) {
        KorDebugPrint(kTrace, "Unable to get MAC address\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (enable != 0) {
        if (queues == nullptr || flags == nullptr || byte == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
        *pools = BRUN_SELK_VMDQ_POOLS;
        *queues = BRUN_SELK_VMDQ_POOLS;
        *flags = 1;
        *byte = 1;
        if (!_BrunSelkPoolFilters(adapter, context, mac, BRUN_SELK_VMDQ_POOLS, true)) {
            KorDebugPrint(kTrace, "Unable to create MAC/VLAN filters\n");
            return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        }
        for (uint32_t q = 0; q < BRUN_SELK_VMDQ_POOLS; ++q) {
            if (KorSetCurrentRxQueue(h, q) != KOR_SUCCESS) {
                KorDebugPrint(kTrace, "Unable to enable RX queue for VMDq\n");
                return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
            }
        }
        return KOR_SUCCESS;
    }
    // The enable made ten pools: a larger count names no more filters.
    const uint32_t count = *pools < BRUN_SELK_VMDQ_POOLS ? *pools : BRUN_SELK_VMDQ_POOLS;
    const bool removed = count == 0 || _BrunSelkPoolFilters(adapter, context, mac, count, false);
    (void)KorFreeReceiveResources(h);
    (void)KorSetCurrentTxQueue(h, 0);
    (void)KorSetCurrentRxQueue(h, 0);
    if (!removed) {
        KorDebugPrint(kTrace, "Unable to remove MAC/VLAN filters\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

void _BrunSelkInstallVmdqSetUp(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncSetupVmdqForTest = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkSetupVMDqForTest);
    slots.BrunFuncTestVmdq = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestVmdq);
}
