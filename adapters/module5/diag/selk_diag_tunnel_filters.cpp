// The 40-gigabit tunnel-filter slots. The one cloud filter element (64 bytes) names the
// broadcast inner address (bytes 6 to 11), the filter flags 0x008A (byte 30) and queue 1 (the
// u16 at byte 40); slot 106 adds it to the main VSI, slot 107 removes it.
#include "selk_diag_tunnel_filters.h"

#include <cstring>

#include "kor_debug.h"
#include "selk_i.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint32_t kInnerAddressAt = 6;
constexpr uint32_t kAddressBytes = 6;
constexpr uint32_t kFlagsAt = 30;
constexpr uint16_t kFlags = 0x008A;
constexpr uint32_t kQueueAt = 40;
constexpr uint16_t kQueue = 1;
constexpr uint32_t kTraceFilters = 0x200;

KOR_STATUS _BrunSelkTunnelFilter(BRUN_ADAPTER_NODE* node, bool add) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (node == nullptr || !_KorSelkResolve(node->AdapterHandle, &adapter, &context)) {
        return KOR_INVALID_PARAMETER;
    }
    selk_cloud_filter_element element;
    memset(&element, 0, sizeof(element));
    memset(element.bytes + kInnerAddressAt, 0xFF, kAddressBytes);
    element.bytes[kFlagsAt] = (uint8_t)kFlags;
    element.bytes[kFlagsAt + 1] = (uint8_t)(kFlags >> 8);
    element.bytes[kQueueAt] = (uint8_t)kQueue;
    element.bytes[kQueueAt + 1] = (uint8_t)(kQueue >> 8);
    const uint16_t seid = (uint16_t)context->MainVsiSeid;
    selk_status status = SELK_ERR_AQ_ERROR;
    if (_KorSelkAcquireToolsAq(adapter, true) == KOR_SUCCESS) {
        status = add ? selk_aq_add_cloud_filters(&context->Hw, seid, &element, 1)
                     : selk_aq_remove_cloud_filters(&context->Hw, seid, &element, 1);
        (void)_KorSelkReleaseToolsAq(adapter);
    }
    if (status != SELK_SUCCESS) {
        KorDebugPrint(kTraceFilters, "_BrunSelkConfigureFiltersForTunneledPackets: Cloud filter enablement failed\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunSelkConfigureFiltersForTunneledPackets(BRUN_ADAPTER_NODE* node) {
    return _BrunSelkTunnelFilter(node, true);
}

KOR_STATUS _BrunSelkRemoveFiltersForTunneledPackets(BRUN_ADAPTER_NODE* node) {
    return _BrunSelkTunnelFilter(node, false);
}

namespace {

// The engine calls both slots with a value and a pointer, which the family's filter takes none of.
KOR_STATUS _BrunSelkConfigureTunnelFiltersSlot(BRUN_ADAPTER_NODE* node, uint32_t, void*) {
    return _BrunSelkConfigureFiltersForTunneledPackets(node);
}
KOR_STATUS _BrunSelkRemoveTunnelFiltersSlot(BRUN_ADAPTER_NODE* node, uint32_t, void*) {
    return _BrunSelkRemoveFiltersForTunneledPackets(node);
}

}  // namespace

void _BrunSelkInstallTunnelFilterSlots(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncConfigureTunnelFilters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkConfigureTunnelFiltersSlot);
    slots.BrunFuncConfigureTunnelFiltersEx = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkRemoveTunnelFiltersSlot);
    // The engine's filtering tests, which steer by this filter.
    slots.BrunFuncTestNvgreFiltering = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestNvgreFiltering);
    slots.BrunFuncTestVxlanFiltering = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestVxlanFiltering);
}
