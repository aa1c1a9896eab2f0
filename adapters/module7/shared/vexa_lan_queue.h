// LAN queues of the 100-gigabit shared code: the table-driven packer that turns a queue
// context record into the bit layout the device takes (and back), the four context tables,
// the receive-queue context writer, and the admin commands that add and disable LAN transmit
// queues.
#pragma once

#include <cstdint>

#include "vexa_type.h"

// One field of a context: where it sits in the unpacked (source) record and in the packed
// context (little-endian bit numbering: bit n is bit n % 8 of byte n / 8).
struct vexa_ctx_field {
    uint16_t offset;      // byte offset in the source record
    uint16_t size_bytes;  // 1, 2, 4 or 8
    uint16_t width;       // bits in the packed context; 0 ends a table
    uint16_t lsb;         // least significant bit in the packed context
};

// The four tables, each ended by a row of width 0.
extern const vexa_ctx_field vexa_tlan_ctx_info[];
extern const vexa_ctx_field vexa_rlan_ctx_info[];
extern const vexa_ctx_field vexa_cmplq_ctx_info[];
extern const vexa_ctx_field vexa_txdb_ctx_info[];

// Packed sizes of the contexts (bytes).
constexpr uint32_t VEXA_TXQ_CTX_SIZE = 22;
constexpr uint32_t VEXA_RXQ_CTX_SIZE = 32;
constexpr uint32_t VEXA_RXQ_CTX_DWORDS = VEXA_RXQ_CTX_SIZE / 4;
constexpr uint32_t VEXA_RXQ_CTX_QUEUES = 2048;
// The receive context's window: dword i of queue q at base + 4q + stride * i.
constexpr uint32_t VEXA_REG_RXQ_CTX = 0x280000;
constexpr uint32_t VEXA_REG_RXQ_CTX_STRIDE = 0x2000;

// The transmit LAN queue context as the module fills it (offsets of vexa_tlan_ctx_info).
struct vexa_tlan_ctx {
    uint64_t base;  // ring base in 128-byte units
    uint8_t port_num;
    uint8_t pad9;
    uint16_t cgd_num;
    uint8_t pf_num;
    uint8_t pad13;
    uint16_t vmvf_num;
    uint8_t vmvf_type;
    uint8_t pad17;
    uint16_t src_vsi;
    uint8_t tsyn_ena;
    uint8_t internal_usage_flag;
    uint8_t alt_vlan;
    uint8_t pad23;
    uint16_t cpuid;
    uint8_t wb_mode;
    uint8_t tphrd_desc;
    uint8_t tphrd;
    uint8_t tphwr_desc;
    uint16_t cmpq_id;
    uint16_t qnum_in_func;
    uint8_t itr_notification_mode;
    uint8_t adjust_prof_id;
    uint32_t qlen;
    uint8_t quanta_prof_idx;
    uint8_t tso_ena;
    uint16_t tso_qnum;
    uint8_t legacy_int;
    uint8_t drop_ena;
    uint8_t cache_prof_idx;
    uint8_t pkt_shaper_prof_idx;
    uint8_t int_q_state;  // never packed: its width is beyond its one byte
};
static_assert(offsetof(vexa_tlan_ctx, qnum_in_func) == 32 && offsetof(vexa_tlan_ctx, qlen) == 36 &&
                  offsetof(vexa_tlan_ctx, int_q_state) == 48,
              "the transmit context record matches its table");

// The receive LAN queue context as the module fills it (offsets of vexa_rlan_ctx_info).
struct vexa_rlan_ctx {
    uint16_t head;
    uint16_t cpuid;
    uint8_t pad4[4];
    uint64_t base;  // ring base in 128-byte units
    uint16_t qlen;
    uint16_t dbuf;  // receive buffer size in 128-byte units
    uint16_t hbuf;
    uint8_t dtype;
    uint8_t dsize;  // 1: 32-byte descriptors
    uint8_t crcstrip;
    uint8_t l2tsel;
    uint8_t hsplit_0;
    uint8_t hsplit_1;
    uint8_t showiv;
    uint8_t pad29[3];
    uint32_t rxmax;
    uint8_t tphrdesc_ena;
    uint8_t tphwdesc_ena;
    uint8_t tphdata_ena;
    uint8_t tphhead_ena;
    uint16_t lrxqthresh;
    uint8_t prefena;  // always 1: the writer sets it
    uint8_t pad43;
};
static_assert(offsetof(vexa_rlan_ctx, base) == 8 && offsetof(vexa_rlan_ctx, rxmax) == 32 &&
                  offsetof(vexa_rlan_ctx, prefena) == 42,
              "the receive context record matches its table");

