// The transmit/receive parameter record: a fresh record, its dump to the debug print, the
// verdict of a sender run and the throughput measurement every family installs in its
// throughput slot.
#include <cinttypes>
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

constexpr uint32_t BRUN_PARAMETER_NAME_COLUMNS = 47;
constexpr const char* BRUN_PARAMETER_RULE = "------------------------------------------------------\n";

// "TxrxParameters->Name......... " padded to the value column.
void _BrunParameterPrefix(const char* name, char* out, size_t size) {
    int length = snprintf(out, size, "TxrxParameters->%s", name);
    while (length > 0 && (uint32_t)length < BRUN_PARAMETER_NAME_COLUMNS && (size_t)length + 2 < size) {
        out[length++] = '.';
    }
    out[length] = '\0';
}

void _BrunPrintUnsigned64(const char* name, uint64_t value) {
    char prefix[80];
    _BrunParameterPrefix(name, prefix, sizeof(prefix));
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s %" PRIu64 "\n", prefix, value);
}

void _BrunPrintUnsigned(const char* name, uint32_t value) {
    char prefix[80];
    _BrunParameterPrefix(name, prefix, sizeof(prefix));
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s %u\n", prefix, value);
}

void _BrunPrintSigned(const char* name, int32_t value) {
    char prefix[80];
    _BrunParameterPrefix(name, prefix, sizeof(prefix));
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s %d\n", prefix, value);
}

void _BrunPrintBoolean(const char* name, uint8_t value) {
    char prefix[80];
    _BrunParameterPrefix(name, prefix, sizeof(prefix));
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s %s\n", prefix, value != 0 ? "TRUE" : "FALSE");
}

// Bytes of a byte counter since the previous reading; a counter that went backwards (reset or
// wrapped by the family) counts as no traffic rather than an enormous one.
uint64_t _BrunCounterDelta(uint64_t current, uint64_t previous) { return current >= previous ? current - previous : 0; }

uint64_t _BrunBitsPerSecond(uint64_t bytes, uint64_t ticks, uint64_t ticksPerMs) {
    const float rate = (float)ticksPerMs * (float)bytes * 1000.0f / (float)ticks;
    return (uint64_t)rate * 8;
}

typedef KOR_STATUS (*BRUN_BYTE_COUNT_SLOT)(BRUN_ADAPTER_NODE* node, uint64_t* count);

}  // namespace

BRUN_TXRX_PARAMETERS* BrunCreateTxRxParameters(bool withDefaults) {
    auto* parameters = static_cast<BRUN_TXRX_PARAMETERS*>(KOR_ALLOCATE(sizeof(BRUN_TXRX_PARAMETERS)));
    if (parameters == nullptr) {
        return nullptr;
    }
    memset(parameters, 0, sizeof(*parameters));
    if (withDefaults) {
        parameters->ClearStatsCounts = 1;
        parameters->PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    }
    return parameters;
}

