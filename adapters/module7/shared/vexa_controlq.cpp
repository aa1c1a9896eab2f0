// Control queues: register sets, ring bring-up and shutdown, send, reclaim and receive.
#include "vexa_controlq.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_osdep.h"
#include "vexa_phy.h"

namespace {
struct vexa_ring_regs {
    uint32_t base_lo, base_hi, len, head, tail;
};
struct vexa_queue_regs {
    vexa_ring_regs sq, rq;
};

// Indexed by kind; kinds 1 (standard set), 4 and 5 reuse the admin and sideband sets.
constexpr vexa_queue_regs VEXA_ADMIN_REGS = {{VEXA_REG_ADMIN_SQ_BASE_LO, VEXA_REG_ADMIN_SQ_BASE_HI,
                                              VEXA_REG_ADMIN_SQ_LEN, VEXA_REG_ADMIN_SQ_HEAD, VEXA_REG_ADMIN_SQ_TAIL},
                                             {VEXA_REG_ADMIN_RQ_BASE_LO, VEXA_REG_ADMIN_RQ_BASE_HI,
                                              VEXA_REG_ADMIN_RQ_LEN, VEXA_REG_ADMIN_RQ_HEAD, VEXA_REG_ADMIN_RQ_TAIL}};
constexpr vexa_queue_regs VEXA_TOOLS_REGS = {{VEXA_REG_TOOLS_SQ_BASE_LO, VEXA_REG_TOOLS_SQ_BASE_HI,
                                              VEXA_REG_TOOLS_SQ_LEN, VEXA_REG_TOOLS_SQ_HEAD, VEXA_REG_TOOLS_SQ_TAIL},
                                             {VEXA_REG_TOOLS_RQ_BASE_LO, VEXA_REG_TOOLS_RQ_BASE_HI,
                                              VEXA_REG_TOOLS_RQ_LEN, VEXA_REG_TOOLS_RQ_HEAD, VEXA_REG_TOOLS_RQ_TAIL}};
constexpr vexa_queue_regs VEXA_QUEUE_REGS[10] = {
    {},
    VEXA_ADMIN_REGS,
    {{0x22E100, 0x22E180, 0x22E200, 0x22E280, 0x22E300}, {0x22E380, 0x22E400, 0x22E480, 0x22E500, 0x22E580}},
    {{0x22FC00, 0x22FC80, 0x22FD00, 0x22FD80, 0x22FE00}, {0x22FE80, 0x22FF00, 0x22FF80, 0x230000, 0x230080}},
    VEXA_ADMIN_REGS,
    {{0x22FC00, 0x22FC80, 0x22FD00, 0x22FD80, 0x22FE00}, {0x22FE80, 0x22FF00, 0x22FF80, 0x230000, 0x230080}},
    {{0x80044, 0x80144, 0x80244, 0x80344, 0x80444}, {0x800C4, 0x801C4, 0x802C4, 0x803C4, 0x804C4}},
    {{0x80048, 0x80148, 0x80248, 0x80348, 0x80448}, {0x800C8, 0x801C8, 0x802C8, 0x803C8, 0x804C8}},
    {{0x2300C0, 0x2300C4, 0x2300C8, 0x2300CC, 0x2300D0}, {0x2300D4, 0x2300D8, 0x2300DC, 0x2300E0, 0x2300E4}},
    {{0x22E638, 0x22E63C, 0x22E640, 0x22E644, 0x22E648}, {0x22E64C, 0x22E650, 0x22E654, 0x22E658, 0x22E65C}},
};

void _vexa_set_ring_regs(vexa_cq_ring* ring, const vexa_ring_regs& regs) {
    ring->reg_base_lo = regs.base_lo;
    ring->reg_base_hi = regs.base_hi;
    ring->reg_len = regs.len;
    ring->reg_head = regs.head;
    ring->reg_tail = regs.tail;
    ring->len_mask = VEXA_CQ_LEN_MASK;
    ring->enable_bit = VEXA_CQ_ENABLE;
    ring->critical_bit = VEXA_CQ_CRITICAL;
    ring->head_mask = VEXA_CQ_HEAD_MASK;
}

void _vexa_set_queue_regs(vexa_ctl_q_info* cq, const vexa_queue_regs& regs) {
    _vexa_set_ring_regs(&cq->sq, regs.sq);
    _vexa_set_ring_regs(&cq->rq, regs.rq);
}

int _vexa_program_ring_regs(vexa_hw* hw, vexa_cq_ring* ring, uint16_t entries) {
    vexa_wr32(hw, ring->reg_head, 0);
    vexa_wr32(hw, ring->reg_tail, 0);
    vexa_wr32(hw, ring->reg_len, entries | ring->enable_bit);
    const uint32_t low = (uint32_t)ring->ring_mem.pa;
    vexa_wr32(hw, ring->reg_base_lo, low);
    vexa_wr32(hw, ring->reg_base_hi, (uint32_t)(ring->ring_mem.pa >> 32));
    return vexa_rd32(hw, ring->reg_base_lo) == low ? VEXA_SUCCESS : VEXA_ERR_AQ_ERROR;
}

void _vexa_free_ring_mem(vexa_hw* hw, vexa_cq_ring* ring, uint16_t buffers) {
    if (ring->slot_bufs != nullptr) {
        for (uint16_t i = buffers; i > 0; --i) {
            vexa_dma_region_free(hw, &ring->slot_bufs[i - 1]);
        }
        vexa_heap_free(hw, ring->slot_bufs);
        ring->slot_bufs = nullptr;
    }
    vexa_dma_region_free(hw, &ring->ring_mem);
}

vexa_aq_desc* _vexa_ring_desc(vexa_cq_ring* ring, uint16_t index) {
    return static_cast<vexa_aq_desc*>(ring->ring_mem.va) + index;
}

// Writes a receive slot's descriptor so that the firmware may fill it.
void _vexa_arm_rq_slot(vexa_ctl_q_info* cq, uint16_t index) {
    const vexa_dma_region& buf = cq->rq.slot_bufs[index];
    vexa_aq_desc desc = {};
    desc.flags = VEXA_AQ_FLAG_BUF;
    if (cq->recv_buf_size > VEXA_AQ_LARGE_BUF) {
        desc.flags |= VEXA_AQ_FLAG_LB;
    }
    desc.datalen = (uint16_t)buf.size;
    vexa_desc_put32(&desc, 24, (uint32_t)(buf.pa >> 32));
    vexa_desc_put32(&desc, 28, (uint32_t)buf.pa);
    vexa_copy_by_dir(_vexa_ring_desc(&cq->rq, index), &desc, sizeof(desc), VEXA_COPY_USER_TO_KERNEL);
}

// Allocates a ring's descriptor memory and slot buffers; -11 frees what was made.
int _vexa_alloc_ring(vexa_hw* hw, vexa_cq_ring* ring, uint16_t count, uint16_t buf_size) {
    ring->next_post = 0;
    ring->next_reclaim = 0;
    if (vexa_dma_region_alloc(hw, &ring->ring_mem, (uint32_t)count * sizeof(vexa_aq_desc)) == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    ring->slot_bufs = static_cast<vexa_dma_region*>(vexa_heap_alloc_array(hw, count, sizeof(vexa_dma_region)));
    if (ring->slot_bufs == nullptr) {
        _vexa_free_ring_mem(hw, ring, 0);
        return VEXA_ERR_NO_MEMORY;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (vexa_dma_region_alloc(hw, &ring->slot_bufs[i], buf_size) == nullptr) {
            _vexa_free_ring_mem(hw, ring, i);
            return VEXA_ERR_NO_MEMORY;
        }
    }
    return VEXA_SUCCESS;
}

int _vexa_init_sq(vexa_hw* hw, vexa_ctl_q_info* cq) {
    if (cq->sq.entries != 0) {
        return VEXA_ERR_NOT_READY;
    }
    if (cq->send_entry_count == 0 || cq->send_buf_size == 0) {
        return VEXA_ERR_CFG;
    }
    int status = _vexa_alloc_ring(hw, &cq->sq, cq->send_entry_count, cq->send_buf_size);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = _vexa_program_ring_regs(hw, &cq->sq, cq->send_entry_count);
    if (status != VEXA_SUCCESS) {
        _vexa_free_ring_mem(hw, &cq->sq, cq->send_entry_count);
        return status;
    }
    cq->sq.entries = cq->send_entry_count;
    return VEXA_SUCCESS;
}

int _vexa_init_rq(vexa_hw* hw, vexa_ctl_q_info* cq) {
    if (cq->rq.entries != 0) {
        return VEXA_ERR_NOT_READY;
    }
    if (cq->recv_entry_count == 0 || cq->recv_buf_size == 0) {
        return VEXA_ERR_CFG;
    }
    int status = _vexa_alloc_ring(hw, &cq->rq, cq->recv_entry_count, cq->recv_buf_size);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < cq->recv_entry_count; ++i) {
        _vexa_arm_rq_slot(cq, i);
    }
    status = _vexa_program_ring_regs(hw, &cq->rq, cq->recv_entry_count);
    if (status != VEXA_SUCCESS) {
        _vexa_free_ring_mem(hw, &cq->rq, cq->recv_entry_count);
        return status;
    }
    vexa_wr32(hw, cq->rq.reg_tail, (uint32_t)cq->recv_entry_count - 1);
    cq->rq.entries = cq->recv_entry_count;
    return VEXA_SUCCESS;
}

int _vexa_shutdown_ring(vexa_hw* hw, vexa_cq_ring* ring) {
    if (ring->entries == 0) {
        return VEXA_ERR_NOT_READY;
    }
    if (!hw->tools_aq_nvm) {
        vexa_wr32(hw, ring->reg_head, 0);
        vexa_wr32(hw, ring->reg_tail, 0);
        vexa_wr32(hw, ring->reg_len, 0);
        vexa_wr32(hw, ring->reg_base_lo, 0);
        vexa_wr32(hw, ring->reg_base_hi, 0);
    }
    const uint16_t entries = ring->entries;
    ring->entries = 0;
    _vexa_free_ring_mem(hw, ring, entries);
    return VEXA_SUCCESS;
}
}  // namespace

