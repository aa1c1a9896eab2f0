// The 100-gigabit family's diagnostic slots: every node of the family gets the same table;
// bring-up runs the context allocation and the diagnostic state of this file.
#include "vexa_diag.h"
#include "vexa_diag_self_tests.h"
#include "vexa_diag_receive_checks.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kMacLoopback = 1;
constexpr uint32_t kTxBytesCounter = 93;
constexpr uint32_t kRxBytesCounter = 87;

uint64_t _BrunVexaCounter(BRUN_ADAPTER_NODE* node, uint32_t index) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(node->AdapterHandle);
    return context != nullptr ? context->Statistics.Counter[index] : 0;
}

}  // namespace

KOR_STATUS _BrunVexaInitFunctionPointers(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncInitializeDiagnosticContext = _BrunVexaInitializeDiagnosticContext;
    slots.BrunFuncSetDiagnosticState = _BrunVexaSetDiagnosticState;
    slots.BrunFuncGetTxByteCount = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaGetTransmitByteCount);
    slots.BrunFuncGetRxByteCount = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaGetReceiveByteCount);
    slots.BrunFuncGetSupportedTests = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaGetSupportedTests);
    _BrunVexaInstallLinkAndTrafficSlots(node);
    _BrunVexaInstallLoopbackSlots(node);
    _BrunVexaInstallSelfTests(node);
    _BrunVexaInstallExternalLinkSlots(node);
    _BrunVexaInstallReceiveChecks(node);
    _BrunVexaInstallVlanSlot(node);
    // The engine's own implementations of the traffic slots; the same-packet ones send through
    // the module's batch loading.
    slots.BrunFuncGetIeeeStatistics = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericGetIeeeStatistics);
    slots.BrunFuncTestLink = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestLink);
    slots.BrunFuncTestTransmit = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestTransmitBasic);
    slots.BrunFuncTestReceive = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestReceive);
    slots.BrunFuncTestTransmitAndReceive = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestTransmitAndReceive);
    slots.BrunFuncTestTransmitAndReceiveLockStep =
        reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestTransmitAndReceiveLockStep);
    slots.BrunFuncTestTxChecksumOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestTxChecksumOffload);
    slots.BrunFuncTransmitAndReceiveSamePacket =
        reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTransmitAndReceiveSamePacket);
    slots.BrunFuncTransmitSamePacket = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTransmitSamePacket);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunVexaInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // A context left by an earlier bring-up of the node is given back first.
    if (node->DiagnosticContext != nullptr) {
        KOR_FREE(node->DiagnosticContext);
    }
    node->DiagnosticContext =
        KorAllocateMemory(BRUN_VEXA_DIAGNOSTIC_CONTEXT_SIZE, "../adapters/module7/vexa_d.c", __LINE__);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunVexaSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t /*initFlags*/) {
    if (node == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter node.\n");
        return KOR_INVALID_PARAMETER;
    }
    node->PreferredLoopbackMode = kMacLoopback;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunVexaGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = _BrunVexaCounter(node, kTxBytesCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunVexaGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = _BrunVexaCounter(node, kRxBytesCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunVexaGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids) {
    if (node == nullptr || count == nullptr || ids == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Null pointer as parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t list[16];
    uint32_t n = 0;
    list[n++] = 3;
    if ((node->InitFlags & KOR_INIT_FLAG_EEPROM) != 0) {
        list[n++] = 1;
    }
    if ((node->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        if (!KorIsDriverlessMode()) {
            list[n++] = 5;
            list[n++] = 8;
        }
        const uint32_t rest[] = {12, 11, 46, 4, 22, 20, 21};
        for (uint32_t id : rest) {
            list[n++] = id;
        }
    }
    const uint32_t capacity = *count;
    for (uint32_t i = 0; i < n && i < capacity; ++i) {
        ids[i] = list[i];
    }
    *count = n;
    return n > capacity ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
}
