// The receive-side coalescing test of the engine: three TCP flows are cut into the segments a
// sender would make, the segments are sent interleaved, and with coalescing on the adapter must
// hand back frames that hold each flow's data whole.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kRscFlows = 3;
constexpr uint32_t kRscSourceBytes = 1800;
constexpr uint32_t kRscFlowByte = 29;      // the low byte of the source address tells the flows apart
constexpr uint32_t kRscComparedFrom = 55;  // the coalesced frame's data against its source's
constexpr uint32_t kRscReceiveRoom = 12272;
constexpr uint32_t kRscSettleMs = 1000;
constexpr uint32_t kRscEnable = 5;
constexpr uint32_t kRscDisable = 0;

struct BRUN_RSC_SOURCE {
    uint8_t* Packet = nullptr;
    uint8_t* Segments = nullptr;
    uint32_t* Lengths = nullptr;
    uint32_t Length = 0;
    uint32_t Count = 0;

    bool Allocate() {
        Packet = static_cast<uint8_t*>(KOR_ALLOCATE(kRscSourceBytes));
        Segments = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_SEGMENT_AREA_SIZE));
        Lengths = static_cast<uint32_t*>(KOR_ALLOCATE(BRUN_MAX_SEGMENTS * sizeof(uint32_t)));
        return Packet != nullptr && Segments != nullptr && Lengths != nullptr;
    }
    void Free() {
        KOR_FREE(Packet);
        KOR_FREE(Segments);
        KOR_FREE(Lengths);
        *this = BRUN_RSC_SOURCE();
    }
    // Where segment `index` starts in the segment area.
    uint32_t Offset(uint32_t index) const {
        uint32_t at = 0;
        for (uint32_t s = 0; s < index; ++s) {
            at += Lengths[s];
        }
        return at;
    }
};

// Builds flow k's source frame and its segments.
KOR_STATUS _BrunBuildRscSource(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t k, BRUN_RSC_SOURCE* source) {
    uint8_t* frame = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (frame == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(frame, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t length = _BrunBuildOffloadFrame(node, p, node->MacAddress, frame);
    if (length > kRscSourceBytes) {
        length = 0;
    }
    KOR_STATUS status = length != 0 ? KOR_SUCCESS : BRUN_STATUS_PACKET_FAILED_VALIDATION;
    if (status == KOR_SUCCESS) {
        if (kRscFlowByte < length) {
            frame[kRscFlowByte] = (uint8_t)(k + 2);
        }
        memcpy(source->Packet, frame, length);
        source->Length = length;
        status = _BrunBuildPacketSegments(node, source->Packet, length, source->Segments, BRUN_SEGMENT_AREA_SIZE,
                                          source->Lengths, BRUN_MAX_SEGMENTS, &source->Count);
    }
    KOR_FREE(frame);
    return status;
}

// Sends segment j of every flow in turn, as many rounds as the first flow has segments.
KOR_STATUS _BrunSendRscSegments(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const BRUN_RSC_SOURCE* sources) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint8_t confirmEvery = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = false;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t j = 0; j < sources[0].Count && status == KOR_SUCCESS; ++j) {
        for (uint32_t k = 0; k < kRscFlows && status == KOR_SUCCESS; ++k) {
            if (j >= sources[k].Count) {
                continue;
            }
            node->TestState = BRUN_STATE_BLAST;
            // Each segment is a whole frame: the options word stays the default (1), which a
            // family may read as the end of the frame; confirmation is off for the run.
            status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle),
                                        sources[k].Segments + sources[k].Offset(j), sources[k].Lengths[j], nullptr);
        }
    }
    p->ConfirmEveryTransmit = confirmEvery;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "RSC Offload: Transmit failed, exiting.\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "RSC Offload: Unable to transmit.\n");
    }
    return status;
}