void vexa_fill_default_direct_desc(vexa_aq_desc* desc, uint16_t opcode) {
    memset(desc, 0, sizeof(*desc));
    desc->opcode = opcode;
    desc->flags = VEXA_AQ_FLAG_SI;
}

const char* vexa_ctl_q_name(uint32_t kind) {
    static const char* const names[] = {"Unknown CQ", "AQ",       "MBXQ",     "SBQ",      "QRB_FW_Q",
                                        "QRB_SB_Q",   "DSC_FW_Q", "HLP_FW_Q", "HLP_SB_Q", "IPSEC_SB_Q"};
    return kind < 10 ? names[kind] : "Unrecognized CQ";
}

vexa_ctl_q_info* vexa_ctl_q_record(vexa_hw* hw, uint32_t kind) {
    switch (kind) {
    case VEXA_CTL_Q_ADMIN:
    case VEXA_CTL_Q_QRB_FW: return &hw->adminq;
    case VEXA_CTL_Q_MAILBOX: return &hw->mailboxq;
    case VEXA_CTL_Q_SB:
    case VEXA_CTL_Q_QRB_SB: return &hw->sbq;
    case VEXA_CTL_Q_DSC_FW: return &hw->dsc_fw_q;
    case VEXA_CTL_Q_HLP_FW: return &hw->hlp_fw_q;
    case VEXA_CTL_Q_HLP_SB: return &hw->hlp_sb_q;
    case VEXA_CTL_Q_IPSEC_SB: return &hw->ipsec_sb_q;
    default: return nullptr;
    }
}

