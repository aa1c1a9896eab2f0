// The filter steering tests of the engine that families install in their feature slots: the
// 5-tuple filter test and the flow-director test. Each installs a filter table in the adapter,
// sends one frame per filter that matches it and one per generated test flow that matches none,
// and requires every frame on the queue its filter (or the adapter's rule for unmatched flows)
// names.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kAllL4Kinds = 0x7;
constexpr uint8_t kBuilderTableEntries = 0;
constexpr uint8_t kBuilderFixedList = 1;
constexpr uint32_t kFlowDirectorEntryFlag = 1;
constexpr uint8_t kFlowDirectorModeByte = 1;
constexpr uint32_t kFlowDirectorModeWord = 7;
constexpr uint32_t kVlanIds = 4095;
constexpr uint16_t kFirstFlowDirectorPort = 257;
constexpr uint16_t kIpv4EtherType = 0x0800;
constexpr uint32_t kFirstQueueSwitch = 1;  // the queue taken as the one before the first frame

// The adapter's lists in the builder's entry form.
void _BrunTupleEntries(const uint8_t* list, uint32_t count, BRUN_PACKET_FILTER_ENTRY* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = list + (size_t)i * KOR_FILTER_SIZE;
        out[i].SourceAddress = BrunGet32(e + KOR_FILTER_SOURCE_AT);
        out[i].DestinationAddress = BrunGet32(e + KOR_FILTER_DESTINATION_AT);
        out[i].SourcePort = BrunGet16(e + KOR_FILTER_SOURCE_PORT_AT);
        out[i].DestinationPort = BrunGet16(e + KOR_FILTER_DESTINATION_PORT_AT);
        out[i].L4Kind = e[KOR_FILTER_L4_KIND_AT];
    }
}
void _BrunPoolEntries(const uint8_t* list, uint32_t count, BRUN_PACKET_FILTER_ENTRY* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = list + (size_t)i * KOR_POOL_SIZE;
        out[i].SourceAddress = BrunGet32(e + KOR_POOL_SOURCE_AT);
        out[i].DestinationAddress = BrunGet32(e + KOR_POOL_DESTINATION_AT);
        out[i].SourcePort = BrunGet16(e + KOR_POOL_SOURCE_PORT_AT);
        out[i].DestinationPort = BrunGet16(e + KOR_POOL_DESTINATION_PORT_AT);
        out[i].L4Kind = e[KOR_POOL_L4_KIND_AT];
    }
}

// What one run of either test holds: the set-up record, the adapter's list, the two lists in
// the builder's form, the frame buffers and the receive queue the last frame went to.
struct BRUN_FILTER_RUN {
    uint8_t* Request;
    uint8_t* List;
    BRUN_PACKET_FILTER_ENTRY* Filters;
    BRUN_PACKET_FILTER_ENTRY* Flows;
    uint8_t* Tx;
    uint8_t* Rx;
    uint32_t Count;
    uint32_t Queue;
};

bool _BrunAllocateFilterRun(BRUN_FILTER_RUN* run, uint32_t requestSize, uint32_t entrySize, uint32_t count) {
    memset(run, 0, sizeof(*run));
    run->Count = count;
    run->Queue = kFirstQueueSwitch;
    const uint32_t entries = count != 0 ? count : 1;
    run->Request = static_cast<uint8_t*>(KOR_ALLOCATE(requestSize));
    run->List = static_cast<uint8_t*>(KOR_ALLOCATE((size_t)entries * entrySize));
    run->Filters = static_cast<BRUN_PACKET_FILTER_ENTRY*>(KOR_ALLOCATE(entries * sizeof(BRUN_PACKET_FILTER_ENTRY)));
    run->Flows = static_cast<BRUN_PACKET_FILTER_ENTRY*>(
        KOR_ALLOCATE(BRUN_PACKET_FIXED_FILTER_ENTRIES * sizeof(BRUN_PACKET_FILTER_ENTRY)));
    run->Tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    run->Rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (run->Request == nullptr || run->List == nullptr || run->Filters == nullptr || run->Flows == nullptr ||
        run->Tx == nullptr || run->Rx == nullptr) {
        return false;
    }
    memset(run->Request, 0, requestSize);
    memset(run->List, 0, (size_t)entries * entrySize);
    memset(run->Filters, 0, entries * sizeof(BRUN_PACKET_FILTER_ENTRY));
    memset(run->Flows, 0, BRUN_PACKET_FIXED_FILTER_ENTRIES * sizeof(BRUN_PACKET_FILTER_ENTRY));
    memset(run->Tx, 0, BRUN_PACKET_BUFFER_SIZE);
    memset(run->Rx, 0, BRUN_PACKET_BUFFER_SIZE);
    void* list = run->List;
    memcpy(run->Request, &list, sizeof(list));
    return true;
}

