// The 100-gigabit module's transmit offloads: the checksum fields of a data descriptor's second
// word and the context descriptor (segmentation or tunnel) that goes before it, made from the
// adapter's offload mode and capabilities and the packet context of the frame the diagnostics
// built (kept in the adapter's settings record).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Data descriptor fields: the IP checksum type at bits 9-10 (0x200 IPv6, 0x400 IPv4, 0x600
// IPv4 with its header checksum), the L4 type at bits 12-13 (0x1000 TCP, 0x2000 SCTP, 0x3000
// UDP), the MAC header length in 2-byte units from bit 16, the IP header length in 4-byte units
// from bit 23 and the L4 header length in 4-byte units from bit 30.
constexpr uint64_t KOR_VEXA_TX_IP_IPV6 = 0x200;
constexpr uint64_t KOR_VEXA_TX_IP_IPV4 = 0x400;
constexpr uint64_t KOR_VEXA_TX_IP_IPV4_CHECKSUM = 0x600;
constexpr uint64_t KOR_VEXA_TX_L4_TCP = 0x1000;
constexpr uint64_t KOR_VEXA_TX_L4_SCTP = 0x2000;
constexpr uint64_t KOR_VEXA_TX_L4_UDP = 0x3000;
constexpr uint32_t KOR_VEXA_TX_MAC_LENGTH_SHIFT = 16;
constexpr uint32_t KOR_VEXA_TX_IP_LENGTH_SHIFT = 23;
constexpr uint32_t KOR_VEXA_TX_L4_LENGTH_SHIFT = 30;
// Context descriptors: segmentation (type 1 with command 0x10, the total length from bit 30,
// the segment size from bit 50) and tunnel (type 1; the tunnel word in dword 0).
constexpr uint64_t KOR_VEXA_TX_CONTEXT_SEGMENT = 0x11;
constexpr uint32_t KOR_VEXA_TX_CONTEXT_TOTAL_SHIFT = 30;
constexpr uint32_t KOR_VEXA_TX_CONTEXT_SEGMENT_SHIFT = 50;
constexpr uint64_t KOR_VEXA_TX_CONTEXT_TUNNEL = 0x1;

// ORs the checksum fields the adapter's mode asks for into `word`.
void _KorVexaSetupChecksumOffloadInDesc(KorAdapter* adapter, uint64_t* word);
// The offload fields of a data descriptor and, when one is needed, the context descriptor that
// goes before it (`made` true).
void _KorVexaSetupHwOffloadInDesc(KorAdapter* adapter, uint64_t* word, uint64_t context[2], bool* made);
// True when the adapter has offloads enabled and its packet context describes `frame` (the IP
// header begins where the context says, with the version it gives); the context's changed mark
// is cleared.
bool _KorVexaTakeOffloadRequest(KorAdapter* adapter, const void* frame, uint32_t size);
