// Records, statuses, kind tags and registers of the 40-gigabit protocol engine's control plane:
// the device record every engine object hangs from, the control queue pair (CQP), the
// completion queue record shared by the control completion queue (CCQ) and ordinary CQs, the
// completion and asynchronous event queues (CEQ, AEQ), the host memory cache (HMC) records and
// the page-buffer-list (PBLE) pool, and the operation tables through which they are driven.
// The engine's hardware record is the family's `selk_hw` (register base first, adapter second).
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_qp_records.h"
#include "shared/selk_type.h"

// ---- Statuses -----------------------------------------------------------------------------------
using selkiw_status = int32_t;
// Success is the one zero value and each failure is negative, so a test against zero or for a
// negative value both work. The numbers have gaps (-5 is followed by -9), so a status cannot serve
// as a table index without a mapping.
constexpr selkiw_status SELKIW_SUCCESS = 0;
constexpr selkiw_status SELKIW_ERR_MEMORY = -5;
constexpr selkiw_status SELKIW_ERR_NO_MEMORY = -9;
constexpr selkiw_status SELKIW_ERR_BAD_PTR = -10;
constexpr selkiw_status SELKIW_ERR_INVALID_QP_ID = -12;
constexpr selkiw_status SELKIW_ERR_INVALID_CQ_ID = -13;
constexpr selkiw_status SELKIW_ERR_INVALID_CEQ_ID = -14;
constexpr selkiw_status SELKIW_ERR_INVALID_SIZE = -16;
constexpr selkiw_status SELKIW_ERR_INVALID_ARP_INDEX = -17;
constexpr selkiw_status SELKIW_ERR_INVALID_FRAG_LEN = -19;
constexpr selkiw_status SELKIW_ERR_SQ_FULL = -20;
constexpr selkiw_status SELKIW_ERR_INVALID_FRAG_COUNT = -21;
constexpr selkiw_status SELKIW_ERR_QUEUE_EMPTY = -22;
constexpr selkiw_status SELKIW_ERR_INVALID_PUSH_PAGE_INDEX = -25;
constexpr selkiw_status SELKIW_ERR_INVALID_INLINE_DATA_SIZE = -26;
constexpr selkiw_status SELKIW_ERR_TIMEOUT = -27;
constexpr selkiw_status SELKIW_ERR_CQP_COMPL_ERROR = -29;
constexpr selkiw_status SELKIW_ERR_INVALID_VF_ID = -30;
constexpr selkiw_status SELKIW_ERR_INVALID_HMC_FN_ID = -31;
constexpr selkiw_status SELKIW_ERR_BACKING_PAGE = -32;
constexpr selkiw_status SELKIW_ERR_NO_PBLE_CHUNK = -33;
constexpr selkiw_status SELKIW_ERR_INVALID_PBLE_INDEX = -34;
constexpr selkiw_status SELKIW_ERR_INVALID_SD_INDEX = -35;
constexpr selkiw_status SELKIW_ERR_INVALID_PD_INDEX = -36;
constexpr selkiw_status SELKIW_ERR_INVALID_SD_TYPE = -37;
constexpr selkiw_status SELKIW_ERR_INVALID_HMC_OBJ_INDEX = -39;
constexpr selkiw_status SELKIW_ERR_INVALID_HMC_OBJ_COUNT = -40;
constexpr selkiw_status SELKIW_ERR_INVALID_CQE_CONTEXT = -44;
constexpr selkiw_status SELKIW_ERR_DOORBELL_DISABLED = -47;
constexpr selkiw_status SELKIW_ERR_NOT_READY = -48;
constexpr selkiw_status SELKIW_ERR_NOT_SUPPORTED = -49;
constexpr selkiw_status SELKIW_ERR_RING_FULL = -51;
constexpr selkiw_status SELKIW_ERR_INVALID_REMOTE_STAG = -66;

// ---- Kind tags --------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_TAG_DEVICE = 0x44565347;
// This tag and those of the CEQ and AEQ need 40 bits, which is why their records keep a 64-bit
// signature while the others use 32. Cutting this one to 32 bits leaves 0x51505347, the value of
// SELKIW_TAG_QP, so a narrowed compare would take one kind for the other.
constexpr uint64_t SELKIW_TAG_CQP = 0x8851505347;
constexpr uint32_t SELKIW_TAG_QP = 0x51505347;
constexpr uint32_t SELKIW_TAG_CQ = 0x43515347;
constexpr uint64_t SELKIW_TAG_CEQ = 0x4843455347;
constexpr uint64_t SELKIW_TAG_AEQ = 0x4841515347;
constexpr uint32_t SELKIW_TAG_HMC = 0x484D5347;
constexpr uint32_t SELKIW_TAG_PBLE = 0x50495347;

