// The 10-gigabit module's receive steering set-ups, run when the offload mode switches them:
// the 5-tuple filters and the flow-director filters programmed from the tables the access
// layer keeps for the adapter, and RSS with the module's key and redirection table.
//
// How this module reads the access layer's 20-byte 5-tuple entry: addresses and ports (host
// order) at 0 to 11, the L4 kind (0 TCP, 1 UDP, 2 SCTP) at 12, the queue at 13 and the mask
// byte at 14 (KOR_FILTER_QUEUE_FROM_MAP: the set-up record's queue map gives the queue), then
// the family's own bytes below (placeholder positions), and in the set-up record the
// clear-all-first byte after the queue map (placeholder position).
//
// How it reads the 64-byte flow-director entry: the fields the access layer names, with the
// L4 kind taken as the flow code (0 TCP, 1 UDP, 2 SCTP; 10 to 13 the tunnelled forms), the
// family's cloud fields below, and in
// the set-up record the mode byte (non-zero: perfect filters), the mode word (0x400000: cloud
// mode) and the reinitialise byte (placeholder position).
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_ops_logic.h"

constexpr uint32_t KOR_PARVOX_TUPLE_PRIORITY_AT = 15;
constexpr uint32_t KOR_PARVOX_TUPLE_POOL_AT = 16;
constexpr uint32_t KOR_PARVOX_TUPLE_POOL_MASK_AT = 17;
constexpr uint32_t KOR_PARVOX_TUPLE_CLEAR_AT = 18;
constexpr uint32_t KOR_PARVOX_TUPLE_CLEAR_ALL_AT = KOR_FILTER_QUEUE_MAP_AT + 4 * KOR_FILTER_L4_KINDS;
static_assert(KOR_PARVOX_TUPLE_CLEAR_AT < KOR_FILTER_SIZE, "the family's bytes lie in the entry");
static_assert(KOR_PARVOX_TUPLE_CLEAR_ALL_AT < KOR_FILTER_SETUP_SIZE, "the clear-all byte lies in the record");
constexpr uint32_t KOR_PARVOX_FDIR_DROP_AT = KOR_POOL_FLAG_AT + 1;
constexpr uint32_t KOR_PARVOX_FDIR_REINIT_AT = KOR_POOL_SECOND_HALF_AT + 3;
constexpr uint32_t KOR_PARVOX_FDIR_CLOUD_MODE = 0x400000;
// Cloud mode's fields of a flow-director entry (placeholder positions): the flexible bytes
// (16-bit), the tunnel type (16-bit: 0 VXLAN, 1 NVGRE) and the tenant id (32-bit, host order,
// the 24-bit VXLAN network or NVGRE subnet id).
constexpr uint32_t KOR_PARVOX_FDIR_FLEX_AT = KOR_POOL_FLAG_AT + 2;
constexpr uint32_t KOR_PARVOX_FDIR_TUNNEL_TYPE_AT = KOR_POOL_WORD_AT + 4;
constexpr uint32_t KOR_PARVOX_FDIR_TENANT_AT = KOR_POOL_WORD_AT + 8;
static_assert(KOR_PARVOX_FDIR_TENANT_AT + 4 <= KOR_POOL_SIZE, "the cloud fields lie in the entry");

// Offload mode bits of the steering set-ups.
constexpr uint32_t KOR_PARVOX_OFFLOAD_TUPLE_FILTERS = 0x4040000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_RSS = 0x1000000;
constexpr uint32_t KOR_PARVOX_OFFLOAD_FLOW_DIRECTOR = 0x2000000;

// The 5-tuple filters from the adapter's table, or all cleared: 0; 0xC86A8001 on without a table.
KOR_STATUS _KorParvoxSetupTupleFilters(KorAdapter* adapter, bool enable);
// RSS on (redirection table over the RSS queues, the key, the hash fields) or off: 0.
KOR_STATUS _KorParvoxSetupRss(KorAdapter* adapter, bool enable);
// The flow-director filters from the adapter's table, or the table re-initialised: 0;
// 0xC86A8001 on without a table; 0xC86A2026 before tqb; 0xC86A2019 when the table refuses a
// filter or does not come out of its re-initialisation.
KOR_STATUS _KorParvoxSetupFlowDirectorFilters(KorAdapter* adapter, bool enable);
// The RSS slots: the queue count and redirection-table size, and the queue an RSS hash picks.
KOR_STATUS _KorParvoxGetRssHwSpecs(KOR_ADAPTER_HANDLE handle, uint32_t* queues, uint32_t* tableSize);
uint32_t _KorParvoxGetRssRedirectionEntry(KOR_ADAPTER_HANDLE handle, uint32_t hash);