void vexa_ctl_q_init_regs(vexa_hw* hw, uint32_t kind) {
    vexa_ctl_q_info* cq = vexa_ctl_q_record(hw, kind);
    if (cq != nullptr) {
        _vexa_set_queue_regs(cq, VEXA_QUEUE_REGS[kind]);
    }
}

int vexa_init_ctrlq(vexa_hw* hw, uint32_t kind) {
    vexa_ctl_q_info* cq = vexa_ctl_q_record(hw, kind);
    if (cq == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (kind == VEXA_CTL_Q_ADMIN) {
        vexa_trace(hw, "vexa_adminq_init_regs");
        _vexa_set_queue_regs(cq, hw->tools_aq_nvm ? VEXA_TOOLS_REGS : VEXA_ADMIN_REGS);
    } else if (kind == VEXA_CTL_Q_SB) {
        vexa_trace(hw, "vexa_sb_init_regs");
        _vexa_set_queue_regs(cq, VEXA_QUEUE_REGS[VEXA_CTL_Q_SB]);
    } else {
        vexa_ctl_q_init_regs(hw, kind);
    }
    cq->kind = kind;
    if (cq->recv_entry_count == 0 || cq->send_entry_count == 0 || cq->recv_buf_size == 0 || cq->send_buf_size == 0) {
        return VEXA_ERR_CFG;
    }
    // The length registers hold the count in 10 bits: a larger ring cannot be described.
    if (cq->recv_entry_count > VEXA_CQ_LEN_MASK || cq->send_entry_count > VEXA_CQ_LEN_MASK) {
        return VEXA_ERR_CFG;
    }
    cq->send_poll_limit = hw->platform_type == 4   ? VEXA_SQ_POLLS_HAPS
                          : hw->platform_type == 6 ? VEXA_SQ_POLLS_VELOCE
                                                   : VEXA_SQ_POLLS_DEFAULT;
    int status = _vexa_init_sq(hw, cq);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = _vexa_init_rq(hw, cq);
    if (status != VEXA_SUCCESS) {
        vexa_shutdown_sq(hw, cq);
    }
    return status;
}

int vexa_shutdown_sq(vexa_hw* hw, vexa_ctl_q_info* cq) {
    vexa_acquire_lock(&cq->send_lock);
    const int status = _vexa_shutdown_ring(hw, &cq->sq);
    vexa_release_lock(&cq->send_lock);
    return status;
}

int vexa_shutdown_rq(vexa_hw* hw, vexa_ctl_q_info* cq) {
    vexa_acquire_lock(&cq->recv_lock);
    const int status = _vexa_shutdown_ring(hw, &cq->rq);
    vexa_release_lock(&cq->recv_lock);
    return status;
}

void vexa_shutdown_ctrlq(vexa_hw* hw, uint32_t kind) {
    vexa_ctl_q_info* cq = vexa_ctl_q_record(hw, kind);
    if (cq == nullptr) {
        return;
    }
    const bool sends_shutdown =
        kind == VEXA_CTL_Q_ADMIN || kind == VEXA_CTL_Q_QRB_FW || kind == VEXA_CTL_Q_DSC_FW || kind == VEXA_CTL_Q_HLP_FW;
    if (sends_shutdown && cq->sq.entries != 0) {
        vexa_aq_queue_shutdown(hw, cq, true);
    }
    if (!hw->reduced_init) {
        vexa_shutdown_sq(hw, cq);
        vexa_shutdown_rq(hw, cq);
    }
}

int vexa_init_all_ctrlq(vexa_hw* hw) {
    int status = VEXA_SUCCESS;
    for (uint32_t round = 0; round < VEXA_ADMINQ_INIT_ROUNDS; ++round) {
        status = vexa_init_ctrlq(hw, VEXA_CTL_Q_ADMIN);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        vexa_trace(hw, "vexa_init_check_adminq");
        status = vexa_aq_get_fw_version(hw);
        if (status == VEXA_SUCCESS) {
            return vexa_is_sideband_queue_supported(hw) ? vexa_init_ctrlq(hw, VEXA_CTL_Q_SB) : VEXA_SUCCESS;
        }
        vexa_shutdown_rq(hw, &hw->adminq);
        vexa_shutdown_sq(hw, &hw->adminq);
        if (status != VEXA_ERR_AQ_FW_CRITICAL) {
            return status;
        }
        vexa_trace(hw, "Retry Admin Queue init due to FW critical error\n");
        vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_ADMIN);
        vexa_delay_ms(100);
    }
    return status;
}

