// The admin queue transport: ring memory and registers, bring-up and shut-down, the
// synchronous send with its completion poll, retiring completed commands and taking events
// off the receive ring.
#include "selk_adminq.h"

#include <cstdio>
#include <cstring>

#include "selk_commands.h"
#include "selk_nvm.h"
#include "selk_osdep.h"
#include "selk_registers.h"

namespace {

struct selk_ring_regs {
    uint32_t head, tail, len, bah, bal;
};
struct selk_queue_regs {
    selk_ring_regs asq, arq;
};

constexpr selk_queue_regs SELK_PF_REGS = {
    {SELK_PF_SQ_HEAD, SELK_PF_SQ_TAIL, SELK_PF_SQ_LEN, SELK_PF_SQ_BASE_HI, SELK_PF_SQ_BASE_LO},
    {SELK_PF_RQ_HEAD, SELK_PF_RQ_TAIL, SELK_PF_RQ_LEN, SELK_PF_RQ_BASE_HI, SELK_PF_RQ_BASE_LO}};
constexpr selk_queue_regs SELK_TOOLS_REGS = {
    {SELK_TOOLS_SQ_HEAD, SELK_TOOLS_SQ_TAIL, SELK_TOOLS_SQ_LEN, SELK_TOOLS_SQ_BASE_HI, SELK_TOOLS_SQ_BASE_LO},
    {SELK_TOOLS_RQ_HEAD, SELK_TOOLS_RQ_TAIL, SELK_TOOLS_RQ_LEN, SELK_TOOLS_RQ_BASE_HI, SELK_TOOLS_RQ_BASE_LO}};
constexpr selk_queue_regs SELK_VF_REGS = {
    {SELK_VF_SQ_HEAD, SELK_VF_SQ_TAIL, SELK_VF_SQ_LEN, SELK_VF_SQ_BASE_HI, SELK_VF_SQ_BASE_LO},
    {SELK_VF_RQ_HEAD, SELK_VF_RQ_TAIL, SELK_VF_RQ_LEN, SELK_VF_RQ_BASE_HI, SELK_VF_RQ_BASE_LO}};

constexpr uint32_t SELK_DISABLE_WAIT_MS = 2;

void _selk_set_ring_regs(selk_adminq_ring* ring, const selk_ring_regs& regs) {
    ring->head = regs.head;
    ring->tail = regs.tail;
    ring->len = regs.len;
    ring->bah = regs.bah;
    ring->bal = regs.bal;
}

selk_aq_desc* _selk_ring_desc(selk_adminq_ring* ring, uint16_t index) {
    return static_cast<selk_aq_desc*>(ring->desc_mem.va) + index;
}

selk_asq_cmd_details* _selk_details(selk_adminq_ring* ring, uint16_t index) {
    return static_cast<selk_asq_cmd_details*>(ring->details_mem.va) + index;
}

bool _selk_is_vf(const selk_hw* hw) { return hw->mac_type == SELK_MAC_VF || hw->mac_type == SELK_MAC_VF_AQ_NVM; }

// Pre-posts one receive slot so that the firmware may fill it.
void _selk_post_arq_slot(selk_hw* hw, uint16_t index) {
    const selk_dma_mem& buf = hw->aq.arq.bufs[index];
    selk_aq_desc desc = {};
    desc.flags = SELK_AQ_FLAG_BUF;
    if (hw->aq.arq_buf_size > SELK_AQ_LARGE_BUF) {
        desc.flags |= SELK_AQ_FLAG_LB;
    }
    desc.datalen = hw->aq.arq_buf_size;
    selk_desc_put32(&desc, 24, (uint32_t)(buf.pa >> 32));
    selk_desc_put32(&desc, 28, (uint32_t)buf.pa);
    selk_dma_copy(hw, _selk_ring_desc(&hw->aq.arq, index), &desc, sizeof(desc), SELK_NONDMA_TO_DMA);
}

// Frees the first `allocated` buffers (in reverse order) and the record array.
void _selk_free_bufs(selk_hw* hw, selk_adminq_ring* ring, uint16_t allocated) {
    if (ring->bufs != nullptr) {
        for (uint16_t i = allocated; i > 0; --i) {
            selk_free_dma_memory(hw, &ring->bufs[i - 1]);
        }
    }
    selk_free_virtual_memory(hw, &ring->buf_records);
    ring->bufs = nullptr;
}

selk_status _selk_alloc_bufs(selk_hw* hw, selk_adminq_ring* ring, uint16_t entries, uint16_t buf_size) {
    selk_status status = selk_allocate_virtual_memory(hw, &ring->buf_records, (uint32_t)entries * sizeof(selk_dma_mem));
    if (status != SELK_SUCCESS) {
        return status;
    }
    ring->bufs = static_cast<selk_dma_mem*>(ring->buf_records.va);
    for (uint16_t i = 0; i < entries; ++i) {
        status = selk_allocate_dma_memory(hw, &ring->bufs[i], 0, buf_size, SELK_AQ_ALIGNMENT);
        if (status != SELK_SUCCESS) {
            _selk_free_bufs(hw, ring, i);
            return status;
        }
    }
    return SELK_SUCCESS;
}

// Programs a ring's registers; -53 when the base-low register does not read back.
selk_status _selk_config_asq_regs(selk_hw* hw) {
    selk_adminq_ring* ring = &hw->aq.asq;
    selk_wr32(hw, ring->len, 0);
    selk_wr32(hw, ring->bah, 0);
    selk_wr32(hw, ring->bal, 0);
    selk_wr32(hw, ring->head, 0);
    selk_wr32(hw, ring->tail, 0);
    selk_wr32(hw, ring->bal, (uint32_t)ring->desc_mem.pa);
    selk_wr32(hw, ring->bah, (uint32_t)(ring->desc_mem.pa >> 32));
    selk_wr32(hw, ring->len, (uint32_t)hw->aq.num_asq_entries | SELK_AQ_LEN_ENABLE);
    return selk_rd32(hw, ring->bal) == (uint32_t)ring->desc_mem.pa ? SELK_SUCCESS : SELK_ERR_AQ_ERROR;
}

selk_status _selk_config_arq_regs(selk_hw* hw) {
    selk_adminq_ring* ring = &hw->aq.arq;
    selk_wr32(hw, ring->len, 0);
    selk_wr32(hw, ring->bal, 0);
    selk_wr32(hw, ring->bah, 0);
    selk_wr32(hw, ring->head, 0);
    selk_wr32(hw, ring->tail, 0);
    selk_wr32(hw, ring->bal, (uint32_t)ring->desc_mem.pa);
    selk_wr32(hw, ring->bah, (uint32_t)(ring->desc_mem.pa >> 32));
    selk_wr32(hw, ring->len, (uint32_t)hw->aq.num_arq_entries | SELK_AQ_LEN_ENABLE);
    selk_wr32(hw, ring->tail, (uint32_t)hw->aq.num_arq_entries - 1);
    return selk_rd32(hw, ring->bal) == (uint32_t)ring->desc_mem.pa ? SELK_SUCCESS : SELK_ERR_AQ_ERROR;
}

bool _selk_api_at_least(const selk_hw* hw, uint16_t minor) {
    return (hw->aq.api_major == 1 && hw->aq.api_minor >= minor) || hw->aq.api_major >= 2;
}

void _selk_destroy_locks(selk_hw* hw) {
    selk_destroy_lock(&hw->aq.asq_lock);
    selk_destroy_lock(&hw->aq.arq_lock);
}

selk_status _selk_asq_send_command_exec(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                        selk_asq_cmd_details* details) {
    selk_adminq_ring* asq = &hw->aq.asq;
    hw->aq.asq_last_status = 0;
    if (asq->count == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: Admin queue not initialized.\n");
        return SELK_ERR_AQ_DOWN;
    }
    const uint32_t head = selk_rd32(hw, asq->head);
    if (head >= hw->aq.num_asq_entries) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: head overrun at %d\n", (int)head);
        return SELK_ERR_AQ_FULL;
    }
    selk_asq_cmd_details* slot = _selk_details(asq, asq->next_to_use);
    if (details != nullptr) {
        *slot = *details;
        if (details->cookie != 0) {
            desc->cookie_high = (uint32_t)(details->cookie >> 32);
            desc->cookie_low = (uint32_t)details->cookie;
        }
    } else {
        memset(slot, 0, sizeof(*slot));
    }
    desc->flags = (uint16_t)((desc->flags & ~slot->flags_clear) | slot->flags_set);
    if (buffer_size > hw->aq.asq_buf_size) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: Invalid buffer size: %d.\n", (int)buffer_size);
        return SELK_ERR_SIZE;
    }
    if (slot->postpone && !slot->async) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: Async flag not set along with postpone flag");
        return SELK_ERR_PARAM;
    }
    if (selk_clean_asq(hw) == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: Error queue is full.\n");
        return SELK_ERR_AQ_FULL;
    }

    const uint16_t index = asq->next_to_use;
    selk_aq_desc* ring_desc = _selk_ring_desc(asq, index);
    selk_dma_copy(hw, ring_desc, desc, sizeof(*desc), SELK_NONDMA_TO_DMA);
    if (buffer != nullptr) {
        const selk_dma_mem& buf = asq->bufs[index];
        selk_dma_copy(hw, buf.va, buffer, buffer_size, SELK_NONDMA_TO_DMA);
        ring_desc->datalen = buffer_size;
        selk_desc_put32(ring_desc, 24, (uint32_t)(buf.pa >> 32));
        selk_desc_put32(ring_desc, 28, (uint32_t)buf.pa);
    }
    selk_debug(hw, SELK_DEBUG_AQ, "AQTX: desc and buffer:\n");
    selk_debug_aq(hw, SELK_DEBUG_AQ, ring_desc, buffer, buffer_size);
    if (hw->slow_platform) {
        selk_msec_delay(SELK_SLOW_SEND_DELAY_MS);
    }
    asq->next_to_use = (uint16_t)(asq->next_to_use + 1);
    if (asq->next_to_use == asq->count) {
        asq->next_to_use = 0;
    }
    if (!slot->postpone) {
        selk_wr32(hw, asq->tail, asq->next_to_use);
    }

    selk_aq_desc polled = {};
    if (!slot->async && !slot->postpone) {
        uint32_t elapsed = 0;
        do {
            selk_dma_copy(hw, &polled, ring_desc, sizeof(polled), SELK_DMA_TO_NONDMA);
            if (selk_asq_done(hw)) {
                break;
            }
            selk_usec_delay(SELK_ASQ_POLL_US);
            elapsed += SELK_ASQ_POLL_US;
        } while (elapsed < hw->aq.asq_timeout_us);
    }

    if (selk_asq_done(hw)) {
        selk_dma_copy(hw, desc, ring_desc, sizeof(*desc), SELK_DMA_TO_NONDMA);
        if (buffer != nullptr) {
            selk_dma_copy(hw, buffer, asq->bufs[index].va, buffer_size, SELK_DMA_TO_NONDMA);
        }
        const uint16_t retval = desc->retval;
        if (retval != 0) {
            selk_debug(hw, SELK_DEBUG_AQ, "AQTX: Command completed with error 0x%X.\n", retval);
        }
        const uint16_t code = retval & 0xFF;
        selk_status status = SELK_SUCCESS;
        if (code == SELK_FW_RC_BUSY) {
            status = SELK_ERR_NOT_READY;
        } else if (code != 0) {
            status = SELK_ERR_AQ_ERROR;
        }
        hw->aq.asq_last_status = code;
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: desc and buffer writeback:\n");
        selk_debug_aq(hw, SELK_DEBUG_AQ, desc, buffer, buffer_size);
        if (slot->writeback != nullptr) {
            selk_dma_copy(hw, slot->writeback, ring_desc, sizeof(*desc), SELK_DMA_TO_NONDMA);
        }
        return status;
    }

    selk_debug(hw, SELK_DEBUG_AQ, "AQTX: desc and buffer writeback:\n");
    selk_debug_aq(hw, SELK_DEBUG_AQ, &polled, buffer, buffer_size);
    if (slot->writeback != nullptr) {
        *slot->writeback = polled;
    }
    if (slot->async || slot->postpone) {
        return SELK_SUCCESS;
    }
    if (selk_rd32(hw, asq->len) & SELK_AQ_LEN_CRITICAL) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQTX: AQ Critical error.\n");
        return SELK_ERR_AQ_CRITICAL;
    }
    selk_debug(hw, SELK_DEBUG_AQ, "AQTX: Writeback timeout.\n");
    return SELK_ERR_AQ_TIMEOUT;
}

}  // namespace

