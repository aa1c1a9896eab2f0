// The 40-gigabit module's transmit offloads: the checksum and segmentation fields of a data
// descriptor's second word, and the context descriptor a segmented frame goes behind, made
// from the adapter's offload mode, its offload capabilities and the layout of the last frame
// the diagnostics built (the packet context, kept in the adapter's settings record).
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

// ORs into `word` (a data descriptor's second word) the offload fields the adapter's mode asks
// for the `size` bytes of `frame`; a segmented frame also gets its context descriptor in
// `context` and the answer true (send it first). Nothing is added when the mode or the
// capabilities are 0, or when the packet context does not describe this frame (its IP header
// is not where the context puts it, or the frame is shorter than its headers).
bool _KorSelkTxOffloadFields(KorAdapter* adapter, const void* frame, uint32_t size, uint64_t* word,
                             uint64_t context[2]);

// Installs UpdatePacketContextInfo, which keeps the layout of the frame about to be sent.
void _KorSelkInstallTxOffloadOperations(KOR_ADAPTER_OPERATIONS& ops);
