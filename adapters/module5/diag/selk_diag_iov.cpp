// The 40-gigabit SR-IOV tests (selk_diag_iov.h).
#include "selk_diag_iov.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_private_ops.h"
#include "selk_i.h"
#include "selk_i_link.h"
#include "selk_i_txrx.h"
#include "selk_i_vf.h"

namespace {

constexpr uint32_t kTraceIov = 0x100000;
constexpr uint8_t kMailboxMessage[] = {0x01, 0x02, 0x03, 0x05, 0x08, 0x0D, 0x15, 0x22, 0x37, 0x59};
constexpr uint16_t kMessageBufferBytes = 256;

// Compares a received message with the test message.
bool _BrunSelkIsTestMessage(const uint8_t* message, uint16_t length) {
    return length == sizeof(kMailboxMessage) && memcmp(message, kMailboxMessage, sizeof(kMailboxMessage)) == 0;
}

}  // namespace

namespace {

// The ten bytes from the VF to the PF and back; false (the failure logged) when a message does
// not arrive whole.
bool _BrunSelkMailboxExchange(KOR_ADAPTER_HANDLE pf, KOR_VF_OBJECT* vf, uint32_t vfNumber) {
    uint8_t message[kMessageBufferBytes] = {};
    uint16_t length = sizeof(message);
    if (_KorVfSendMessageToPf(vf, kMailboxMessage, sizeof(kMailboxMessage)) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: failed to send message from VF to PF\n");
        return false;
    }
    if (_KorPfReceiveMessageFromVf(pf, message, &length) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: PF failed to receive message from VF\n");
        return false;
    }
    if (!_BrunSelkIsTestMessage(message, length)) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: Incorrect message received from VF\n");
        return false;
    }
    memset(message, 0, sizeof(message));
    length = sizeof(message);
    if (_KorPfSendMessageToVf(pf, vfNumber, kMailboxMessage, sizeof(kMailboxMessage)) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: failed to send message from PF to VF\n");
        return false;
    }
    if (_KorVfReceiveMessageFromPf(vf, message, &length) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: VF failed to receive message from PF\n");
        return false;
    }
    if (!_BrunSelkIsTestMessage(message, length)) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: Incorrect message received from PF\n");
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _BrunSelkTestIovMailbox(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VF_OBJECT* vf = nullptr;
    const KOR_STATUS created = _KorVfInitializeAdapter(node->AdapterHandle, 0, &vf, BRUN_SELK_VIRTUAL_ADAPTER_FLAGS);
    if (created != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: failed to initialize virtual adapter\n");
        _KorFreeVfObject(vf);
        return BRUN_STATUS_IOV_FAILED;
    }
    bool failed = !_BrunSelkMailboxExchange(node->AdapterHandle, vf, 0);
    if (_KorVfReleaseAdapter(vf) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: failed to release virtual adapter\n");
        failed = true;
    }
    return failed ? BRUN_STATUS_IOV_FAILED : KOR_SUCCESS;
}

KOR_STATUS _BrunSelkTestIovMailboxWithVf(BRUN_ADAPTER_NODE* pf, BRUN_ADAPTER_NODE* vf, volatile uint32_t*,
                                         uint8_t enable) {
    if (pf == nullptr || vf == nullptr || enable == 0) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(vf->AdapterHandle);
    if (context == nullptr || context->VfObject == nullptr || context->VfObject->ModuleData == nullptr ||
        context->VfParent != pf->AdapterHandle) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestIovMailbox: the node is no virtual function of this adapter\n");
        return BRUN_STATUS_IOV_FAILED;
    }
    const auto* record = static_cast<const KOR_SELK_VF*>(context->VfObject->ModuleData);
    return _BrunSelkMailboxExchange(pf->AdapterHandle, context->VfObject, record->Hw->VfNumber) ? KOR_SUCCESS
                                                                                               : BRUN_STATUS_IOV_FAILED;
}

