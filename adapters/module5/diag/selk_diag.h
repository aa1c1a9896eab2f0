// Diagnostic slots of a 40-gigabit adapter node: the filler the adapter list calls for
// module-5 adapters, the diagnostic context, the preferred loopback mode, the supported-test
// list and the small read-outs.
#pragma once

#include <cstdint>

#include "brun.h"

constexpr uint32_t BRUN_SELK_DIAGNOSTIC_CONTEXT_SIZE = 856;
// Loopback modes the preferred mode takes.
constexpr uint32_t BRUN_SELK_LOOPBACK_MAC = 1;
constexpr uint32_t BRUN_SELK_LOOPBACK_PHY = 2;
constexpr uint32_t BRUN_SELK_LOOPBACK_EXTERNAL = 4;
constexpr uint32_t BRUN_SELK_LOOPBACK_SWITCH = 6;
constexpr uint32_t BRUN_SELK_LOOPBACK_PCS = 7;

// Traffic statistics of slot 108 (seven counters in a fixed order).
struct BRUN_SELK_TRAFFIC_STATISTICS {
    uint64_t Value[7];
};

KOR_STATUS _BrunSelkInitFunctionPointers(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunSelkInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunSelkSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags);
// `count` holds the capacity of `ids` on entry and the number of supported tests on return.
KOR_STATUS _BrunSelkGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids);
KOR_STATUS _BrunSelkPacketHook(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunSelkGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
KOR_STATUS _BrunSelkGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS _BrunSelkGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS _BrunSelkGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_SELK_TRAFFIC_STATISTICS* out);
KOR_STATUS _BrunSelkTestMultipleRxQueues(BRUN_ADAPTER_NODE* node);
