// The 10-gigabit tunnel-filter slot (parvox_diag_tunnel_filters.h).
#include "parvox_diag_tunnel_filters.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "private/parvox_i_steering.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr KOR_STATUS kNotInstalled = 1;
constexpr uint16_t kIpv4EtherType = 0x0800;
// The flow code of a tunnelled flow whatever its inner L4 kind (its ports are not compared).
constexpr uint8_t kTunnelledAnyFlow = 13;
constexpr uint8_t kEntryEnabled = 1;
constexpr uint8_t kPerfectFilters = 1;

void _TunnelFilter(uint8_t* entry, uint8_t queue) {
    BrunSet16(entry + KOR_POOL_ETHER_TYPE_AT, kIpv4EtherType);
    entry[KOR_POOL_L4_KIND_AT] = kTunnelledAnyFlow;
    entry[KOR_POOL_QUEUE_AT] = queue;
    entry[KOR_POOL_FLAG_AT] = kEntryEnabled;
}

// The engine calls the slot with a 32-bit value and its parameter record.
KOR_STATUS _BrunParvoxConfigureTunnelFiltersSlot(BRUN_ADAPTER_NODE* node, uint32_t value, void* parameters) {
    return _BrunParvoxConfigureTunnelFilters(node, (uint8_t)value, static_cast<BRUN_TXRX_PARAMETERS*>(parameters));
}

}  // namespace

KOR_STATUS _BrunParvoxConfigureTunnelFilters(BRUN_ADAPTER_NODE* node, uint8_t queue, BRUN_TXRX_PARAMETERS* parameters) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t count = KorGetMaxFilterCount(handle, KOR_POOL_KIND);
    if (count == 0) {
        return kNotInstalled;
    }
    parameters->EnableOffloads = KOR_PARVOX_OFFLOAD_FLOW_DIRECTOR;
    uint8_t* entries = static_cast<uint8_t*>(KOR_ALLOCATE((size_t)count * KOR_POOL_SIZE));
    if (entries == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to allocate memory for Flow Director filters.\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(entries, 0, (size_t)count * KOR_POOL_SIZE);
    // Every entry of the table is the same tunnel filter: the flow director keeps one input mask
    // for all its perfect filters, and entries of any other flow (compared ports, one inner L4
    // kind) would take away the mask that lets every inner flow through.
    for (uint32_t i = 0; i < count; ++i) {
        _TunnelFilter(entries + (size_t)i * KOR_POOL_SIZE, queue);
    }
    uint8_t record[KOR_POOL_SETUP_SIZE] = {};
    memcpy(record, &entries, sizeof(entries));
    record[KOR_POOL_MODE_BYTE_AT] = kPerfectFilters;
    BrunSet32(record + KOR_POOL_MODE_WORD_AT, KOR_PARVOX_FDIR_CLOUD_MODE);
    const KOR_STATUS status = KorSetupPools(handle, record, true);
    KOR_FREE(entries);
    return status == KOR_SUCCESS ? KOR_SUCCESS : kNotInstalled;
}

void _BrunParvoxInstallTunnelFilterSlot(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr || KorGetMacType(node->AdapterHandle) < KOR_MAC_TYPE_PARVOX_TQE) {
        return;
    }
    node->Diagnostics.BrunFuncConfigureTunnelFilters =
        reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxConfigureTunnelFiltersSlot);
}
