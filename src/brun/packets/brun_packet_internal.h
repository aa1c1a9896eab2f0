// What the builder's files share among themselves and nobody else uses.
#pragma once

#include <cstdint>

#include "brun_packet_builder.h"

// Default filler of one kind, run by BrunAddPacketHeader for the record at `index`.
// false when the kind has no filler (nothing is pushed).
bool _BrunFillDefaultHeader(BRUN_ADAPTER_NODE* node, BRUN_PACKET_HEADERS* stack, uint32_t kind, uint32_t index);

// The kind of record index - 1 (the header inside), 0 when there is none.
inline uint32_t _BrunInnerKind(const BRUN_PACKET_HEADERS* stack, uint32_t index) {
    return (index >= 1 && index <= BRUN_PACKET_HEADER_SLOTS) ? stack->records[index - 1].kind : 0;
}
// The kind of record index + 1 (the header outside), 0 when there is none.
inline uint32_t _BrunOuterKind(const BRUN_PACKET_HEADERS* stack, uint32_t index) {
    return (index + 1 < BRUN_PACKET_HEADER_SLOTS) ? stack->records[index + 1].kind : 0;
}
inline bool _BrunIsL2Kind(uint32_t kind) {
    return kind == BRUN_HEADER_ETHERNET || kind == BRUN_HEADER_SNAP || kind == BRUN_HEADER_8023 ||
           kind == BRUN_HEADER_8023_LLC || kind == BRUN_HEADER_VLAN || kind == BRUN_HEADER_VLAN_SNAP ||
           kind == BRUN_HEADER_8023_FRAME;
}
inline bool _BrunIsFcoeKind(uint32_t kind) {
    return kind == BRUN_HEADER_FCOE_DEVICE || kind == BRUN_HEADER_FCOE || kind == BRUN_HEADER_FCOE_DEVICE_ALT_SOF ||
           kind == BRUN_HEADER_FCOE_ALT_SOF;
}
inline uint32_t _BrunOption32(const BRUN_PACKET_HEADER* record, uint32_t offset) {
    return BrunGet32(record->options + offset);
}
inline void _BrunSetOption32(BRUN_PACKET_HEADER* record, uint32_t offset, uint32_t value) {
    BrunSet32(record->options + offset, value);
}
// Frame offset of record `index` when the first `count` records are laid out outermost first.
uint32_t _BrunRecordOffset(const BRUN_PACKET_HEADERS* stack, uint32_t index, uint32_t count);
// The first record of a kind, or -1.
int _BrunFindKind(const BRUN_PACKET_HEADERS* stack, uint32_t kind);
// The option text of an IPv4 or TCP record (behind the 20-byte fixed header), bounded.
const char* _BrunOptionText(const BRUN_PACKET_HEADER* record);
// Byte reversal in place.
void _BrunSwapBytes(uint8_t* p, uint32_t width);
// One record's conversion at `p`; `toNetwork` tells the direction (SCTP chunk lengths).
void _BrunSwapRecord(BRUN_ADAPTER_NODE* node, const BRUN_PACKET_HEADERS* stack, uint32_t index, uint8_t* p,
                     bool toNetwork);
// XDR padding of an opaque of n bytes.
inline uint32_t _BrunXdrPad(uint32_t n) { return (4 - (n % 4)) % 4; }
// Random 32-bit value of the builder.
uint32_t _BrunPacketRandom();
// The CTS L2 / CTS L3 / SIA tag fields from the stored register values.
uint32_t _BrunCtsL2TagLength(const BRUN_PACKET_HEADERS* stack, bool log);
uint32_t _BrunCtsL3TagLength(const BRUN_PACKET_HEADERS* stack, bool log);
uint8_t _BrunCtsL3TagByte(const BRUN_PACKET_HEADERS* stack);
// The L4 header of a wire-form frame (0, kind 0, when there is none).
uint32_t _BrunFindL4Header(const uint8_t* frame, uint32_t length, uint32_t* kind);
// Pushes a record of `kind` with its defaults; NULL (and `failed` set) when it cannot be, or
// when an earlier push of the same packet failed.
BRUN_PACKET_HEADER* _BrunPushHeader(BRUN_ADAPTER_NODE* node, uint32_t kind, bool* failed);
// Copies the records into the frame outermost first: the length copied.
uint32_t _BrunCopyHeadersToPacket(BRUN_ADAPTER_NODE* node, uint8_t* frame, uint32_t payloadLength);
// The records' copy of the parameters' header values (unless UseDefaultHeaderFields).
void _BrunApplyIpv4Parameters(const BRUN_PACKET_PARAMETERS* params, BRUN_PACKET_HEADER* record);
void _BrunApplyL4Parameters(const BRUN_PACKET_PARAMETERS* params, BRUN_PACKET_HEADER* record);
// The checksums of headers at known offsets of a host-form frame (`ip` is the IP header the
// pseudo-header takes its addresses from).
uint16_t _BrunIpv4ChecksumAt(const uint8_t* frame, uint32_t l3);
uint16_t _BrunTcpChecksumAt(const uint8_t* frame, uint32_t ip, uint32_t tcp, uint32_t mode, uint32_t frameLength);
uint16_t _BrunUdpChecksumAt(const uint8_t* frame, uint32_t ip, uint32_t udp, bool pseudoOnly);