namespace {

constexpr uint32_t kVfToVfPackets = 8;
constexpr uint32_t kVfToVfBufferBytes = 16384;
constexpr uint32_t kVfToVfWaitMs = 200;
constexpr uint32_t kVfToVfPollMs = 10;
// The packets: to the receiving VF, from AB-CD-EF-AB-CD-EF, of a local experimental ethertype,
// the eight data bytes, then the packet's number in every byte; 64 bytes longer each.
constexpr uint8_t kVfToVfSource[6] = {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF};
constexpr uint8_t kVfToVfData[8] = {0x01, 0x01, 0x02, 0x03, 0x05, 0x08, 0x0D, 0x15};
constexpr uint16_t kVfToVfEthertype = 0x88B5;
constexpr uint32_t kVfToVfFirstLength = 64;
constexpr uint32_t kVfToVfLengthStep = 64;

uint32_t _BrunSelkBuildVfPacket(const uint8_t* destination, uint32_t index, uint8_t* frame) {
    const uint32_t length = kVfToVfFirstLength + index * kVfToVfLengthStep;
    memset(frame, (int)index, length);
    memcpy(frame, destination, 6);
    memcpy(frame + 6, kVfToVfSource, sizeof(kVfToVfSource));
    frame[12] = (uint8_t)(kVfToVfEthertype >> 8);
    frame[13] = (uint8_t)kVfToVfEthertype;
    memcpy(frame + 14, kVfToVfData, sizeof(kVfToVfData));
    return length;
}

// The packets' round: sent on `tx`, each received on `rx` with its length and bytes.
KOR_STATUS _BrunSelkVfToVfRound(KOR_ADAPTER_HANDLE h, uint32_t tx, uint32_t rx, const uint8_t* destination,
                                uint8_t* const* sent, uint8_t* const* received) {
    uint32_t lengths[kVfToVfPackets] = {};
    for (uint32_t i = 0; i < kVfToVfPackets; ++i) {
        lengths[i] = _BrunSelkBuildVfPacket(destination, i, sent[i]);
        // No options: one frame, ended in its descriptor.
        if (KorTransmitDataAndConfirmOnQueue(h, tx, sent[i], lengths[i], 0, nullptr) != KOR_SUCCESS) {
            KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: Failed to send packet #%u using TQ:%u", i, tx);
            break;
        }
    }
    uint32_t count = 0;
    for (uint32_t waited = 0;; waited += kVfToVfPollMs) {
        if (KorGetReceiveResourceCountOnQueue(h, rx, &count) != KOR_SUCCESS) {
            count = 0;
        }
        if (count >= kVfToVfPackets || waited >= kVfToVfWaitMs) {
            break;
        }
        KorDelayMilliseconds(kVfToVfPollMs);
    }
    if (count == 0) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: No packet received \n");
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    if (count != kVfToVfPackets) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: Incorrect number of packets received\n");
        return BRUN_STATUS_IOV_FAILED;
    }
    for (uint32_t i = 0; i < kVfToVfPackets; ++i) {
        uint32_t length = kVfToVfBufferBytes;
        uint32_t info = 0;
        if (KorReceiveDataOnQueue(h, rx, received[i], &length, &info) != KOR_SUCCESS || length != lengths[i]) {
            KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: Incorrect received packet length\n");
            return BRUN_STATUS_IOV_FAILED;
        }
    }
    // Each packet whole, not only its first bytes (the addresses): its data and length differ.
    for (uint32_t i = 0; i < kVfToVfPackets; ++i) {
        if (memcmp(sent[i], received[i], lengths[i]) != 0) {
            KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: Incorrect packet data received\n");
            return BRUN_STATUS_IOV_FAILED;
        }
    }
    return KOR_SUCCESS;
}

// Opens a virtual adapter (null when it cannot be opened, the generic object freed).
KOR_VF_OBJECT* _BrunSelkOpenVf(KOR_ADAPTER_HANDLE h, uint32_t n) {
    KOR_VF_OBJECT* vf = nullptr;
    if (_KorVfInitializeAdapter(h, n, &vf, BRUN_SELK_VIRTUAL_ADAPTER_FLAGS) != KOR_SUCCESS) {
        _KorFreeVfObject(vf);
        return nullptr;
    }
    return vf;
}

}  // namespace

