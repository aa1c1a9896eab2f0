// LAN queue contexts and the add/disable LAN transmit queue commands of the 100-gigabit
// shared code (vexa_lan_queue.h).
#include "vexa_lan_queue.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

// Trace masks of the queue-context code and of the scheduler.
constexpr uint64_t VEXA_DBG_QCTX = 0x40;
constexpr uint64_t VEXA_DBG_SCHED = 0x4000;
// The count itself is refused, so an add command carries at most 127 groups.
constexpr uint8_t VEXA_MAX_TXQ_GROUPS = 128;
// Its low ten bits are clear, leaving room for the VM number that VEXA_DIS_TXQ_VM_MASK limits to
// 0..1023.
constexpr uint16_t VEXA_DIS_TXQ_DEFAULT_WORD = 0x1400;
constexpr uint16_t VEXA_DIS_TXQ_VM_MASK = 0x3FF;
constexpr uint8_t VEXA_DIS_TXQ_TYPE_VM_RESET = 9;
constexpr uint8_t VEXA_DIS_TXQ_TYPE_FLUSH = 0x08;

// Each row gives the byte offset and size of a field in the unpacked struct, then its width and
// lowest bit in the packed context; a width of 0 ends the table. {8, 1, 3, 57} moves one byte at
// offset 8 to bits 57..59. The row of width 122 exceeds its one-byte source, so both directions
// skip it.
const vexa_ctx_field vexa_tlan_ctx_info[] = {
    {0, 8, 57, 0},   {8, 1, 3, 57},    {10, 2, 5, 60},  {12, 1, 3, 65},    {14, 2, 10, 68},  {16, 1, 2, 78},
    {18, 2, 10, 80}, {20, 1, 1, 90},   {21, 1, 1, 91},  {22, 1, 1, 92},    {24, 2, 8, 93},   {26, 1, 1, 101},
    {27, 1, 1, 102}, {28, 1, 1, 103},  {29, 1, 1, 104}, {30, 2, 9, 105},   {32, 2, 14, 114}, {34, 1, 1, 128},
    {35, 1, 6, 129}, {36, 4, 13, 135}, {40, 1, 4, 148}, {41, 1, 1, 152},   {42, 2, 11, 153}, {44, 1, 1, 164},
    {45, 1, 1, 165}, {46, 1, 2, 166},  {47, 1, 3, 168}, {48, 1, 122, 171}, {0, 0, 0, 0},
};

// Fields do not fill the context: bits 21..31, for example, belong to no row and keep what the
// packed buffer held. The last field is bit 201, so a packed buffer needs at least 26 bytes.
const vexa_ctx_field vexa_rlan_ctx_info[] = {
    {0, 2, 13, 0},   {2, 2, 8, 13},    {8, 8, 57, 32},  {16, 2, 13, 89}, {18, 2, 7, 102}, {20, 2, 5, 109},
    {22, 1, 2, 114}, {23, 1, 1, 116},  {24, 1, 1, 117}, {25, 1, 1, 119}, {26, 1, 4, 120}, {27, 1, 2, 124},
    {28, 1, 1, 127}, {32, 4, 14, 174}, {36, 1, 1, 193}, {37, 1, 1, 194}, {38, 1, 1, 195}, {39, 1, 1, 196},
    {40, 2, 3, 198}, {42, 1, 1, 201},  {0, 0, 0, 0},
};

const vexa_ctx_field vexa_cmplq_ctx_info[] = {
    {0, 8, 57, 0},   {8, 4, 18, 64},  {12, 1, 1, 96},  {13, 4, 22, 97},    {17, 1, 3, 128}, {18, 2, 10, 131},
    {20, 1, 2, 141}, {21, 1, 1, 160}, {22, 1, 8, 161}, {23, 64, 512, 192}, {0, 0, 0, 0},
};

// The last field ends at bit 156, so packing or unpacking with this table needs a packed buffer of
// 20 bytes or more.
const vexa_ctx_field vexa_txdb_ctx_info[] = {
    {0, 8, 57, 0},   {8, 2, 13, 64},  {10, 1, 3, 80},  {11, 2, 8, 84},   {13, 1, 2, 94},   {14, 1, 8, 96},
    {15, 1, 1, 104}, {16, 1, 1, 108}, {17, 1, 1, 112}, {18, 2, 13, 128}, {20, 2, 13, 144}, {0, 0, 0, 0},
};

