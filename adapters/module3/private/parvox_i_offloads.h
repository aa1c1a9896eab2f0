// The 10-gigabit offload model: the offload capability word, the device set-ups run when the
// offload mode changes, the packet context the caller describes its frames with, the offload
// bits of the advanced transmit descriptors, and what the receive write-back reports of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "parvox_i.h"

// ---- Offload mode bits -------------------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_OFFLOAD_IP_CHECKSUM = 0x1;
constexpr uint32_t KOR_PARVOX_OFFLOAD_TCP_CHECKSUM = 0x4;
constexpr uint32_t KOR_PARVOX_OFFLOAD_UDP_CHECKSUM = 0x8;
constexpr uint32_t KOR_PARVOX_OFFLOAD_SEGMENTATION = 0x2000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_MACSEC = 0x4000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_IPSEC = 0x8000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_TIME_STAMP = 0x10000;
// The clock's time stamps read by the time-sync loops; no device set-up of its own.
constexpr uint32_t KOR_PARVOX_OFFLOAD_TIME_STAMP_READS = 0x8000000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_COALESCING = 0x20000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_CONTEXT_CHECK = 0x80000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_SCTP = 0x200000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_FCOE = 0x800000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_IPSEC_L3 = 0x20000000;

// ---- The packet context (36 bytes, the adapter record's AdapterSettings) -----------------------
struct KOR_PARVOX_PACKET_CONTEXT {
    uint8_t Flags;      // 0x03 IP header, 0x10 TCP, 0x20 UDP (0x30 SCTP)
    uint8_t MoreFlags;  // bit 1 IPsec on the L3 header; bits 3 and 4 the extra tag
    uint16_t MacHeaderLength;
    uint8_t IpHeaderLength;
    uint8_t Reserved5;
    uint16_t IpVersion;  // 1: IPv4
    uint16_t L4HeaderLength;
    uint16_t L4Type;  // 1 TCP, other nonzero SCTP, 0 UDP
    uint8_t Reserved12[8];
    uint32_t SegmentSize;
    uint16_t PayloadLength;
    uint16_t Reserved26;
    uint8_t SaIndex;
    uint8_t Changed;
    uint16_t FcoeHeaderLength;
    uint8_t ExtraTag[2];
    uint8_t Reserved34[2];
};
static_assert(sizeof(KOR_PARVOX_PACKET_CONTEXT) == 36, "the packet context is 36 bytes");
static_assert(offsetof(KOR_PARVOX_PACKET_CONTEXT, SegmentSize) == 20, "the segment size is at byte 20");
static_assert(offsetof(KOR_PARVOX_PACKET_CONTEXT, SaIndex) == 28, "the SA index is at byte 28");
static_assert(offsetof(KOR_PARVOX_PACKET_CONTEXT, ExtraTag) == 32, "the extra tag is at byte 32");

// ---- Receive write-back (advanced descriptor, dword 2) ------------------------------------------
constexpr uint32_t KOR_PARVOX_RX_SCTP_CHECKED = 1u << 17;  // the adapter checked an SCTP CRC
constexpr uint32_t KOR_PARVOX_RX_FCOE_ERROR = 1u << 27;
constexpr uint32_t KOR_PARVOX_RX_L4_ERROR = 1u << 28;  // the SCTP CRC (or FC CRC) was bad
// Legacy write-back (dword 3): status bit 6 IP checksum computed, error bit 15 IP checksum bad.
constexpr uint32_t KOR_PARVOX_RX_LEGACY_IP_CHECKED = 1u << 6;
constexpr uint32_t KOR_PARVOX_RX_LEGACY_IP_ERROR = 1u << 15;
// The status-word bits the receive status operations add.
constexpr uint32_t KOR_PARVOX_RX_SECURITY_PACKET = 0x3000;  // dword 0: the security packet types
constexpr uint32_t KOR_PARVOX_STATUS_SECURITY_GOOD = 0x10000;
constexpr uint32_t KOR_PARVOX_STATUS_SECURITY_FAILED = 0xA0000;
constexpr uint32_t KOR_PARVOX_STATUS_SECURITY_UNKNOWN = 0xC0000;
constexpr uint32_t KOR_PARVOX_STATUS_SCTP_GOOD = 0x1000;
constexpr uint32_t KOR_PARVOX_STATUS_SCTP_BAD = 0xC000;
constexpr uint32_t KOR_PARVOX_STATUS_SCTP_FCOE_BAD = 0xA000;
constexpr uint32_t KOR_PARVOX_STATUS_SCTP_ERROR = 0x8000;  // in both bad results

// ---- Operations (parvox_i_offloads.cpp) ----------------------------------------------------------
// The capability word of the adapter's MAC type (and PCI revision).
uint32_t _KorParvoxOffloadCapabilityWord(KOR_MAC_TYPE macType, uint8_t pciRevision);
// The offloads whose device set-up this module carries: the checksums, segmentation, receive
// coalescing, LinkSec, IPsec, time sync, the packet-type filter, SCTP and FCoE CRC, the 5-tuple
// filters, RSS, the flow director, the time stamps the time-sync loops read and the bits
// without a step. The adapter record's capability
// word is the MAC type's word limited to these, so that a test is neither offered nor run for an
// offload (the random filters) whose set-up is missing.
constexpr uint32_t KOR_PARVOX_BUILT_OFFLOADS = 0x07BFE0FD | KOR_PARVOX_OFFLOAD_TIME_STAMP_READS;
// The offload defaults of a bring-up for transmit and receive: the default LinkSec record
// where the adapter has LinkSec (the caller's keys are kept).
void _KorParvoxSetOffloadDefaults(KorAdapter* adapter);
// The offload bits of one transmit: D (may be null) and C (may be null) get the bits the mode
// and the stored packet context ask for; *contextNeeded tells whether C goes out ahead of D.
// A caller that never described its frames (no flags in the stored context) has the frame's
// own headers read instead (frame may be null). 0xC86A0003 on a legacy queue or when no branch
// applies.
KOR_STATUS _KorParvoxSetupOffloadsInDescriptor(KorAdapter* adapter, uint32_t descriptorType, const uint8_t* frame,
                                               uint32_t length, uint32_t* d, uint32_t* c, bool* contextNeeded);
// The context of a frame read from its own headers (Ethernet with or without one VLAN tag,
// IPv4 or IPv6, TCP, UDP or SCTP); false when it is none of those.
bool _KorParvoxContextFromFrame(const uint8_t* frame, uint32_t length, KOR_PARVOX_PACKET_CONTEXT* context);
// The receive status operations: the status word gets the SCTP (or FCoE) result of an advanced
// write-back; 0xC86A0005 when it does not apply.
KOR_STATUS _KorParvoxGetRxSctpStatus(KOR_MAC_TYPE macType, const uint32_t* d, uint32_t* statusWord);
// The receive status of a frame of the security packet types (dword 0 bits 12-13, with dword 2
// bit 17): 0x10000 checked good, 0xA0000 with error bit 27, 0xC0000 with bit 28 alone;
// 0xC86A0005 when it does not apply (the SCTP status is read instead).
KOR_STATUS _KorParvoxGetRxFcoeStatus(KOR_MAC_TYPE macType, const uint32_t* d, uint32_t* statusWord);
void _KorParvoxInstallOffloadOperations(KOR_ADAPTER_OPERATIONS& ops);