KOR_STATUS _BrunSelkTestVfToVfCommunication(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    // The queues' contexts live in the host memory cache of the started adapter.
    if (adapter == nullptr || KorGetLinkSettings(h, &settings) != KOR_SUCCESS || KorStartAdapter(h) != KOR_SUCCESS ||
        !_KorSelkSetLoopbackMode(adapter, KOR_SELK_LOOPBACK_MAC)) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: failed to set MAC loopback\n");
        return BRUN_STATUS_IOV_FAILED;
    }
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VF_OBJECT* first = _BrunSelkOpenVf(h, 1);
    KOR_VF_OBJECT* second = first != nullptr ? _BrunSelkOpenVf(h, 2) : nullptr;
    uint32_t tx = 0;
    uint32_t rx = 0;
    if (first == nullptr) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: failed to initialize virtual adapter #1\n");
        status = BRUN_STATUS_IOV_FAILED;
    } else if (second == nullptr) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: failed to initialize virtual adapter #2\n");
        status = BRUN_STATUS_IOV_FAILED;
    } else if (_KorVfGetCurrentTxQueue(first, &tx) != KOR_SUCCESS ||
               _KorVfGetCurrentRxQueue(second, &rx) != KOR_SUCCESS) {
        status = BRUN_STATUS_IOV_FAILED;
    } else if (tx == rx) {
        KorDebugPrint(kTraceIov,
                      "_BrunSelkTestVfToVfCommunication: Transmit and receive queues belong to the same QP!\n");
        status = BRUN_STATUS_IOV_FAILED;
    }
    uint8_t* sent[kVfToVfPackets] = {};
    uint8_t* received[kVfToVfPackets] = {};
    if (status == KOR_SUCCESS) {
        for (uint32_t i = 0; i < kVfToVfPackets; ++i) {
            sent[i] = static_cast<uint8_t*>(KOR_ALLOCATE(kVfToVfBufferBytes));
            received[i] = static_cast<uint8_t*>(KOR_ALLOCATE(kVfToVfBufferBytes));
            if (sent[i] == nullptr || received[i] == nullptr) {
                status = BRUN_STATUS_IOV_FAILED;
            }
        }
    }
    // The PF's rings of the two VF queues are built when the queues are selected; the adapter's
    // own queues are selected again afterwards and the VF queues' rings given back.
    const uint32_t currentTx = KorGetCurrentTxQueue(h);
    const uint32_t currentRx = KorGetCurrentRxQueue(h);
    if (status == KOR_SUCCESS) {
        const KOR_STATUS txSet = KorSetCurrentTxQueue(h, tx);
        const KOR_STATUS rxSet = txSet == KOR_SUCCESS ? KorSetCurrentRxQueue(h, rx) : KOR_SUCCESS;
        if (txSet != KOR_SUCCESS || rxSet != KOR_SUCCESS) {
            KorDebugPrint(kTraceIov,
                          "_BrunSelkTestVfToVfCommunication: failed to set up the VF queues (0x%08X 0x%08X)\n", txSet,
                          rxSet);
            status = BRUN_STATUS_IOV_FAILED;
        }
    }
    if (status == KOR_SUCCESS) {
        const auto* receiver = static_cast<const KOR_SELK_VF*>(second->ModuleData);
        status = _BrunSelkVfToVfRound(h, tx, rx, receiver->Mac, sent, received);
    }
    for (uint32_t i = 0; i < kVfToVfPackets; ++i) {
        KOR_FREE(sent[i]);
        KOR_FREE(received[i]);
    }
    if (first != nullptr && _KorVfReleaseAdapter(first) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunSelkTestVfToVfCommunication: failed to release virtual adapter\n");
        status = BRUN_STATUS_IOV_FAILED;
    }
    if (second != nullptr && _KorVfReleaseAdapter(second) != KOR_SUCCESS) {
        KorDebugPrint(kTraceIov, "_BrunGenericTestVfToVfCommunication: failed to release virtual adapter\n");
        status = BRUN_STATUS_IOV_FAILED;
    }
    (void)KorSetCurrentTxQueue(h, currentTx);
    (void)KorSetCurrentRxQueue(h, currentRx);
    if (tx != currentTx && tx != 0) {
        (void)_KorSelkFreeTransmitResourcesPerQueue(adapter, tx);
    }
    if (rx != currentRx && rx != 0) {
        (void)_KorSelkFreeReceiveQueue(adapter, rx);
    }
    return status;
}

KOR_STATUS _BrunSelkTestIov(BRUN_ADAPTER_NODE* node, volatile uint32_t*) { return _BrunSelkTestIovMailbox(node); }

void _BrunSelkInstallIovTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncTestIov = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestIov);
    // The engine's IOV test runs the exchange with a VF it opened as a node of its own.
    slots.BrunFuncTestIovMailbox = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestIovMailboxWithVf);
}
