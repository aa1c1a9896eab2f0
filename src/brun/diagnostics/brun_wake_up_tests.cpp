// The wake-up filter test of the engine that families install in their feature slot: three
// frames (a magic packet to the default address, one to the adapter's own address, a plain
// one), each checked against the wake-up causes the adapter latched for it.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

// Wake-up status bits.
constexpr uint32_t kWakeMagic = 0x2;
constexpr uint32_t kWakeExact = 0x4;
constexpr uint32_t kWakeMulticast = 0x8;
constexpr uint32_t kWakeBroadcast = 0x10;
constexpr uint32_t kWakeUpFilterControl = 0xF00FF;
constexpr uint64_t kMagicFormat = 0xFF37000E;
constexpr uint64_t kPlainFormat = 0xFF370001;
constexpr uint32_t kWakeHeaders[] = {BRUN_HEADER_TCP, BRUN_HEADER_IPV4, BRUN_HEADER_PTP, BRUN_HEADER_ETHERNET};

// One check: the frame, the causes it may latch, and the causes of which it must latch one
// (a filter that latches nothing has not seen the frame: it fails).
struct BRUN_WAKE_UP_CHECK {
    uint64_t Format;
    bool OwnAddress;
    uint32_t Allowed;
    uint32_t Expected;
    const char* Pass;
    const char* Fail;
};
const BRUN_WAKE_UP_CHECK kWakeUpChecks[] = {
    {kMagicFormat, false, kWakeMagic | kWakeMulticast | kWakeBroadcast, kWakeMagic,
     "BrunTestWakeUpFilters: Filter check for MAG / MC / BC passed!\n",
     "BrunTestWakeUpFilters: Error, filter check fail for MAG / MC / BC.\n"},
    {kMagicFormat, true, kWakeMagic | kWakeExact, kWakeMagic,
     "BrunTestWakeUpFilters: Filter check for MAG / EX passed!\n",
     "BrunTestWakeUpFilters: Error, filter check fail for MAG / EX.\n"},
    {kPlainFormat, false, kWakeMulticast | kWakeBroadcast, kWakeMulticast | kWakeBroadcast,
     "BrunTestWakeUpFilters: Filter check for BC / MC passed!\n",
     "BrunTestWakeUpFilters: Error, filter check fail for BC / MC.\n"},
};

uint32_t _BrunBuildWakeUpFrame(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, const BRUN_WAKE_UP_CHECK& check,
                               uint8_t* frame) {
    (void)BrunClearPacketHeaders(node);
    for (uint32_t kind : kWakeHeaders) {
        if (BrunAddPacketHeader(node, kind) == nullptr) {
            return 0;
        }
    }
    BRUN_PACKET_PARAMETERS packet = {};
    packet.PacketFormat = check.Format;
    packet.PacketSize = p->PacketSize;
    const uint32_t length = _BrunBuildPacketFromHeaders(node, &packet, nullptr, 0, frame);
    if (length != 0 && check.OwnAddress) {
        memcpy(frame, node->MacAddress, sizeof(node->MacAddress));
    }
    return length;
}

KOR_STATUS _BrunWakeUpCheck(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const BRUN_WAKE_UP_CHECK& check,
                            uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t length = _BrunBuildWakeUpFrame(node, p, check, tx);
    KOR_STATUS status = KorSetWakeUpFilterControl(handle, kWakeUpFilterControl);
    if (status == KOR_SUCCESS) {
        status = KorClearWakeUpStatus(handle);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t unconfirmed = 1;
    status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                         : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &unconfirmed);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunTestWakeUpFilters: Error, packet did not transmit.\n");
        return status;
    }
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    status =
        _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(handle), rx, &received, nullptr, &receiveStatus);
    if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunTestWakeUpFilters: Packet was not received.\n");
        return status;
    }
    if (status == BRUN_STATUS_PACKET_FAILED_VALIDATION) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunTestWakeUpFilters: Packet validation error.\n");
        return status;
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunTestWakeUpFilters: Test successfully received packet.\n");
    uint32_t causes = 0;
    status = KorGetWakeUpStatus(handle, &causes);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((causes & ~check.Allowed) != 0 || (causes & check.Expected) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "%s", check.Fail);
        return BRUN_STATUS_WAKE_UP_NOT_DETECTED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", check.Pass);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS BrunTestWakeUpFilters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Wake Up Filters Test\n");
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    KOR_STATUS status = tx == nullptr || rx == nullptr ? KOR_RESOURCE_ALLOCATION_FAILED : KOR_SUCCESS;
    for (const BRUN_WAKE_UP_CHECK& check : kWakeUpChecks) {
        if (status != KOR_SUCCESS) {
            break;
        }
        memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
        status = _BrunWakeUpCheck(node, parameters, check, tx, rx);
    }
    KOR_FREE(tx);
    KOR_FREE(rx);
    KOR_LINK_SETTINGS settings = {};
    (void)_BrunGetDefaultLinkSettings(node, &settings);
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(handle, &settings, nullptr);
    (void)KorStopAdapter(handle);
    return status;
}
