// The 40-gigabit module's VLAN filtering of the main VSI: MAC/VLAN filter elements of the
// adapter's address with each filtered VLAN, and the VSI's VLAN section (valid sections, port
// VLAN, VLAN flags) read from the firmware, changed and written back.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "selk_i_internal.h"
#include "selk_i_vlan.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint32_t kTrace = KOR_SELK_TRACE_ERROR;
constexpr uint32_t kRangeVlans = 127;
constexpr uint16_t kVlanElementFlags = 0x0001;
constexpr uint16_t kValidFiltering = 7;
constexpr uint16_t kValidPortVlan = 5;
constexpr uint8_t kFlagsFiltering = 0x1F;
constexpr uint8_t kFlagsAll = 0x03;
constexpr uint8_t kSecurityVlanBits = 0x06;
constexpr uint32_t kRxDescriptorTypeVlan = 1;
constexpr uint16_t kFirstFilteredVlan = 1;
constexpr uint16_t kFilteredVlanLimit = 128;

void _KorSelkPut16(selk_vsi_context& vsi, uint32_t at, uint16_t value) {
    vsi.info[at] = (uint8_t)value;
    vsi.info[at + 1] = (uint8_t)(value >> 8);
}

// The main VSI's parameters from the firmware into the context's copy.
bool _KorSelkReadVsi(KOR_SELK_ADAPTER_INTERFACE* context) {
    context->MainVsi.seid = (uint16_t)context->MainVsiSeid;
    return selk_aq_get_vsi_params(&context->Hw, &context->MainVsi, nullptr) == SELK_SUCCESS;
}

bool _KorSelkWriteVsi(KOR_SELK_ADAPTER_INTERFACE* context, const char* function) {
    if (selk_aq_update_vsi_params(&context->Hw, &context->MainVsi, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTrace, "%s: Error - failed to setup VSI loopback (SC %d)\n", function,
                      context->Hw.aq.asq_last_status);
        return false;
    }
    return true;
}

// The VSI's VLAN section for filtering one VLAN (`enable`) or a range.
bool _KorSelkSetVsiFiltering(KOR_SELK_ADAPTER_INTERFACE* context, bool enable, uint16_t firstVlan) {
    if (!_KorSelkReadVsi(context)) {
        KorDebugPrint(kTrace, "%s: Error - failed to setup VSI loopback (SC %d)\n", "_KorSelkSetupVlanFilteringEx",
                      context->Hw.aq.asq_last_status);
        return false;
    }
    selk_vsi_context& vsi = context->MainVsi;
    _KorSelkPut16(vsi, KOR_SELK_VSI_VALID_AT, kValidFiltering);
    if (enable) {
        vsi.info[KOR_SELK_VSI_VLAN_FLAGS_AT] = kFlagsFiltering;
        _KorSelkPut16(vsi, KOR_SELK_VSI_PORT_VLAN_AT, firstVlan);
        vsi.info[KOR_SELK_VSI_VLAN_SECURITY_AT] &= (uint8_t)~kSecurityVlanBits;
    } else {
        vsi.info[KOR_SELK_VSI_VLAN_FLAGS_AT] = kFlagsAll;
        vsi.info[KOR_SELK_VSI_VLAN_SECURITY_AT] |= kSecurityVlanBits;
    }
    return _KorSelkWriteVsi(context, "_KorSelkSetupVlanFilteringEx");
}

// Adds or removes the elements of the adapter's address with VLANs first .. first + count - 1.
bool _KorSelkVlanElements(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, const uint8_t* mac, bool add,
                          uint16_t first, uint32_t count) {
    selk_macvlan_element* elements =
        static_cast<selk_macvlan_element*>(KOR_ALLOCATE(count * sizeof(selk_macvlan_element)));
    if (elements == nullptr) {
        return false;
    }
    memset(elements, 0, count * sizeof(selk_macvlan_element));
    for (uint32_t k = 0; k < count; ++k) {
        memcpy(elements[k].mac_addr, mac, sizeof(elements[k].mac_addr));
        elements[k].vlan_tag = (uint16_t)(first + k);
        elements[k].flags = kVlanElementFlags;
    }
    bool done = _KorSelkAcquireToolsAq(adapter, true) == KOR_SUCCESS;
    if (done) {
        const uint16_t seid = (uint16_t)context->MainVsiSeid;
        const selk_status status =
            add ? selk_aq_add_mac_vlan_filters(&context->Hw, seid, elements, (uint16_t)count, nullptr)
                : selk_aq_remove_mac_vlan_filters(&context->Hw, seid, elements, (uint16_t)count, nullptr);
        done = status == SELK_SUCCESS;
        _KorSelkReleaseToolsAq(adapter);
    }
    KOR_FREE(elements);
    return done;
}