// ---- Register sets and flags ---------------------------------------------------------------------
void selk_adminq_init_regs(selk_hw* hw) {
    const selk_queue_regs& regs = _selk_is_vf(hw) ? SELK_VF_REGS : hw->use_tools_queue ? SELK_TOOLS_REGS : SELK_PF_REGS;
    _selk_set_ring_regs(&hw->aq.asq, regs.asq);
    _selk_set_ring_regs(&hw->aq.arq, regs.arq);
}

void selk_set_hw_flags(selk_hw* hw) {
    hw->flags = 0;
    if (hw->mac_type == SELK_MAC_PF_AQ_NVM) {
        hw->flags |= SELK_HW_FLAG_NVM_BY_AQ;
    }
    if (hw->aq.api_major == 0) {
        return;
    }
    if (hw->mac_type == SELK_MAC_PF && _selk_api_at_least(hw, 7)) {
        hw->flags |= SELK_HW_FLAG_SWITCH_TAGS | SELK_HW_FLAG_PHY_BY_AQ | SELK_HW_FLAG_DCB_PARAMS;
    }
    if (hw->mac_type == SELK_MAC_PF_AQ_NVM) {
        if (_selk_api_at_least(hw, 9)) {
            hw->flags |= SELK_HW_FLAG_PHY_BY_AQ;
        }
        if (_selk_api_at_least(hw, 6)) {
            hw->flags |= SELK_HW_FLAG_DCB_PARAMS;
        }
    }
    if (_selk_api_at_least(hw, 8)) {
        hw->flags |= SELK_HW_FLAG_LLDP_PERSISTENT | SELK_HW_FLAG_DROP_MODE;
    }
    if (_selk_api_at_least(hw, 9)) {
        hw->flags |= SELK_HW_FLAG_MDIO_SELECT;
    }
}