// Receives what waits and judges each frame: a coalesced one must equal one of the sources
// from byte 55 on. The result follows the last frame.
KOR_STATUS _BrunReceiveRscFrames(BRUN_ADAPTER_NODE* node, const BRUN_RSC_SOURCE* sources, uint8_t* rx,
                                 uint32_t waiting) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t queue = KorGetCurrentRxQueue(handle);
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t i = 0; i < waiting; ++i) {
        // The written-back descriptor itself (the receive operation's last argument): the
        // coalesced count lies in its low word, which a family's status word need not carry.
        uint64_t descriptor[2] = {};
        uint32_t received = kRscReceiveRoom;
        const KOR_STATUS status = KorReceiveDataAndDescriptorOnQueue(handle, queue, rx, &received, nullptr, descriptor);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Descriptor value: %08X'%08X\n", (uint32_t)(descriptor[0] >> 32),
                      (uint32_t)descriptor[0]);
        if (status != KOR_SUCCESS) {
            result = status;
            continue;
        }
        if ((descriptor[0] & BRUN_RX_DESCRIPTOR_RSC_COUNT) == 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "RSC Offload: Packet received was not an RSC packet.\n");
            result = BRUN_STATUS_NO_RSC_PACKETS;
            continue;
        }
        bool matched = false;
        for (uint32_t k = 0; k < kRscFlows && !matched; ++k) {
            matched = _BrunValidatePacketDataFromOffset(node, sources[k].Packet, sources[k].Length, rx, received,
                                                        kRscComparedFrom);
        }
        if (!matched) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "RSC Offload: Received RSC packet did not match source packet as expected.\n");
            return BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "RSC Offload: Received RSC packet validated against source. PASS!\n");
        result = KOR_SUCCESS;
    }
    return result;
}

}  // namespace

KOR_STATUS _BrunGenericTestRscOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* /*stop*/) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting RSC Offload Test.\n");
    node->TestState = BRUN_STATE_BUSY;
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    (void)KorSetTxDescriptorType(handle, 0);
    (void)KorSetRxDescriptorType(handle, 1);
    KOR_STATUS status = _BrunStartAdapterForTest(node, p, linkSettings, 1);
    BRUN_RSC_SOURCE sources[kRscFlows];
    uint8_t* rx = nullptr;
    for (uint32_t k = 0; k < kRscFlows && status == KOR_SUCCESS; ++k) {
        status = sources[k].Allocate() ? _BrunBuildRscSource(node, p, k, &sources[k]) : KOR_NOT_ENOUGH_SPACE;
    }
    if (status == KOR_SUCCESS) {
        uint32_t total = 0;
        for (const BRUN_RSC_SOURCE& source : sources) {
            total += source.Count;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "RSC Offload: Sending packet segments. %d Segments created\n", total);
        status = _BrunSendRscSegments(node, p, sources);
    }
    if (status == KOR_SUCCESS) {
        (void)KorConfigureRsc(handle, 0, kRscEnable);
        KorDelayMilliseconds(kRscSettleMs);
        rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        uint32_t waiting = 0;
        (void)KorGetReceiveResourceCountOnQueue(handle, KorGetCurrentRxQueue(handle), &waiting);
        if (waiting == 0 || rx == nullptr) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "RSC Offload: No Packets Received or memory not allocated for receive buffer.\n");
            status = BRUN_STATUS_PACKET_NOT_RECEIVED;
        } else {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "RSC Offload: Transmit complete, receiving packets.\n");
            node->TestState = BRUN_STATE_RECEIVING;
            status = _BrunReceiveRscFrames(node, sources, rx, waiting);
        }
    }
    KOR_FREE(rx);
    for (BRUN_RSC_SOURCE& source : sources) {
        source.Free();
    }
    (void)KorSetOffloadMode(handle, 0);
    (void)KorConfigureRsc(handle, 0, kRscDisable);
    (void)KorStopAdapter(handle);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Exiting RSC Offload test with status %d.\n", status);
    return status;
}
