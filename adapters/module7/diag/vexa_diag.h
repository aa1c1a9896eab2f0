// Diagnostic slots of a 100-gigabit adapter node: the filler the adapter list calls for
// module-7 adapters, the diagnostic context, the preferred loopback mode and the read-outs.
#pragma once

#include <cstdint>

#include "brun.h"

constexpr uint32_t BRUN_VEXA_DIAGNOSTIC_CONTEXT_SIZE = 808;

KOR_STATUS _BrunVexaInitFunctionPointers(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunVexaInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunVexaSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags);
KOR_STATUS _BrunVexaGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS _BrunVexaGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
// `count` holds the capacity of `ids` on entry and the number of supported tests on return.
KOR_STATUS _BrunVexaGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids);
