// Mailbox between the physical and the virtual functions.
#include "gemlo_mbx.h"

#include "gemlo_nvm.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_MBX_LOCK_ATTEMPTS = 11;
constexpr uint32_t GEMLO_MBX_LOCK_DELAY_US = 1000;
constexpr uint32_t GEMLO_VF_POLL_DELAY_US = 500;

// A message never spans more than one function's buffer, and the function must be one the
// physical function's registers serve: both come from callers and peers.
bool _gemlo_mbx_transfer_ok(uint16_t size, uint16_t id) { return size <= GEMLO_MBX_WORDS && id < GEMLO_MBX_FUNCTIONS; }

uint32_t _gemlo_read_v2p_mailbox(gemlo_hw* hw) {
    uint32_t value = gemlo_read_reg(hw, GEMLO_VFMAILBOX);
    value |= hw->dev_spec.vf.mailbox_sticky;
    hw->dev_spec.vf.mailbox_sticky |= value & GEMLO_V2PMAILBOX_R2C_BITS;
    return value;
}

int32_t _gemlo_check_for_bit_vf(gemlo_hw* hw, uint32_t mask) {
    const uint32_t value = _gemlo_read_v2p_mailbox(hw);
    hw->dev_spec.vf.mailbox_sticky &= ~mask;
    return (value & mask) != 0 ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_MAILBOX_ERROR;
}

int32_t _gemlo_obtain_mbx_lock_vf(gemlo_hw* hw) {
    for (uint32_t attempt = 0; attempt < GEMLO_MBX_LOCK_ATTEMPTS; attempt++) {
        gemlo_write_reg(hw, GEMLO_VFMAILBOX, GEMLO_V2PMAILBOX_VFU);
        if ((_gemlo_read_v2p_mailbox(hw) & GEMLO_V2PMAILBOX_VFU) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(GEMLO_MBX_LOCK_DELAY_US);
    }
    return GEMLO_STATUS_MAILBOX_ERROR;
}

int32_t _gemlo_check_for_bit_pf(gemlo_hw* hw, uint32_t mask) {
    const uint32_t value = gemlo_read_reg(hw, GEMLO_MBVFICR);
    if ((value & mask) == 0) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_MBVFICR, mask);
    return GEMLO_STATUS_SUCCESS;
}

int32_t _gemlo_obtain_mbx_lock_pf(gemlo_hw* hw, uint16_t id) {
    const uint32_t reg = GEMLO_PFMAILBOX_BASE + 4u * id;
    for (uint32_t attempt = 0; attempt < GEMLO_MBX_LOCK_ATTEMPTS; attempt++) {
        gemlo_write_reg(hw, reg, GEMLO_P2VMAILBOX_PFU);
        if ((gemlo_read_reg(hw, reg) & GEMLO_P2VMAILBOX_PFU) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(GEMLO_MBX_LOCK_DELAY_US);
    }
    return GEMLO_STATUS_MAILBOX_ERROR;
}

void _gemlo_clear_mbx_stats(gemlo_hw* hw) {
    hw->mbx.stats = {};
    hw->mbx.timeout = 0;
}

}  // namespace

int32_t gemlo_null_mbx_transact(gemlo_hw*, uint32_t*, uint16_t, uint16_t) {
    gemlo_trace_entry("gemlo_null_mbx_transact");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_null_mbx_check_for_flag(gemlo_hw*, uint16_t) {
    gemlo_trace_entry("gemlo_null_mbx_check_for_flag");
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_init_mbx_ops_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mbx_ops_generic");
    gemlo_mbx_ops& ops = hw->mbx.ops;
    ops.init_params = gemlo_null_ops_generic;
    ops.read = gemlo_null_mbx_transact;
    ops.write = gemlo_null_mbx_transact;
    ops.read_posted = gemlo_read_posted_mbx;
    ops.write_posted = gemlo_write_posted_mbx;
    ops.check_for_msg = gemlo_null_mbx_check_for_flag;
    ops.check_for_ack = gemlo_null_mbx_check_for_flag;
    ops.check_for_rst = gemlo_null_mbx_check_for_flag;
}

int32_t gemlo_read_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id) {
    gemlo_trace_entry("gemlo_read_mbx");
    if (size > hw->mbx.size) {
        size = hw->mbx.size;
    }
    return hw->mbx.ops.read != nullptr ? hw->mbx.ops.read(hw, msg, size, id) : GEMLO_STATUS_MAILBOX_ERROR;
}

// An empty write slot is a failure, as an empty read slot is: nothing was sent.
int32_t gemlo_write_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id) {
    gemlo_trace_entry("gemlo_write_mbx");
    if (size > hw->mbx.size) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    return hw->mbx.ops.write != nullptr ? hw->mbx.ops.write(hw, msg, size, id) : GEMLO_STATUS_MAILBOX_ERROR;
}

