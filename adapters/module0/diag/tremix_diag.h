// Diagnostic slots of a gigabit adapter node: the filler the adapter list calls for module-0
// adapters, the diagnostic context, the preferred loopback mode, the supported-test list, the
// default link settings, the statistics read-outs and the external-loopback link set-up.
#pragma once

#include <cstdint>

#include "brun.h"

constexpr uint32_t BRUN_TREMIX_DIAGNOSTIC_CONTEXT_SIZE = 688;
// Loopback modes the preferred mode takes.
constexpr uint32_t BRUN_TREMIX_LOOPBACK_MAC = 1;
constexpr uint32_t BRUN_TREMIX_LOOPBACK_PHY = 2;
constexpr uint32_t BRUN_TREMIX_LOOPBACK_TRANSCEIVER = 3;

// The totals slot 10 returns (0x4074, 0x4000, 0x4010) and slot 108 returns (0x40F0, 0x4000,
// 0x4008, 0x4074, 0x4080, 0x40D0, 0x40D4), in that order.
struct BRUN_TREMIX_TEST_STATISTICS {
    uint64_t Value[3];
};
struct BRUN_TREMIX_STATISTICS_SUMMARY {
    uint64_t Value[7];
};

KOR_STATUS _BrunTremixInitFunctionPointers(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags);
// `count` holds the capacity of `ids` on entry and the number of supported tests on return.
KOR_STATUS _BrunTremixGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids);
KOR_STATUS _BrunTremixGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
// `record` is a BRUN_TREMIX_TEST_STATISTICS (the statistics slot passes it untyped).
KOR_STATUS _BrunTremixGetTestStatistics(BRUN_ADAPTER_NODE* node, void* record);
KOR_STATUS _BrunTremixPacketHook(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixGetOctetTotalC8(BRUN_ADAPTER_NODE* node, uint64_t* total);
KOR_STATUS _BrunTremixGetOctetTotalC0(BRUN_ADAPTER_NODE* node, uint64_t* total);
KOR_STATUS _BrunTremixGetStatisticsSummary(BRUN_ADAPTER_NODE* node, BRUN_TREMIX_STATISTICS_SUMMARY* out);
KOR_STATUS _BrunTremixSetupExternalLoopback(BRUN_ADAPTER_NODE* node, uint32_t speedMbps);
