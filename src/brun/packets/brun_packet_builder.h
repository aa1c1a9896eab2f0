// The diagnostics' test-packet builder: the per-node packet-header stack, the test frames built
// from it, the payload patterns, the CRCs and Internet checksums, the parsers of received
// frames, the flow-control frames and the offload and segmentation frames.
//
// Everything here is plain code over the caller's buffers: nothing reaches the adapter. What
// the builder needs to know of the adapter (its MAC address) comes from the node record; what
// the adapter would otherwise be asked for (its offload mode, its TCP segment size, the
// packet-builder register values behind the tag headers) is held in the header stack, where
// the engine stores it before it builds (BRUN_PACKET_HEADERS::Adapter). What the builder would
// tell the adapter (the layout of a frame for its offloads, the SIA tag settings) is left in
// the stack for the engine to hand on.
//
// Headers are assembled in the builder's host form: every multi-byte field of a header record
// is stored in host byte order at its wire offset; the frame's headers are converted to network
// order once the checksums are in (the conversion is its own inverse).
//
// Checking a received frame's data CRC: the adapter-diagnostic frame (packet type 2) carries at
// bytes 44-47 the CRC-32 of the whole frame computed with those four bytes zero, stored
// big-endian (_BrunStorePacketDataCrc). A receiver checks it with _BrunVerifyPacketDataCrc
// (frame, length), which computes the same CRC over the received bytes with the stored word
// taken as zero and compares; the engine's CRC check is to call exactly that function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "brun.h"
#include "kor_types.h"

// ---- Status words ------------------------------------------------------------------------------
constexpr KOR_STATUS BRUN_STATUS_PACKET_NO_MEMORY = 0xC86A0002;     // also: no place for a checksum
constexpr KOR_STATUS BRUN_STATUS_PACKET_UNSUPPORTED = 0xC86A0003;   // a kind the length pass does not handle
constexpr KOR_STATUS BRUN_STATUS_PACKET_UNKNOWN_KIND = 0xC86B6013;  // a kind the sizing does not handle
constexpr KOR_STATUS BRUN_STATUS_PACKET_INVALID_HEADER = 0x486B701A;

// ---- Debug classes -----------------------------------------------------------------------------
constexpr uint32_t BRUN_DEBUG_PACKET = 0x20;
constexpr uint32_t BRUN_DEBUG_PACKET_ERROR = 0x900000;
constexpr uint32_t BRUN_DEBUG_PACKET_PARAMETER = 0x100000;
constexpr uint32_t BRUN_DEBUG_PACKET_VALIDATION = 0x800000;
constexpr uint32_t BRUN_DEBUG_PACKET_PADDING = 0x100020;

// Offload mode bits (KorSetOffloadMode) and the EnableOffloads tag variants of the feature tests; the builder
// shapes frames by them.
constexpr uint32_t BRUN_OFFLOAD_IPV4_CHECKSUM = 0x1;
constexpr uint32_t BRUN_OFFLOAD_TCP_CHECKSUM = 0x4;
constexpr uint32_t BRUN_OFFLOAD_UDP_CHECKSUM = 0x8;
constexpr uint32_t BRUN_OFFLOAD_SEGMENTATION = 0x2000;
constexpr uint32_t BRUN_OFFLOAD_MACSEC = 0x4000;
constexpr uint32_t BRUN_OFFLOAD_SCTP_CHECKSUM = 0x200000;
constexpr uint32_t BRUN_OFFLOAD_IPSEC = 0x8000;
constexpr uint32_t BRUN_OFFLOAD_TAG_CTS_L2 = 0x10000000;
constexpr uint32_t BRUN_OFFLOAD_TAG_CTS_L3 = 0x20000000;
constexpr uint32_t BRUN_OFFLOAD_TAG_SIA = 0x40000000;

