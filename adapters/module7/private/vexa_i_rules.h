// The 100-gigabit module's forwarding-rule batches: a caller's requests converted into the
// shared code's rule descriptions and added or removed as one batch.
#pragma once

#include <cstdint>

#include "kor_types.h"
#include "vexa_i.h"

// ---- Forwarding-rule batches ------------------------------------------------------------------
constexpr uint32_t KOR_VEXA_FILTER_MAC = 0;
constexpr uint32_t KOR_VEXA_FILTER_MAC_VLAN = 1;
constexpr uint32_t KOR_VEXA_FILTER_VLAN = 2;
constexpr uint32_t KOR_VEXA_FILTER_ETHERTYPE_MAC = 3;
// One caller's request (36 bytes).
struct KOR_VEXA_FILTER_REQUEST {
    uint32_t Kind;
    uint8_t Match[8];  // MAC [+ VLAN], VLAN, or ethertype + MAC
    uint32_t Flags;    // low 16 bits passed on
    uint32_t Action;   // 0..4
    uint32_t SourceVsi;
    uint32_t DestinationId;
    uint16_t RuleId;  // out
    uint32_t Status;  // in and out (after two bytes of padding)
};
static_assert(sizeof(KOR_VEXA_FILTER_REQUEST) == 36, "a forwarding-rule request is 36 bytes");

// The shared code's description of one rule, as the batch converts a request into it.
struct KOR_VEXA_FILTER_RULE {
    uint32_t Lookup;  // 1 MAC, 2 MAC+VLAN, 4 VLAN, 8 ethertype+MAC
    uint8_t Mac[6];
    uint16_t Vlan;
    uint16_t Ethertype;
    uint16_t Flags;
    uint32_t Action;
    uint16_t SourceVsi;
    uint16_t DestinationId;
    uint16_t RuleId;
    uint32_t Status;
};
// Converts one request; false for a kind, action, VSI or destination out of range.
bool _KorVexaConvertFilterRequest(const KOR_VEXA_FILTER_REQUEST* request, KOR_VEXA_FILTER_RULE* rule);
// The batches: 1 when a request cannot be converted (nothing sent), 0xC86A2013 without memory,
// 0xC86A0A02 when the shared code refused any of the four lists (each request gets the rule
// id and the status its element was left with).
KOR_STATUS _KorVexaAddFilterRules(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests,
                                  uint32_t count);
KOR_STATUS _KorVexaRemoveFilterRules(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests,
                                     uint32_t count);
KOR_STATUS _KorVexaAddFilterRule(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* request);
KOR_STATUS _KorVexaRemoveFilterRule(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* request);