void vexa_shutdown_all_ctrlq(vexa_hw* hw) {
    if (hw->recovery_mode) {
        return;
    }
    vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_ADMIN);
    if (vexa_is_sideband_queue_supported(hw)) {
        vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_SB);
    }
}

int vexa_open_all_ctrlq(vexa_hw* hw) {
    vexa_init_lock(&hw->adminq.send_lock);
    vexa_init_lock(&hw->adminq.recv_lock);
    if (vexa_is_sideband_queue_supported(hw)) {
        vexa_init_lock(&hw->sbq.send_lock);
        vexa_init_lock(&hw->sbq.recv_lock);
    }
    vexa_init_lock(&hw->mailboxq.send_lock);
    vexa_init_lock(&hw->mailboxq.recv_lock);
    return vexa_init_all_ctrlq(hw);
}

void vexa_close_all_ctrlq(vexa_hw* hw) {
    vexa_shutdown_all_ctrlq(hw);
    vexa_destroy_lock(&hw->adminq.send_lock);
    vexa_destroy_lock(&hw->adminq.recv_lock);
    if (vexa_is_sideband_queue_supported(hw)) {
        vexa_destroy_lock(&hw->sbq.send_lock);
        vexa_destroy_lock(&hw->sbq.recv_lock);
    }
    vexa_destroy_lock(&hw->mailboxq.send_lock);
    vexa_destroy_lock(&hw->mailboxq.recv_lock);
}