void _BrunFreeFilterRun(BRUN_ADAPTER_NODE* node, BRUN_FILTER_RUN* run) {
    // The builder's tables pointed into this run.
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack != nullptr) {
        memset(&stack->Adapter.TupleFilter, 0, sizeof(stack->Adapter.TupleFilter));
        memset(&stack->Adapter.FlowDirector, 0, sizeof(stack->Adapter.FlowDirector));
    }
    KOR_FREE(run->Request);
    KOR_FREE(run->List);
    KOR_FREE(run->Filters);
    KOR_FREE(run->Flows);
    KOR_FREE(run->Tx);
    KOR_FREE(run->Rx);
    memset(run, 0, sizeof(*run));
}

// The start of a run of filter frames, the same for both tests: advanced descriptors, transmit
// and receive on queue 0, the adapter started for the test, link or loopback with the link poll
// and the node's address, then receive moved to queue 1 (the queue taken as the one before the
// first frame). `name` names the filters in the progress trace.
KOR_STATUS _BrunBeginFilterFrames(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                  volatile uint32_t* stop, const char* name) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    const KOR_STATUS status = _BrunStartAdapterForTest(node, p, linkSettings, 1);
    if (status != KOR_SUCCESS) {
        return status;
    }
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, kFirstQueueSwitch);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting %s Filter Support in HW test\n", name);
    return KOR_SUCCESS;
}

// Moves the receive side to `queue` when it is another non-zero queue than the last one.
void _BrunSwitchFilterQueue(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, BRUN_FILTER_RUN* run, uint32_t queue) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (queue != 0 && queue != run->Queue) {
        (void)KorAllocateReceiveResourcesPerQueue(handle, queue, run->Queue);
        (void)KorDisableReceiveQueue(handle, run->Queue);
        run->Queue = queue;
    }
    p->RxQueueNumber = queue;
    (void)KorSetCurrentRxQueue(handle, queue);
}

// Builds the frame the builder's filter step prepared and sends it confirmed.
KOR_STATUS _BrunSendFilterFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, BRUN_PACKET_PARAMETERS* packet,
                                BRUN_FILTER_RUN* run) {
    const uint32_t length = _BrunBuildPacketFromHeaders(node, packet, nullptr, 0, run->Tx);
    if (length == 0) {
        return BRUN_STATUS_PACKET_NOT_SENT;
    }
    const bool confirmed = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = true;
    const KOR_STATUS status =
        _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(node->AdapterHandle), run->Tx, length, nullptr);
    p->ConfirmEveryTransmit = confirmed;
    return status;
}

KOR_STATUS _BrunReceiveFilterFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, BRUN_FILTER_RUN* run,
                                   uint32_t queue) {
    uint32_t length = BRUN_PACKET_BUFFER_SIZE;
    uint32_t status = 0;
    memset(run->Rx, 0, BRUN_PACKET_BUFFER_SIZE);
    return _BrunPollForAndReceivePacket(node, p, queue, run->Rx, &length, nullptr, &status);
}