KOR_STATUS _KorSelkAddVlanFilters(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, const uint8_t* mac,
                                  bool enable, uint16_t firstVlan) {
    if (!_KorSelkSetVsiFiltering(context, enable, firstVlan)) {
        return KOR_AQ_COMMAND_FAILED;
    }
    if (!_KorSelkVlanElements(adapter, context, mac, true, firstVlan, enable ? 1 : kRangeVlans)) {
        KorDebugPrint(kTrace, "Unable to enable VLAN tagging\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    context->VlanFilterSet = 1;
    return KOR_SUCCESS;
}

// The filtering with the tools queue held and the MAC address read.
KOR_STATUS _KorSelkVlanFiltering(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, const uint8_t* mac,
                                 bool enable, bool changeVsi, uint16_t firstVlan) {
    if (context->VlanFilterSet == 0) {
        return changeVsi ? _KorSelkAddVlanFilters(adapter, context, mac, enable, firstVlan) : KOR_SUCCESS;
    }
    const bool removed = _KorSelkVlanElements(adapter, context, mac, false, firstVlan, enable ? 1 : kRangeVlans);
    context->VlanFilterSet = 0;
    if (enable && !changeVsi) {
        // The VSI takes every frame again, whatever the removal answered.
        if (!_KorSelkReadVsi(context)) {
            return KOR_AQ_COMMAND_FAILED;
        }
        _KorSelkPut16(context->MainVsi, KOR_SELK_VSI_VALID_AT, kValidPortVlan);
        context->MainVsi.info[KOR_SELK_VSI_VLAN_FLAGS_AT] = kFlagsAll;
        return _KorSelkWriteVsi(context, "_KorSelkSetupVlanFilteringEx") ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
    }
    if (!removed) {
        KorDebugPrint(kTrace, "Unable to disable VLAN tagging\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    return changeVsi ? _KorSelkAddVlanFilters(adapter, context, mac, enable, firstVlan) : KOR_SUCCESS;
}

KOR_STATUS _KorSelkPortVlan(KOR_SELK_ADAPTER_INTERFACE* context, uint16_t vlan) {
    if (!_KorSelkReadVsi(context)) {
        KorDebugPrint(kTrace, "%s: Error - failed to read VSI configuration (SC %d)\n", "_KorSelkChangeVlanTag",
                      context->Hw.aq.asq_last_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    _KorSelkPut16(context->MainVsi, KOR_SELK_VSI_VALID_AT, kValidPortVlan);
    _KorSelkPut16(context->MainVsi, KOR_SELK_VSI_PORT_VLAN_AT, vlan);
    if (selk_aq_update_vsi_params(&context->Hw, &context->MainVsi, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTrace, "%s: Error - failed to setup VSI configuration (SC %d)\n", "_KorSelkChangeVlanTag",
                      context->Hw.aq.asq_last_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

// The VSI back to taking every frame whatever its VLAN: no pruning, the VLAN flags of all frames.
KOR_STATUS _KorSelkVsiTakesEveryVlan(KOR_SELK_ADAPTER_INTERFACE* context) {
    if (!_KorSelkReadVsi(context)) {
        return KOR_AQ_COMMAND_FAILED;
    }
    _KorSelkPut16(context->MainVsi, KOR_SELK_VSI_VALID_AT, kValidFiltering);
    context->MainVsi.info[KOR_SELK_VSI_VLAN_FLAGS_AT] = kFlagsAll;
    context->MainVsi.info[KOR_SELK_VSI_VLAN_SECURITY_AT] &= (uint8_t)~kSecurityVlanBits;
    return _KorSelkWriteVsi(context, "_KorSelkSetupVlanFilteringEx") ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_SELK_ADAPTER_INTERFACE* _KorSelkVlanContext(KorAdapter* adapter) {
    return adapter != nullptr ? static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext) : nullptr;
}

}  // namespace

KOR_STATUS _KorSelkSetupVlanFilteringEx(KorAdapter* adapter, bool enable, bool changeVsi, uint16_t firstVlan) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVlanContext(adapter);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)KorSetRxDescriptorType(adapter, kRxDescriptorTypeVlan);
    uint8_t mac[6] = {};
    KOR_STATUS status = KorReadAdapterMacAddress(adapter, mac);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkVlanFiltering(adapter, context, mac, enable, changeVsi, firstVlan);
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

KOR_STATUS _KorSelkChangeVlanTag(KorAdapter* adapter, uint16_t vlan) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVlanContext(adapter);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkPortVlan(context, vlan);
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

namespace {

KorAdapter* _KorSelkVlanAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    return _KorSelkResolve(handle, &adapter, &context) ? adapter : nullptr;
}

// Filtering on: the VLANs 1 to 127 of the adapter's address, the VSI pruning every other VLAN
// (the range form with the VSI changed); off: those filters removed and the VSI taking every
// VLAN again. An adapter whose filtering was never switched on is left as it is.
KOR_STATUS _KorSelkSlotSetupVlanFiltering(KOR_ADAPTER_HANDLE handle, bool enable) {
    KorAdapter* adapter = _KorSelkVlanAdapter(handle);
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVlanContext(adapter);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (enable) {
        return _KorSelkSetupVlanFilteringEx(adapter, false, true, kFirstFilteredVlan);
    }
    if (context->VlanFilterSet == 0) {
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorSelkSetupVlanFilteringEx(adapter, false, false, kFirstFilteredVlan);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkVsiTakesEveryVlan(context);
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

// The VLANs the filtering set passes: those below 128 while it is on.
bool _KorSelkSlotGetVlanFilterSupport(KOR_ADAPTER_HANDLE handle, uint16_t vlan) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkVlanContext(_KorSelkVlanAdapter(handle));
    return context != nullptr && context->VlanFilterSet != 0 && vlan < kFilteredVlanLimit;
}

}  // namespace

void _KorSelkInstallVlanFiltering(KOR_ADAPTER_OPERATIONS& ops) {
    ops.SetupVlanFiltering = _KorSelkSlotSetupVlanFiltering;
    ops.GetVlanFilterSupport = _KorSelkSlotGetVlanFilterSupport;
}