// ---- Registers: one row per register, the PF and the VF offset ---------------------------------------
struct selkiw_reg {
    uint32_t pf;
    uint32_t vf;
};
// The two columns have no fixed distance or shared order: the high context word lies above the low
// one on a PF (0x8200 over 0x8180) but below it on a VF (0x9800 under 0xAC00). A VF offset must be
// taken from its own column, not computed from the PF one.
constexpr selkiw_reg SELKIW_REG_CQP_CTX_HIGH = {0x8200, 0x9800};
constexpr selkiw_reg SELKIW_REG_CQP_CTX_LOW = {0x8180, 0xAC00};
constexpr selkiw_reg SELKIW_REG_CQP_STATUS = {0x8100, 0xB800};
constexpr selkiw_reg SELKIW_REG_CQP_DOORBELL = {0x8000, 0xBC00};
constexpr selkiw_reg SELKIW_REG_CQP_TAIL = {0x8080, 0xA000};
constexpr selkiw_reg SELKIW_REG_CQP_ERROR_CODE = {0x8880, 0x9C00};
constexpr selkiw_reg SELKIW_REG_CCQ_ARM = {0x131080, 0xB400};
constexpr selkiw_reg SELKIW_REG_CQ_REARM = {0x131100, 0xB000};
constexpr selkiw_reg SELKIW_REG_AEQ_RETURN = {0x131180, 0xA400};
// Under a mask of 0x30, the values 0x10 and 0x20 meet the condition, while 0x00 and 0x30 do not.
constexpr uint32_t SELKIW_REG_PE_DOORBELL_CSR = 0xBE484;  // bits 5:4 must be 1 or 2 on a PF
constexpr uint32_t SELKIW_REG_PD_INVALIDATE_PF = 0xC0300;
constexpr uint32_t SELKIW_REG_PD_INVALIDATE_VF = 0xC82C0;  // + 4 x HMC function id
constexpr uint32_t SELKIW_PD_INVALIDATE_PF_BIT = 0x8000;
// Eleven bits hold 0 to 2047, just enough for an index into the largest SQ of SELKIW_CQP_SQ_MAX
// (2048) entries. Raising that limit would need a wider mask.
constexpr uint32_t SELKIW_CQP_TAIL_MASK = 0x7FF;
// Bit 31 lies outside the tail mask, so one read yields both the error flag and the index. An
// unmasked value must not be used as an index: 0x80000005 is index 5 with the error bit set.
constexpr uint32_t SELKIW_CQP_TAIL_ERROR = 0x80000000;
constexpr uint32_t SELKIW_DB_OFFSET_PF = 0x3F0000;
constexpr uint32_t SELKIW_DB_OFFSET_VF = 0x10000;
// Statistics register bases (PF, VF) of the 32-bit and 64-bit counters.
constexpr selkiw_reg SELKIW_REG_STATS32_BASE = {0x10600, 0x18600};
constexpr selkiw_reg SELKIW_REG_STATS64_BASE = {0x10200, 0x18200};

// ---- Polls -------------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_POLL_DELAY_US = 10;
// Counted with one SELKIW_POLL_DELAY_US (10 us) per attempt, this bounds a wait at about one
// second; the function configuration limit comes to ten seconds and the short one to 10 ms.
// Changing the delay rescales each of these limits.
constexpr uint32_t SELKIW_CQP_POLL_ATTEMPTS = 100001;  // create, destroy and CCQ waits
constexpr uint32_t SELKIW_POLL_FN_CONFIG = 1000000;
constexpr uint32_t SELKIW_POLL_FPM = 100000;
constexpr uint32_t SELKIW_POLL_SDS = 100000;
constexpr uint32_t SELKIW_POLL_SHORT = 1000;  // CCQ destroy, static HMC pages allocated

// ---- Memory records --------------------------------------------------------------------------------------
struct selkiw_dma_mem {
    // The same memory under two addresses: the host works through va, the engine is given pa.
    // Copying the record copies only the addresses, so among several copies just one may release
    // the memory.
    void* va;
    uint64_t pa;
    uint32_t size;
};
// Without a physical address this memory cannot be handed to the engine; it suits host-side
// bookkeeping only.
struct selkiw_virt_mem {
    void* va;
    uint32_t size;
};

// ---- CQP WQE ---------------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_WQE_BYTES = 64;
constexpr uint32_t SELKIW_WQE_WORDS = 8;
// Word 3 starts at byte 24 of the 64-byte WQE. A CQ create (0x03) puts 0x0000000300000000 there,
// and with the valid bit the word reads 0x8000000300000000.
constexpr uint32_t SELKIW_WQE_HEADER_WORD = 3;
constexpr uint32_t SELKIW_WQE_OPCODE_SHIFT = 32;
// The mask is not shifted: it applies after a header word has been moved right by 32, or before an
// opcode is moved left. Its six bits reach 0x3F, enough for the highest opcode, 0x2D.
constexpr uint64_t SELKIW_WQE_OPCODE_MASK = 0x3F;
constexpr uint32_t SELKIW_WQE_VALID_SHIFT = 63;
constexpr uint32_t SELKIW_CQP_SQ_MIN = 4;
constexpr uint32_t SELKIW_CQP_SQ_MAX = 2048;
constexpr uint32_t SELKIW_CQP_HOST_CTX_BYTES = 64;
// Room for the SD updates that do not fit in the WQE: 11 at most less 3 in the WQE leaves 8, and 8
// command and data pairs of 16 bytes make 128. The three constants and this size must change
// together.
constexpr uint32_t SELKIW_CQP_SDBUF_BYTES = 128;
// Aligning to more than the buffer's 128 bytes keeps it from crossing a 256-byte boundary, and so
// from crossing a page.
constexpr uint32_t SELKIW_CQP_SDBUF_ALIGN = 256;