int32_t gemlo_check_for_msg(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_check_for_msg");
    return hw->mbx.ops.check_for_msg != nullptr ? hw->mbx.ops.check_for_msg(hw, id) : GEMLO_STATUS_MAILBOX_ERROR;
}

int32_t gemlo_check_for_ack(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_check_for_ack");
    return hw->mbx.ops.check_for_ack != nullptr ? hw->mbx.ops.check_for_ack(hw, id) : GEMLO_STATUS_MAILBOX_ERROR;
}

int32_t gemlo_check_for_rst(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_check_for_rst");
    return hw->mbx.ops.check_for_rst != nullptr ? hw->mbx.ops.check_for_rst(hw, id) : GEMLO_STATUS_MAILBOX_ERROR;
}

namespace {
int32_t _gemlo_poll_for(gemlo_hw* hw, uint16_t id, int32_t (*check)(gemlo_hw*, uint16_t)) {
    uint32_t remaining = hw->mbx.timeout;
    if (remaining == 0) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    if (check == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    while (check(hw, id) != GEMLO_STATUS_SUCCESS) {
        if (--remaining == 0) {
            hw->mbx.timeout = 0;
            return GEMLO_STATUS_MAILBOX_ERROR;
        }
        gemlo_delay_us(hw->mbx.usec_delay);
    }
    return GEMLO_STATUS_SUCCESS;
}
}  // namespace

int32_t gemlo_poll_for_msg(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_poll_for_msg");
    return _gemlo_poll_for(hw, id, hw->mbx.ops.check_for_msg);
}

int32_t gemlo_poll_for_ack(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_poll_for_ack");
    return _gemlo_poll_for(hw, id, hw->mbx.ops.check_for_ack);
}

int32_t gemlo_read_posted_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id) {
    gemlo_trace_entry("gemlo_read_posted_mbx");
    if (hw->mbx.ops.read == nullptr) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = gemlo_poll_for_msg(hw, id);
    return status != GEMLO_STATUS_SUCCESS ? status : hw->mbx.ops.read(hw, msg, size, id);
}

int32_t gemlo_write_posted_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id) {
    gemlo_trace_entry("gemlo_write_posted_mbx");
    if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = hw->mbx.ops.write(hw, msg, size, id);
    return status != GEMLO_STATUS_SUCCESS ? status : gemlo_poll_for_ack(hw, id);
}

int32_t gemlo_check_for_msg_vf(gemlo_hw* hw, uint16_t) {
    gemlo_trace_entry("gemlo_check_for_msg_vf");
    const int32_t status = _gemlo_check_for_bit_vf(hw, GEMLO_V2PMAILBOX_PFSTS);
    if (status == GEMLO_STATUS_SUCCESS) {
        hw->mbx.stats.reqs++;
    }
    return status;
}

int32_t gemlo_check_for_ack_vf(gemlo_hw* hw, uint16_t) {
    gemlo_trace_entry("gemlo_check_for_ack_vf");
    const int32_t status = _gemlo_check_for_bit_vf(hw, GEMLO_V2PMAILBOX_PFACK);
    if (status == GEMLO_STATUS_SUCCESS) {
        hw->mbx.stats.acks++;
    }
    return status;
}

int32_t gemlo_check_for_rst_vf(gemlo_hw* hw, uint16_t) {
    gemlo_trace_entry("gemlo_check_for_rst_vf");
    const int32_t status = _gemlo_check_for_bit_vf(hw, GEMLO_V2PMAILBOX_RSTI | GEMLO_V2PMAILBOX_RSTD);
    if (status == GEMLO_STATUS_SUCCESS) {
        hw->mbx.stats.rsts++;
    }
    return status;
}