bool selk_check_asq_alive(selk_hw* hw) {
    if (hw->aq.asq.len == 0) {
        return false;
    }
    return (selk_rd32(hw, hw->aq.asq.len) & SELK_AQ_LEN_ENABLE) != 0;
}

// ---- Ring pieces ----------------------------------------------------------------------------------
selk_status selk_alloc_adminq_asq_ring(selk_hw* hw) {
    selk_adminq_ring* ring = &hw->aq.asq;
    selk_status status = selk_allocate_dma_memory(
        hw, &ring->desc_mem, 0, (uint32_t)hw->aq.num_asq_entries * sizeof(selk_aq_desc), SELK_AQ_ALIGNMENT);
    if (status != SELK_SUCCESS) {
        return status;
    }
    status = selk_allocate_virtual_memory(hw, &ring->details_mem,
                                          (uint32_t)hw->aq.num_asq_entries * sizeof(selk_asq_cmd_details));
    if (status != SELK_SUCCESS) {
        selk_free_dma_memory(hw, &ring->desc_mem);
    }
    return status;
}

selk_status selk_alloc_adminq_arq_ring(selk_hw* hw) {
    return selk_allocate_dma_memory(hw, &hw->aq.arq.desc_mem, 0,
                                    (uint32_t)hw->aq.num_arq_entries * sizeof(selk_aq_desc), SELK_AQ_ALIGNMENT);
}