uint16_t vexa_clean_sq(vexa_hw* hw, vexa_ctl_q_info* cq) {
    vexa_cq_ring* sq = &cq->sq;
    for (;;) {
        const uint32_t head = vexa_rd32(hw, sq->reg_head) & sq->head_mask;
        if (head >= sq->entries) {
            vexa_trace(hw, "Read head value (%d) exceeds allowed range.\n", head);
            return 0;
        }
        if (head == sq->next_reclaim) {
            int free_slots = (int)sq->next_reclaim - (int)sq->next_post - 1;
            if (sq->next_reclaim <= sq->next_post) {
                free_slots += sq->entries;
            }
            return (uint16_t)free_slots;
        }
        vexa_trace(hw, "ntc %d head %d.\n", sq->next_reclaim, head);
        vexa_fill_by_dir(_vexa_ring_desc(sq, sq->next_reclaim), 0, sizeof(vexa_aq_desc), VEXA_COPY_USER_TO_KERNEL);
        sq->next_reclaim = (uint16_t)((sq->next_reclaim + 1) % sq->entries);
    }
}

bool vexa_sq_head_caught_up(vexa_hw* hw, vexa_ctl_q_info* cq) {
    return (vexa_rd32(hw, cq->sq.reg_head) & cq->sq.head_mask) == cq->sq.next_post;
}

bool vexa_sq_is_enabled(vexa_hw* hw, vexa_ctl_q_info* cq) {
    if (cq->sq.reg_len == 0 || cq->sq.len_mask == 0 || cq->sq.enable_bit == 0) {
        return false;
    }
    const uint32_t mask = cq->sq.enable_bit | cq->sq.len_mask;
    return (vexa_rd32(hw, cq->sq.reg_len) & mask) == (cq->sq.enable_bit | cq->send_entry_count);
}