int32_t gemlo_write_mbx_vf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t) {
    gemlo_trace_entry("gemlo_write_mbx_vf");
    if (!_gemlo_mbx_transfer_ok(size, 0)) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = _gemlo_obtain_mbx_lock_vf(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)gemlo_check_for_msg_vf(hw, 0);
    (void)gemlo_check_for_ack_vf(hw, 0);
    for (uint16_t i = 0; i < size; i++) {
        gemlo_write_reg_array(hw, GEMLO_VFMBMEM, i, msg[i]);
    }
    hw->mbx.stats.msgs_tx++;
    gemlo_write_reg(hw, GEMLO_VFMAILBOX, GEMLO_V2PMAILBOX_REQ);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_mbx_vf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t) {
    gemlo_trace_entry("gemlo_read_mbx_vf");
    if (!_gemlo_mbx_transfer_ok(size, 0)) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = _gemlo_obtain_mbx_lock_vf(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < size; i++) {
        msg[i] = gemlo_read_reg_array(hw, GEMLO_VFMBMEM, i);
    }
    gemlo_write_reg(hw, GEMLO_VFMAILBOX, GEMLO_V2PMAILBOX_ACK);
    hw->mbx.stats.msgs_rx++;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_check_for_msg_pf(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_check_for_msg_pf");
    if (id >= GEMLO_MBX_FUNCTIONS) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = _gemlo_check_for_bit_pf(hw, 1u << id);
    if (status == GEMLO_STATUS_SUCCESS) {
        hw->mbx.stats.reqs++;
    }
    return status;
}

int32_t gemlo_check_for_ack_pf(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_check_for_ack_pf");
    if (id >= GEMLO_MBX_FUNCTIONS) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = _gemlo_check_for_bit_pf(hw, 1u << (GEMLO_MBVFICR_VFACK_SHIFT + id));
    if (status == GEMLO_STATUS_SUCCESS) {
        hw->mbx.stats.acks++;
    }
    return status;
}

int32_t gemlo_check_for_rst_pf(gemlo_hw* hw, uint16_t id) {
    gemlo_trace_entry("gemlo_check_for_rst_pf");
    if (id >= GEMLO_MBX_FUNCTIONS) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const uint32_t value = gemlo_read_reg(hw, GEMLO_VFLRE);
    if ((value & (1u << id)) == 0) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_VFLRE, 1u << id);
    hw->mbx.stats.rsts++;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_mbx_pf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id) {
    gemlo_trace_entry("gemlo_write_mbx_pf");
    if (!_gemlo_mbx_transfer_ok(size, id)) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = _gemlo_obtain_mbx_lock_pf(hw, id);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)gemlo_check_for_msg_pf(hw, id);
    (void)gemlo_check_for_ack_pf(hw, id);
    const uint32_t base = GEMLO_PFMBMEM_BASE + GEMLO_PFMBMEM_STRIDE * id;
    for (uint16_t i = 0; i < size; i++) {
        gemlo_write_reg(hw, base + 4u * i, msg[i]);
    }
    gemlo_write_reg(hw, GEMLO_PFMAILBOX_BASE + 4u * id, GEMLO_P2VMAILBOX_STS);
    hw->mbx.stats.msgs_tx++;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_mbx_pf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id) {
    gemlo_trace_entry("gemlo_read_mbx_pf");
    if (!_gemlo_mbx_transfer_ok(size, id)) {
        return GEMLO_STATUS_MAILBOX_ERROR;
    }
    const int32_t status = _gemlo_obtain_mbx_lock_pf(hw, id);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t base = GEMLO_PFMBMEM_BASE + GEMLO_PFMBMEM_STRIDE * id;
    for (uint16_t i = 0; i < size; i++) {
        msg[i] = gemlo_read_reg(hw, base + 4u * i);
    }
    gemlo_write_reg(hw, GEMLO_PFMAILBOX_BASE + 4u * id, GEMLO_P2VMAILBOX_ACK);
    hw->mbx.stats.msgs_rx++;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_mbx_params_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mbx_params_vf");
    _gemlo_clear_mbx_stats(hw);
    gemlo_mbx_ops& ops = hw->mbx.ops;
    ops.read = gemlo_read_mbx_vf;
    ops.write = gemlo_write_mbx_vf;
    ops.read_posted = gemlo_read_posted_mbx;
    ops.write_posted = gemlo_write_posted_mbx;
    ops.check_for_msg = gemlo_check_for_msg_vf;
    ops.check_for_ack = gemlo_check_for_ack_vf;
    ops.check_for_rst = gemlo_check_for_rst_vf;
    hw->mbx.usec_delay = GEMLO_VF_POLL_DELAY_US;
    hw->mbx.size = GEMLO_MBX_WORDS;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_mbx_params_pf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mbx_params_pf");
    const gemlo_mac_type type = hw->mac.type;
    if (type != GEMLO_MAC_GQN && type != GEMLO_MAC_GQAI && type != GEMLO_MAC_GQAJ) {
        return GEMLO_STATUS_SUCCESS;
    }
    _gemlo_clear_mbx_stats(hw);
    gemlo_mbx_ops& ops = hw->mbx.ops;
    ops.read = gemlo_read_mbx_pf;
    ops.write = gemlo_write_mbx_pf;
    ops.read_posted = gemlo_read_posted_mbx;
    ops.write_posted = gemlo_write_posted_mbx;
    ops.check_for_msg = gemlo_check_for_msg_pf;
    ops.check_for_ack = gemlo_check_for_ack_pf;
    ops.check_for_rst = gemlo_check_for_rst_pf;
    hw->mbx.usec_delay = 0;
    hw->mbx.size = GEMLO_MBX_WORDS;
    return GEMLO_STATUS_SUCCESS;
}