selk_status selk_alloc_asq_bufs(selk_hw* hw) {
    return _selk_alloc_bufs(hw, &hw->aq.asq, hw->aq.num_asq_entries, hw->aq.asq_buf_size);
}

selk_status selk_alloc_arq_bufs(selk_hw* hw) {
    const selk_status status = _selk_alloc_bufs(hw, &hw->aq.arq, hw->aq.num_arq_entries, hw->aq.arq_buf_size);
    if (status != SELK_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < hw->aq.num_arq_entries; ++i) {
        _selk_post_arq_slot(hw, i);
    }
    return SELK_SUCCESS;
}

void selk_free_adminq_asq(selk_hw* hw) {
    selk_free_virtual_memory(hw, &hw->aq.asq.details_mem);
    selk_free_dma_memory(hw, &hw->aq.asq.desc_mem);
}

void selk_free_adminq_arq(selk_hw* hw) { selk_free_dma_memory(hw, &hw->aq.arq.desc_mem); }

void selk_free_asq_bufs(selk_hw* hw) {
    selk_adminq_ring* ring = &hw->aq.asq;
    _selk_free_bufs(hw, ring, ring->buf_records.size / sizeof(selk_dma_mem));
}

void selk_free_arq_bufs(selk_hw* hw) {
    selk_adminq_ring* ring = &hw->aq.arq;
    _selk_free_bufs(hw, ring, ring->buf_records.size / sizeof(selk_dma_mem));
}