// ---- Header kinds ------------------------------------------------------------------------------
enum BRUN_HEADER_KIND : uint32_t {
    BRUN_HEADER_NONE = 0,
    BRUN_HEADER_8023_FRAME = 1,  // parsers only: 802.3 with a length field
    BRUN_HEADER_DIAGNOSTIC = 2,  // parsers only: the adapter-diagnostic frame
    BRUN_HEADER_ETHERNET = 3,
    BRUN_HEADER_SNAP = 4,
    BRUN_HEADER_FCOE_DEVICE = 10,
    BRUN_HEADER_FCOE = 11,
    BRUN_HEADER_SCTP_INNER = 12,  // builder's table only
    BRUN_HEADER_FCOE_DEVICE_ALT_SOF = 22,
    BRUN_HEADER_FCOE_ALT_SOF = 23,
    BRUN_HEADER_VLAN = 25,
    BRUN_HEADER_VLAN_SNAP = 26,
    BRUN_HEADER_PTP = 27,
    BRUN_HEADER_PTP_VLAN = 28,  // parsers only
    BRUN_HEADER_8023 = 29,
    BRUN_HEADER_8023_LLC = 30,  // not pushable
    BRUN_HEADER_IPV4 = 31,
    BRUN_HEADER_IPV6 = 32,
    BRUN_HEADER_AH = 33,
    BRUN_HEADER_ESP = 34,
    BRUN_HEADER_ICMP = 35,  // not pushable
    BRUN_HEADER_TCP = 36,
    BRUN_HEADER_UDP = 37,
    BRUN_HEADER_SCTP = 38,
    BRUN_HEADER_NFS_CALL = 39,
    BRUN_HEADER_NFS_REPLY = 40,
    BRUN_HEADER_SIA = 41,
    BRUN_HEADER_CTS_L2 = 42,
    BRUN_HEADER_CTS_L3 = 43,
    BRUN_HEADER_CTS_L2_SCTP = 49,  // builder's table only
    BRUN_HEADER_SIA_SCTP = 52,     // builder's table only
    BRUN_HEADER_NVGRE = 53,
    BRUN_HEADER_VXLAN = 54,
};
constexpr uint32_t BRUN_HEADER_KIND_LIMIT = 55;  // kinds are 1 to 54

// ---- The header stack --------------------------------------------------------------------------
constexpr uint32_t BRUN_PACKET_HEADER_SLOTS = 8;
constexpr uint32_t BRUN_PACKET_HEADER_AREA = 852;
constexpr uint32_t BRUN_PACKET_OPTIONS_AREA = 65538;
constexpr uint32_t BRUN_IPV6_EXTENSION_AREA = 2048;
constexpr uint32_t BRUN_SCTP_CHUNK_AREA = 65536;
constexpr uint32_t BRUN_NFS_MAX_OPAQUE = 400;    // credential / verifier bytes a record holds
constexpr uint32_t BRUN_NFS_CALL_TRAILER = 828;  // header offset of the call's 24 trailing bytes
constexpr uint32_t BRUN_NFS_REPLY_TRAILER = 420;

// Offsets inside a record's options area, per kind.
constexpr uint32_t BRUN_OPT_L2_APPEND_CRC = 0;  // option0: L2 appends the Ethernet CRC; FCoE places the FC CRC
constexpr uint32_t BRUN_OPT_L2_PAD = 1;         // option1: pad the frame to 64 bytes
constexpr uint32_t BRUN_OPT_L2_OPTION2 = 2;     // option2: FCoE appends the Ethernet CRC
constexpr uint32_t BRUN_OPT_L2_OPTION3 = 3;
constexpr uint32_t BRUN_OPT_FCOE_DEVICE_HEADER = 4;
constexpr uint32_t BRUN_OPT_CHECKSUM = 0;           // 32-bit: IPv4, ICMP 1 = compute; UDP 1 = full, 0 = pseudo-header
constexpr uint32_t BRUN_OPT_TCP_SEGMENT_SIZE = 0;   // 32-bit
constexpr uint32_t BRUN_OPT_TCP_CHECKSUM_MODE = 4;  // 32-bit: 0 full, 1 pseudo + length, 2 pseudo only
constexpr uint32_t BRUN_OPT_TCP_ADVANCE_SEQUENCE = 8;      // byte
constexpr uint32_t BRUN_OPT_IPV6_EXTENSION_LENGTH = 2048;  // 16-bit
constexpr uint32_t BRUN_OPT_IPV6_EXTENSION_COUNT = 2050;   // byte
constexpr uint32_t BRUN_OPT_IPV6_EXTENSIONS_PRESENT = 2051;
constexpr uint32_t BRUN_OPT_SCTP_OPTION0 = 0;
constexpr uint32_t BRUN_OPT_SCTP_OPTION1 = 1;
constexpr uint32_t BRUN_OPT_SCTP_CHUNKS = 2;

