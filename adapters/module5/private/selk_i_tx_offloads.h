// The 40-gigabit module's transmit offloads: the checksum and segmentation fields of a data
// descriptor's second word, and the context descriptor a segmented or tunnelled frame goes
// behind, made from the adapter's offload mode (the offloads asked for) and the layout of the
// last frame the diagnostics built (the packet context, kept in the adapter's settings record:
// its flags say which headers the frame has, so which of the asked-for offloads apply). An
// adapter whose capability word is 0 gets none.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The data descriptor's offload fields: bits 9-10 the IP type (3 IPv4 with its header checksum,
// 2 IPv4 without, 1 IPv6), bits 12-13 the L4 type (1 TCP, 2 SCTP, 3 UDP), the MAC header length
// in 2-byte words from bit 16, the IP header length in 4-byte words from bit 23 and the L4 header
// length in 4-byte words from bit 30.
constexpr uint32_t KOR_SELK_TX_IP_TYPE_SHIFT = 8;
constexpr uint64_t KOR_SELK_TX_IP_TYPE_MASK = 0x6ull << KOR_SELK_TX_IP_TYPE_SHIFT;
constexpr uint32_t KOR_SELK_TX_IP_TYPE_IPV6 = 2;
constexpr uint32_t KOR_SELK_TX_IP_TYPE_IPV4 = 4;
constexpr uint32_t KOR_SELK_TX_IP_TYPE_IPV4_CHECKSUM = 6;
constexpr uint64_t KOR_SELK_TX_L4_TYPE_MASK = 0x3000;
constexpr uint64_t KOR_SELK_TX_L4_TCP = 0x1000;
constexpr uint64_t KOR_SELK_TX_L4_SCTP = 0x2000;
constexpr uint64_t KOR_SELK_TX_L4_UDP = 0x3000;
constexpr uint32_t KOR_SELK_TX_MAC_LENGTH_SHIFT = 16;  // 2-byte words
constexpr uint32_t KOR_SELK_TX_IP_LENGTH_SHIFT = 23;   // 4-byte words
constexpr uint32_t KOR_SELK_TX_L4_LENGTH_SHIFT = 30;   // 4-byte words
constexpr uint64_t KOR_SELK_TX_OFFSETS_MASK = 0x3FFFF0000ull;
// The segmentation context descriptor's second word: type 1 with the segmentation command,
// the total length from bit 30 and the segment size from bit 50.
constexpr uint64_t KOR_SELK_TX_CONTEXT_SEGMENT = 0x11;
constexpr uint32_t KOR_SELK_TX_CONTEXT_TOTAL_SHIFT = 30;
constexpr uint32_t KOR_SELK_TX_CONTEXT_SEGMENT_SHIFT = 50;
// The tunnel context descriptor: second word the context type alone (KOR_SELK_TX_TYPE_CONTEXT); first word the outer IP type 3
// (IPv4 with its header checksum made) in bits 0-1, the outer IPv4 header length in 4-byte
// words from bit 2, the tunnel type (1 a UDP tunnel, 2 GRE) from bit 9 and the tunnel header
// length in 2-byte words from bit 12.
constexpr uint64_t KOR_SELK_TX_TUNNEL_OUTER_IPV4 = 3;
constexpr uint32_t KOR_SELK_TX_TUNNEL_OUTER_LENGTH_MASK = 0xFC;
constexpr uint64_t KOR_SELK_TX_TUNNEL_UDP = 512;
constexpr uint64_t KOR_SELK_TX_TUNNEL_GRE = 1024;
constexpr uint32_t KOR_SELK_TX_TUNNEL_LENGTH_SHIFT = 12;

// ORs into `word` (a data descriptor's second word) the offload fields the adapter's mode asks
// for the `size` bytes of `frame`; a segmented frame also gets its context descriptor in
// `context` and the answer true (send it first), as does a tunnelled one (NVGRE or VXLAN in
// the context's flags) whose checksums are asked for: the data descriptor's fields then
// describe the inner frame. Nothing is added when the mode or the capabilities are 0, or when
// the packet context does not describe this frame (its IP header is not where the context puts
// it, or the frame is shorter than its headers).
bool _KorSelkTxOffloadFields(KorAdapter* adapter, const void* frame, uint32_t size, uint64_t* word,
                             uint64_t context[2]);

// Installs UpdatePacketContextInfo, which keeps the layout of the frame about to be sent.
void _KorSelkInstallTxOffloadOperations(KOR_ADAPTER_OPERATIONS& ops);