// ---- Ring bring-up and shut-down --------------------------------------------------------------------
namespace {

// One ring's bring-up: its descriptor ring, its buffers and its registers, each given back when
// a later step fails. The send and receive rings differ only in the parts named here.
struct _selk_ring_parts {
    selk_adminq_ring* ring;
    uint16_t entries;
    uint16_t buf_size;
    selk_status (*alloc_ring)(selk_hw*);
    selk_status (*alloc_bufs)(selk_hw*);
    selk_status (*config_regs)(selk_hw*);
    void (*free_bufs)(selk_hw*);
    void (*free_ring)(selk_hw*);
    selk_lock* lock;
};

selk_status _selk_init_ring(selk_hw* hw, const _selk_ring_parts& parts) {
    selk_adminq_ring* ring = parts.ring;
    if (ring->count != 0) {
        return SELK_ERR_NOT_READY;
    }
    if (parts.entries == 0 || parts.buf_size == 0) {
        return SELK_ERR_CONFIG;
    }
    ring->next_to_use = 0;
    ring->next_to_clean = 0;
    selk_status status = parts.alloc_ring(hw);
    if (status != SELK_SUCCESS) {
        return status;
    }
    status = parts.alloc_bufs(hw);
    if (status != SELK_SUCCESS) {
        parts.free_ring(hw);
        return status;
    }
    status = parts.config_regs(hw);
    if (status != SELK_SUCCESS) {
        parts.free_bufs(hw);
        parts.free_ring(hw);
        return status;
    }
    ring->count = parts.entries;
    return SELK_SUCCESS;
}

// One ring's shut-down: its registers cleared (the PF queue's; the tools queue's belong to its
// owner), its buffers and descriptor ring given back.
selk_status _selk_shutdown_ring(selk_hw* hw, const _selk_ring_parts& parts) {
    selk_adminq_ring* ring = parts.ring;
    selk_acquire_lock(parts.lock);
    if (ring->count == 0) {
        selk_release_lock(parts.lock);
        return SELK_ERR_NOT_READY;
    }
    if (!hw->use_tools_queue) {
        selk_wr32(hw, ring->head, 0);
        selk_wr32(hw, ring->tail, 0);
        selk_wr32(hw, ring->len, 0);
        selk_wr32(hw, ring->bal, 0);
        selk_wr32(hw, ring->bah, 0);
    }
    ring->count = 0;
    parts.free_bufs(hw);
    parts.free_ring(hw);
    selk_release_lock(parts.lock);
    return SELK_SUCCESS;
}

_selk_ring_parts _selk_asq_parts(selk_hw* hw) {
    return {&hw->aq.asq,         hw->aq.num_asq_entries, hw->aq.asq_buf_size, selk_alloc_adminq_asq_ring,
            selk_alloc_asq_bufs, _selk_config_asq_regs,  selk_free_asq_bufs,  selk_free_adminq_asq,
            &hw->aq.asq_lock};
}

_selk_ring_parts _selk_arq_parts(selk_hw* hw) {
    return {&hw->aq.arq,         hw->aq.num_arq_entries, hw->aq.arq_buf_size, selk_alloc_adminq_arq_ring,
            selk_alloc_arq_bufs, _selk_config_arq_regs,  selk_free_arq_bufs,  selk_free_adminq_arq,
            &hw->aq.arq_lock};
}

}  // namespace

selk_status selk_init_asq(selk_hw* hw) { return _selk_init_ring(hw, _selk_asq_parts(hw)); }

selk_status selk_init_arq(selk_hw* hw) { return _selk_init_ring(hw, _selk_arq_parts(hw)); }

selk_status selk_shutdown_asq(selk_hw* hw) { return _selk_shutdown_ring(hw, _selk_asq_parts(hw)); }