#pragma pack(push, 1)
struct BRUN_PACKET_HEADER {
    uint32_t length;  // header length in bytes as it goes into the frame
    uint32_t kind;    // BRUN_HEADER_KIND; 0 = no header
    uint8_t header[BRUN_PACKET_HEADER_AREA];
    uint8_t options[BRUN_PACKET_OPTIONS_AREA];
    uint8_t chunk_count;
    uint16_t chunk_length;
};
#pragma pack(pop)
static_assert(sizeof(BRUN_PACKET_HEADER) == 66401, "a header record is 66,401 bytes");

// The adapter's current IPsec security association (the IPsec frames advance its sequence and
// store the next TCP sequence number; the engine writes it back to the adapter).
struct BRUN_PACKET_IPSEC_SA {
    uint32_t DestinationAddress;  // IPv4, host order
    uint32_t Spi;
    uint8_t EspFlag;  // 1 or 2: ESP; else AH
    uint32_t Sequence;
    uint32_t TcpSequence;
};

// One entry of the adapter's flow-director or 5-tuple filter table, as the engine reads it.
struct BRUN_PACKET_FILTER_ENTRY {
    uint32_t SourceAddress;  // IPv4, host order
    uint32_t DestinationAddress;
    uint16_t SourcePort;
    uint16_t DestinationPort;
    uint8_t L4Kind;  // 0 TCP, 1 UDP, 2 SCTP; above 2 no L4 header
};
constexpr uint32_t BRUN_PACKET_FIXED_FILTER_ENTRIES = 10;
// A filter table of the adapter: its entries (Count of them, at least 1 is taken), the current
// index (the builder stores it), how an entry is chosen (0 the table, 1 the fixed list, 2
// random) and the L4 kinds the adapter allows (bit k for kind k).
struct BRUN_PACKET_FILTER_TABLE {
    const BRUN_PACKET_FILTER_ENTRY* Entries;
    const BRUN_PACKET_FILTER_ENTRY* FixedEntries;  // BRUN_PACKET_FIXED_FILTER_ENTRIES of them
    uint32_t Count;
    uint32_t Index;
    uint8_t FillMode;
    uint8_t AllowedL4Kinds;
};

// The values the builder takes from the adapter, stored by the engine before a build.
struct BRUN_PACKET_ADAPTER_SETTINGS {
    uint32_t OffloadMode;      // the adapter's offload-mode word
    uint32_t SegmentSize;      // the adapter's TCP segment size (used unless OffloadMode has 0x20000)
    uint32_t CtsL2Tag[3];      // packet-builder register values for the CTS L2 tag (selector 0x10000000)
    uint32_t CtsL3Tag[3];      // ... for the CTS L3 tag (selector 0x20000000)
    uint32_t SiaTag[3];        // ... for the SIA tag (selector 0x40000000); rewritten by the SIA default
    uint8_t FtagGeneration;    // set when the last frame was built with the FTAG prefix
    uint32_t FcoeFrameLength;  // size of the last FCoE frame
    BRUN_PACKET_IPSEC_SA IpSecSa;
    BRUN_PACKET_FILTER_TABLE FlowDirector;  // used with offload-mode bit 0x2000000
    BRUN_PACKET_FILTER_TABLE TupleFilter;   // used with offload-mode bit 0x4000000
};

