// The generic transmit test with the custom blast: the frames are loaded into the adapter's
// custom blast store once, built by the packet builder or from a frame file of hexadecimal digit
// pairs, and the hardware sends them again and again across the transmit queues while the
// blast counts what each queue reports sent.
#include <sys/stat.h>

#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t BRUN_ETHERNET_HEADER_LENGTH = 14;  // the smallest frame a file gives
constexpr uint32_t BRUN_BLAST_SETTLE_MS = 2;
constexpr uint32_t BRUN_BLAST_IDLE_WAIT_US = 5;  // a pass in which no queue reported anything
// The most frames one run loads into the custom blast store (a placeholder bound: the store's
// size is the adapter's; a run that asks for more is refused before anything is loaded).
constexpr uint64_t BRUN_CUSTOM_BLAST_PACKET_LIMIT = 65536;
constexpr uint8_t BRUN_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

typedef KOR_STATUS (*BRUN_CUSTOM_BLAST_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*,
                                             volatile uint32_t*);

// A frame file is outside input: only a regular file is read (a directory, a device or a pipe
// would hang the run or feed it endless bytes).
FILE* _BrunOpenFrameFile(const char* path) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestTransmit: %s is not a frame file\n",
                      path != nullptr ? path : "(none)");
        return nullptr;
    }
    return KorOpenFile(path, "r");
}

// Loads PacketsToSend frames: from the file when one is open, else as the builder makes them.
KOR_STATUS _BrunLoadBlastFrames(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* destination,
                                FILE* file, uint32_t headerLength, uint8_t* packet, uint8_t* data) {
    const uint32_t packetSize = p->PacketSize;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint64_t i = 0; i < p->PacketsToSend && status == KOR_SUCCESS; i++) {
        uint32_t bytes = 0;
        if (file != nullptr) {
            bytes = _BrunReadHexBytes(file, data, packetSize - headerLength);
            const uint32_t size = headerLength + bytes;
            p->PacketSize = size > BRUN_ETHERNET_HEADER_LENGTH ? size : BRUN_ETHERNET_HEADER_LENGTH;
        }
        const uint32_t length =
            _BrunBuildTestFrame(node, p, destination, bytes, file != nullptr ? data : nullptr, packet);
        status = length != 0 ? KorLoadCustomBlastPackets(node->AdapterHandle, packet, length) : KOR_INVALID_PARAMETER;
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Custom blast frame %llu could not be loaded: %08x\n",
                          (unsigned long long)i, status);
        }
    }
    p->PacketSize = packetSize;
    return status;
}

// Sizes the adapter's transmit rings and pool for the frames the run loads: PacketsToSend
// frames in slots of the largest frame it can build. A family without blast resources of its
// own (the slot is empty) keeps its store as it is.
KOR_STATUS _BrunAllocateBlastResources(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p) {
    uint32_t slotSize = p->PacketSize;
    if (p->GenerateRandomPacketSize != 0 && p->MaxRandomPacketSize > slotSize) {
        slotSize = p->MaxRandomPacketSize;
    }
    uint32_t descriptors = (uint32_t)p->PacketsToSend;
    const KOR_STATUS status = KorAllocateTxBlastResources(node->AdapterHandle, slotSize, &descriptors);
    if (status == KOR_NOT_IMPLEMENTED) {
        return KOR_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Custom blast resources for %u frames of %u bytes refused: %08x\n",
                      (uint32_t)p->PacketsToSend, slotSize, status);
    }
    return status;
}

// PacketCountLimit, when not 0, ends the blast once that many packets went out.
bool _BrunBlastDone(const BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, uint64_t baseline) {
    const uint64_t limit = p->PacketCountLimit;
    return limit != 0 && limit != BRUN_NO_PACKET_LIMIT && node->TestStatistics.PacketsSent - baseline >= limit;
}

}  // namespace