// Opcodes go into the WQE header and are not the dispatcher's command codes, which run from 1 to
// 30; 0x2D is 45 and would overrun a table of SELKIW_CQP_CMD_COUNT entries. Zero is a real opcode
// (QP create), so a cleared header does not mean "no command". The numbering has gaps.
enum selkiw_cqp_opcode : uint8_t {
    SELKIW_OP_QP_CREATE = 0x00,
    SELKIW_OP_QP_MODIFY = 0x01,
    SELKIW_OP_QP_DESTROY = 0x02,
    SELKIW_OP_CQ_CREATE = 0x03,
    SELKIW_OP_CQ_MODIFY = 0x04,
    SELKIW_OP_CQ_DESTROY = 0x05,
    SELKIW_OP_ALLOC_STAG = 0x09,
    SELKIW_OP_MR_REG_NS = 0x0A,
    SELKIW_OP_QUERY_STAG = 0x0B,
    SELKIW_OP_MR_REG_SHARED = 0x0C,
    SELKIW_OP_DEALLOC_STAG = 0x0D,
    SELKIW_OP_LOCAL_MAC_IPADDR = 0x0E,
    SELKIW_OP_ARP_CACHE = 0x0F,
    SELKIW_OP_MANAGE_VF_PBLE_BP = 0x10,
    SELKIW_OP_MANAGE_PUSH_PAGES = 0x11,
    SELKIW_OP_QP_UPLOAD_CTX = 0x13,
    SELKIW_OP_ALLOC_LOCAL_MAC_IPADDR = 0x14,
    SELKIW_OP_MANAGE_HMC_PM_FUNC_TABLE = 0x15,
    SELKIW_OP_CEQ_CREATE = 0x16,
    SELKIW_OP_CEQ_DESTROY = 0x18,
    SELKIW_OP_AEQ_CREATE = 0x19,
    SELKIW_OP_AEQ_DESTROY = 0x1B,
    SELKIW_OP_UPDATE_PE_SDS = 0x1F,
    SELKIW_OP_QUERY_FPM = 0x20,
    SELKIW_OP_COMMIT_FPM = 0x21,
    SELKIW_OP_QP_FLUSH = 0x22,
    SELKIW_OP_MANAGE_APBVT = 0x23,
    SELKIW_OP_NOP = 0x24,
    SELKIW_OP_MANAGE_QHASH = 0x25,
    SELKIW_OP_SUSPEND_QP = 0x29,
    SELKIW_OP_RESUME_QP = 0x2A,
    SELKIW_OP_SHMC_PAGES_ALLOCATED = 0x2B,
    SELKIW_OP_SET_HMC_FN_CONFIG = 0x2D,
};

// Control command codes of the dispatcher (0 has no builder).
constexpr uint32_t SELKIW_CQP_CMD_COUNT = 31;

// ---- HMC -------------------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_HMC_OBJ_TYPES = 15;
constexpr uint32_t SELKIW_HMC_TYPE_FIXED = 5;  // not read from the query buffer
constexpr uint32_t SELKIW_HMC_TYPE_PBLE = 14;
constexpr uint32_t SELKIW_HMC_MAX_FN_ID = 46;
constexpr uint32_t SELKIW_HMC_FIRST_VF_FN_ID = 16;
constexpr uint32_t SELKIW_FPM_BUF_BYTES = 128;
constexpr uint32_t SELKIW_FPM_BUF_WORDS = 16;
constexpr uint32_t SELKIW_HMC_SD_INDEXES = 4096;
// This limit is wider than the 32 per-VF slots in the device record, so an index that passes it is
// not yet a valid slot number; those arrays are bounded by SELKIW_MAX_VFS.
constexpr uint32_t SELKIW_MAX_VF_INDEX = 126;
constexpr uint32_t SELKIW_MAX_VFS = 32;
constexpr uint32_t SELKIW_MAX_CEQS = 256;
// The largest object size a query answer may name (log2): larger sizes are refused, so that no
// count times size can leave 64 bits. A placeholder: the engine's real largest object is not
// stated; a segment (2 MB) is taken.
constexpr uint32_t SELKIW_FPM_MAX_SIZE_SHIFT = 21;
constexpr uint64_t SELKIW_HMC_SD_BYTES = 0x200000;
constexpr uint32_t SELKIW_HMC_PAGE_BYTES = 4096;
// 512 pages of 4096 bytes fill one 2 MB segment. Byte offset 0x203000 therefore falls in segment
// 1, page 3 of that segment, which is page 515 counted from the start.
constexpr uint32_t SELKIW_HMC_PD_PER_SD = 512;
// A paged segment is reached through a page of 512 PD words, each for a 4 KB page; a direct one is
// a single 2 MB page. The value also tells which union member of an SD entry is live. Zero is
// neither kind, so a cleared entry has no type.
constexpr uint32_t SELKIW_SD_TYPE_PAGED = 1;
constexpr uint32_t SELKIW_SD_TYPE_DIRECT = 2;
constexpr uint32_t SELKIW_SD_ENTRY_BYTES = 64;
constexpr uint32_t SELKIW_SD_UPDATE_MAX = 11;
constexpr uint32_t SELKIW_SD_UPDATE_IN_WQE = 3;
constexpr uint64_t SELKIW_SD_CMD_BITS = 0x80008000;
// The three data flags all lie below bit 12, so they can be combined with the address of a page
// aligned to 4 KB or 2 MB without touching its bits: 0x40200000 with all three becomes 0x40200803.
constexpr uint64_t SELKIW_SD_DATA_PROGRAMMED = 0x800;
constexpr uint64_t SELKIW_SD_DATA_DIRECT = 0x2;
constexpr uint64_t SELKIW_SD_DATA_VALID = 0x1;

// With size capped at 2^21 and a 32-bit count, count times size stays below 2^53. The product
// keeps that room because size is 64 bits wide; narrowing it would make the multiplication wrap at
// 4 GB.
struct selkiw_hmc_obj_info {
    uint64_t base;
    uint32_t max_cnt;
    uint32_t cnt;
    uint64_t size;
};

struct selkiw_hmc_pd_entry {
    uint32_t entry_type;
    selkiw_dma_mem bp;
    uint32_t pd_index;
    uint32_t ref_cnt;
    uint32_t sd_index;
    bool rsrc_pg;
    bool valid;
};