// The layout of a built frame for the adapter's offloads (natural alignment).
struct BRUN_PACKET_CONTEXT {
    uint16_t flags;
    uint16_t l2_length;
    uint16_t l3_length;
    uint16_t is_ipv4;
    uint16_t l4_length;
    uint16_t l4_type;  // 0 UDP, 1 TCP, 2 SCTP
    uint8_t is_8023;
    uint16_t tcp_checksum_offset;
    uint16_t tcp_offset;
    uint32_t segment_size;
    uint16_t payload_length;
    uint16_t context_version;
    uint8_t unused[4];
    uint8_t outer_ipv4_length;
    uint8_t tunnel_length;
};
static_assert(sizeof(BRUN_PACKET_CONTEXT) == 36, "the packet context is 36 bytes");
// The context's l4_type.
constexpr uint16_t BRUN_CONTEXT_L4_UDP = 0;
constexpr uint16_t BRUN_CONTEXT_L4_TCP = 1;
constexpr uint16_t BRUN_CONTEXT_L4_SCTP = 2;
constexpr uint16_t BRUN_CONTEXT_IPV4 = 0x1;
constexpr uint16_t BRUN_CONTEXT_IPV4_OPTIONS = 0x2;
constexpr uint16_t BRUN_CONTEXT_IPV6 = 0x4;
constexpr uint16_t BRUN_CONTEXT_TCP = 0x10;
constexpr uint16_t BRUN_CONTEXT_UDP = 0x20;
constexpr uint16_t BRUN_CONTEXT_SCTP = 0x30;
constexpr uint16_t BRUN_CONTEXT_ETHERNET = 0x40;
constexpr uint16_t BRUN_CONTEXT_CTS_L2 = 0x100;
constexpr uint16_t BRUN_CONTEXT_CTS_L3 = 0x200;
constexpr uint16_t BRUN_CONTEXT_SIA = 0x400;
constexpr uint16_t BRUN_CONTEXT_NVGRE = 0x800;
constexpr uint16_t BRUN_CONTEXT_VXLAN = 0x1000;
constexpr uint16_t BRUN_CONTEXT_VERSION = 10;

// The records are packed; the fields behind them keep their natural alignment.
struct BRUN_PACKET_HEADERS {
    BRUN_PACKET_HEADER records[BRUN_PACKET_HEADER_SLOTS];  // record 0 is the innermost
    uint32_t ftag_word1;
    uint32_t ftag_word2;
    uint32_t sequence;        // TCP and ICMP sequence numbers; starts at 0
    uint32_t packet_counter;  // AH/ESP sequence, FCoE SEQ_CNT + 1, diagnostic counter; starts at 1
    uint8_t keep_lengths;     // 0: sizes from the kinds and validates; else sums as they stand
    BRUN_PACKET_ADAPTER_SETTINGS Adapter;
    BRUN_PACKET_CONTEXT Context;  // the layout of the last frame, for the adapter
    // Records from this index on hold only zero bytes: a record is written only at an index
    // below the count of records with a kind (those hold bytes already) or where a header is
    // pushed (its default fill raises the mark), so a clear zeroes the records below it alone.
    uint32_t written_records;
};

static_assert(offsetof(BRUN_PACKET_HEADERS, ftag_word1) == BRUN_PACKET_HEADER_SLOTS * sizeof(BRUN_PACKET_HEADER),
              "the trailer follows the eight records");

// ---- Build parameters --------------------------------------------------------------------------
// The fields of the transmit/receive parameters the builder reads (same names and meaning).
// The builder changes PacketSize, MinRandomPacketSize and PacketFormat as it says; the engine
// copies the fields in before a build and back after it with BRUN_PACKET_PARAMETER_FIELDS.
#define BRUN_PACKET_PARAMETER_FIELDS(X) \
    X(PacketFormat)                     \
    X(PacketSize)                       \
    X(MinRandomPacketSize)              \
    X(MaxRandomPacketSize)              \
    X(GenerateRandomPacketSize)         \
    X(EnableCustomProtocolInfo)         \
    X(UseDefaultHeaderFields)           \
    X(AddFabricTag)                     \
    X(CalculatePacketDataCrc)           \
    X(FcoeSourceAddress)                \
    X(SnapDsap)                         \
    X(SnapSsap)                         \
    X(SnapOrganizationCode)             \
    X(Ipv4SourceAddress)                \
    X(Ipv4DestinationAddress)           \
    X(Ipv4HeaderWord6)                  \
    X(Ipv4HeaderByte9)                  \
    X(Ipv6SourceAddress)                \
    X(Ipv6DestinationAddress)           \
    X(Ipv6HeaderByte7)                  \
    X(VlanTci)                          \
    X(SctpVerificationTag)              \
    X(SourcePort)                       \
    X(DestinationPort)                  \
    X(TcpFlagsWord)                     \
    X(NvgreHeaderWord)                  \
    X(CtsL3Word)

