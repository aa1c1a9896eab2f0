// The FCoE test of the engine that families install in their feature slot: FCoE frames sent
// without their FC CRC must come back with the CRC the adapter inserted, on the receive queue
// the adapter's FCoE redirector picks from the frame's exchange id.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_family_traits.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

// Sends FCoE frames through loopback and checks that each one returns on the queue of its exchange
// with the right FC CRC behind it. The entry point starts the adapter, turns filtering on,
// allocates the buffers and picks the modes from the MAC type's traits; _BrunFcoeMode then runs
// two sub-passes of 1,000 frames, each built, sent and checked by _BrunFcoeFrame. The node's
// packet header list is shared state: it is cleared for every frame and again at the end.
constexpr uint32_t kFcoeQueues = 8;
// Frame j uses exchange j % 7: frames 0 to 6 use 0 to 6 and frame 7 starts again at 0, so exchange
// 7 does not occur although eight queues are selected.
constexpr uint32_t kExchanges = 7;
constexpr uint32_t kFramesPerSubPass = 1000;
constexpr uint32_t kFcoeReceivePollMs = 200;
constexpr uint32_t kExchangeContext = 0x800000;  // F_CTL: the frame comes from the exchange's responder
constexpr uint32_t kFcTypeAndControlAt = 40;     // TYPE and F_CTL in the FCoE record
constexpr uint32_t kOxIdAt = 48;
constexpr uint32_t kRxIdAt = 50;
constexpr uint32_t kTrailerBytes = 8;  // FC CRC, EOF and three reserved bytes
constexpr uint32_t kFcCrcBytes = 4;
constexpr uint32_t kMinFcoeFrame = 9;
constexpr uint32_t kPacketContextSize = 128;  // the first field of the adapter's packet context
constexpr uint64_t kAltSofFormat = 0xFF170001;
constexpr uint64_t kSofFormat = 0xFF0B0001;

// The mode decides which id field carries the exchange in the second sub-pass: OX_ID for the
// default mode, RX_ID for the other two. Legacy differs from RX_ID only in that the caller
// switches the adapter to legacy mode first.
enum BRUN_FCOE_MODE { BRUN_FCOE_DEFAULT, BRUN_FCOE_LEGACY, BRUN_FCOE_RX_ID };

// The three buffers are allocated and freed by the entry point. Packet keeps the whole built
// frame, Tx the shortened copy that is sent, and Rx what came back.
struct BRUN_FCOE_RUN {
    uint8_t* Tx;
    uint8_t* Rx;
    uint8_t* Packet;
};

// The FCoE record of frame `j` of a sub-pass: exchange `x` in OX_ID, or in RX_ID where the mode
// steers the second sub-pass by it; the frame goes out without its FC CRC.
bool _BrunPushFcoeRecord(BRUN_ADAPTER_NODE* node, uint32_t subPass, BRUN_FCOE_MODE mode, uint32_t x) {
    (void)BrunClearPacketHeaders(node);
    // The list was just cleared, so the frame is built from this record alone. Null is reported by
    // the caller as KOR_NOT_ENOUGH_SPACE.
    BRUN_PACKET_HEADER* r = BrunAddPacketHeader(node, subPass == 0 ? BRUN_HEADER_FCOE_ALT_SOF : BRUN_HEADER_FCOE);
    if (r == nullptr) {
        return false;
    }
    uint32_t control = BrunGet32(r->header + kFcTypeAndControlAt);
    // The bit is set in sub-pass 0 (frame from the responder) and cleared in sub-pass 1 (frame
    // from the originator), whatever the record's default holds.
    control = subPass == 0 ? control | kExchangeContext : control & ~kExchangeContext;
    BrunSet32(r->header + kFcTypeAndControlAt, control);
    const uint32_t at = subPass == 1 && mode != BRUN_FCOE_DEFAULT ? kRxIdAt : kOxIdAt;
    // The exchange is ORed into the id already in the record, so it fills only the low three bits
    // and the higher ones stay. The id's low bits equal x only if they were zero before.
    BrunSet16(r->header + at, (uint16_t)(BrunGet16(r->header + at) | x));
    r->options[BRUN_OPT_L2_APPEND_CRC] = 0;
    r->options[BRUN_OPT_L2_OPTION2] = 0;
    return true;
}