// The queue a 5-tuple frame must reach: a filter's own queue or, under the mask value, the
// queue map's entry of its L4 kind; a test flow matches no filter and takes the map's entry.
uint32_t _BrunTupleQueue(const uint8_t* request, const uint8_t* entry, bool flow) {
    const uint8_t kind = entry[KOR_FILTER_L4_KIND_AT];
    const bool fromMap = flow || entry[KOR_FILTER_MASK_AT] == KOR_FILTER_QUEUE_FROM_MAP;
    if (!fromMap) {
        return entry[KOR_FILTER_QUEUE_AT];
    }
    return kind < KOR_FILTER_L4_KINDS ? BrunGet32(request + KOR_FILTER_QUEUE_MAP_AT + 4u * kind) : 0;
}

// Ends a run of filter frames: offloads off, the last queue given back.
void _BrunEndFilterFrames(BRUN_ADAPTER_NODE* node, uint32_t lastQueue) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetOffloadMode(handle, 0);
    (void)KorDisableReceiveQueue(handle, lastQueue);  // disabled first, so that the free is not refused
    (void)KorFreeReceiveResourcesPerQueue(handle, lastQueue);
}

}  // namespace

KOR_STATUS _BrunGenericTestTupleOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    const uint32_t count = KorGetMaxFilterCount(handle, KOR_FILTER_KIND);
    p->AcceptBroadcastPackets = 1;
    BRUN_FILTER_RUN run;
    if (!_BrunAllocateFilterRun(&run, KOR_FILTER_SETUP_SIZE, KOR_FILTER_SIZE, count)) {
        _BrunFreeFilterRun(node, &run);
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t lastQueue = 0;
    const BRUN_SETUP_TUPLE_FILTER_SLOT setup =
        reinterpret_cast<BRUN_SETUP_TUPLE_FILTER_SLOT>(node->Diagnostics.BrunFuncSetupTupleFilter);
    if (setup == nullptr) {
        status = KOR_NOT_IMPLEMENTED;
    } else if (count == 0) {
        // Without a filter the run would send nothing and pass.
        KorDebugPrint(BRUN_DEBUG_ERROR, "The adapter offers no 5-tuple filter to test.\n");
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    } else {
        status = setup(node, run.Request);
    }
    if (status == KOR_SUCCESS) {
        status = _BrunBeginFilterFrames(node, p, linkSettings, stop, "5 Tuple");
    }
    if (status == KOR_SUCCESS) {
        (void)KorGetFilters(handle, run.Request);
        _BrunTupleEntries(run.List, count, run.Filters);
        _BrunTupleEntries(run.Request + KOR_GENERATED_OFFSET, BRUN_PACKET_FIXED_FILTER_ENTRIES, run.Flows);
        BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
        BRUN_PACKET_FILTER_TABLE* table = stack != nullptr ? &stack->Adapter.TupleFilter : nullptr;
        node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        for (uint32_t i = 0; i < 2 * count && status == KOR_SUCCESS && table != nullptr; ++i) {
            if (stop != nullptr && *stop != 0) {
                break;
            }
            (void)KorSetupFilters(handle, run.Request, false);
            const bool flow = (i & 1) != 0;
            _BrunStoreBuilderAdapterSettings(node);
            *table = {run.Filters, run.Flows, count, 0, flow ? kBuilderFixedList : kBuilderTableEntries, kAllL4Kinds};
            BRUN_PACKET_PARAMETERS packet = {};
            packet.PacketFormat = p->PacketFormat;
            packet.PacketSize = p->PacketSize;
            (void)_BrunBuildTupleFilterPacket(node, &packet, i / 2);
            const uint8_t* entry = flow
                                       ? run.Request + KOR_GENERATED_OFFSET +
                                             (size_t)(table->Index % BRUN_PACKET_FIXED_FILTER_ENTRIES) * KOR_FILTER_SIZE
                                       : run.List + (size_t)table->Index * KOR_FILTER_SIZE;
            const uint32_t queue = _BrunTupleQueue(run.Request, entry, flow);
            _BrunSwitchFilterQueue(node, p, &run, queue);
            lastQueue = run.Queue;
            if (_BrunSendFilterFrame(node, p, &packet, &run) != KOR_SUCCESS) {
                status = BRUN_STATUS_TRANSMIT_FAILURE;
                break;
            }
            const KOR_STATUS received = _BrunReceiveFilterFrame(node, p, &run, queue);
            if (received == KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packet received in queue %d\n", queue);
            } else if (received == BRUN_STATUS_PACKET_NOT_RECEIVED) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in 5 Tuple offload test.\n");
                status = BRUN_STATUS_PACKET_NOT_RECEIVED;
            }
        }
    }
    _BrunEndFilterFrames(node, lastQueue);
    p->EnableOffloads = 0;
    _BrunFreeFilterRun(node, &run);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    (void)KorStopAdapter(handle);
    node->TestState = BRUN_STATE_IDLE;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Exiting 5 tuple Offload test with status %d.\n", status);
    return status;
}