struct BRUN_PACKET_PARAMETERS {
    uint64_t PacketFormat;  // bits 0-15 payload pattern, 16-23 packet type
    uint32_t PacketSize;
    uint32_t MinRandomPacketSize;
    uint32_t MaxRandomPacketSize;
    uint8_t GenerateRandomPacketSize;
    uint8_t EnableCustomProtocolInfo;  // keep the caller's stack instead of clearing it
    uint8_t UseDefaultHeaderFields;    // none of the header values below goes into the headers
    uint8_t AddFabricTag;              // the 8-byte FTAG prefix
    uint8_t CalculatePacketDataCrc;    // the diagnostic frame's data CRC
    uint8_t FcoeSourceAddress[6];
    uint8_t SnapDsap;
    uint8_t SnapSsap;
    uint8_t SnapOrganizationCode[3];
    uint32_t Ipv4SourceAddress;
    uint32_t Ipv4DestinationAddress;
    uint16_t Ipv4HeaderWord6;  // flags/fragment word
    uint8_t Ipv4HeaderByte9;   // TTL
    uint8_t Ipv6SourceAddress[16];
    uint8_t Ipv6DestinationAddress[16];
    uint8_t Ipv6HeaderByte7;  // hop limit
    uint16_t VlanTci;
    uint32_t SctpVerificationTag;
    uint16_t SourcePort;
    uint16_t DestinationPort;
    uint16_t TcpFlagsWord;
    uint16_t NvgreHeaderWord;
    uint32_t CtsL3Word;
};

constexpr uint32_t BRUN_PACKET_TYPE_SHIFT = 16;
inline uint32_t BrunPacketType(const BRUN_PACKET_PARAMETERS* params) {
    return (uint32_t)((params->PacketFormat >> BRUN_PACKET_TYPE_SHIFT) & 0xFF);
}
inline uint32_t BrunPacketPattern(const BRUN_PACKET_PARAMETERS* params) {
    return (uint32_t)(params->PacketFormat & 0xFFFF);
}
inline void BrunSetPacketFormat(BRUN_PACKET_PARAMETERS* params, uint32_t type, uint32_t pattern) {
    params->PacketFormat = 0xFF000000ull | ((uint64_t)(type & 0xFF) << BRUN_PACKET_TYPE_SHIFT) | (pattern & 0xFFFF);
}

// ---- Host-form field access (unaligned, host byte order) ---------------------------------------
inline uint16_t BrunGet16(const uint8_t* p) {
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
}
inline uint32_t BrunGet32(const uint8_t* p) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline void BrunSet16(uint8_t* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }
inline void BrunSet32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
// Big-endian (wire) fields.
inline uint16_t BrunGetBe16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
inline uint32_t BrunGetBe32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline void BrunSetBe16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void BrunSetBe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// ---- Header stack: push, clear, look-ups (brun_packet_header_stack.cpp) ------------------------
// Allocates the node's stack (0; 0xC86A0002 without memory; 0 and nothing done without a node).
KOR_STATUS _BrunAllocatePacketHeaders(BRUN_ADAPTER_NODE* node);
BRUN_PACKET_HEADERS* BrunGetPacketHeaders(BRUN_ADAPTER_NODE* node);
// Pushes a record of `kind` with its defaults; NULL without a node or stack or on a full
// stack. An unknown kind gives the next record unwritten (nothing is pushed).
BRUN_PACKET_HEADER* BrunAddPacketHeader(BRUN_ADAPTER_NODE* node, uint32_t kind);
BRUN_PACKET_HEADER* BrunAddPtpHeader(BRUN_ADAPTER_NODE* node, uint8_t messageType, uint16_t sequenceId);
// Zeroes the 8 records: 0, or 1 without a node or stack.
KOR_STATUS BrunClearPacketHeaders(BRUN_ADAPTER_NODE* node);
uint32_t _BrunGetPacketHeaderCount(const BRUN_PACKET_HEADERS* stack);
bool _BrunHasSctpHeader(const BRUN_PACKET_HEADERS* stack);
bool _BrunFindTunnelHeader(const BRUN_PACKET_HEADERS* stack, uint32_t count, uint32_t* kind);
bool _BrunHasEspHeader(const BRUN_PACKET_HEADERS* stack, uint32_t count);
constexpr uint32_t BRUN_FIND_CTS_L2 = BRUN_OFFLOAD_TAG_CTS_L2;
constexpr uint32_t BRUN_FIND_CTS_L3 = BRUN_OFFLOAD_TAG_CTS_L3;
constexpr uint32_t BRUN_FIND_SIA = BRUN_OFFLOAD_TAG_SIA;
// The length of the first record of a kind named by the flags; 0 when none.
uint32_t _BrunFindPacketHeader(BRUN_ADAPTER_NODE* node, uint32_t flags);
uint16_t _BrunGetEtherTypeForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index);
uint32_t _BrunGetIpProtocolForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index);
uint8_t _BrunGetIpv6NextHeaderForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index);
uint16_t _BrunGetTagNextTypeForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index);
// Option text (IPv4/TCP options behind the fixed header): the padded length; 0 for none.
uint32_t _BrunGetOptionsLength(const char* text, uint32_t* length, uint32_t* padding);
uint32_t _BrunGetNfsHeaderLength(BRUN_ADAPTER_NODE* node, uint32_t kind, const BRUN_PACKET_HEADER* record,
                                 uint32_t index);