struct selkiw_hmc_sd_entry {
    uint32_t entry_type;  // SELKIW_SD_TYPE_*
    bool valid;
    // Only the member that entry_type names holds meaningful data. The type has to be read first,
    // since the physical page record begins both members and a wrong choice would go unnoticed
    // until the later fields are used.
    union {
        struct {
            selkiw_dma_mem pd_page;  // the 4 KB page of 512 PD words
            // Host-side records that go with the PD words in pd_page. The engine is given the
            // page, not this array, so a change to a PD has to reach both.
            selkiw_hmc_pd_entry* pd_entry;
            selkiw_virt_mem pd_entry_virt_mem;
            uint32_t pd_use_cnt;  // valid PDs
        } pd;
        struct {
            selkiw_dma_mem bp;  // the 2 MB backing page
            uint32_t sd_index;
            uint32_t bp_ref_cnt;
        } bp;
    } u;
};
// The size depends on 8-byte pointers: 8 bytes for the type and flag, then a union of 56. A build
// with 4-byte pointers stops here, and so does a new field that outgrows the padding.
static_assert(sizeof(selkiw_hmc_sd_entry) == 64, "an SD entry is 64 bytes");
static_assert(sizeof(selkiw_hmc_pd_entry) == 48, "a PD entry is 48 bytes");

struct selkiw_hmc_sd_table {
    selkiw_virt_mem addr;
    uint32_t sd_cnt;
    uint32_t use_cnt;
    selkiw_hmc_sd_entry* sd_entry;
};

struct selkiw_hmc_info {
    uint32_t signature;
    uint8_t hmc_fn_id;
    uint16_t first_sd_index;
    selkiw_hmc_obj_info* hmc_obj;
    selkiw_hmc_sd_table sd_table;
    // This array alone takes 8192 bytes, so the record belongs in allocated or static memory
    // rather than on a small stack.
    uint16_t sd_indexes[SELKIW_HMC_SD_INDEXES];
};

struct selkiw_hmc_fpm_misc {
    uint32_t signature;
    uint32_t misc_word15_lo;
    uint32_t max_sds;
    uint32_t type8_divisor;
    uint32_t type10_divisor;
    uint32_t hte_mult;
    uint32_t type11_mult;
};

struct selkiw_update_sd_entry {
    uint64_t cmd;
    uint64_t data;
};
struct selkiw_update_sds_info {
    // The number of filled elements in entry, which has no end mark of its own. It may not exceed
    // SELKIW_SD_UPDATE_MAX, so a longer run must be split: 25 segments take updates of 11, 11 and
    // 3.
    uint32_t cnt;
    uint8_t hmc_fn_id;
    selkiw_update_sd_entry entry[SELKIW_SD_UPDATE_MAX];
};

struct selkiw_hmc_create_obj_info {
    selkiw_hmc_info* hmc_info;
    uint32_t rsrc_type;
    // The range is start_idx up to, but not including, start_idx plus count. That sum is 32 bits
    // and can wrap (0xFFFFFFF0 plus 0x20 gives 0x10), so a bound check by subtraction, or in 64
    // bits, is the reliable form.
    uint32_t start_idx;
    uint32_t count;
    uint32_t add_sd_cnt;
    uint32_t entry_type;
    bool is_pf;
};
// There is no entry_type here, unlike in the create record: each SD entry already records whether
// it is paged or direct.
struct selkiw_hmc_del_obj_info {
    selkiw_hmc_info* hmc_info;
    uint32_t rsrc_type;
    uint32_t start_idx;
    uint32_t count;
    uint32_t del_sd_cnt;
    bool is_pf;
};

// ---- PBLE pool ---------------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_PBLE_CHUNK_256 = 0;
constexpr uint32_t SELKIW_PBLE_CHUNK_4K = 1;
constexpr uint32_t SELKIW_PBLE_CHUNK_TYPES = 2;
// 512 entries of 8 bytes fill a 4 KB chunk, and 32 entries fill a 256-byte one, so one large chunk
// covers as many entries as 16 small ones.
constexpr uint32_t SELKIW_PBLE_PER_4K = 512;
constexpr uint32_t SELKIW_PBLE_PER_256 = 32;
constexpr uint32_t SELKIW_PBLE_BYTES = 8;
constexpr uint32_t SELKIW_PBLE_NONE = 0xFFFFFFFF;

struct selkiw_pble_chunk {
    // Kept as a number, not a pointer, so it needs a cast before use. Its fixed 8 bytes also hold
    // the entry at 16 on any pointer size.
    uint64_t va;
    uint32_t fpm_idx;
    uint8_t in_use;
    uint8_t valid;
};
static_assert(sizeof(selkiw_pble_chunk) == 16, "a chunk entry is 16 bytes");

struct selkiw_pble_chunk_type {
    uint32_t first_fpm_idx;
    uint32_t max_chunk_cnt;
    uint32_t next_avail;
    uint32_t last_added_chunk;
    uint32_t chunk_size;
    selkiw_pble_chunk* chunks;
};
struct selkiw_pble_rsrc {
    uint32_t signature;
    selkiw_pble_chunk_type type[SELKIW_PBLE_CHUNK_TYPES];
};

// ---- Records of the queues ------------------------------------------------------------------------------------
struct selkiw_sc_dev;
struct selkiw_sc_cqp;

using selkiw_process_sds = selkiw_status (*)(selkiw_sc_dev* dev, selkiw_update_sds_info* info);

// There is no fill count or full flag. If head and tail both stay below size, equal values can
// mean only one of empty and full, so such a ring has to keep one slot free: size 4 then holds
// three entries.
struct selkiw_ring {
    uint32_t head;
    uint32_t tail;
    uint32_t size;
};

struct selkiw_cqp_init_info {
    uint64_t unused;
    uint64_t host_ctx_pa;
    uint64_t sq_pa;
    selkiw_sc_dev* dev;
    void* sq;
    void* host_ctx;
    uint64_t* scratch_array;
    uint32_t sq_size;
    uint8_t ctx_attr_a;
    uint8_t unused_byte;
    uint8_t ctx_attr_b;
    uint8_t ctx_attr_c;
};