int vexa_sq_send_cmd(vexa_hw* hw, vexa_ctl_q_info* cq, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size,
                     vexa_aq_desc* out_desc) {
    vexa_acquire_lock(&cq->send_lock);
    const int status = vexa_sq_send_cmd_nolock(hw, cq, desc, buffer, buffer_size, out_desc);
    vexa_release_lock(&cq->send_lock);
    return status;
}

int vexa_sq_send_cmd_nolock(vexa_hw* hw, vexa_ctl_q_info* cq, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size,
                            vexa_aq_desc* out_desc) {
    cq->last_fw_status = 0;
    vexa_cq_ring* sq = &cq->sq;
    if (sq->entries == 0) {
        vexa_trace(hw, "Control Send queue not initialized.\n");
        return VEXA_ERR_AQ_EMPTY;
    }
    if (buffer != nullptr) {
        if (buffer_size == 0) {
            return VEXA_ERR_PARAM;
        }
        if (buffer_size > cq->send_buf_size) {
            vexa_trace(hw, "Invalid buffer size for Control Send queue: %d.\n", buffer_size);
            return VEXA_ERR_INVAL_SIZE;
        }
        desc->flags |= VEXA_AQ_FLAG_BUF;
        if (buffer_size > VEXA_AQ_LARGE_BUF) {
            desc->flags |= VEXA_AQ_FLAG_LB;
        }
    } else {
        buffer_size = 0;
    }
    const uint32_t head = vexa_rd32(hw, sq->reg_head) & sq->head_mask;
    if (head >= cq->send_entry_count) {
        vexa_trace(hw, "head overrun at %d in the Control Send Queue ring\n", head);
        return VEXA_ERR_AQ_FULL;
    }
    if (vexa_clean_sq(hw, cq) == 0) {
        vexa_trace(hw, "Error: Control Send Queue is full.\n");
        return VEXA_ERR_AQ_FULL;
    }

    const uint16_t slot = sq->next_post;
    vexa_aq_desc posted = *desc;
    if (buffer != nullptr) {
        const vexa_dma_region& buf = sq->slot_bufs[slot];
        vexa_copy_by_dir(buf.va, buffer, buffer_size, VEXA_COPY_USER_TO_KERNEL);
        posted.datalen = buffer_size;
        vexa_desc_put32(&posted, 24, (uint32_t)(buf.pa >> 32));
        vexa_desc_put32(&posted, 28, (uint32_t)buf.pa);
    }
    vexa_copy_by_dir(_vexa_ring_desc(sq, slot), &posted, sizeof(posted), VEXA_COPY_USER_TO_KERNEL);
    vexa_trace(hw, "ATQ: Control Send queue desc and buffer:\n");
    vexa_trace_cq_desc(hw, cq, &posted, buffer, buffer_size, false);
    if (hw->default_device) {
        vexa_delay_ms(10);
    }

    sq->next_post = (uint16_t)((sq->next_post + 1) % sq->entries);
    vexa_wr32(hw, sq->reg_tail, sq->next_post);
    (void)vexa_rd32(hw, VEXA_REG_GL_STATUS);
    vexa_delay_us(5);

    vexa_aq_desc written = {};
    bool done = false;
    for (uint32_t polls = 0; polls < cq->send_poll_limit; ++polls) {
        vexa_copy_by_dir(&written, _vexa_ring_desc(sq, slot), sizeof(written), VEXA_COPY_KERNEL_TO_USER);
        if (vexa_sq_head_caught_up(hw, cq)) {
            done = true;
            break;
        }
        if (hw->default_device) {
            vexa_delay_ms(100);
        } else {
            vexa_delay_us(10);
        }
    }

    if (!done) {
        vexa_trace(hw, "ATQ: desc and buffer writeback:\n");
        if (out_desc != nullptr) {
            *out_desc = written;
        }
        const uint32_t rq_len = vexa_rd32(hw, cq->rq.reg_len);
        const uint32_t sq_len = vexa_rd32(hw, cq->sq.reg_len);
        if ((rq_len & cq->rq.critical_bit) || (sq_len & cq->sq.critical_bit)) {
            vexa_trace(hw, "Critical FW error.\n");
            return VEXA_ERR_AQ_FW_CRITICAL;
        }
        vexa_trace(hw, "Control Send Queue Writeback timeout.\n");
        return VEXA_ERR_AQ_TIMEOUT;
    }

    vexa_copy_by_dir(&written, _vexa_ring_desc(sq, slot), sizeof(written), VEXA_COPY_KERNEL_TO_USER);
    *desc = written;
    int status = VEXA_SUCCESS;
    if (buffer != nullptr) {
        if (written.datalen > buffer_size) {
            vexa_trace(hw, "Return len %d > than buf len %d\n", written.datalen, buffer_size);
            status = VEXA_ERR_AQ_ERROR;
        } else {
            vexa_copy_by_dir(buffer, sq->slot_bufs[slot].va, written.datalen, VEXA_COPY_KERNEL_TO_USER);
        }
    }
    if (written.retval != 0) {
        vexa_trace(hw, "Control Send Queue command 0x%04X completed with error 0x%X\n", written.opcode, written.retval);
        if ((written.retval & 0xFF) != 0 && status == VEXA_SUCCESS) {
            status = VEXA_ERR_AQ_ERROR;
        }
    }
    cq->last_fw_status = written.retval & 0xFF;
    vexa_trace(hw, "ATQ: desc and buffer writeback:\n");
    vexa_trace_cq_desc(hw, cq, &written, buffer, buffer_size, true);
    if (out_desc != nullptr) {
        *out_desc = written;
    }
    return status;
}