KOR_STATUS _BrunSetupFlowDirectorFilters(BRUN_ADAPTER_NODE* node, void* request) {
    if (node == nullptr || request == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint8_t* r = static_cast<uint8_t*>(request);
    uint8_t* list = nullptr;
    memcpy(&list, r, sizeof(list));
    if (list == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t count = KorGetMaxFilterCount(handle, KOR_POOL_KIND);
    uint32_t queues = KorGetReceiveQueueCount(handle);
    queues = queues != 0 ? queues : 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = list + (size_t)i * KOR_POOL_SIZE;
        memset(e, 0, KOR_POOL_SIZE);
        BrunSet16(e + KOR_POOL_VLAN_AT, (uint16_t)((i + 1) % kVlanIds));
        BrunSet32(e + KOR_POOL_SOURCE_AT, i + 1);
        BrunSet32(e + KOR_POOL_DESTINATION_AT, i + 1);
        BrunSet16(e + KOR_POOL_SOURCE_PORT_AT, (uint16_t)(kFirstFlowDirectorPort + i));
        BrunSet16(e + KOR_POOL_DESTINATION_PORT_AT, (uint16_t)(kFirstFlowDirectorPort + i));
        BrunSet16(e + KOR_POOL_ETHER_TYPE_AT, kIpv4EtherType);
        e[KOR_POOL_L4_KIND_AT] = (uint8_t)(i & 1);
        e[KOR_POOL_QUEUE_AT] = (uint8_t)((i + 1) % queues);
        e[KOR_POOL_FLAG_AT] = kFlowDirectorEntryFlag;
        BrunSet32(e + KOR_POOL_WORD_AT, 0);
    }
    r[KOR_POOL_MODE_BYTE_AT] = kFlowDirectorModeByte;
    BrunSet32(r + KOR_POOL_MODE_WORD_AT, kFlowDirectorModeWord);
    BrunSet32(r + KOR_POOL_FLOW_QUEUE_AT, 0);
    return KorSetupPools(handle, request, true);
}

namespace {

// One half of the flow-director run: the filter frames, and in the second half the flow frames
// between them.
KOR_STATUS _BrunFlowDirectorHalf(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                 volatile uint32_t* stop, BRUN_FILTER_RUN* run, bool withFlows, uint32_t* missed) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = _BrunBeginFilterFrames(node, p, linkSettings, stop, "Flow Director");
    if (status != KOR_SUCCESS) {
        return status;
    }
    _BrunPoolEntries(run->List, run->Count, run->Filters);
    _BrunPoolEntries(run->Request + KOR_GENERATED_OFFSET, BRUN_PACKET_FIXED_FILTER_ENTRIES, run->Flows);
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr) {
        return BRUN_STATUS_PACKET_NOT_SENT;
    }
    BRUN_PACKET_FILTER_TABLE* table = &stack->Adapter.FlowDirector;
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    for (uint32_t i = 0; i < 2 * run->Count && status == KOR_SUCCESS; ++i) {
        const bool flow = (i & 1) != 0;
        if (flow && !withFlows) {
            continue;
        }
        if (stop != nullptr && *stop != 0) {
            break;
        }
        run->Request[KOR_POOL_FLOW_PACKET_AT] = flow ? 1 : 0;
        (void)KorSetupPools(handle, run->Request, false);
        _BrunStoreBuilderAdapterSettings(node);
        *table = {run->Filters, run->Flows, run->Count, 0, flow ? kBuilderFixedList : kBuilderTableEntries,
                  kAllL4Kinds};
        BRUN_PACKET_PARAMETERS packet = {};
        packet.PacketFormat = p->PacketFormat;
        packet.PacketSize = p->PacketSize;
        (void)_BrunBuildFlowDirectorPacket(node, &packet, i / 2);
        const uint32_t queue = flow ? BrunGet32(run->Request + KOR_POOL_FLOW_QUEUE_AT)
                                    : run->List[(size_t)table->Index * KOR_POOL_SIZE + KOR_POOL_QUEUE_AT];
        _BrunSwitchFilterQueue(node, p, run, queue);
        if (_BrunSendFilterFrame(node, p, &packet, run) != KOR_SUCCESS) {
            return KOR_NOT_ENOUGH_SPACE;
        }
        const KOR_STATUS received = _BrunReceiveFilterFrame(node, p, run, queue);
        if (received == KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packet received in queue %d\n", queue);
            continue;
        }
        if (received != BRUN_STATUS_PACKET_NOT_RECEIVED) {
            continue;
        }
        ++*missed;
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in Flow Director offload test.\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Missed count %d, Packet count %d \n", *missed, i);
        status = BRUN_STATUS_PACKET_NOT_RECEIVED;
        if (queue != 0) {
            const KOR_STATUS onDefault = _BrunReceiveFilterFrame(node, p, run, 0);
            if (onDefault == KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Received in default queue instead \n");
            } else {
                status = onDefault;
            }
        }
    }
    return status;
}

}  // namespace