KOR_STATUS _BrunGetHeaderStackLength(BRUN_ADAPTER_NODE* node, uint32_t* total);
KOR_STATUS _BrunSetStandardHeaderLengths(BRUN_ADAPTER_NODE* node, uint32_t* total);
// The length pass: fills every length field; `length` holds the payload length on entry and
// the frame's length behind the outermost length-counted header on return.
KOR_STATUS _BrunSetHeaderLengthFields(BRUN_ADAPTER_NODE* node, uint32_t count, uint32_t* length);
// Converts the headers of a built frame (the first `count` records, outermost first) between
// host and network order; running it again converts back.
KOR_STATUS _BrunSwapHeadersToNetworkOrder(BRUN_ADAPTER_NODE* node, uint32_t count, uint8_t* frame);
KOR_STATUS _BrunSwapHeadersToHostOrder(BRUN_ADAPTER_NODE* node, uint32_t count, uint8_t* frame);
// The same for records [inner, outer] only, the outermost of them at `offset` of the frame;
// `toNetwork` tells the direction (SCTP chunks are walked by their length in the current form).
KOR_STATUS _BrunSwapHeaderRange(BRUN_ADAPTER_NODE* node, uint32_t inner, uint32_t outer, uint8_t* frame,
                                uint32_t offset, bool toNetwork);
// Appends one extension header (type by index: 0 hop-by-hop, 1 destination options, 2 routing,
// 3 AH, 4 ESP, 5 fragment) to an IPv6 record: 0, or 1 when it does not fit.
KOR_STATUS BrunAddIpv6ExtensionHeader(BRUN_PACKET_HEADER* record, uint32_t length, const uint8_t* data, uint32_t index);
// Appends a chunk to the first SCTP record (no data: the pattern of PacketFormat).
KOR_STATUS BrunAddSctpChunk(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint8_t flags, uint32_t typeIndex,
                            const uint8_t* data, uint32_t dataLength);
uint8_t _BrunGetSctpChunkType(uint32_t index);
// Rewrites the SIA tag register values from a SIA header (the engine writes them to the adapter).
void _BrunWriteSiaSettings(BRUN_ADAPTER_NODE* node, const BRUN_PACKET_HEADER* record);

// ---- Payload patterns, random size, CRCs (brun_packet_payload.cpp, brun_packet_crc.cpp) -------
uint32_t _BrunFillPacketPayload(BRUN_ADAPTER_NODE* node, uint32_t pattern, uint8_t* buffer, uint32_t length,
                                const uint8_t* source, uint32_t sourceLength);