// The SQ and the host context each appear twice, as a host pointer and as a physical address, and
// both must name the same memory. The record only points at them, so they must stay allocated as
// long as the engine may use the CQP.
struct selkiw_sc_cqp {
    uint64_t signature;
    uint64_t sq_pa;
    uint64_t host_ctx_pa;
    selkiw_sc_dev* dev;
    selkiw_process_sds process_cqp_sds;
    // There is one such buffer per CQP and one full update can fill it. Its contents must stay
    // untouched until the engine has read them, so a second large update may not overwrite them
    // early.
    selkiw_dma_mem sdbuf;
    selkiw_ring sq_ring;
    void* sq_base;
    void* host_ctx;
    // Holds the caller's 64-bit value for the SQ slots, so it needs sq_size elements. The value
    // goes in with cqp_get_next_send_wqe and returns in the scratch field of selkiw_ccq_cqe_info,
    // which lets a caller match a completion to its request.
    uint64_t* scratch_array;
    uint32_t sq_size;
    uint32_t hw_sq_size;
    uint8_t ctx_attr_a;
    // The valid-bit value for the current pass round the ring. It flips at each wrap, so if one
    // pass writes 1 the next writes 0, and entries left from the earlier pass are told apart
    // without being cleared. Losing a flip makes stale entries look new.
    uint8_t polarity;
    uint8_t ctx_attr_b;
    uint8_t ctx_attr_c;
};

struct selkiw_ccq_cqe_info {
    selkiw_sc_cqp* cqp;
    uint64_t scratch;
    uint32_t op_ret_val;
    uint16_t maj_err_code;
    uint16_t min_err_code;
    uint8_t op_code;
    bool error;
};

struct selkiw_sc_cq {
    // The part the user-level operations share.
    uint32_t signature;
    void* cq_base;
    void* cq_db;
    void* shadow_area;
    uint32_t cq_id;
    uint32_t cq_size;
    selkiw_ring cq_ring;
    uint8_t polarity;
    // Changes the size of a completion entry and with it the stride through cq_base, so it must
    // match what the engine was told when the CQ was created.
    uint8_t large_cqe;
    selkiw_cq_uk_ops uk_ops;
    // The control part.
    uint64_t cq_pa;
    uint64_t shadow_area_pa;
    selkiw_sc_dev* dev;
    void* pbl_list;
    uint32_t ceq_id;
    uint32_t ctx_threshold;
    uint8_t hdr_bit48;
    // Goes with pbl_list, pbl_chunk_size and first_pble_idx: a ring whose pages are listed by
    // PBLEs is not described by one physical address.
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    // A separate flag is needed because 0 is a usable CEQ id and cannot stand for "no CEQ".
    // aux_enable does the same for aux_value.
    uint8_t ceq_id_valid;
    uint8_t aux_enable;
    uint8_t aux_value;
    uint32_t first_pble_idx;
    // Not part of the init record: it arrives as an argument of ccq_create.
    uint8_t hdr_bit46;
    // The device's further CQs a CEQ entry may name (the CCQ is found through the device).
    selkiw_sc_cq* next_cq;
};

// Carries neither a CQ id nor a doorbell address, though selkiw_sc_cq has fields for both; the
// doorbell base is in the device record that dev names.
struct selkiw_ccq_init_info {
    uint64_t cq_pa;
    uint64_t shadow_area_pa;
    selkiw_sc_dev* dev;
    void* cq_base;
    void* shadow_area;
    void* pbl_list;
    uint32_t cq_size;
    uint32_t ceq_id;
    uint32_t ctx_threshold;
    uint8_t hdr_bit48;
    uint8_t ceq_id_valid;
    uint8_t aux_enable;
    uint8_t aux_value;
    uint8_t large_cqe;
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    uint32_t first_pble_idx;
};

struct selkiw_sc_ceq {
    uint64_t signature;
    uint64_t ceqe_pa;
    selkiw_sc_dev* dev;
    void* ceqe_base;
    void* pbl_list;
    // Also the position in the device's ceq array, so it must be below SELKIW_MAX_CEQS (256); the
    // field itself can hold far larger values.
    uint32_t ceq_id;
    uint32_t elem_cnt;
    selkiw_ring ceq_ring;
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    uint8_t aux_enable;
    uint8_t aux_value;
    uint32_t first_pble_idx;
    uint8_t polarity;
};

struct selkiw_ceq_init_info {
    uint64_t ceqe_pa;
    selkiw_sc_dev* dev;
    void* ceqe_base;
    void* pbl_list;
    uint32_t elem_cnt;
    uint32_t ceq_id;
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    uint8_t aux_enable;
    uint8_t aux_value;
    uint32_t first_pble_idx;
};

struct selkiw_sc_aeq {
    uint64_t signature;
    uint64_t aeqe_pa;
    selkiw_sc_dev* dev;
    void* aeqe_base;
    void* pbl_list;
    uint32_t elem_cnt;
    selkiw_ring aeq_ring;
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    uint32_t first_pble_idx;
    uint8_t polarity;
};

struct selkiw_aeq_init_info {
    uint64_t aeqe_pa;
    selkiw_sc_dev* dev;
    void* aeqe_base;
    void* pbl_list;
    uint32_t elem_cnt;
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    uint32_t first_pble_idx;
};

struct selkiw_aeqe_info {
    uint64_t compl_ctx;
    // A QP or a CQ number, as the qp and cq flags tell. The two number spaces overlap, so the
    // flags must be checked before a lookup.
    uint32_t qp_cq_id;
    uint16_t wqe_idx;
    uint16_t ae_id;
    uint8_t ae_bit33;
    uint8_t state_a;
    uint8_t state_b;
    uint8_t ae_flags;
    uint8_t source;
    bool qp;
    bool cq;
    bool src_rd_in;
    bool src_rd_out;
    bool src_term;
};