KOR_STATUS _BrunGenericTestFlowDirectorOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                               KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    const uint32_t count = KorGetMaxFilterCount(handle, KOR_POOL_KIND);
    BRUN_FILTER_RUN run;
    if (!_BrunAllocateFilterRun(&run, KOR_POOL_SETUP_SIZE, KOR_POOL_SIZE, count)) {
        _BrunFreeFilterRun(node, &run);
        KorDebugPrint(BRUN_DEBUG_ERROR, "Exiting Flow Director Offload test with status %d.\n", KOR_NOT_ENOUGH_SPACE);
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (count == 0) {
        // Without a filter the run would send nothing and pass.
        KorDebugPrint(BRUN_DEBUG_ERROR, "The adapter offers no flow-director filter to test.\n");
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    } else {
        status = _BrunSetupFlowDirectorFilters(node, run.Request);
    }
    uint32_t missed = 0;
    for (uint32_t half = 0; half < 2 && status == KOR_SUCCESS; ++half) {
        (void)KorGetPools(handle, run.Request);
        if (half == 1) {
            run.Request[KOR_POOL_SECOND_HALF_AT] = 1;
            (void)KorSetupPools(handle, run.Request, false);
        }
        status = _BrunFlowDirectorHalf(node, p, linkSettings, stop, &run, half == 1, &missed);
        _BrunEndFilterFrames(node, run.Queue);
    }
    (void)KorStopAdapter(handle);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Exiting Flow Director Offload test with status %d.\n", status);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    _BrunFreeFilterRun(node, &run);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}
