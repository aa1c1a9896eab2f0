// Two adapter nodes of one host, cabled to each other, play sender and responder in one
// thread: the sender sends a test packet, the responder receives it and sends it back as the
// responder loop would, and the sender receives and checks it; the peer form runs this at every
// link speed both adapters support.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t BRUN_LINK_BOTH_ATTEMPTS = 3;
constexpr uint32_t BRUN_PEER_PASSES = 5;
constexpr uint32_t BRUN_PEER_RETRY_WAIT_MS = 2000;
constexpr uint32_t BRUN_LINK_SETTINGS_SIZE = 36;
constexpr uint32_t BRUN_SAME_DEVICE_LOOPBACK = 4;
constexpr KOR_STATUS BRUN_STATUS_NO_COMPATIBLE_PARTNER = 0xC86B701F;
constexpr KOR_STATUS BRUN_STATUS_TRANSMIT_TIMED_OUT = 0xC86A2024;

bool _BrunIsLimited(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

// The link speeds of the peer test, in the order tried.
struct BRUN_PEER_SPEED {
    const char* Line;
    uint32_t Capability;
    uint64_t Packets;
    uint32_t TestState;
};
constexpr BRUN_PEER_SPEED BRUN_PEER_SPEEDS[] = {
    {"Link 10mbit entered for testing\n", 0x2, 500, 8},
    {"Link 100mbit entered for testing\n", 0x8, 5000, 9},
    {"Link 1 gbit entered for testing\n", 0x20, 15000, 10},
    {"Link 2.5 gbit entered for testing\n", 0x400, 15000, 11},
    {"Link 5 gbit entered for testing\n", 0x800, 15000, 12},
    {"Link 10 gbit entered for testing\n", 0x80, 15000, 13},
    {"Link 20 gbit entered for testing\n", 0x100, 15000, 14},
    {"Link 25 gbit entered for testing\n", 0x1000, 15000, 15},
    {"Link 40 gbit entered for testing\n", 0x200, 15000, 16},
    {"Link 50 gbit entered for testing\n", 0x2000, 15000, 17},
    {"Link 100 gbit entered for testing\n", 0x4000, 15000, 18},
    {"Link 200 gbit entered for testing\n", 0x8000, 15000, 0},
};
constexpr uint32_t BRUN_PEER_SPEED_COUNT = sizeof(BRUN_PEER_SPEEDS) / sizeof(BRUN_PEER_SPEEDS[0]);

uint8_t* _BrunDualBuffer() {
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer != nullptr) {
        memset(buffer, 0, BRUN_PACKET_BUFFER_SIZE);
    }
    return buffer;
}

bool _BrunRetriable(KOR_STATUS status) {
    return status == BRUN_STATUS_PACKET_NOT_RECEIVED || status == BRUN_STATUS_ADAPTER_HAS_NO_LINK ||
           status == BRUN_STATUS_TRANSMIT_TIMED_OUT;
}

// One packet on the node's current receive queue; `failure` is logged when none comes.
KOR_STATUS _BrunDualReceive(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, uint8_t* buffer, uint32_t* length,
                            const char* failure) {
    *length = BRUN_PACKET_BUFFER_SIZE;
    const KOR_STATUS status = _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(node->AdapterHandle), buffer,
                                                           length, nullptr, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "%s", failure);
    }
    return status;
}

