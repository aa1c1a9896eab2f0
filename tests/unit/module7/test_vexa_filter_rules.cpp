// The 100-gigabit forwarding-rule batches: conversion of a caller's request into the shared
// code's rule description, and a batch stopped by a request that cannot be converted.
#include <gtest/gtest.h>

#include <cstring>

#include "private/vexa_i_rules.h"
#include "vexa_i.h"

namespace {

KOR_VEXA_FILTER_REQUEST Request(uint32_t kind, uint32_t action, uint32_t vsi, uint32_t destination) {
    KOR_VEXA_FILTER_REQUEST r = {};
    r.Kind = kind;
    r.Action = action;
    r.SourceVsi = vsi;
    r.DestinationId = destination;
    r.Flags = 0x12345678;
    r.Status = 9;
    const uint8_t match[8] = {0x02, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x34, 0x12};
    memcpy(r.Match, match, sizeof(match));
    return r;
}

TEST(VexaFilterRules, ConversionChecksKindActionVsiAndDestination) {
    struct Case {
        uint32_t kind, action, vsi, destination;
        bool ok;
        uint32_t lookup;
    };
    const Case cases[] = {
        {KOR_VEXA_FILTER_MAC, 0, 5, 1023, true, 1},
        {KOR_VEXA_FILTER_MAC, 1, 5, 1024, false, 0},
        {KOR_VEXA_FILTER_MAC_VLAN, 2, 5, 2047, true, 2},
        {KOR_VEXA_FILTER_VLAN, 3, 5, 2048, false, 0},
        {KOR_VEXA_FILTER_ETHERTYPE_MAC, 4, 5, 99999, true, 8},
        {KOR_VEXA_FILTER_VLAN, 5, 5, 0, false, 0},
        {KOR_VEXA_FILTER_VLAN, 0, 0x10000, 0, false, 0},
        {4, 0, 5, 0, false, 0},
    };
    for (const Case& c : cases) {
        const KOR_VEXA_FILTER_REQUEST r = Request(c.kind, c.action, c.vsi, c.destination);
        KOR_VEXA_FILTER_RULE rule;
        EXPECT_EQ(_KorVexaConvertFilterRequest(&r, &rule), c.ok) << c.kind << "/" << c.action << "/" << c.destination;
        if (c.ok) {
            EXPECT_EQ(rule.Lookup, c.lookup);
            EXPECT_EQ(rule.Flags, 0x5678);
            EXPECT_EQ(rule.Status, 9u);
        }
    }
    // Match data per kind.
    KOR_VEXA_FILTER_RULE rule;
    KOR_VEXA_FILTER_REQUEST r = Request(KOR_VEXA_FILTER_MAC_VLAN, 0, 1, 1);
    ASSERT_TRUE(_KorVexaConvertFilterRequest(&r, &rule));
    EXPECT_EQ(rule.Mac[5], 0xDD);
    EXPECT_EQ(rule.Vlan, 0x1234);
    r = Request(KOR_VEXA_FILTER_ETHERTYPE_MAC, 0, 1, 1);
    ASSERT_TRUE(_KorVexaConvertFilterRequest(&r, &rule));
    EXPECT_EQ(rule.Ethertype, 0x0002);
    EXPECT_EQ(rule.Mac[0], 0xAA);
    EXPECT_EQ(rule.Mac[5], 0x12);
}

TEST(VexaFilterRules, BadSecondRequestStopsTheBatchAndFreesItsList) {
    KOR_VEXA_ADAPTER_INTERFACE context = {};
    KOR_VEXA_FILTER_REQUEST requests[2] = {Request(KOR_VEXA_FILTER_MAC, 0, 1, 1),
                                           Request(KOR_VEXA_FILTER_VLAN, 2, 1, 2048)};
    EXPECT_EQ(_KorVexaAddFilterRules(&context, requests, 2), KOR_INVALID_PARAMETER);
    EXPECT_EQ(requests[0].Status, 9u);
    EXPECT_EQ(_KorVexaRemoveFilterRules(nullptr, requests, 2), KOR_INVALID_PARAMETER);
}

}  // namespace