selk_status selk_shutdown_arq(selk_hw* hw) { return _selk_shutdown_ring(hw, _selk_arq_parts(hw)); }

// ---- Admin queue bring-up and shut-down -----------------------------------------------------------
selk_status selk_init_adminq(selk_hw* hw) {
    if (hw->aq.num_arq_entries == 0 || hw->aq.num_asq_entries == 0 || hw->aq.arq_buf_size == 0 ||
        hw->aq.asq_buf_size == 0) {
        return SELK_ERR_CONFIG;
    }
    selk_init_lock(&hw->aq.asq_lock);
    selk_init_lock(&hw->aq.arq_lock);
    selk_adminq_init_regs(hw);
    const bool slow = hw->device_id == SELK_DEV_ID_EMU_PF || hw->device_id == SELK_DEV_ID_EMU_VF ||
                      hw->device_id == SELK_DEV_ID_EMU_XL;
    hw->aq.asq_timeout_us = slow ? SELK_ASQ_TIMEOUT_SLOW_US : SELK_ASQ_TIMEOUT_US;

    selk_status status = selk_init_asq(hw);
    if (status != SELK_SUCCESS) {
        _selk_destroy_locks(hw);
        return status;
    }
    status = selk_init_arq(hw);
    if (status != SELK_SUCCESS) {
        selk_shutdown_asq(hw);
        _selk_destroy_locks(hw);
        return status;
    }

    for (uint32_t attempt = 1;; ++attempt) {
        status = selk_aq_get_firmware_version(hw, &hw->aq.fw_major, &hw->aq.fw_minor, &hw->aq.fw_build,
                                              &hw->aq.api_major, &hw->aq.api_minor, nullptr);
        if (status != SELK_ERR_AQ_TIMEOUT || attempt == SELK_INIT_VERSION_TRIES) {
            break;
        }
        selk_msec_delay(SELK_INIT_VERSION_RETRY_MS);
        selk_resume_aq(hw);
    }
    if (status != SELK_SUCCESS) {
        selk_shutdown_arq(hw);
        selk_shutdown_asq(hw);
        _selk_destroy_locks(hw);
        return status;
    }

    selk_set_hw_flags(hw);

    if (selk_acquire_nvm(hw, SELK_RESOURCE_READ) == SELK_SUCCESS) {
        uint16_t word = 0;
        uint16_t low = 0;
        uint16_t high = 0;
        selk_read_nvm_word(hw, SELK_SR_NVM_VERSION, &hw->nvm.version);
        selk_read_nvm_word(hw, SELK_SR_ETRACK_LO, &low);
        selk_read_nvm_word(hw, SELK_SR_ETRACK_HI, &high);
        hw->nvm.etrack = ((uint32_t)high << 16) | low;
        selk_read_nvm_word(hw, SELK_SR_BOOT_CONFIG_PTR, &word);
        high = 0;
        low = 0;
        selk_read_nvm_word(hw, (uint16_t)(word + SELK_SR_OEM_VERSION_HI), &high);
        selk_read_nvm_word(hw, (uint16_t)(word + SELK_SR_OEM_VERSION_LO), &low);
        hw->nvm.oem_version = ((uint32_t)high << 16) | low;
        selk_release_nvm(hw);
    }

    if (!hw->skip_api_check && hw->aq.api_major >= 2) {
        selk_shutdown_arq(hw);
        selk_shutdown_asq(hw);
        _selk_destroy_locks(hw);
        return SELK_ERR_FW_API_VERSION;
    }

    selk_aq_release_resource(hw, SELK_NVM_RESOURCE_ID, SELK_NVM_RESOURCE_NUMBER, nullptr);
    return SELK_SUCCESS;
}

selk_status selk_shutdown_adminq(selk_hw* hw) {
    if (!hw->use_tools_queue && selk_check_asq_alive(hw)) {
        selk_aq_queue_shutdown(hw, true);
    }
    selk_shutdown_asq(hw);
    selk_shutdown_arq(hw);
    _selk_destroy_locks(hw);
    return SELK_SUCCESS;
}

selk_status selk_resume_aq(selk_hw* hw) {
    hw->aq.asq.next_to_use = 0;
    hw->aq.asq.next_to_clean = 0;
    _selk_config_asq_regs(hw);
    hw->aq.arq.next_to_use = 0;
    hw->aq.arq.next_to_clean = 0;
    return _selk_config_arq_regs(hw);
}

