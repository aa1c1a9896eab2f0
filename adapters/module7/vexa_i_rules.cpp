// Forwarding-rule batches: each caller's request is converted into the shared code's rule
// description and sorted by lookup kind before the rules go to the firmware.
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_switch_filters.h"
#include "vexa_i_internal.h"
#include "vexa_i_rules.h"

namespace {

constexpr uint32_t kMaxVsiHandle = 0x10000;
constexpr uint32_t kMaxQueueDestination = 0x400;  // actions 0 and 1: 10-bit id
constexpr uint32_t kMaxListDestination = 0x800;   // actions 2 and 3: 11-bit id
constexpr uint32_t kLastAction = 4;               // drop: no destination

constexpr KOR_STATUS kRuleBatchFailed = 0xC86A0A02;
constexpr uint32_t kBatchLists = 4;  // by request kind: MAC, MAC+VLAN, VLAN, ethertype+MAC

// The shared code's filter of a converted rule.
void _KorVexaFilterOfRule(const KOR_VEXA_FILTER_RULE& rule, vexa_fltr_list_entry* element) {
    memset(element, 0, sizeof(*element));
    vexa_fltr_info& f = element->fltr_info;
    f.lkup_type = rule.Lookup;
    memcpy(f.mac, rule.Mac, sizeof(f.mac));
    f.vlan_id = rule.Vlan;
    f.ethertype = rule.Ethertype;
    f.flag = rule.Flags;
    f.fltr_act = rule.Action;
    f.vsi_handle = rule.SourceVsi;
    f.fwd_id = rule.DestinationId;
    f.src_id = VEXA_SRC_ID_VSI;
    element->status = (int)rule.Status;
}

KOR_STATUS _KorVexaFilterBatch(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests, uint32_t count,
                               bool add) {
    if (context == nullptr || (requests == nullptr && count != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", add ? "_KorVexaAddFilterRules" : "_KorVexaRemoveFilterRules");
    if (count == 0) {
        return KOR_SUCCESS;
    }
    auto* elements = static_cast<vexa_fltr_list_entry*>(KOR_ALLOCATE(count * sizeof(vexa_fltr_list_entry)));
    if (elements == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    vexa_list_node lists[kBatchLists];
    for (vexa_list_node& list : lists) {
        vexa_init_list_head(&list);
    }
    for (uint32_t i = 0; i < count; ++i) {
        KOR_VEXA_FILTER_RULE rule;
        if (!_KorVexaConvertFilterRequest(&requests[i], &rule)) {
            KOR_FREE(elements);
            return KOR_INVALID_PARAMETER;
        }
        _KorVexaFilterOfRule(rule, &elements[i]);
        vexa_list_append(&elements[i].list_entry, &lists[requests[i].Kind]);
    }
    vexa_hw* hw = &context->Hw;
    int failed = 0;
    if (add) {
        failed |= vexa_add_mac_filters(hw, &lists[KOR_VEXA_FILTER_MAC]);
        failed |= vexa_add_mac_vlan_filters(hw, &lists[KOR_VEXA_FILTER_MAC_VLAN]);
        failed |= vexa_add_vlan_filters(hw, &lists[KOR_VEXA_FILTER_VLAN]);
        failed |= vexa_add_ethertype_filters(hw, &lists[KOR_VEXA_FILTER_ETHERTYPE_MAC]);
    } else {
        failed |= vexa_remove_mac_filters(hw, &lists[KOR_VEXA_FILTER_MAC]);
        failed |= vexa_remove_mac_vlan_filters(hw, &lists[KOR_VEXA_FILTER_MAC_VLAN]);
        failed |= vexa_remove_vlan_filters(hw, &lists[KOR_VEXA_FILTER_VLAN]);
        failed |= vexa_remove_ethertype_filters(hw, &lists[KOR_VEXA_FILTER_ETHERTYPE_MAC]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        requests[i].RuleId = elements[i].fltr_info.fltr_rule_id;
        requests[i].Status = (uint32_t)elements[i].status;
    }
    KOR_FREE(elements);
    return failed != 0 ? kRuleBatchFailed : KOR_SUCCESS;
}

}  // namespace

bool _KorVexaConvertFilterRequest(const KOR_VEXA_FILTER_REQUEST* request, KOR_VEXA_FILTER_RULE* rule) {
    if (request == nullptr || rule == nullptr) {
        return false;
    }
    memset(rule, 0, sizeof(*rule));
    const uint8_t* m = request->Match;
    switch (request->Kind) {
    case KOR_VEXA_FILTER_MAC:
        rule->Lookup = 1;
        memcpy(rule->Mac, m, 6);
        break;
    case KOR_VEXA_FILTER_MAC_VLAN:
        rule->Lookup = 2;
        memcpy(rule->Mac, m, 6);
        rule->Vlan = (uint16_t)(m[6] | (m[7] << 8));
        break;
    case KOR_VEXA_FILTER_VLAN:
        rule->Lookup = 4;
        rule->Vlan = (uint16_t)(m[0] | (m[1] << 8));
        break;
    case KOR_VEXA_FILTER_ETHERTYPE_MAC:
        rule->Lookup = 8;
        rule->Ethertype = (uint16_t)(m[0] | (m[1] << 8));
        memcpy(rule->Mac, m + 2, 6);
        break;
    default: return false;
    }
    if (request->SourceVsi >= kMaxVsiHandle) {
        return false;
    }
    switch (request->Action) {
    case 0:
    case 1:
        if (request->DestinationId >= kMaxQueueDestination) {
            return false;
        }
        break;
    case 2:
    case 3:
        if (request->DestinationId >= kMaxListDestination) {
            return false;
        }
        break;
    case kLastAction: break;
    default: return false;
    }
    rule->Flags = (uint16_t)request->Flags;
    rule->Action = request->Action;
    rule->SourceVsi = (uint16_t)request->SourceVsi;
    rule->DestinationId = request->Action == kLastAction ? 0 : (uint16_t)request->DestinationId;
    rule->Status = request->Status;
    return true;
}

KOR_STATUS _KorVexaAddFilterRules(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests,
                                  uint32_t count) {
    return _KorVexaFilterBatch(context, requests, count, true);
}

KOR_STATUS _KorVexaRemoveFilterRules(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests,
                                     uint32_t count) {
    return _KorVexaFilterBatch(context, requests, count, false);
}

KOR_STATUS _KorVexaAddFilterRule(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* request) {
    return _KorVexaFilterBatch(context, request, 1, true);
}

KOR_STATUS _KorVexaRemoveFilterRule(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* request) {
    return _KorVexaFilterBatch(context, request, 1, false);
}
