// The 40-gigabit wake-up filter test: with the wake-up filters set for magic packets and their
// causes cleared, a magic packet goes out in loopback; it must come back, and the adapter must
// have latched the magic-packet cause. The link is put back without loopback, the buffers
// freed and the adapter stopped on every path once the adapter was prepared.
#include "selk_diag_wake_up.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "selk_diag.h"

namespace {

constexpr uint32_t kWakeUpFilterControl = 0x000F00FF;
constexpr uint64_t kWakeUpFormat = 0xFF37000E;
constexpr uint32_t kWakeUpMagic = 0x2;  // the cause KorGetWakeUpStatus reports for a magic packet
constexpr uint32_t kLinkSettleMs = 400;
constexpr uint32_t kFilterSettleMs = 100;
constexpr uint32_t kWakeUpHeaders[] = {BRUN_HEADER_TCP, BRUN_HEADER_IPV4, BRUN_HEADER_PTP, BRUN_HEADER_ETHERNET};

// What a receive that failed logs.
struct BRUN_SELK_RECEIVE_FAILURE {
    KOR_STATUS Status;
    const char* Line;
};
const BRUN_SELK_RECEIVE_FAILURE kReceiveFailures[] = {
    {BRUN_STATUS_PACKET_NOT_RECEIVED, "BrunTestWakeUpFilters: Packet was not received.\n"},
    {BRUN_STATUS_PACKET_FAILED_VALIDATION, "BrunTestWakeUpFilters: Packet validation error.\n"},
};

// The magic packet from the node's header stack (0: not built).
uint32_t _BrunSelkBuildWakeUpPacket(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, uint8_t* frame) {
    (void)BrunClearPacketHeaders(node);
    for (uint32_t kind : kWakeUpHeaders) {
        if (BrunAddPacketHeader(node, kind) == nullptr) {
            return 0;
        }
    }
    BRUN_PACKET_PARAMETERS packet = {};
    packet.PacketFormat = p->PacketFormat;
    packet.PacketSize = p->PacketSize;
    return _BrunBuildPacketFromHeaders(node, &packet, nullptr, 0, frame);
}

// Steps 5 to 8: filters set, the packet sent and received, the cause read.
KOR_STATUS _BrunSelkWakeUpRound(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t length = _BrunSelkBuildWakeUpPacket(node, p, tx);
    KOR_STATUS status = KorSetWakeUpFilterControl(h, kWakeUpFilterControl);
    if (status == KOR_SUCCESS) {
        status = KorClearWakeUpStatus(h);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(kFilterSettleMs);
    const uint32_t unconfirmed = 1;
    status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                         : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(h), tx, length, &unconfirmed);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunTestWakeUpFilters: Error, packet did not transmit.\n");
        return status;
    }
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    status = _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(h), rx, &received, nullptr, &receiveStatus);
    for (const BRUN_SELK_RECEIVE_FAILURE& failure : kReceiveFailures) {
        if (status == failure.Status) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "%s", failure.Line);
        }
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunTestWakeUpFilters: Test successfully received packet.\n");
    uint32_t causes = 0;
    status = KorGetWakeUpStatus(h, &causes);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((causes & kWakeUpMagic) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunTestWakeUpFilters: Error, filter check fail for MAG / MC / BC.\n");
        return BRUN_STATUS_WAKE_UP_NOT_DETECTED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunTestWakeUpFilters: Filter check for MAG / MC / BC passed!\n");
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunSelkTestWakeUpFilters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Selk Wake Up Filters Test\n");
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KOR_LINK_SETTINGS settings = {};
    if (linkSettings != nullptr) {
        settings = *linkSettings;
    } else {
        (void)_BrunSelkGetDefaultLinkSettings(node, &settings);
        BRUN_LINK_LOOPBACK_MODE(settings) = (uint16_t)node->PreferredLoopbackMode;
    }
    (void)_BrunStartAdapterForTest(node, parameters, &settings, 1);
    (void)KorReadAdapterMacAddress(h, node->MacAddress);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    KOR_STATUS status = KOR_SUCCESS;
    if (tx == nullptr || rx == nullptr) {
        status = KOR_RESOURCE_ALLOCATION_FAILED;
    } else if (!_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus)) {
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    } else {
        KorDelayMilliseconds(kLinkSettleMs);
        parameters->PacketFormat = kWakeUpFormat;
        memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
        memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
        status = _BrunSelkWakeUpRound(node, parameters, tx, rx);
    }
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(h, &settings, nullptr);
    KOR_FREE(tx);
    KOR_FREE(rx);
    (void)KorStopAdapter(h);
    return status;
}

void _BrunSelkInstallWakeUpTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncTestWakeUpFilters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestWakeUpFilters);
}
