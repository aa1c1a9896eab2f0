// The 100-gigabit diagnostic slots that read the adapter's counters and link defaults: the
// packet hook, the default link settings and the traffic statistics.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_diag.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

constexpr KOR_STATUS kStatisticsUnavailable = 0x486B6004;

// Reads the totals kept in the adapter's context, which are only as fresh as their last update;
// without a context the count is 0. The index is not range-checked.
uint64_t _BrunVexaRunningCounter(BRUN_ADAPTER_NODE* node, uint32_t index) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(node->AdapterHandle);
    return context != nullptr ? context->Statistics.Counter[index] : 0;
}

}  // namespace

KOR_STATUS _BrunVexaPacketHook(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter node.\n");
        return KOR_INVALID_PARAMETER;
    }
    // Must come before the sum, which reads the stored totals and not the hardware.
    KorUpdatePacketCounters(node->AdapterHandle);
    // Sums the same three counter indices that the traffic statistics report as Value[6].
    node->TestStatistics.PacketsSent =
        _BrunVexaRunningCounter(node, 94) + _BrunVexaRunningCounter(node, 95) + _BrunVexaRunningCounter(node, 96);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunVexaGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings) {
    if (node == nullptr || settings == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Clears the whole record, so whatever the caller had put in it is lost and fields not
    // assigned below are 0.
    memset(settings, 0, sizeof(*settings));
    settings->Word1 = 1;           // auto-negotiation enabled
    settings->Word3 = 0;           // advertised flow control
    settings->Word4 = 0xFFFFFFFF;  // forced speed and duplex: none
    settings->Half5 = 0;           // loopback mode (32 bits with Half6)
    settings->Half6 = 0;
    settings->Word7 = 1;  // the flag byte after the loopback mode
    uint32_t speeds = 0;
    if (KorGetLinkCapabilities(node->AdapterHandle, &speeds) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get default AN Link Speed.\n");
        // The failed call may have stored something, so the value is set back to 0. The function
        // still succeeds, with no speed advertised.
        speeds = 0;
    }
    settings->Word2 = speeds;  // advertised speed and duplex
    return KOR_SUCCESS;
}

// Fetches the statistics into the node's DiagnosticContext buffer and picks the reported totals
// from there. On failure `out` is left untouched.
KOR_STATUS _BrunVexaGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_VEXA_TRAFFIC_STATISTICS* out) {
    if (node == nullptr || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (node->DiagnosticContext == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error: Couldn't get pointer to Hw Statistics \n");
        return kStatisticsUnavailable;
    }
    if (KorGetAdapterStatistics(node->AdapterHandle, node->DiagnosticContext) != KOR_SUCCESS) {
        return kStatisticsUnavailable;
    }
    // The buffer is read as an array of 64-bit counters. The highest index used is 96, so it must
    // hold at least 97 of them, or 776 bytes.
    const uint64_t* c = static_cast<const uint64_t*>(node->DiagnosticContext);
    memset(out, 0, sizeof(*out));
    out->Value[0] = c[91];
    out->Value[1] = c[15];
    out->Value[2] = c[17];
    // Each sum joins three neighbouring counters: 10, 2 and 1 in c[1] to c[3] give 13.
    out->Value[3] = c[1] + c[2] + c[3];
    out->Value[4] = c[7] + c[8] + c[9];
    out->Value[5] = c[88] + c[89] + c[90];
    out->Value[6] = c[94] + c[95] + c[96];
    return KOR_SUCCESS;
}

// Gives the slot an untyped output pointer; the null checks happen in the function it forwards to.
KOR_STATUS _BrunVexaGetTrafficStatisticsSlot(BRUN_ADAPTER_NODE* node, void* out) {
    return _BrunVexaGetTrafficStatistics(node, static_cast<BRUN_VEXA_TRAFFIC_STATISTICS*>(out));
}

void _BrunVexaInstallLinkAndTrafficSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    // Later calls go through these casts, so the signatures above must stay in step with the
    // slots' callers.
    slots.BrunFuncPacketHook = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaPacketHook);
    slots.BrunFuncGetDefaultLinkSettings = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaGetDefaultLinkSettings);
    slots.BrunFuncGetHardwareStatistics = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaGetTrafficStatisticsSlot);
}