int vexa_receive_cq_event(vexa_hw* hw, vexa_ctl_q_info* cq, vexa_cq_event* event, uint16_t* pending) {
    if (event == nullptr) {
        return VEXA_ERR_PARAM;
    }
    memset(&event->desc, 0, sizeof(event->desc));
    vexa_cq_ring* rq = &cq->rq;
    int status = VEXA_SUCCESS;
    vexa_acquire_lock(&cq->recv_lock);
    if (rq->entries == 0) {
        vexa_trace(hw, "Control Receive queue not initialized.\n");
        vexa_release_lock(&cq->recv_lock);
        return VEXA_ERR_AQ_EMPTY;
    }
    const uint32_t head = vexa_rd32(hw, rq->reg_head) & rq->head_mask;
    if (head >= rq->entries) {
        // A head outside the ring is not a position the firmware can have filled.
        vexa_trace(hw, "Read head value (%d) exceeds allowed range.\n", head);
        status = VEXA_ERR_AQ_ERROR;
    } else if (head == rq->next_reclaim) {
        status = VEXA_ERR_AQ_NO_WORK;
    } else {
        const uint16_t slot = rq->next_reclaim;
        vexa_aq_desc desc = {};
        vexa_copy_by_dir(&desc, _vexa_ring_desc(rq, slot), sizeof(desc), VEXA_COPY_KERNEL_TO_USER);
        if (desc.flags & VEXA_AQ_FLAG_ERR) {
            vexa_trace(hw, "Control Receive Queue Event 0x%04X received with error 0x%X\n", desc.opcode, desc.retval);
        }
        cq->last_event_status = desc.retval;
        event->desc = desc;
        uint16_t length = desc.datalen < event->buf_len ? desc.datalen : event->buf_len;
        // Never more than the slot buffer holds, whatever the firmware claims.
        if (length > rq->slot_bufs[slot].size) {
            length = (uint16_t)rq->slot_bufs[slot].size;
        }
        event->msg_len = length;
        if (event->msg_buf != nullptr && length != 0) {
            vexa_copy_by_dir(event->msg_buf, rq->slot_bufs[slot].va, length, VEXA_COPY_KERNEL_TO_USER);
        }
        vexa_trace(hw, "ARQ: desc and buffer:\n");
        vexa_trace_cq_desc(hw, cq, &desc, event->msg_buf, event->buf_len, true);
        _vexa_arm_rq_slot(cq, slot);
        vexa_wr32(hw, rq->reg_tail, slot);
        rq->next_reclaim = (uint16_t)((rq->next_reclaim + 1) % rq->entries);
        rq->next_post = (uint16_t)head;
    }
    if (pending != nullptr && status == VEXA_ERR_AQ_ERROR) {
        *pending = 0;  // a head outside the ring counts nothing
    } else if (pending != nullptr) {
        const uint32_t now = vexa_rd32(hw, rq->reg_head) & rq->head_mask;
        int count = (int)now - (int)rq->next_reclaim;
        if (rq->next_reclaim > now) {
            count += rq->entries;
        }
        *pending = (uint16_t)count;
    }
    vexa_release_lock(&cq->recv_lock);
    return status;
}

