// Forwarding-rule batches: each caller's request is converted into the shared code's rule
// description and sorted by lookup kind before the rules go to the firmware.
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "vexa_i_internal.h"
#include "vexa_i_rules.h"

namespace {

constexpr uint32_t kMaxVsiHandle = 0x10000;
constexpr uint32_t kMaxQueueDestination = 0x400;  // actions 0 and 1: 10-bit id
constexpr uint32_t kMaxListDestination = 0x800;   // actions 2 and 3: 11-bit id
constexpr uint32_t kLastAction = 4;               // drop: no destination

KOR_STATUS _KorVexaFilterBatch(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests, uint32_t count,
                               bool add) {
    if (context == nullptr || (requests == nullptr && count != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", add ? "_KorVexaAddFilterRules" : "_KorVexaRemoveFilterRules");
    if (count == 0) {
        return KOR_SUCCESS;
    }
    KOR_VEXA_FILTER_RULE* rules =
        static_cast<KOR_VEXA_FILTER_RULE*>(KOR_ALLOCATE(count * sizeof(KOR_VEXA_FILTER_RULE)));
    if (rules == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(rules, 0, count * sizeof(KOR_VEXA_FILTER_RULE));
    for (uint32_t i = 0; i < count; ++i) {
        if (!_KorVexaConvertFilterRequest(&requests[i], &rules[i])) {
            KOR_FREE(rules);
            return KOR_INVALID_PARAMETER;
        }
    }
    // The shared code's switch-rule commands that take the four lists are not part of this
    // build: nothing is sent and the requests keep their values.
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Forwarding rules are not supported by this build\n");
    KOR_FREE(rules);
    return KOR_NOT_IMPLEMENTED;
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