// Packs `source` into `packed` (`packed_size` bytes) by `table`. Every field goes in whole,
// across as many bytes as it spans. A row wider than its source field is skipped with a
// message; a source size other than 1, 2, 4 or 8, or a field beyond the packed buffer, ends
// the packing with -6.
int vexa_pack_context(vexa_hw* hw, const void* source, uint8_t* packed, uint32_t packed_size,
                      const vexa_ctx_field* table);
// The reverse: every row of the table read from `packed` into `destination`; -6 as above.
int vexa_unpack_context(const uint8_t* packed, uint32_t packed_size, void* destination, const vexa_ctx_field* table);

// Writes the receive context of queue `queue` (its prefetch flag set) into its register
// window: -5 without a record, -1 for a queue of 2048 or more.
int vexa_write_rxq_ctx(vexa_hw* hw, vexa_rlan_ctx* ctx, uint32_t queue);
int vexa_read_rxq_ctx(vexa_hw* hw, vexa_rlan_ctx* ctx, uint32_t queue);

// The add-LAN-transmit-queues buffer: groups of an 8-byte header and 48 bytes per queue.
constexpr uint16_t VEXA_AQC_ADD_TXQS = 0x0C30;
constexpr uint16_t VEXA_AQC_DIS_TXQS = 0x0C31;
constexpr uint32_t VEXA_TXQ_GROUP_HEADER = 8;
constexpr uint32_t VEXA_TXQ_ENTRY_SIZE = 48;
constexpr uint32_t VEXA_TXQ_ENTRY_ID = 0;
constexpr uint32_t VEXA_TXQ_ENTRY_TEID = 4;
constexpr uint32_t VEXA_TXQ_ENTRY_CTX = 8;
constexpr uint32_t VEXA_TXQ_ENTRY_ELEMENT = 32;
// Size of a group of `queues` queues.
constexpr uint32_t vexa_txq_group_size(uint32_t queues) { return VEXA_TXQ_GROUP_HEADER + VEXA_TXQ_ENTRY_SIZE * queues; }
// A disable group: parent node id (4 bytes), number of queues n (1 byte), one reserved byte,
// then n 16-bit queue ids, padded to a multiple of 4 bytes.
constexpr uint32_t VEXA_DIS_TXQ_GROUP_HEADER = 6;
// The disable buffer of one group of `queues` queues (padded to a dword).
constexpr uint32_t vexa_dis_txq_group_size(uint32_t queues) {
    return VEXA_DIS_TXQ_GROUP_HEADER + 2u * queues + ((queues % 2) == 0 ? 2u : 0u);
}
constexpr uint8_t VEXA_DIS_TXQ_RESET_NONE = 0;
constexpr uint8_t VEXA_DIS_TXQ_RESET_VM = 1;
// Firmware's answer when the queue is there already.
constexpr uint16_t VEXA_AQ_RC_EEXIST = 13;

// Admin command 0x0C30: -1 without a buffer, with 128 groups or more, or when the groups do
// not add up to the buffer size exactly.
int vexa_aq_add_lan_txq(vexa_hw* hw, uint8_t num_groups, uint8_t* buffer, uint16_t buffer_size);
// Admin command 0x0C31 with one group (or none, to finish a reset): -1 without a buffer and
// reset source, or when the buffer is not the one group's size.
int vexa_aq_dis_lan_txq(vexa_hw* hw, uint8_t num_groups, uint8_t* buffer, uint16_t buffer_size, uint8_t reset_source,
                        uint16_t vmvf_num);