// ---- Statistics object ----------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_STATS32 = 9;
constexpr uint32_t SELKIW_STATS64 = 26;
// A position within the 26 counters, not a count: a loop over the 64-bit registers has to step
// over index 15.
constexpr uint32_t SELKIW_STATS64_NO_REGISTER = 15;
struct selkiw_dev_pestat;
struct selkiw_stats_record {
    uint32_t counter32[SELKIW_STATS32];
    // Nine 32-bit counters end at byte 36, and this word moves the 64-bit ones to byte 40, giving
    // 40 plus 208, or 248 bytes. Naming the gap lets it be set, so a byte copy of the record
    // carries no stray data.
    uint32_t padding;
    uint64_t counter64[SELKIW_STATS64];
};
static_assert(sizeof(selkiw_stats_record) == 248, "the statistics record is 248 bytes");

struct selkiw_pestat_ops {
    void (*init)(selkiw_dev_pestat* stats, uint8_t fn_id, selk_hw* hw, bool is_pf);
    void (*read_32)(selkiw_dev_pestat* stats, uint32_t index, uint32_t* value);
    void (*read_64)(selkiw_dev_pestat* stats, uint32_t index, uint64_t* value);
    void (*read_all)(selkiw_dev_pestat* stats, selkiw_stats_record* record);
    void (*refresh_all)(selkiw_dev_pestat* stats);
};

struct selkiw_dev_pestat {
    uint32_t signature;
    selk_hw* hw;
    selkiw_pestat_ops ops;
    uint32_t acc32[SELKIW_STATS32];
    uint64_t acc64[SELKIW_STATS64];
    // The previous register readings. Adding the unsigned difference from them to the totals
    // survives one wrap: from 0xFFFFFFF0 to 0x10 counts 0x20. Two wraps between readings would be
    // lost, so refreshes must come often enough.
    uint32_t last32[SELKIW_STATS32];
    uint64_t last64[SELKIW_STATS64];
    uint32_t reg32[SELKIW_STATS32];
    uint32_t reg64[SELKIW_STATS64];
    // A total and its last reading have to change as a pair; two unguarded refreshes could add the
    // same difference twice.
    selk_lock lock;
};

// ---- Operation tables -------------------------------------------------------------------------------------------
struct selkiw_cqp_ops {
    selkiw_status (*cqp_init)(selkiw_sc_cqp* cqp, const selkiw_cqp_init_info* info);
    selkiw_status (*cqp_create)(selkiw_sc_cqp* cqp, uint8_t flag, uint16_t* maj, uint16_t* min);
    // Tells the engine about WQEs already written. Builders called with post_sq false leave this
    // step to the caller, so several commands can be written first and announced together.
    selkiw_status (*cqp_post_sq)(selkiw_sc_cqp* cqp);
    // Returns a pointer instead of a status, so a lack of room can be reported only as null; the
    // result must be checked before the WQE is filled.
    void* (*cqp_get_next_send_wqe)(selkiw_sc_cqp* cqp, uint64_t scratch);
    selkiw_status (*cqp_destroy)(selkiw_sc_cqp* cqp);
    selkiw_status (*poll_for_cqp_op_done)(selkiw_sc_cqp* cqp, uint8_t op_code, selkiw_ccq_cqe_info* info);
};
struct selkiw_ccq_ops {
    selkiw_status (*ccq_init)(selkiw_sc_cq* ccq, const selkiw_ccq_init_info* info);
    selkiw_status (*ccq_create)(selkiw_sc_cq* ccq, uint64_t scratch, uint8_t hdr_bit46, bool post_sq);
    selkiw_status (*ccq_destroy)(selkiw_sc_cq* ccq, uint64_t scratch, bool post_sq);
    // The CCQ cannot report its own creation before it exists, so the end of that command is
    // awaited by a call of its own.
    selkiw_status (*ccq_create_done)(selkiw_sc_cq* ccq);
    selkiw_status (*ccq_get_cqe_info)(selkiw_sc_cq* ccq, selkiw_ccq_cqe_info* info);
    void (*ccq_arm)(selkiw_sc_cq* ccq);
};
struct selkiw_ceq_ops {
    selkiw_status (*ceq_init)(selkiw_sc_ceq* ceq, const selkiw_ceq_init_info* info);
    selkiw_status (*ceq_create)(selkiw_sc_ceq* ceq, uint64_t scratch, bool post_sq);
    selkiw_status (*cceq_create_done)(selkiw_sc_ceq* ceq);
    selkiw_status (*cceq_destroy_done)(selkiw_sc_ceq* ceq);
    selkiw_status (*cceq_create)(selkiw_sc_ceq* ceq, uint64_t scratch);
    selkiw_status (*ceq_destroy)(selkiw_sc_ceq* ceq, uint64_t scratch, bool post_sq);
    // Turns an event entry into the CQ it names, found through the device's ccq or cq_list. A CQ
    // therefore has to leave that list before its memory is freed.
    selkiw_sc_cq* (*process_ceq)(selkiw_sc_dev* dev, selkiw_sc_ceq* ceq);
};
struct selkiw_aeq_ops {
    selkiw_status (*aeq_init)(selkiw_sc_aeq* aeq, const selkiw_aeq_init_info* info);
    selkiw_status (*aeq_create)(selkiw_sc_aeq* aeq, uint64_t scratch, bool post_sq);
    selkiw_status (*aeq_destroy)(selkiw_sc_aeq* aeq, uint64_t scratch, bool post_sq);
    selkiw_status (*get_next_aeqe)(selkiw_sc_aeq* aeq, selkiw_aeqe_info* info);
    // Gives consumed entries back to the engine, so count should match the number taken since the
    // last return: too few slowly starves the queue, too many offers slots still unread.
    selkiw_status (*repost_aeq_entries)(selkiw_sc_dev* dev, uint32_t count);
    selkiw_status (*aeq_create_done)(selkiw_sc_aeq* aeq);
    selkiw_status (*aeq_destroy_done)(selkiw_sc_aeq* aeq);
};
// The FPM buffer argument of QUERY_FPM and COMMIT_FPM_VALUES.
struct selkiw_fpm_buf {
    uint64_t pa;
    void* va;
};
// The modes start at 1, so a zeroed argument selects none of them. With SELKIW_WAIT_NONE the
// caller must wait by itself, for instance through the matching _done slot.
constexpr uint8_t SELKIW_WAIT_POLL_REGISTERS = 1;
constexpr uint8_t SELKIW_WAIT_CCQ = 2;
constexpr uint8_t SELKIW_WAIT_NONE = 3;