// One cycle: the sender's packet out, the responder's echo back, the check. 0 or the status
// that ends the test.
KOR_STATUS _BrunDualCycle(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder, BRUN_TXRX_PARAMETERS* p,
                          uint8_t* packet, uint32_t length, uint8_t* echo, uint8_t* back, uint32_t* txQueue) {
    const KOR_ADAPTER_HANDLE sh = sender->AdapterHandle;
    const KOR_ADAPTER_HANDLE rh = responder->AdapterHandle;
    if (p->TxQueueNumber == BRUN_ROTATE_QUEUES) {
        _BrunSelectTestQueue(sender, p, 1);
        *txQueue = KorGetCurrentTxQueue(sh);
    }
    KOR_STATUS status = _BrunSendOnePacket(sender, p, *txQueue, packet, length, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm failed code %08x, %s\n", status,
                      KorGetStatusCodeText(status));
        return status;
    }
    if (p->RestrictToExpectedSource) {
        memcpy(p->ExpectedSourceAddress, sender->MacAddress, 6);
    }
    uint32_t echoLength = 0;
    status = _BrunDualReceive(responder, p, echo, &echoLength, "Packet was sent but was not received by responder\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (!p->SmartEchoDisabled) {
        memcpy(echo, echo + 6, 6);
        memcpy(echo + 6, responder->MacAddress, 6);
    }
    const uint32_t responderQueue = KorGetCurrentTxQueue(rh);
    status = _BrunSendOnePacket(responder, p, responderQueue, echo, echoLength, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Responder was unable to transmit on queue %d failed code %08x, %s\n",
                      responderQueue, status, KorGetStatusCodeText(status));
        return status;
    }
    if (p->RestrictToExpectedSource && !p->SmartEchoDisabled) {
        memcpy(p->ExpectedSourceAddress, responder->MacAddress, 6);
    }
    uint32_t backLength = 0;
    status = _BrunDualReceive(sender, p, back, &backLength, "Packet was not received from the responder\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (p->VerifyReceiveData &&
        !_BrunValidatePacketData(sender, back, backLength, packet, length, p->PacketVerifyPercentage)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Packet was received but failed verification (corrupted)\n");
        if (!p->ContinueAfterVerifyError) {
            return BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunGenericTestDualAdapterSenderResponder(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder,
                                                      BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                                      uint16_t payloadLength, const uint8_t* payload,
                                                      volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "_BrunGenericTestDualAdapterSenderResponder");
    if (sender == nullptr || responder == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    (void)_BrunStartAdapterForTest(sender, p, linkSettings, 1);
    (void)_BrunStartAdapterForTest(responder, p, linkSettings, 1);
    if (p->ClearStatsCounts) {
        (void)BrunResetStatistics(sender);
        (void)BrunResetStatistics(responder);
    }
    _BrunSelectTestQueue(sender, p, 1);
    _BrunSelectTestQueue(sender, p, 0);
    uint32_t txQueue = KorGetCurrentTxQueue(sender->AdapterHandle);
    sender->TestState = BRUN_STATE_LINK_TEST;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_BrunPollForValidLinkState(sender, stop, 0, p->IgnoreLinkStatus) ||
        !_BrunPollForValidLinkState(responder, stop, 0, p->IgnoreLinkStatus)) {
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "Test did not start because one of the adapters did not have link - returning 0x%x\n", status);
        return status;
    }
    uint8_t* packet = _BrunDualBuffer();
    uint8_t* echo = _BrunDualBuffer();
    uint8_t* back = _BrunDualBuffer();
    _BrunDetermineAndRunTxRxCallback(sender);
    BRUN_TEST_STATISTICS& s = sender->TestStatistics;
    const uint64_t sentBaseline = s.PacketsSent;
    const uint64_t receivedBaseline = s.PacketsReceived;
    sender->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    if (*stop == BRUN_STOP || packet == nullptr || echo == nullptr || back == nullptr) {
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    } else {
        uint32_t index = 0;
        uint32_t length = 0;
        bool built = false;
        for (;;) {
            if (!built || p->GenerateRandomPacketData || p->GenerateRandomPayloadData || p->GenerateRandomPacketSize) {
                (void)_BruNsetIpSec(sender, p, index++);
                length = _BrunBuildTestFrame(sender, p, responder->MacAddress, payloadLength, payload, packet);
                built = true;
            }
            if (length == 0) {
                status = BRUN_STATUS_PACKET_NOT_SENT;
                break;
            }
            status = _BrunDualCycle(sender, responder, p, packet, length, echo, back, &txQueue);
            if (status != KOR_SUCCESS) {
                break;
            }
            const bool receiveDone =
                !_BrunIsLimited(p->PacketsToReceive) || s.PacketsReceived - receivedBaseline >= p->PacketsToReceive;
            const bool sendDone = _BrunIsLimited(p->PacketsToSend) && s.PacketsSent - sentBaseline >= p->PacketsToSend;
            if ((receiveDone && sendDone) || *stop == BRUN_STOP) {
                break;
            }
        }
    }
    KOR_FREE(packet);
    KOR_FREE(echo);
    KOR_FREE(back);
    (void)KorStopAdapter(sender->AdapterHandle);
    (void)KorStopAdapter(responder->AdapterHandle);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestDualAdapterSenderResponder returning 0x%08x!\n", status);
    return status;
}

KOR_STATUS BrunTestDualAdapterSenderResponder(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder,
                                              BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                              uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    return _BrunGenericTestDualAdapterSenderResponder(sender, responder, parameters, linkSettings, payloadLength,
                                                      payload, stop);
}

bool _BrunLinkBothAdapters(BRUN_ADAPTER_NODE* first, BRUN_ADAPTER_NODE* second, KOR_LINK_SETTINGS* linkSettings,
                           volatile uint32_t* stop) {
    if (first == nullptr || second == nullptr || stop == nullptr) {
        return false;
    }
    for (uint32_t attempt = 0; attempt < BRUN_LINK_BOTH_ATTEMPTS && *stop != BRUN_STOP; attempt++) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting both adapters\n");
        (void)KorResetAdapter(first->AdapterHandle);
        (void)KorResetAdapter(second->AdapterHandle);
        (void)KorResetLink(first->AdapterHandle, linkSettings, nullptr);
        (void)KorResetLink(second->AdapterHandle, linkSettings, nullptr);
        if (BrunWaitForValidLink(first, stop, 0) && BrunWaitForValidLink(second, stop, 0)) {
            return true;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Could not link at speed %d... resetting and retrying - previous link attempts %d\n",
                      linkSettings != nullptr ? BRUN_LINK_ADVERTISED_SPEED_DUPLEX(*linkSettings) : 0, attempt);
    }
    return false;
}