void selk_disable_adminq(selk_hw* hw) {
    if (hw->aq.asq.len != 0) {
        selk_wr32(hw, hw->aq.asq.len, 0);
    }
    if (hw->aq.arq.len != 0) {
        selk_wr32(hw, hw->aq.arq.len, 0);
    }
    selk_msec_delay(SELK_DISABLE_WAIT_MS);
}

// ---- Sending ----------------------------------------------------------------------------------------
void selk_fill_default_direct_desc(selk_aq_desc* desc, uint16_t opcode) {
    memset(desc, 0, sizeof(*desc));
    desc->opcode = opcode;
    desc->flags = SELK_AQ_FLAG_SI;
}

selk_status selk_asq_send_command(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                  selk_asq_cmd_details* details) {
    if (hw == nullptr || desc == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_acquire_lock(&hw->aq.asq_lock);
    const selk_status status = _selk_asq_send_command_exec(hw, desc, buffer, buffer_size, details);
    selk_release_lock(&hw->aq.asq_lock);
    return status;
}

selk_status selk_asq_send_command_status(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                         selk_asq_cmd_details* details, uint32_t* last_status) {
    const selk_status status = selk_asq_send_command(hw, desc, buffer, buffer_size, details);
    if (last_status != nullptr && hw != nullptr) {
        *last_status = hw->aq.asq_last_status;
    }
    return status;
}

uint16_t selk_clean_asq(selk_hw* hw) {
    selk_adminq_ring* asq = &hw->aq.asq;
    uint16_t ntc = asq->next_to_clean;
    if (ntc < SELK_CLEAN_LIMIT) {
        uint32_t head = selk_rd32(hw, asq->head);
        // The firmware's head is outside input: a value outside the ring is never followed.
        if (head >= asq->count) {
            selk_debug(hw, SELK_DEBUG_AQ, "Read head value is improper\n");
            return 0;
        }
        while (ntc != head) {
            selk_debug(hw, SELK_DEBUG_AQ, "ntc %d head %d.\n", (int)ntc, (int)head);
            selk_asq_cmd_details* slot = _selk_details(asq, ntc);
            selk_aq_desc* ring_desc = _selk_ring_desc(asq, ntc);
            if (slot->callback != nullptr) {
                selk_aq_desc copy = {};
                selk_dma_copy(hw, &copy, ring_desc, sizeof(copy), SELK_DMA_TO_NONDMA);
                slot->callback(hw, &copy);
            }
            selk_dma_fill(hw, ring_desc, 0, sizeof(*ring_desc));
            memset(slot, 0, sizeof(*slot));
            ntc = (uint16_t)(ntc + 1);
            if (ntc == asq->count) {
                ntc = 0;
            }
            head = selk_rd32(hw, asq->head);
            if (head >= asq->count) {
                asq->next_to_clean = ntc;
                selk_debug(hw, SELK_DEBUG_AQ, "Read head value is improper\n");
                return 0;
            }
        }
    }
    asq->next_to_clean = ntc;
    const int free_count = (ntc > asq->next_to_use ? 0 : asq->count) + ntc - asq->next_to_use - 1;
    return free_count > 0 ? (uint16_t)free_count : 0;
}

bool selk_asq_done(selk_hw* hw) { return selk_rd32(hw, hw->aq.asq.head) == hw->aq.asq.next_to_use; }

// ---- Receiving ---------------------------------------------------------------------------------------
selk_status selk_receive_arq_event(selk_hw* hw, selk_arq_event_info* event, uint16_t* pending) {
    if (hw == nullptr || event == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_adminq_ring* arq = &hw->aq.arq;
    memset(&event->desc, 0, sizeof(event->desc));
    selk_acquire_lock(&hw->aq.arq_lock);
    if (arq->count == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQRX: Admin queue not initialized.\n");
        selk_release_lock(&hw->aq.arq_lock);
        return SELK_ERR_AQ_DOWN;
    }
    const uint16_t ntc = arq->next_to_clean;
    const uint32_t head = selk_rd32(hw, arq->head) & SELK_AQ_HEAD_MASK;
    // A head at or beyond the ring's entries is no event (the register is outside input).
    if (ntc == head || head >= arq->count) {
        if (head >= arq->count) {
            selk_debug(hw, SELK_DEBUG_AQ, "AQRX: head %d outside the ring\n", (int)head);
        }
        if (pending != nullptr) {
            *pending = 0;
        }
        selk_release_lock(&hw->aq.arq_lock);
        return SELK_ERR_AQ_NO_WORK;
    }

    selk_status status = SELK_SUCCESS;
    selk_aq_desc* ring_desc = _selk_ring_desc(arq, ntc);
    selk_dma_copy(hw, &event->desc, ring_desc, sizeof(event->desc), SELK_DMA_TO_NONDMA);
    hw->aq.arq_last_status = event->desc.retval;
    if (event->desc.flags & SELK_AQ_FLAG_ERR) {
        selk_debug(hw, SELK_DEBUG_AQ, "AQRX: Event received with error 0x%X.\n", hw->aq.arq_last_status);
        status = SELK_ERR_AQ_ERROR;
    }
    uint16_t length = event->desc.datalen < event->buf_len ? event->desc.datalen : event->buf_len;
    // The firmware's length never reaches past the slot's own buffer.
    if (length > arq->bufs[ntc].size) {
        length = (uint16_t)arq->bufs[ntc].size;
    }
    event->msg_len = length;
    if (event->msg_buf != nullptr && length != 0) {
        selk_dma_copy(hw, event->msg_buf, arq->bufs[ntc].va, length, SELK_DMA_TO_NONDMA);
    }
    selk_debug(hw, SELK_DEBUG_AQ, "AQRX: desc and buffer:\n");
    selk_debug_aq(hw, SELK_DEBUG_AQ, &event->desc, event->msg_buf, hw->aq.arq_buf_size);

    _selk_post_arq_slot(hw, ntc);
    selk_wr32(hw, arq->tail, ntc);
    uint16_t next = (uint16_t)(ntc + 1);
    if (next == arq->count) {
        next = 0;
    }
    arq->next_to_clean = next;
    arq->next_to_use = (uint16_t)head;
    if (pending != nullptr) {
        *pending = (uint16_t)(head >= next ? head - next : head + arq->count - next);
    }
    selk_release_lock(&hw->aq.arq_lock);
    return status;
}

// ---- Commands of the transport ------------------------------------------------------------------------
selk_status selk_aq_queue_shutdown(selk_hw* hw, bool unloading) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_QUEUE_SHUTDOWN);
    if (unloading) {
        selk_desc_put32(&desc, 16, 1);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

// ---- Descriptor dump -----------------------------------------------------------------------------------
void selk_debug_aq(selk_hw* hw, uint32_t mask, const selk_aq_desc* desc, const void* buffer, uint16_t length) {
    if (hw == nullptr || desc == nullptr || (mask & hw->debug_mask) == 0) {
        return;
    }
    selk_debug(hw, mask, "AQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", desc->opcode,
               desc->flags, desc->datalen, desc->retval);
    selk_debug(hw, mask, "\tcookie (h,l) 0x%08X 0x%08X\n", desc->cookie_high, desc->cookie_low);
    selk_debug(hw, mask, "\tparam (0,1)  0x%08X 0x%08X\n", selk_desc_get32(desc, 16), selk_desc_get32(desc, 20));
    selk_debug(hw, mask, "\taddr (h,l)   0x%08X 0x%08X\n", selk_desc_get32(desc, 24), selk_desc_get32(desc, 28));
    if (buffer == nullptr || length == 0 || desc->datalen == 0 || (mask & SELK_DEBUG_AQ_DESC_BUFFER) == 0) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    const uint16_t shown = length < desc->datalen ? length : desc->datalen;
    selk_debug(hw, mask, "AQ CMD Buffer:\n");
    for (uint16_t at = 0; at < shown; at = (uint16_t)(at + 16)) {
        uint8_t line[16] = {};
        for (uint16_t i = 0; i < 16 && at + i < shown; ++i) {
            line[i] = bytes[at + i];
        }
        selk_debug(hw, mask,
                   "\t0x%04X  %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", at,
                   line[0], line[1], line[2], line[3], line[4], line[5], line[6], line[7], line[8], line[9], line[10],
                   line[11], line[12], line[13], line[14], line[15]);
    }
}