uint16_t _BrunGetRandomPacketSize(const BRUN_PACKET_PARAMETERS* params);
uint32_t _BrunCrc32Update(const uint32_t* table, uint32_t crc, const uint8_t* buffer, uint32_t length);
// The Ethernet CRC-32, as computed (append it least significant byte first).
uint32_t _BrunCalculateCrc32(const uint8_t* buffer, uint32_t length);
// The CRC-32C, byte-swapped.
uint32_t _BrunCalculateCrc32c(const uint8_t* buffer, uint32_t length);
// The data CRC of the adapter-diagnostic frame at bytes 44-47 (see the top of this file).
constexpr uint32_t BRUN_PACKET_DATA_CRC_OFFSET = 44;
// Zeroes bytes 44-47, computes the CRC-32 of the first `length` bytes and stores it big-endian;
// gives the CRC (0 when the frame is shorter than 48 bytes: nothing stored).
uint32_t _BrunStorePacketDataCrc(uint8_t* frame, uint32_t length);
// Whether the stored word matches the CRC-32 of the frame with that word taken as zero (the
// frame is not changed); false for a frame shorter than 48 bytes.
bool _BrunVerifyPacketDataCrc(const uint8_t* frame, uint32_t length);

// ---- Checksums of a host-form frame (brun_packet_checksums.cpp) --------------------------------
uint16_t _BrunCalculateIpv4HeaderChecksum(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* position);
uint16_t _BrunCalculateTcpChecksum(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* position, uint32_t mode,
                                   uint32_t frameLength);
uint16_t _BrunCalculateUdpChecksum(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* position, bool pseudoOnly);
// Over a network-order frame; `frameLength` bounds the walk.
uint32_t _BrunCalculateSctpChecksum(BRUN_ADAPTER_NODE* node, uint8_t* frame, uint32_t* position, uint32_t frameLength,
                                    bool enabled);
uint32_t _BrunFindIpv4L4Header(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* kind);
uint32_t _BrunFindIpv6L4Header(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* kind);
// The frame offset of the L3 header of a host-form frame (behind a long SIA/CTS L2 tag).
uint32_t _BrunGetL3Offset(BRUN_ADAPTER_NODE* node, const uint8_t* frame);
void BrunPrintPacket(const uint8_t* frame, uint32_t length);
// Reads up to `count` bytes written as hexadecimal digit pairs (other characters are skipped,
// ";" ends the text, the end of the file wraps to its start once per character, at most
// 10 x count characters are read): the number of bytes read.
uint32_t _BrunReadHexBytes(FILE* file, uint8_t* buffer, uint32_t count);
uint32_t _BrunParseIpv4Address(const char* text);

// ---- Building (brun_packet_build.cpp) ----------------------------------------------------------
constexpr uint32_t BRUN_MAX_FRAME = 16384;
uint32_t _BrunGetDefaultHeaderLength(BRUN_ADAPTER_NODE* node, uint32_t packetType);
void _BrunBuildHeaderStackForType(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination);
uint32_t _BrunBuildPacketFromHeaders(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* source,
                                     uint32_t sourceLength, uint8_t* frame);
// A test frame of the parameters' packet type into `frame` (BRUN_MAX_FRAME bytes); its length
// or 0 when nothing was built.
uint32_t _BrunBuildTestPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination,
                              uint32_t sourceLength, const uint8_t* source, uint8_t* frame);
uint32_t _BrunBuildFcoePacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t* crc, uint8_t* frame);
uint32_t _BrunBuildTypedPacket(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t packetType,
                               uint32_t pattern, uint32_t size, const uint8_t* source, uint32_t sourceLength,
                               uint8_t* frame);
KOR_STATUS _BrunCalculatePacketChecksums(BRUN_ADAPTER_NODE* node, uint32_t end, uint32_t start, uint8_t* frame,
                                         uint32_t* length);
KOR_STATUS _BrunBuildOffloadContext(BRUN_ADAPTER_NODE* node, BRUN_PACKET_CONTEXT* context, uint32_t frameLength,
                                    uint32_t count);

// ---- Received-frame parsing (brun_packet_parse.cpp) --------------------------------------------
// Every parser takes the frame's length and refuses (0, kind 0) a frame whose headers would run
// past its end.
uint32_t _BrunGetL2HeaderLength(const uint8_t* frame, uint32_t length);  // host form
uint32_t _BrunParseL2Header(const uint8_t* frame, uint32_t length, uint32_t* kind);
uint32_t _BrunGetL2HeaderKind(const uint8_t* frame, uint32_t length, uint32_t* kind);
uint32_t _BrunParseL3Header(const uint8_t* frame, uint32_t length, uint32_t* l3Offset, uint32_t* protocol,
                            uint32_t* endOffset, uint32_t* l3Length, uint32_t* l2Kind, uint32_t* l3Kind);