KOR_STATUS _BrunGenericTestPeerSenderResponder(BRUN_ADAPTER_NODE* sender, BRUN_ADAPTER_NODE* responder,
                                               BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "_BrunGenericTestPeerSenderResponder");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering peer sender responder test. Pass = %d\n", 0);
    if (sender == nullptr || responder == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_SETTINGS settings = {};
    settings.Size = BRUN_LINK_SETTINGS_SIZE;
    BRUN_LINK_AUTONEG_ENABLED(settings) = 1;
    const bool sameDevice = sender->Location.Bus == responder->Location.Bus &&
                            (sender->Location.DeviceFunction >> 3) == (responder->Location.DeviceFunction >> 3);
    if (sameDevice &&
        _BrunMacTypeHasTrait(KorGetMacType(sender->AdapterHandle), BRUN_MAC_TRAIT_SAME_DEVICE_PEER_LOOPBACK)) {
        BRUN_LINK_LOOPBACK_MODE(settings) = BRUN_SAME_DEVICE_LOOPBACK;
    }
    uint32_t first = 0;
    uint32_t second = 0;
    KOR_STATUS read = KorGetLinkCapabilities(sender->AdapterHandle, &first);
    if (read == KOR_SUCCESS) {
        read = KorGetLinkCapabilities(responder->AdapterHandle, &second);
    }
    if (read != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Get Link Capabilities failed - %s.\n", KorGetStatusCodeText(read));
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Link Capabilities: 0x%08x, 0x%08x\n", first, second);
    const uint32_t common = first & second;
    for (const BRUN_PEER_SPEED& speed : BRUN_PEER_SPEEDS) {
        if ((common & speed.Capability) != 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", speed.Line);
        }
    }
    parameters->DontResetAdapter = 1;
    parameters->DontStartAdapter = 1;
    parameters->ClearStatsCounts = 1;
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t tried = 0;
    for (uint32_t index = 0; index < BRUN_PEER_SPEED_COUNT; index++) {
        const BRUN_PEER_SPEED& speed = BRUN_PEER_SPEEDS[index];
        if (*stop == BRUN_STOP) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Breaking due to user hitting escape - pass %d\n", index);
            break;
        }
        if ((common & speed.Capability) == 0) {
            continue;
        }
        tried++;
        parameters->PacketsToSend = speed.Packets;
        BRUN_LINK_ADVERTISED_SPEED_DUPLEX(settings) = speed.Capability;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Linking at speed %d (0=10, 1=100, 2=1gb, 3=10gb)\n", index);
        for (uint32_t pass = 0; pass < BRUN_PEER_PASSES && *stop != BRUN_STOP; pass++) {
            sender->TestState = speed.TestState;
            const bool linked = _BrunLinkBothAdapters(sender, responder, &settings, stop);
            const bool valid = _BrunCheckForValidLinkState(sender);
            KOR_LINK_STATE state = {};
            state.Size = sizeof(state);
            if (KorGetLinkState(sender->AdapterHandle, reinterpret_cast<uint32_t*>(&state)) != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_FAILURE, "Could not get link state.");
                status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
                continue;
            }
            if (!linked || !valid) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Breaking out due to no link\n");
                status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
                continue;
            }
            if (state.Speed != speed.Capability) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Link speed was not changed");
                status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
                continue;
            }
            if (pass != 0) {
                KorDelayMilliseconds(BRUN_PEER_RETRY_WAIT_MS);
            }
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Calling BrunTestDualAdapterSenderResponder\n");
            sender->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
            status =
                _BrunGenericTestDualAdapterSenderResponder(sender, responder, parameters, nullptr, 0, nullptr, stop);
            if (_BrunRetriable(status)) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Error: %s on pass %d. Retrying....\n", KorGetStatusCodeText(status),
                              pass);
                continue;
            }
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Error: %s on pass %d. breaking and ending test...\n",
                              KorGetStatusCodeText(status), pass);
            }
            break;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Pass %d of BrunTestDualAdapterSenderResponder returned code 0x%08x %s\n",
                      index, status, KorGetStatusCodeText(status));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if (tried == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "The test was unable to run. No link speeds were in common on the two adapters.\n");
        return BRUN_STATUS_NO_COMPATIBLE_PARTNER;
    }
    return status;
}