void vexa_restart_rings(vexa_ctl_q_info* cq) {
    cq->sq.next_post = 0;
    cq->sq.next_reclaim = 0;
    cq->rq.next_post = 0;
    cq->rq.next_reclaim = 0;
    if (cq->rq.ring_mem.va != nullptr) {
        for (uint16_t i = 0; i < cq->rq.entries; ++i) {
            _vexa_arm_rq_slot(cq, i);
        }
    }
}

bool vexa_is_sideband_queue_supported(vexa_hw* hw) {
    return hw->mac_type == VEXA_MAC_4 || hw->mac_type == VEXA_MAC_5 || hw->mac_type == VEXA_MAC_6;
}

int vexa_aq_queue_shutdown(vexa_hw* hw, vexa_ctl_q_info* cq, bool unloading) {
    if (hw->tools_aq_nvm) {
        return VEXA_SUCCESS;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_QUEUE_SHUTDOWN);
    if (unloading) {
        vexa_desc_put8(&desc, 16, 1);
    }
    return vexa_sq_send_cmd(hw, cq, &desc, nullptr, 0, nullptr);
}

void vexa_disable_cq_rings(vexa_hw* hw, vexa_ctl_q_info* cq) {
    vexa_wr32(hw, cq->sq.reg_len, 0);
    vexa_wr32(hw, cq->rq.reg_len, 0);
    vexa_delay_ms(2);
}

void vexa_trace_cq_desc(vexa_hw* hw, const vexa_ctl_q_info* cq, const vexa_aq_desc* desc, const void* buffer,
                        uint16_t buffer_length, bool response) {
    vexa_trace_desc_kind(hw, cq != nullptr ? cq->kind : VEXA_CTL_Q_UNKNOWN, desc, buffer, buffer_length, response);
}

void vexa_trace_desc_kind(vexa_hw* hw, uint32_t kind, const vexa_aq_desc* desc, const void* buffer,
                          uint16_t buffer_length, bool response) {
    if (hw == nullptr || desc == nullptr || (hw->debug_mask & (VEXA_DBG_AQ_DESC | VEXA_DBG_AQ_DESC_BUF)) == 0) {
        return;
    }
    vexa_trace(hw, "%s %s: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", vexa_ctl_q_name(kind),
               response ? "Response" : "Command", desc->opcode, desc->flags, desc->datalen, desc->retval);
    vexa_trace(hw, "\tcookie (h,l) 0x%08X 0x%08X\n", desc->cookie_high, desc->cookie_low);
    vexa_trace(hw, "\tparam (0,1)  0x%08X 0x%08X\n", vexa_desc_get32(desc, 16), vexa_desc_get32(desc, 20));
    vexa_trace(hw, "\taddr (h,l)   0x%08X 0x%08X\n", vexa_desc_get32(desc, 24), vexa_desc_get32(desc, 28));
    if (buffer != nullptr && desc->datalen != 0 && (desc->flags & 0x0403) != 0) {
        vexa_trace(hw, "Buffer:\n");
        const uint16_t length = desc->datalen < buffer_length ? desc->datalen : buffer_length;
        vexa_trace_hex(hw, hw->debug_mask, 16, 1, buffer, length);
    }
}