void _BrunPrintTxrxParameters(const BRUN_TXRX_PARAMETERS* p) {
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s", BRUN_PARAMETER_RULE);
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "           BRUN_TXRX_PARAMETERS\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s", BRUN_PARAMETER_RULE);
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "--- Packet tx/rx options ---\n");
    _BrunPrintUnsigned64("PacketCountLimit", p->PacketCountLimit);
    _BrunPrintUnsigned64("PacketsToReceive", p->PacketsToReceive);
    _BrunPrintUnsigned64("PacketsToSend", p->PacketsToSend);
    _BrunPrintUnsigned("PacketSize", p->PacketSize);
    _BrunPrintUnsigned("MinRandomPacketSize", p->MinRandomPacketSize);
    _BrunPrintUnsigned("MaxRandomPacketSize", p->MaxRandomPacketSize);
    _BrunPrintUnsigned("HwStatErrorThreshold", p->HwStatErrorThreshold);
    _BrunPrintUnsigned("PacketPacingMicrosecondValue", p->PacketPacingMicrosecondValue);
    _BrunPrintUnsigned("TxQueueNumber", p->TxQueueNumber);
    _BrunPrintUnsigned("RxQueueNumber", p->RxQueueNumber);
    _BrunPrintSigned("TxFifoCfg", p->TxFifoCfg);
    _BrunPrintSigned("RxFifoCfg", p->RxFifoCfg);
    {
        char prefix[80];
        _BrunParameterPrefix("ExpectedSourceAddress", prefix, sizeof(prefix));
        const uint8_t* a = p->ExpectedSourceAddress;
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s %02x-%02x-%02x-%02x-%02x-%02x\n", prefix, a[0], a[1], a[2], a[3], a[4],
                      a[5]);
    }
    _BrunPrintUnsigned("NumberOfDestinationAddresses", p->NumberOfDestinationAddresses);
    _BrunPrintUnsigned("DiagTestMaxMissingPackets", p->DiagTestMaxMissingPackets);
    _BrunPrintSigned("EnableOffloads", p->EnableOffloads);

    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "--- Miscellaneous tx/rx options ---\n");
    {
        char prefix[80];
        _BrunParameterPrefix("PacketFormat", prefix, sizeof(prefix));
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s 0x%" PRIx64 "\n", prefix, p->PacketFormat);
    }
    _BrunPrintUnsigned("PacketVerifyPercentage", p->PacketVerifyPercentage);
    _BrunPrintUnsigned("BytesPerTransmit", p->BytesPerTransmit);
    _BrunPrintUnsigned("Threads", p->Threads);
    _BrunPrintSigned("TestComplexity", p->TestComplexity);
    const struct {
        const char* name;
        uint8_t value;
    } misc[] = {
        {"ClearStatsCounts", p->ClearStatsCounts},
        {"StopOnDescWbError", p->StopOnDescWbError},
        {"IgnoreLinkStatus", p->IgnoreLinkStatus},
        {"UseBrunHardwareStats", p->UseBrunHardwareStats},
        {"ContinueAfterVerifyError", p->ContinueAfterVerifyError},
        {"ConfirmEveryTransmit", p->ConfirmEveryTransmit},
        {"DontResetAdapter", p->DontResetAdapter},
        {"DontStartAdapter", p->DontStartAdapter},
        {"ContinueOnMissingPacket", p->ContinueOnMissingPacket},
        {"AcceptBroadcastPackets", p->AcceptBroadcastPackets},
        {"CalculatePacketDataCrc", p->CalculatePacketDataCrc},
        {"GenerateRandomPacketData", p->GenerateRandomPacketData},
        {"GenerateRandomPacketSize", p->GenerateRandomPacketSize},
        {"GenerateRandomPayloadData", p->GenerateRandomPayloadData},
        {"GenerateRandomPayloadSize", p->GenerateRandomPayloadSize},
        {"SmartEchoDisabled", p->SmartEchoDisabled},
        {"TxPacketPacingDisabled", p->TxPacketPacingDisabled},
        {"StopOnHwStatError", p->StopOnHwStatError},
        {"VlanStrippingEnabled", p->VlanStrippingEnabled},
        {"VlanFilteringEnabled", p->VlanFilteringEnabled},
        {"AddFabricTag", p->AddFabricTag},
        {"EnableCustomProtocolInfo", p->EnableCustomProtocolInfo},
    };
    for (const auto& entry : misc) {
        _BrunPrintBoolean(entry.name, entry.value);
    }

    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "--- Packet/data verification options ---\n");
    const struct {
        const char* name;
        uint8_t value;
    } verification[] = {
        {"VerifyHwGeneratedCrc", p->VerifyHwGeneratedCrc},
        {"VerifyPacketDataCrc", p->VerifyPacketDataCrc},
        {"VerifyReceiveData", p->VerifyReceiveData},
        {"RestrictToExpectedSource", p->RestrictToExpectedSource},
        {"EnableThreadedTxrx", p->EnableThreadedTxrx},
        {"DropBadPackets", p->DropBadPackets},
        {"LineLoopback", p->LineLoopback},
        {"DisableK1", p->DisableK1},
    };
    for (const auto& entry : verification) {
        _BrunPrintBoolean(entry.name, entry.value);
    }
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "%s", BRUN_PARAMETER_RULE);
}

KOR_STATUS _BrunDetermineSenderResults(BRUN_ADAPTER_NODE* node) {
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    return (s.PacketsSent >> 2) < s.PacketsReceived ? KOR_SUCCESS : BRUN_STATUS_TOO_MANY_MISSING_PACKETS;
}

KOR_STATUS _BrunUpdateThroughput(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    s.ThroughputTimeStamp = KorGetTimeStamp();
    auto tx = reinterpret_cast<BRUN_BYTE_COUNT_SLOT>(node->Diagnostics.BrunFuncGetTxByteCount);
    auto rx = reinterpret_cast<BRUN_BYTE_COUNT_SLOT>(node->Diagnostics.BrunFuncGetRxByteCount);
    if (tx != nullptr) {
        (void)tx(node, &s.TxByteCount);
    }
    if (rx != nullptr) {
        (void)rx(node, &s.RxByteCount);
    }
    s.TotalMegabitsPerSecond = 0;
    if (s.ThroughputTimeStamp == s.PreviousThroughputTimeStamp) {
        return KOR_SUCCESS;
    }
    const uint64_t ticks = s.ThroughputTimeStamp - s.PreviousThroughputTimeStamp;
    const uint64_t perMs = KorGetTimeStampsPerMillisecond();
    s.TxBitsPerSecond = _BrunBitsPerSecond(_BrunCounterDelta(s.TxByteCount, s.PreviousTxByteCount), ticks, perMs);
    s.TxMegabitsPerSecond = s.TxBitsPerSecond >> 20;
    s.RxBitsPerSecond = _BrunBitsPerSecond(_BrunCounterDelta(s.RxByteCount, s.PreviousRxByteCount), ticks, perMs);
    s.RxMegabitsPerSecond = s.RxBitsPerSecond >> 20;
    s.TotalMegabitsPerSecond = s.TxMegabitsPerSecond + s.RxMegabitsPerSecond;
    s.PreviousTxByteCount = s.TxByteCount;
    s.PreviousRxByteCount = s.RxByteCount;
    s.PreviousThroughputTimeStamp = s.ThroughputTimeStamp;
    return KOR_SUCCESS;
}
