// The engine's way to the packet builder: the builder's steps, which carry the test's
// parameters into the builder's own record and back, and the frame building the tests use.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint8_t BRUN_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

#define BRUN_COPY_PACKET_FIELD(field) memcpy(&to.field, &from.field, sizeof(to.field));

void _BrunToPacketParameters(const BRUN_TXRX_PARAMETERS& from, BRUN_PACKET_PARAMETERS& to) {
    BRUN_PACKET_PARAMETER_FIELDS(BRUN_COPY_PACKET_FIELD)
}

void _BrunFromPacketParameters(const BRUN_PACKET_PARAMETERS& from,
                               BRUN_TXRX_PARAMETERS& to){BRUN_PACKET_PARAMETER_FIELDS(BRUN_COPY_PACKET_FIELD)}
// Each field the builder reads has the same width in both records.
#define BRUN_CHECK_PACKET_FIELD(field)                                                          \
    static_assert(sizeof(BRUN_TXRX_PARAMETERS::field) == sizeof(BRUN_PACKET_PARAMETERS::field), \
                  #field " has one width in both records");
BRUN_PACKET_PARAMETER_FIELDS(BRUN_CHECK_PACKET_FIELD)
#undef BRUN_CHECK_PACKET_FIELD

    uint32_t _BrunBuilderBuild(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                               uint32_t sourceLength, const uint8_t* source, uint8_t* frame) {
    _BrunStoreBuilderAdapterSettings(node);
    BRUN_PACKET_PARAMETERS packet = {};
    _BrunToPacketParameters(*parameters, packet);
    const uint32_t length = _BrunBuildTestPacket(node, &packet, destination, sourceLength, source, frame);
    // The builder changes the size, the lower random bound and the format as it says.
    _BrunFromPacketParameters(packet, *parameters);
    _BrunStoreIpSecSequences(node);
    return length;
}

uint32_t _BrunBuilderHeaderLength(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters) {
    return _BrunGetDefaultHeaderLength(node, (uint32_t)((parameters->PacketFormat >> 16) & 0xFF));
}

const BRUN_PACKET_STEPS* g_packetSteps = &BRUN_BUILDER_PACKET_STEPS;

}  // namespace

const BRUN_PACKET_STEPS BRUN_BUILDER_PACKET_STEPS = {_BrunBuilderBuild, _BrunBuilderHeaderLength,
                                                     _BrunVerifyPacketDataCrc, sizeof(BRUN_PACKET_HEADERS)};

const BRUN_PACKET_STEPS* BrunSetPacketSteps(const BRUN_PACKET_STEPS* steps) {
    const BRUN_PACKET_STEPS* previous = g_packetSteps;
    g_packetSteps = steps != nullptr ? steps : &BRUN_BUILDER_PACKET_STEPS;
    return previous;
}

const BRUN_PACKET_STEPS* BrunGetPacketSteps() { return g_packetSteps; }

void _BrunStoreBuilderAdapterSettings(BRUN_ADAPTER_NODE* node) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr) {
        return;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    stack->Adapter.OffloadMode = KorGetOffloadMode(handle);
    stack->Adapter.SegmentSize = KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle)->TcpSegmentSize
                                                                 : KOR_DEFAULT_TCP_SEGMENT_SIZE;
    // The IPsec frames are built for the adapter's current association.
    uint32_t entry[KOR_IPSEC_SA_WORDS] = {};
    if ((stack->Adapter.OffloadMode & BRUN_OFFLOAD_IPSEC) != 0 && KorIsAdapterHandleValid(handle) &&
        _KorGetAdapterFromHandle(handle)->IpSecSaTable.Table != nullptr) {
        (void)KorGetIpSecSaEntry(handle, entry);
        BRUN_PACKET_IPSEC_SA& sa = stack->Adapter.IpSecSa;
        sa.DestinationAddress = entry[KOR_IPSEC_SA_WORD_IPV4];
        sa.Spi = entry[KOR_IPSEC_SA_WORD_SPI];
        sa.EspFlag = (uint8_t)entry[KOR_IPSEC_SA_WORD_PROTOCOL];
        sa.Sequence = entry[KOR_IPSEC_SA_WORD_SEQUENCE];
        sa.TcpSequence = entry[KOR_IPSEC_SA_WORD_TCP_SEQUENCE];
    }
}

void _BrunStoreIpSecSequences(BRUN_ADAPTER_NODE* node) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    const KOR_ADAPTER_HANDLE handle = node != nullptr ? node->AdapterHandle : nullptr;
    if (stack == nullptr || (stack->Adapter.OffloadMode & BRUN_OFFLOAD_IPSEC) == 0 ||
        !KorIsAdapterHandleValid(handle) || _KorGetAdapterFromHandle(handle)->IpSecSaTable.Table == nullptr) {
        return;
    }
    uint32_t entry[KOR_IPSEC_SA_WORDS] = {};
    (void)KorGetIpSecSaEntry(handle, entry);
    entry[KOR_IPSEC_SA_WORD_SEQUENCE] = stack->Adapter.IpSecSa.Sequence;
    entry[KOR_IPSEC_SA_WORD_TCP_SEQUENCE] = stack->Adapter.IpSecSa.TcpSequence;
    (void)KorSetIpSecSaEntry(handle, entry);
}

uint32_t _BrunBuildTestFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                             uint32_t sourceLength, const uint8_t* source, uint8_t* frame) {
    return g_packetSteps->BuildTestPacket != nullptr
               ? g_packetSteps->BuildTestPacket(node, parameters, destination, sourceLength, source, frame)
               : 0;
}

uint32_t BrunBuildPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                         uint32_t length, const uint8_t* payload, uint8_t* packet) {
    if (node == nullptr || parameters == nullptr || packet == nullptr) {
        return 0;
    }
    const uint32_t capped = length < BRUN_PACKET_BUFFER_SIZE ? length : BRUN_PACKET_BUFFER_SIZE;
    return _BrunBuildTestFrame(node, parameters, destination != nullptr ? destination : BRUN_BROADCAST, capped, payload,
                               packet);
}

uint32_t _BrunBuildOffloadFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                                uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || parameters == nullptr || frame == nullptr) {
        return 0;
    }
    // The adapter lays its offloads out by the frame the builder made.
    _BrunStoreBuilderAdapterSettings(node);
    BRUN_PACKET_PARAMETERS packet = {};
    _BrunToPacketParameters(*parameters, packet);
    const uint32_t length = _BrunBuildOffloadTestPacket(node, &packet, destination, 0, nullptr, frame);
    _BrunFromPacketParameters(packet, *parameters);
    if (length != 0) {
        (void)KorUpdatePacketContextInfo(node->AdapterHandle, &stack->Context);
    }
    return length;
}
