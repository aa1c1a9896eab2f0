// Diagnostic slots of a 10-gigabit adapter node: the filler the adapter list calls for
// module-3 adapters, the diagnostic context, the preferred loopback mode, the supported-test
// list and the read-outs of the statistics.
#pragma once

#include <cstdint>

#include "brun.h"

// The diagnostic context: one 10-gigabit statistics block (202 64-bit counters).
constexpr uint32_t BRUN_PARVOX_STATISTICS_COUNTERS = 202;
constexpr uint32_t BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE = BRUN_PARVOX_STATISTICS_COUNTERS * 8;
static_assert(BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE == 1616, "the statistics block is 1616 bytes");
// Loopback modes the preferred mode takes.
constexpr uint32_t BRUN_PARVOX_LOOPBACK_MAC = 1;
constexpr uint32_t BRUN_PARVOX_LOOPBACK_PHY = 2;
constexpr uint32_t BRUN_PARVOX_LOOPBACK_TRANSCEIVER = 3;
// The PHY loopback test's id.
constexpr uint32_t BRUN_PARVOX_TEST_PHY_LOOPBACK = 6;

struct BRUN_PARVOX_IEEE_STATISTICS {
    uint64_t Value[6];
};
struct BRUN_PARVOX_TRAFFIC_STATISTICS {
    uint64_t Value[7];
};

KOR_STATUS _BrunParvoxInitFunctionPointers(BRUN_ADAPTER_NODE* node);
// The entry of a Tqk test: "Entering <name>", then false (logged) for a null node or an invalid
// adapter handle.
bool _BrunTqkEnterTest(BRUN_ADAPTER_NODE* node, const char* name);
KOR_STATUS _BrunParvoxPacketHook(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunParvoxInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunParvoxGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
KOR_STATUS _BrunParvoxGetIeeeStatistics(BRUN_ADAPTER_NODE* node, BRUN_PARVOX_IEEE_STATISTICS* out);
KOR_STATUS _BrunParvoxSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags);
KOR_STATUS _BrunParvoxGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS _BrunParvoxGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
// `count` holds the capacity of `ids` on entry and the number of supported tests on return.
KOR_STATUS _BrunParvoxGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids);
KOR_STATUS _BrunParvoxGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_PARVOX_TRAFFIC_STATISTICS* out);