uint32_t _BrunParseIpv4Packet(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t* kind,
                              uint64_t* chain);
uint32_t _BrunParseIpv6Packet(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t* kind,
                              uint64_t* chain);
bool _BrunIsIpv6Extension(uint32_t value);
bool _BrunIsIpv6LastExtension(uint32_t value);
// The IPv6 header with its extensions (0 when the chain runs past the frame).
uint32_t _BrunSkipIpv6Extensions(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t* nextHeader);
// A received frame's header length up to its payload; 0 when it runs past its end.
uint32_t BrunGetPacketHeaderLength(const uint8_t* frame, uint32_t frameLength, uint64_t* chain);
uint32_t _BrunGetSctpChunksLength(const uint8_t* frame, uint32_t frameLength, uint32_t sctpOffset);
uint32_t _BrunParseNfsHeader(const uint8_t* frame, uint32_t length, uint32_t l4End, uint32_t* l4Kind,
                             uint32_t* nfsKind);
uint32_t _BrunGetTunnelInnerOffset(const uint8_t* frame, uint32_t length);  // host form
uint32_t _BrunGetIpVersion(const uint8_t* frame, uint32_t length, bool hostForm);

// ---- Control frames (brun_packet_control_frames.cpp) -------------------------------------------
constexpr uint32_t BRUN_FLOW_CONTROL_FRAME_LENGTH = 60;
constexpr uint32_t BRUN_FLOW_CONTROL_PAUSE = 0;
constexpr uint32_t BRUN_FLOW_CONTROL_PFC = 1;
constexpr uint32_t BRUN_FLOW_CONTROL_BCN = 2;
// `values` may be NULL; PFC reads nine of them. Writes 64 bytes; gives 60.
uint32_t _BrunBuildFlowControlFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t type,
                                    const uint16_t* values, uint8_t* frame);
uint32_t _BrunBuildPauseFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, const uint16_t* pauseTime,
                              uint8_t* frame);
uint32_t _BrunBuildPfcFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, const uint16_t* values,
                            uint8_t* frame);
uint32_t _BrunBuildBcnFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint8_t* frame);
constexpr const char* BRUN_COMMAND_PACKET_SIGNATURE = "BRUN COMMAND";
uint32_t _BrunGetCommandPacketCode(const uint8_t* frame, uint32_t length);
KOR_STATUS _BrunCopyMacAddress(const uint8_t* source, uint8_t* destination);

// ---- Offload and segmentation frames (brun_packet_offload.cpp) ---------------------------------
uint32_t _BrunBuildOffloadTestPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params,
                                     const uint8_t* destination, uint32_t sourceLength, const uint8_t* source,
                                     uint8_t* frame);
// One RSS tuple entry: source address (16 bytes), destination address (16), source and destination
// port (16-bit, host order) at 32 and 34, type byte at 40 (3 to 5 IPv6; 2, 4, 5 without TCP).
constexpr uint32_t BRUN_RSS_TUPLE_ENTRY_SIZE = 44;
// A TCP frame under the adapter's security association (ESP or AH); packet types 33 and 34.
uint32_t _BrunBuildIpSecPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination,
                               uint32_t sourceLength, const uint8_t* source, uint32_t l4Kind, uint8_t* frame);
uint32_t _BrunBuildRssTestPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* tupleTable,
                                 uint32_t index, const uint8_t* destination, uint8_t* frame);
// Push the records of a frame that hits the current entry of the flow-director or 5-tuple filter
// table (the caller builds it); both give 0, also when the offload bit or the table is missing
// (nothing pushed).
KOR_STATUS _BrunBuildFlowDirectorPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t index);
KOR_STATUS _BrunBuildTupleFilterPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t index);
// Cuts a built TCP frame into segments of the TCP record's segment size, each written at
// k x (headers + segment size) of `segments`: 0, or 1 when the stack is not TCP over IPv4
// (with AH/ESP between them when the offload mode has 0x8000) or the segments do not fit.
KOR_STATUS _BrunBuildPacketSegments(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t frameLength,
                                    uint8_t* segments, uint32_t segmentsSize, uint32_t* segmentLengths,
                                    uint32_t maxSegments, uint32_t* segmentCount);