namespace {

// Sizes are limited to whole integers that fit the 64-bit value the copy goes through.
bool vexa_ctx_size_known(uint16_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Reading by bytes puts no alignment demand on the struct. The first byte becomes the lowest,
// which matches native integers on a little-endian host.
uint64_t vexa_ctx_read_source(const uint8_t* source, uint16_t size) {
    uint64_t value = 0;
    for (uint16_t i = 0; i < size; ++i) {
        value |= (uint64_t)source[i] << (8 * i);
    }
    return value;
}

void vexa_ctx_write_destination(uint8_t* destination, uint16_t size, uint64_t value) {
    for (uint16_t i = 0; i < size; ++i) {
        destination[i] = (uint8_t)(value >> (8 * i));
    }
}

}  // namespace

// Copies each struct field into its bit range, leaving bits outside the table's rows untouched;
// callers that need zeros there must clear the buffer first. Rows are handled in order, so an
// error may leave earlier fields already written.
int vexa_pack_context(vexa_hw* hw, const void* source, uint8_t* packed, uint32_t packed_size,
                      const vexa_ctx_field* table) {
    if (source == nullptr || packed == nullptr || table == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    const uint8_t* src = static_cast<const uint8_t*>(source);
    for (uint32_t row = 0; table[row].width != 0; ++row) {
        const vexa_ctx_field& f = table[row];
        // This test comes before the size check, so an oversized row is traced and skipped instead
        // of failing the whole context.
        if (f.width > 8u * f.size_bytes) {
            vexa_trace_masked(hw, VEXA_DBG_QCTX,
                              "Field %d width of %d bits larger than size of %d byte(s) ... skipping write\n", (int)row,
                              (int)f.width, (int)f.size_bytes);
            continue;
        }
        if (!vexa_ctx_size_known(f.size_bytes) || (uint32_t)f.lsb + f.width > 8u * packed_size) {
            return VEXA_ERR_INVAL_SIZE;
        }
        const uint64_t value = vexa_ctx_read_source(src + f.offset, f.size_bytes);
        // Bit by bit into the packed buffer, so that a field spanning more bytes than its
        // source size keeps its upper bits.
        for (uint32_t b = 0; b < f.width; ++b) {
            // Value 5 in a field of width 3 at bit 57 sets bits 57 and 59 and clears 58, all in
            // byte 7. Clearing matters when the buffer already holds an older context.
            const uint32_t bit = f.lsb + b;
            const uint8_t mask = (uint8_t)(1u << (bit % 8));
            if (((value >> b) & 1) != 0) {
                packed[bit / 8] |= mask;
            } else {
                packed[bit / 8] &= (uint8_t)~mask;
            }
        }
    }
    return VEXA_SUCCESS;
}

// The reverse of vexa_pack_context, using the same tables. Fields of skipped rows keep their old
// contents in the destination.
int vexa_unpack_context(const uint8_t* packed, uint32_t packed_size, void* destination, const vexa_ctx_field* table) {
    if (packed == nullptr || destination == nullptr || table == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    uint8_t* dst = static_cast<uint8_t*>(destination);
    for (uint32_t row = 0; table[row].width != 0; ++row) {
        const vexa_ctx_field& f = table[row];
        if (f.width > 8u * f.size_bytes) {
            continue;  // never packed
        }
        if (!vexa_ctx_size_known(f.size_bytes) || (uint32_t)f.lsb + f.width > 8u * packed_size) {
            return VEXA_ERR_INVAL_SIZE;
        }
        uint64_t value = 0;
        for (uint32_t b = 0; b < f.width; ++b) {
            const uint32_t bit = f.lsb + b;
            value |= (uint64_t)((packed[bit / 8] >> (bit % 8)) & 1) << b;
        }
        // The whole field is written, so bytes above the field's width become 0.
        vexa_ctx_write_destination(dst + f.offset, f.size_bytes, value);
    }
    return VEXA_SUCCESS;
}

// Packs the context and writes it to the queue's registers. It changes the caller's struct:
// prefena is forced to 1, even if the queue number is then refused. No register is written unless
// packing and the queue check both succeed.
int vexa_write_rxq_ctx(vexa_hw* hw, vexa_rlan_ctx* ctx, uint32_t queue) {
    if (ctx == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    ctx->prefena = 1;
    // Starts at zero so that bits no field covers reach the registers as 0.
    uint8_t packed[VEXA_RXQ_CTX_SIZE] = {};
    const int status = vexa_pack_context(hw, ctx, packed, sizeof(packed), vexa_rlan_ctx_info);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (queue >= VEXA_RXQ_CTX_QUEUES) {
        return VEXA_ERR_PARAM;
    }
    for (uint32_t i = 0; i < VEXA_RXQ_CTX_DWORDS; ++i) {
        const uint32_t dword = vexa_le32(packed + 4 * i);
        // Neighbouring queues are 4 bytes apart, while successive dwords of one queue's context
        // lie a full stride apart.
        vexa_wr32(hw, VEXA_REG_RXQ_CTX + 4 * queue + VEXA_REG_RXQ_CTX_STRIDE * i, dword);
        vexa_trace_masked(hw, VEXA_DBG_QCTX, "qrxdata[%d]: %08X\n", (int)i, dword);
    }
    return VEXA_SUCCESS;
}

// Reads the same registers in the same layout as vexa_write_rxq_ctx. The queue is checked first,
// so a bad number touches no register.
int vexa_read_rxq_ctx(vexa_hw* hw, vexa_rlan_ctx* ctx, uint32_t queue) {
    if (ctx == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    if (queue >= VEXA_RXQ_CTX_QUEUES) {
        return VEXA_ERR_PARAM;
    }
    uint8_t packed[VEXA_RXQ_CTX_SIZE] = {};
    for (uint32_t i = 0; i < VEXA_RXQ_CTX_DWORDS; ++i) {
        const uint32_t dword = vexa_rd32(hw, VEXA_REG_RXQ_CTX + 4 * queue + VEXA_REG_RXQ_CTX_STRIDE * i);
        vexa_put_le32(packed + 4 * i, dword);
        vexa_trace_masked(hw, VEXA_DBG_QCTX, "qrxdata[%d]: %08X\n", (int)i, dword);
    }
    return vexa_unpack_context(packed, sizeof(packed), ctx, vexa_rlan_ctx_info);
}

// Sends a list of variable-length queue groups to the firmware after proving that their sizes fill
// the buffer exactly.
int vexa_aq_add_lan_txq(vexa_hw* hw, uint8_t num_groups, uint8_t* buffer, uint16_t buffer_size) {
    vexa_trace(hw, "%s\n", "vexa_aq_add_lan_txq");
    if (buffer == nullptr || num_groups >= VEXA_MAX_TXQ_GROUPS) {
        return VEXA_ERR_PARAM;
    }
    // The groups must add up to the buffer exactly (and never be read past its end).
    uint32_t sum = 0;
    for (uint8_t g = 0; g < num_groups; ++g) {
        // Makes sure the group's header lies inside the buffer before byte 4 of it is read to get
        // the group's size.
        if (sum + VEXA_TXQ_GROUP_HEADER > buffer_size) {
            return VEXA_ERR_PARAM;
        }
        sum += vexa_txq_group_size(buffer[sum + 4]);
    }
    // Catches trailing bytes as well as a last group that runs past the end, which the header test
    // alone lets through. With no groups, only a size of 0 passes.
    if (sum != buffer_size) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ADD_TXQS);
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put8(&desc, 16, num_groups);
    return vexa_osdep_send_aq_cmd(hw, &desc, buffer, buffer_size, nullptr);
}

// Disables transmit queues, either those listed in the buffer or, for a reset, with no list at
// all. A null buffer is therefore accepted only with a reset source.
int vexa_aq_dis_lan_txq(vexa_hw* hw, uint8_t num_groups, uint8_t* buffer, uint16_t buffer_size, uint8_t reset_source,
                        uint16_t vmvf_num) {
    if (buffer == nullptr && reset_source == VEXA_DIS_TXQ_RESET_NONE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_DIS_TXQS);
    uint8_t type = 0;
    uint16_t word = VEXA_DIS_TXQ_DEFAULT_WORD;
    if (reset_source == VEXA_DIS_TXQ_RESET_VM) {
        // The VM type, 9, already contains the flush bit 0x08, so it is not added again in this
        // branch.
        type = VEXA_DIS_TXQ_TYPE_VM_RESET;
        // VM 5 gives 0x1405; the mask keeps larger numbers from altering the default bits.
        word = (uint16_t)(VEXA_DIS_TXQ_DEFAULT_WORD | (vmvf_num & VEXA_DIS_TXQ_VM_MASK));
    } else {
        type |= VEXA_DIS_TXQ_TYPE_FLUSH;
    }
    vexa_desc_put8(&desc, 16, type);
    vexa_desc_put8(&desc, 17, num_groups);
    vexa_desc_put16(&desc, 18, word);
    if (buffer == nullptr) {
        // With no list to send, the descriptor goes out without the RD flag and without a buffer.
        const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, VEXA_DBG_SCHED, "VM%d disable failed %d\n", (int)vmvf_num,
                              (int)hw->adminq.last_fw_status);
        }
        return status;
    }
    // Must precede the read of buffer[4] below. With no groups the buffer is not read, and only a
    // size of 0 is accepted.
    if (num_groups != 0 && buffer_size < VEXA_DIS_TXQ_GROUP_HEADER) {
        return VEXA_ERR_PARAM;
    }
    // The size is worked out from the first group, and the buffer must match it exactly.
    const uint32_t expected = num_groups == 0 ? 0 : vexa_dis_txq_group_size(buffer[4]);
    if (buffer_size != expected) {
        return VEXA_ERR_PARAM;
    }
    desc.flags |= VEXA_AQ_FLAG_RD;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, buffer_size, nullptr);
    if (status != VEXA_SUCCESS) {
        // The first queue id, when the buffer holds one.
        const int first_queue = buffer_size >= VEXA_DIS_TXQ_GROUP_HEADER + 2 && buffer[4] != 0
                                    ? vexa_le16(buffer + VEXA_DIS_TXQ_GROUP_HEADER)
                                    : -1;
        vexa_trace_masked(hw, VEXA_DBG_SCHED, "disable queue %d failed %d\n", first_queue,
                          (int)hw->adminq.last_fw_status);
    }
    return status;
}