KOR_STATUS _BrunFcoeFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t subPass, BRUN_FCOE_MODE mode,
                          uint32_t j, BRUN_FCOE_RUN* run) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t x = j % kExchanges;
    p->PacketFormat = subPass == 0 ? kAltSofFormat : kSofFormat;
    if (!_BrunPushFcoeRecord(node, subPass, mode, x)) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    BRUN_PACKET_PARAMETERS packet = {};
    packet.PacketFormat = p->PacketFormat;
    packet.PacketSize = p->PacketSize;
    uint32_t crc = 0;
    const uint32_t length = _BrunBuildFcoePacket(node, &packet, &crc, run->Packet);
    // The lower limit keeps the subtraction of the trailer below from wrapping (9 - 8 leaves 1
    // byte); the upper one keeps the copy inside Tx.
    if (length < kMinFcoeFrame || length > BRUN_PACKET_BUFFER_SIZE) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid TxPacketLength\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    const uint32_t context = kPacketContextSize;
    memcpy(_KorGetAdapterFromHandle(handle)->AdapterSettings, &context, sizeof(context));
    // A built frame of 1008 bytes goes out as 1000, without CRC, EOF and reserved bytes.
    const uint32_t sent = length - kTrailerBytes;
    memcpy(run->Tx, run->Packet, sent);
    // Confirmation is forced for this send only. The caller's setting is put back before the
    // status is looked at, so a failed send restores it too.
    const bool confirmed = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = true;
    KOR_STATUS status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), run->Tx, sent, nullptr);
    p->ConfirmEveryTransmit = confirmed;
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint64_t statusWord[2] = {};
    // The frame is awaited on queue x alone, so one steered to another queue counts as not
    // received after 200 ms.
    if (_BrunTakeFrameForNode(node, p, x, kFcoeReceivePollMs, run->Rx, statusWord, nullptr) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunGenericTestFcoeTxRxFeatures: No packet received in FCoE Rx Filter Test.\n FCoE Redirector "
                      "did not forward to correct queue, or packet went to wrong queue.\n");
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    uint8_t expected[kFcCrcBytes];
    // The CRC is compared as big-endian bytes: 0x11223344 must arrive as 11 22 33 44, starting
    // right behind the last byte that was sent.
    BrunSetBe32(expected, crc);
    if (memcmp(run->Rx + sent, expected, kFcCrcBytes) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "\n_BrunGenericTestFcoeTxRxFeatures: Fcoe Crc does not match.\n");
        for (uint32_t i = 0; i < kFcCrcBytes; ++i) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "FcCrcExpected[%d]=%02X, RxBuffer[%d+%d]=%02X\n", i, expected[i], sent, i,
                          run->Rx[sent + i]);
        }
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunFcoeMode(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, BRUN_FCOE_MODE mode, volatile uint32_t* stop,
                         BRUN_FCOE_RUN* run) {
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    for (uint32_t subPass = 0; subPass < 2; ++subPass) {
        for (uint32_t j = 0; j < kFramesPerSubPass; ++j) {
            // A stop is no failure. It is looked at before each frame, so at most the frame in
            // progress is finished.
            if (*stop != 0) {
                return KOR_SUCCESS;
            }
            const KOR_STATUS status = _BrunFcoeFrame(node, p, subPass, mode, j, run);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunGenericTestFcoeTxRxFeatures(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid Adapter Node\n");
        return KOR_INVALID_PARAMETER;
    }
    if (parameters == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid TxRx Parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    // Without a caller's flag this one stays 0 and the test runs to its end.
    volatile uint32_t localStop = 0;
    if (stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Event not provided\n");
        stop = &localStop;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    node->TestState = BRUN_STATE_BUSY;
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 0);
    // A failed start can return directly: filtering is not on yet and no buffer is allocated, so
    // the cleanup at the end is not needed.
    KOR_STATUS status = _BrunStartAdapterForTest(node, p, linkSettings, 1);
    if (status != KOR_SUCCESS) {
        node->TestState = BRUN_STATE_IDLE;
        return status;
    }
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting FCoE test\n");
    for (uint32_t q = 0; q < kFcoeQueues; ++q) {
        (void)KorSetCurrentRxQueue(handle, q);
    }
    // The result is judged only after the allocations, so that a failure here passes through the
    // same cleanup as every later one.
    const KOR_STATUS filtering = KorEnableRxFcoeFiltering(handle, true);
    BRUN_FCOE_RUN run = {};
    // Each allocation is tried only if the one before succeeded, so a null Packet stands for a
    // failure of any of the three.
    run.Tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    run.Rx = run.Tx != nullptr ? static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE)) : nullptr;
    run.Packet = run.Rx != nullptr ? static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE)) : nullptr;
    if (run.Packet == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, run.Tx == nullptr   ? "ERROR: Failed to allocate TX packet buffer\n"
                                        : run.Rx == nullptr ? "ERROR: Failed to allocate RX buffer\n"
                                                            : "ERROR: Failed to allocate packet buffer\n");
        status = KOR_NOT_ENOUGH_SPACE;
    } else if (filtering != KOR_SUCCESS) {
        status = filtering;
    } else {
        memset(run.Tx, 0, BRUN_PACKET_BUFFER_SIZE);
        const KOR_MAC_TYPE macType = KorGetMacType(handle);
        if (_BrunMacTypeHasTrait(macType, BRUN_MAC_TRAIT_FCOE_LEGACY_MODE)) {
            const bool withDefault = _KorGetAdapterFromHandle(handle)->FcoeDefaultMode != 0;
            (void)KorSetFcoeLegacyMode(handle, true);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing FCoE in LEGACY mode.");
            status = _BrunFcoeMode(node, p, BRUN_FCOE_LEGACY, stop, &run);
            // After a stop in legacy mode the status is still success, so the default mode is
            // entered too, but it returns at its first look at the flag.
            if (status == KOR_SUCCESS && withDefault) {
                (void)KorSetFcoeLegacyMode(handle, false);
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing FCoE in default mode.");
                status = _BrunFcoeMode(node, p, BRUN_FCOE_DEFAULT, stop, &run);
            }
        } else {
            const bool defaultOnly = _BrunMacTypeHasTrait(macType, BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY);
            status = _BrunFcoeMode(node, p, defaultOnly ? BRUN_FCOE_DEFAULT : BRUN_FCOE_RX_ID, stop, &run);
        }
    }
    node->TestState = BRUN_STATE_IDLE;
    // Starts at 1: queue 0 is not disabled or freed here.
    for (uint32_t q = 1; q < kFcoeQueues; ++q) {
        (void)KorDisableReceiveQueue(handle, q);  // disabled first, so that the free is not refused
        (void)KorFreeReceiveResourcesPerQueue(handle, q);
    }
    (void)KorEnableRxFcoeFiltering(handle, false);
    (void)BrunClearPacketHeaders(node);
    KOR_FREE(run.Tx);
    KOR_FREE(run.Rx);
    KOR_FREE(run.Packet);
    return status;
}
