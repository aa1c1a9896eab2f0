// The 10-gigabit family's receive steering tests (parvox_diag_steering.h).
#include "parvox_diag_steering.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_ops_logic.h"
#include "private/parvox_i_steering.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr uint32_t kProtocolCodes = 7;
// The pool-field code of protocol code c (1 to 7).
constexpr uint8_t kTypeCodes[kProtocolCodes] = {16, 15, 13, 14, 12, 4, 0};
constexpr uint32_t kSecondAddressBase = 257;

template <typename F>
BRUN_DIAGNOSTIC_SLOT _Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

bool _HasTupleFilters(KOR_MAC_TYPE m) { return m == KOR_MAC_TYPE_PARVOX_TQB || m == KOR_MAC_TYPE_PARVOX_TQD; }

}  // namespace

KOR_STATUS _BrunParvoxSetupTupleFilters(BRUN_ADAPTER_NODE* node, void* request) {
    if (node == nullptr || request == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint8_t* r = static_cast<uint8_t*>(request);
    uint8_t* list = nullptr;
    memcpy(&list, r, sizeof(list));
    if (list == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t count = KorGetMaxFilterCount(handle, KOR_FILTER_KIND);
    const uint32_t queues = KorGetReceiveQueueCount(handle);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = list + (size_t)i * KOR_FILTER_SIZE;
        memset(e, 0, KOR_FILTER_SIZE);
        const uint32_t code = i % kProtocolCodes + 1;
        BrunSet32(e + KOR_FILTER_SOURCE_AT, i + 1);
        BrunSet32(e + KOR_FILTER_DESTINATION_AT, i + kSecondAddressBase);
        BrunSet16(e + KOR_FILTER_SOURCE_PORT_AT, (uint16_t)(i + kSecondAddressBase));
        BrunSet16(e + KOR_FILTER_DESTINATION_PORT_AT, (uint16_t)(i + 1));
        // The L4 kind the adapter compares: the protocol codes in turn over TCP, UDP and SCTP.
        e[KOR_FILTER_L4_KIND_AT] = (uint8_t)((code - 1) % KOR_FILTER_L4_KINDS);
        e[KOR_PARVOX_TUPLE_POOL_AT] = kTypeCodes[code - 1];
        e[KOR_PARVOX_TUPLE_PRIORITY_AT] = (uint8_t)(code == 2 ? (i & 1) + 1 : code == 1 ? 0 : i % 3);
        if (queues > 0) {
            e[KOR_FILTER_QUEUE_AT] = (uint8_t)(i % queues);
            e[KOR_PARVOX_TUPLE_POOL_MASK_AT] = 1;
        }
    }
    return KorSetupFilters(handle, request, true);
}

void _BrunParvoxInstallSteeringTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    const KOR_MAC_TYPE m = KorGetMacType(node->AdapterHandle);
    if (_HasTupleFilters(m)) {
        slots.BrunFuncSetupTupleFilter = _Slot(_BrunParvoxSetupTupleFilters);
        slots.BrunFuncTestTupleOffload = _Slot(_BrunGenericTestTupleOffload);
    }
    if (m >= KOR_MAC_TYPE_PARVOX_TQB) {
        slots.BrunFuncTestRssOffload = _Slot(_BrunGenericTestRssOffload);
        slots.BrunFuncTestFlowDirectorOffload = _Slot(_BrunGenericTestFlowDirectorOffload);
    }
}