KOR_STATUS _BrunGenericTestTransmit(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, const uint8_t* destination, const char* path,
                                    volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const bool fromFile = (p->PacketFormat & 0xFFFF) == BRUN_PAYLOAD_PATTERN_FROM_DATA;
    const uint32_t headerLength = BrunGetPacketSteps()->GetDefaultHeaderLength(node, p);
    // Every length is checked before anything is loaded: the frame must hold its headers and
    // fit the frame buffer, and the count must be one the store can be asked for.
    if (p->PacketSize > BRUN_PACKET_BUFFER_SIZE || (fromFile && p->PacketSize < headerLength) ||
        p->PacketsToSend == 0 || p->PacketsToSend > BRUN_CUSTOM_BLAST_PACKET_LIMIT) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestTransmit: packet size %u or count %llu refused\n",
                      p->PacketSize, (unsigned long long)p->PacketsToSend);
        return KOR_INVALID_PARAMETER;
    }
    FILE* file = nullptr;
    if (fromFile && (file = _BrunOpenFrameFile(path)) == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "_BrunGenericTestTransmit: starting the adapter\n");
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 0);
    // The builder writes up to a whole frame buffer whatever the packet size says.
    uint8_t* packet = (uint8_t*)KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE);
    uint8_t* data = (uint8_t*)KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE);
    if (packet == nullptr || data == nullptr) {
        KOR_FREE(packet);
        KOR_FREE(data);
        (void)KorCloseFile(file);
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _BrunAllocateBlastResources(node, p);
    if (status == KOR_SUCCESS) {
        status = _BrunLoadBlastFrames(node, p, destination, file, headerLength, packet, data);
    }
    if (file != nullptr) {
        (void)KorCloseFile(file);
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PARAMETERS,
                      "Setting All queues for RX and TX in Custom Blast mode - TxQ=%d / TxQ=%d\n", p->TxQueueNumber,
                      p->RxQueueNumber);
        for (uint32_t queue = 0; queue < KorGetTransmitQueueCount(handle); queue++) {
            (void)KorSetCurrentTxQueue(handle, queue);
        }
        (void)KorSetCurrentRxQueue(handle, p->RxQueueNumber);
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "_BrunGenericTestTransmit: enabling the transmitter\n");
        (void)KorSetTransmitUnit(handle, 1);
        node->TestState = BRUN_STATE_BLAST;
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Custom Packets Blasting Using _BrunCustomBlastTransmit\n");
        const BRUN_DIAGNOSTIC_SLOT slot = node->Diagnostics.BrunFuncCustomBlastTransmit;
        status = slot != nullptr ? reinterpret_cast<BRUN_CUSTOM_BLAST_SLOT>(slot)(
                                       node, p, destination != nullptr ? destination : BRUN_BROADCAST, stop)
                                 : KOR_NOT_IMPLEMENTED;
        KorDelayMilliseconds(BRUN_BLAST_SETTLE_MS);
    }
    KOR_FREE(packet);
    KOR_FREE(data);
    return status;
}

KOR_STATUS _BrunCustomBlastTransmit(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    const uint8_t* destination, volatile uint32_t* stop) {
    (void)destination;
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunCustomBlastTransmit\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "This routine is used when all the packets are preload from a file and \n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "transmitted over again accross multiple Q. \n");
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmitSamePacket: Quitting because no link.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    _BrunDetermineAndRunTxRxCallback(node);
    const uint32_t queues = KorGetTransmitQueueCount(handle);
    const uint64_t baseline = node->TestStatistics.PacketsSent;
    // The blast ends at the stop word or at its packet limit; the periodic callback runs
    // between passes so that the caller can stop it. A queue whose count cannot be read ends
    // the blast with that failure: what it sent can no longer be counted.
    while (*stop != BRUN_STOP && !_BrunBlastDone(node, parameters, baseline)) {
        uint64_t passSent = 0;
        for (uint32_t queue = 0; queue < queues; queue++) {
            uint32_t count = 0;
            const KOR_STATUS status = KorGetReceiveQueueDescriptorStatus(handle, queue, &count);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Custom blast: queue %d count failed %08x\n", queue, status);
                return status;
            }
            node->TestStatistics.PacketsSent += count;
            passSent += count;
            if (parameters->PacketPacingMicrosecondValue != 0) {
                KorDelayMicroseconds(parameters->PacketPacingMicrosecondValue);
            }
        }
        if (passSent == 0) {
            KorDelayMicroseconds(BRUN_BLAST_IDLE_WAIT_US);
        }
        _BrunDetermineAndRunTxRxCallback(node);
    }
    return KOR_SUCCESS;
}