// The slots of the control-path tables this layer fills; the queue-pair, memory-region and
// address-table slots are filled by their own layers.
struct selkiw_cqp_misc_ops {
    selkiw_status (*manage_hmc_pm_func_table)(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t vf_index, bool free,
                                              bool post_sq);
    selkiw_status (*set_hmc_fn_config)(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t value3, uint8_t value6,
                                       bool post_sq, bool poll);
    // A wait makes sense only if the command was posted: with post_sq false the engine has not
    // been told of it yet, and nothing can complete.
    selkiw_status (*commit_fpm_values)(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                       const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode);
    selkiw_status (*query_fpm_values)(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                      const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode);
    selkiw_status (*static_hmc_pages_allocated)(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id, bool post_sq,
                                                bool poll);
    selkiw_status (*commit_fpm_values_done)(selkiw_sc_cqp* cqp);
    selkiw_status (*query_fpm_values_done)(selkiw_sc_cqp* cqp);
    selkiw_status (*manage_hmc_pm_func_table_done)(selkiw_sc_cqp* cqp);
};
struct selkiw_hmc_ops {
    selkiw_status (*init_iw_hmc)(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
    selkiw_status (*parse_fpm_query_buf)(const uint64_t* buf, selkiw_hmc_info* info, selkiw_hmc_fpm_misc* misc);
    selkiw_status (*configure_iw_fpm)(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
    selkiw_status (*parse_fpm_commit_buf)(const uint64_t* buf, selkiw_hmc_obj_info* obj);
    selkiw_status (*pf_hmc_init_pble)(selkiw_sc_dev* dev);
    selkiw_status (*pf_hmc_alloc_pble)(selkiw_sc_dev* dev, uint32_t type, uint32_t* index);
    // Needs the type the chunk was allocated with. Each type has its own chunk array, so index 3
    // of the 256-byte type and index 3 of the 4 KB type are different chunks.
    selkiw_status (*pfvf_hmc_free_pble)(selkiw_sc_dev* dev, uint32_t type, uint32_t index);
    selkiw_status (*pf_hmc_del_pble_objects)(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
    selkiw_status (*pf_hmc_pble_get_va)(selkiw_sc_dev* dev, uint32_t type, uint32_t index, uint64_t* va);
    selkiw_status (*pf_hmc_pble_get_first_fpm_idx)(selkiw_sc_dev* dev, uint32_t type, uint32_t index,
                                                   uint32_t* fpm_idx);
    selkiw_status (*create_hmc_obj)(selkiw_sc_dev* dev, selkiw_hmc_create_obj_info* info);
    selkiw_status (*del_hmc_obj)(selkiw_sc_dev* dev, selkiw_hmc_del_obj_info* info);
};

// ---- PF/VF channel (selkiw_vchnl.h) ---------------------------------------------------------------------------------
struct selkiw_vfdev;
struct selkiw_vchnl_wait;
// A full statistics record of 248 bytes fits in one message with 16 bytes to spare.
constexpr uint32_t SELKIW_VCHNL_MAX_MSG_BYTES = 264;
using selkiw_vchnl_send_fn = selkiw_status (*)(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len);
using selkiw_vchnl_recv_fn = selkiw_status (*)(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len);
// The device record holds one such buffer and one pending pointer, so only one request can await
// its answer at a time.
struct selkiw_vchnl_vf_msg {
    uint8_t buf[SELKIW_VCHNL_MAX_MSG_BYTES];
    selkiw_vchnl_wait* pending;  // the request awaiting its answer (null: none)
};

// ---- Device record --------------------------------------------------------------------------------------------------
struct selkiw_cqp_request;

struct selkiw_device_init_info {
    uint64_t fpm_query_buf_pa;
    uint64_t fpm_commit_buf_pa;
    void* fpm_query_buf;
    void* fpm_commit_buf;
    selk_hw* hw;
    uint8_t* reg_base;
    selkiw_vchnl_send_fn vchnl_send;
    uint16_t tx_handle;
    uint16_t ctx_handle;
    uint8_t hmc_fn_id;
    bool is_pf;
};

struct selkiw_sc_dev {
    // Head and tail describe one list and must change together, under a lock: removing the last
    // request has to clear the tail too, or the next append would link to a request that is gone.
    selkiw_cqp_request* backlog_head;  // oldest waiting request (null: empty)
    selkiw_cqp_request* backlog_tail;
    selk_lock cqp_lock;
    uint32_t signature;  // dev_uk: the device tag
    selkiw_status (*cq_uk_init)(selkiw_sc_cq* cq, const selkiw_cq_uk_init_info* info);
    selkiw_status (*qp_uk_init)(selkiw_qp_uk* qp, const selkiw_qp_uk_init_info* info);
    selkiw_dev_pestat hw_stats;
    uint64_t fpm_query_buf_pa;
    uint64_t fpm_commit_buf_pa;
    void* fpm_query_buf;
    void* fpm_commit_buf;
    selk_hw* hw;
    uint8_t* db_addr;
    selkiw_hmc_info* hmc_info;
    selkiw_pble_rsrc* pble_rsrc;
    selkiw_sc_cqp* cqp;
    selkiw_sc_aeq* aeq;
    // Indexed by CEQ id, with null for ids not in use.
    selkiw_sc_ceq* ceq[SELKIW_MAX_CEQS];
    selkiw_sc_cq* ccq;
    selkiw_sc_cq* cq_list;  // further CQs (linked through next_cq)
    selkiw_qp_uk* qp_list;  // the QPs whose completions the CQs may name (linked through next_qp)
    const selkiw_cqp_ops* cqp_ops;
    const selkiw_ccq_ops* ccq_ops;
    const selkiw_ceq_ops* ceq_ops;
    const selkiw_aeq_ops* aeq_ops;
    const selkiw_cqp_misc_ops* cqp_misc_ops;
    const selkiw_hmc_ops* hmc_ops;
    selkiw_vchnl_send_fn vchnl_send;
    selkiw_vchnl_recv_fn vchnl_recv;
    selkiw_vfdev* vf_dev[SELKIW_MAX_VFS];
    // Uses the same slot number as vf_dev. That is the VF's place in the table, not its HMC
    // function id.
    selkiw_dma_mem vf_fpm_buf[SELKIW_MAX_VFS];  // per VF slot: its FPM query and commit buffers
    selkiw_vchnl_vf_msg vchnl_vf_msg;
    void* vchnl_context;  // the transport's own; this layer never reads it
    selkiw_hmc_fpm_misc hmc_fpm_misc;
    uint16_t tx_handle;
    uint16_t ctx_handle;
    uint8_t hmc_fn_id;
    bool is_pf;
    // Indexed by the command code of a request, 1 to 30, which leaves element 0 unused. WQE
    // opcodes must not be used here.
    uint64_t cqp_cmd_stats[SELKIW_CQP_CMD_COUNT];
};

// A queued control command: its code (1-30), whether it is posted, and the arguments as the
// builder takes them.
struct selkiw_cqp_request {
    // The link is inside the request, so a request can wait in one list only and must stay
    // allocated until it has been taken off.
    selkiw_cqp_request* next;
    // Selects the live member of the union below; nothing else in the request tells them apart.
    uint8_t cmd;
    bool post_sq;
    uint64_t scratch;
    union {
        struct {
            selkiw_sc_ceq* ceq;
        } ceq;
        struct {
            selkiw_sc_aeq* aeq;
        } aeq;
        struct {
            selkiw_sc_cqp* cqp;
            // Stored by value, so the caller's own copy may go once the request is queued. With 11
            // entries it takes 184 bytes, and since this is a union, each request is at least that
            // large whatever its command.
            selkiw_update_sds_info info;
        } sds;
        struct {
            selkiw_sc_cqp* cqp;
            uint8_t vf_index;
            bool free;
        } pm_func;
        struct {
            selkiw_sc_cqp* cqp;
            uint8_t hmc_fn_id;
            // Only the two addresses are copied. The FPM buffer itself must stay allocated until
            // the command has completed, not just until it is queued.
            selkiw_fpm_buf buf;
        } fpm;
        // Queue pairs, steering tags and tables (selkiw_qp_commands.h).
        struct {
            selkiw_sc_qp* qp;
            selkiw_create_qp_info info;
        } qp_create;
        struct {
            selkiw_sc_qp* qp;
            selkiw_modify_qp_info info;
        } qp_modify;
        struct {
            selkiw_sc_qp* qp;
            uint8_t first_flag;
            uint8_t second_flag;
        } qp_destroy;
        struct {
            selkiw_sc_qp* qp;
            selkiw_qp_flush_info info;
        } qp_flush;
        struct {
            selkiw_sc_dev* dev;
            selkiw_upload_context_info info;
        } qp_upload;
        struct {
            selkiw_sc_cqp* cqp;
            // Suspend and resume take the same arguments and share this member, so only cmd tells
            // them apart.
            selkiw_sc_qp* qp;
        } qp_suspend_resume;
        struct {
            selkiw_sc_dev* dev;
            selkiw_allocate_stag_info info;
        } alloc_stag;
        struct {
            selkiw_sc_dev* dev;
            selkiw_reg_ns_stag_info info;
        } mr_reg_ns;
        struct {
            selkiw_sc_dev* dev;
            selkiw_dealloc_stag_info info;
        } dealloc_stag;
        struct {
            selkiw_sc_dev* dev;
            uint32_t stag_idx;
            uint16_t pd_id;
        } mw_alloc;
        struct {
            selkiw_sc_cqp* cqp;
            selkiw_manage_push_page_info info;
        } push_page;
        struct {
            selkiw_sc_cqp* cqp;
            selkiw_add_arp_cache_entry_info info;
        } add_arp;
        struct {
            selkiw_sc_cqp* cqp;
            // Wide enough for an ARP index. The local MAC table's delete takes an 8-bit index, so
            // a value above 255 would be cut there: 300 becomes 44.
            uint16_t index;
            // Has a meaning only for deleting a local MAC entry; the ARP delete has no such
            // argument.
            uint8_t ignore_ref;
        } table_entry;
        struct {
            selkiw_sc_cqp* cqp;
            selkiw_apbvt_info info;
        } apbvt;
        struct {
            selkiw_sc_cqp* cqp;
            selkiw_local_mac_ipaddr_entry_info info;
        } add_local_mac;
        struct {
            selkiw_sc_cqp* cqp;
            selkiw_qhash_table_info info;
        } qhash;
        struct {
            selkiw_sc_cqp* cqp;
            selkiw_manage_vf_pble_info info;
        } vf_pble_bp;
        // Completion queues (selkiw_cq.h).
        struct {
            selkiw_sc_cq* cq;
            // Matters for creation only, since destroying a CCQ takes no such argument.
            uint8_t hdr_bit46;
        } cq_command;
    } u;
};
