// The physical-function/virtual-function mailbox: the generic layer and the operation sets of
// both sides (parvox_mbx.h).
#include "parvox_mbx.h"

#include "parvox_generations.h"
#include "parvox_osdep.h"

namespace {

constexpr uint32_t kMbxDebug = 0x40;

// ---- Physical-function side ---------------------------------------------------------------------

uint32_t _pfMailbox(uint16_t vf) { return PARVOX_PFMAILBOX_BASE + 4u * vf; }
uint32_t _pfBuffer(uint16_t vf, uint32_t word) { return PARVOX_PFMBMEM_BASE + PARVOX_PFMBMEM_STRIDE * vf + 4u * word; }
uint32_t _vfIcr(uint16_t vf) { return PARVOX_MBVFICR_BASE + 4u * (vf / PARVOX_MBVFICR_VFS); }
uint32_t _requestBit(uint16_t vf) { return 1u << (vf % PARVOX_MBVFICR_VFS); }
uint32_t _ackBit(uint16_t vf) { return 1u << (PARVOX_MBVFICR_ACK_SHIFT + vf % PARVOX_MBVFICR_VFS); }

int _obtainLockPf(parvox_hw* hw, uint16_t vf) {
    if (hw->mbx.timeout == 0) {
        return PARVOX_ERR_CONFIG;
    }
    for (uint32_t attempt = 0; attempt < hw->mbx.timeout; attempt++) {
        uint32_t control = parvox_read_reg(hw, _pfMailbox(vf));
        if ((control & (PARVOX_PFMAILBOX_VFU | PARVOX_PFMAILBOX_PFU)) == 0) {
            parvox_write_reg(hw, _pfMailbox(vf), control | PARVOX_PFMAILBOX_PFU);
            control = parvox_read_reg(hw, _pfMailbox(vf));
        }
        if ((control & PARVOX_PFMAILBOX_PFU) != 0) {
            return PARVOX_SUCCESS;
        }
        if (attempt + 1 < hw->mbx.timeout) {
            parvox_delay_us(hw->mbx.usec_delay);
        }
    }
    parvox_debug("%s: Failed to obtain mailbox lock\n", __func__);
    return PARVOX_ERR_TIMEOUT;
}

void _releaseLockPf(parvox_hw* hw, uint16_t vf) {
    parvox_trace_entry(__func__);
    parvox_write_reg(hw, _pfMailbox(vf), parvox_read_reg(hw, _pfMailbox(vf)) & ~PARVOX_PFMAILBOX_PFU);
}

void _releaseLockDummy(parvox_hw* /*hw*/, uint16_t /*id*/) { parvox_trace_entry(__func__); }

int _checkForMsgPf(parvox_hw* hw, uint16_t vf) {
    parvox_trace_entry(__func__);
    return (parvox_read_reg(hw, _vfIcr(vf)) & _requestBit(vf)) != 0 ? PARVOX_SUCCESS : PARVOX_ERR_MBX;
}

int _checkForAckPf(parvox_hw* hw, uint16_t vf) {
    parvox_trace_entry(__func__);
    if ((parvox_read_reg(hw, _vfIcr(vf)) & _ackBit(vf)) == 0) {
        return PARVOX_ERR_MBX;
    }
    parvox_write_reg(hw, _vfIcr(vf), _ackBit(vf));
    hw->mbx.stats[PARVOX_MBX_STAT_ACKS]++;
    return PARVOX_SUCCESS;
}

// Clears one of v's cause bits (write 1), counting it when it was set.
void _clearCauseBit(parvox_hw* hw, uint16_t vf, uint32_t bit, parvox_mbx_stat counter) {
    if ((parvox_read_reg(hw, _vfIcr(vf)) & bit) != 0) {
        parvox_write_reg(hw, _vfIcr(vf), bit);
        hw->mbx.stats[counter]++;
    }
}

// The register that shows v's function-level reset: 0 when the MAC type has none.
uint32_t _resetEventRegister(const parvox_hw* hw, uint16_t vf) {
    if (hw->mac.type == PARVOX_MAC_TQB) {
        return vf < PARVOX_VFLRE_VFS ? PARVOX_VFLRE_TQB_LOW : PARVOX_VFLRE_TQB_HIGH;
    }
    return hw->mac.type != PARVOX_MAC_TQB && parvox_mbx_pf_supported(hw->mac.type)
               ? PARVOX_VFLREC_BASE + 4u * (vf / PARVOX_VFLRE_VFS)
               : 0;
}

int _checkForRstPf(parvox_hw* hw, uint16_t vf) {
    parvox_trace_entry(__func__);
    const uint32_t reg = _resetEventRegister(hw, vf);
    const uint32_t bit = 1u << (vf % PARVOX_VFLRE_VFS);
    if (reg == 0 || (parvox_read_reg(hw, reg) & bit) == 0) {
        return PARVOX_ERR_MBX;
    }
    parvox_write_reg(hw, PARVOX_VFLREC_BASE + 4u * (vf / PARVOX_VFLRE_VFS), bit);
    hw->mbx.stats[PARVOX_MBX_STAT_RSTS]++;
    return PARVOX_SUCCESS;
}

int _clearMbxPf(parvox_hw* hw, uint16_t vf) {
    parvox_trace_entry(__func__);
    if (vf >= PARVOX_MBX_IDS) {
        return PARVOX_ERR_PARAM;
    }
    for (uint32_t i = 0; i < hw->mbx.size; i++) {
        parvox_write_reg(hw, _pfBuffer(vf, i), 0);
    }
    return PARVOX_SUCCESS;
}

int _writeMbxPf(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t vf) {
    parvox_trace_entry(__func__);
    const int status = _obtainLockPf(hw, vf);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    _clearCauseBit(hw, vf, _requestBit(vf), PARVOX_MBX_STAT_REQS);
    _clearCauseBit(hw, vf, _ackBit(vf), PARVOX_MBX_STAT_ACKS);
    for (uint16_t i = 0; i < size; i++) {
        parvox_write_reg(hw, _pfBuffer(vf, i), message[i]);
    }
    parvox_write_reg(hw, _pfMailbox(vf), parvox_read_reg(hw, _pfMailbox(vf)) | PARVOX_PFMAILBOX_STS);
    _releaseLockPf(hw, vf);
    if ((message[0] & PARVOX_VT_MSGTYPE_CTS) != 0) {
        (void)parvox_poll_for_ack(hw, vf);  // a late acknowledge does not fail the write
    }
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_TX]++;
    return PARVOX_SUCCESS;
}

int _writeMbxPfLegacy(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t vf) {
    parvox_trace_entry(__func__);
    const int status = _obtainLockPf(hw, vf);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    (void)_checkForMsgPf(hw, vf);
    _clearCauseBit(hw, vf, _requestBit(vf), PARVOX_MBX_STAT_REQS);
    (void)_checkForAckPf(hw, vf);
    _clearCauseBit(hw, vf, _ackBit(vf), PARVOX_MBX_STAT_ACKS);
    for (uint16_t i = 0; i < size; i++) {
        parvox_write_reg(hw, _pfBuffer(vf, i), message[i]);
    }
    // The message bit alone: the buffer goes back to nobody with it.
    parvox_write_reg(hw, _pfMailbox(vf), PARVOX_PFMAILBOX_STS);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_TX]++;
    return PARVOX_SUCCESS;
}

int _readMbxPf(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t vf) {
    parvox_trace_entry(__func__);
    if (_checkForMsgPf(hw, vf) != PARVOX_SUCCESS) {
        return PARVOX_ERR_MBX_NOMSG;
    }
    _clearCauseBit(hw, vf, _requestBit(vf), PARVOX_MBX_STAT_REQS);
    for (uint16_t i = 0; i < size; i++) {
        message[i] = parvox_read_reg(hw, _pfBuffer(vf, i));
    }
    parvox_write_reg(hw, _pfMailbox(vf), parvox_read_reg(hw, _pfMailbox(vf)) | PARVOX_PFMAILBOX_ACK);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_RX]++;
    return PARVOX_SUCCESS;
}

int _readMbxPfLegacy(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t vf) {
    parvox_trace_entry(__func__);
    const int status = _obtainLockPf(hw, vf);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < size; i++) {
        message[i] = parvox_read_reg(hw, _pfBuffer(vf, i));
    }
    // The message is taken: its request bit goes, or the next check would find the same
    // message again and a second read would hand it over twice.
    _clearCauseBit(hw, vf, _requestBit(vf), PARVOX_MBX_STAT_REQS);
    // The acknowledge bit alone: it also gives the buffer back.
    parvox_write_reg(hw, _pfMailbox(vf), PARVOX_PFMAILBOX_ACK);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_RX]++;
    return PARVOX_SUCCESS;
}

// ---- Virtual-function side ----------------------------------------------------------------------

// The control register with the saved clear-on-read bits ORed in; the bits it shows are saved.
uint32_t _readV2p(parvox_hw* hw) {
    const uint32_t value = parvox_read_reg(hw, PARVOX_VFMAILBOX) | hw->mbx.vf_mailbox_bits;
    hw->mbx.vf_mailbox_bits |= value & PARVOX_VFMAILBOX_R2C_BITS;
    return value;
}

// True, and the saved bits of `mask` consumed, when one of them shows.
bool _consumeVf(parvox_hw* hw, uint32_t mask) {
    if ((_readV2p(hw) & mask) == 0) {
        return false;
    }
    hw->mbx.vf_mailbox_bits &= ~mask;
    return true;
}

// The control value to write back: the clear-on-read and status bits are the device's.
uint32_t _vfWritable(uint32_t value) {
    return value & ~(PARVOX_VFMAILBOX_R2C_BITS | PARVOX_VFMAILBOX_RSTI | PARVOX_VFMAILBOX_REQ | PARVOX_VFMAILBOX_ACK);
}

int _obtainLockVf(parvox_hw* hw, uint16_t /*id*/) {
    if (hw->mbx.timeout == 0) {
        return PARVOX_ERR_CONFIG;
    }
    for (uint32_t attempt = 0; attempt < hw->mbx.timeout; attempt++) {
        uint32_t control = _readV2p(hw);
        if ((control & (PARVOX_VFMAILBOX_VFU | PARVOX_VFMAILBOX_PFU)) == 0) {
            parvox_write_reg(hw, PARVOX_VFMAILBOX, _vfWritable(control) | PARVOX_VFMAILBOX_VFU);
            control = _readV2p(hw);
        }
        if ((control & PARVOX_VFMAILBOX_VFU) != 0) {
            return PARVOX_SUCCESS;
        }
        if (attempt + 1 < hw->mbx.timeout) {
            parvox_delay_us(hw->mbx.usec_delay);
        }
    }
    parvox_debug("%s: Failed to obtain mailbox lock\n", __func__);
    return PARVOX_ERR_TIMEOUT;
}

void _releaseLockVf(parvox_hw* hw, uint16_t /*id*/) {
    parvox_trace_entry(__func__);
    parvox_write_reg(hw, PARVOX_VFMAILBOX, _vfWritable(_readV2p(hw)) & ~PARVOX_VFMAILBOX_VFU);
}

int _checkForMsgVf(parvox_hw* hw, uint16_t /*id*/) {
    parvox_trace_entry(__func__);
    return (_readV2p(hw) & PARVOX_VFMAILBOX_PFSTS) != 0 ? PARVOX_SUCCESS : PARVOX_ERR_MBX;
}

int _checkForAckVf(parvox_hw* hw, uint16_t /*id*/) {
    parvox_trace_entry(__func__);
    if (!_consumeVf(hw, PARVOX_VFMAILBOX_PFACK)) {
        return PARVOX_ERR_MBX;
    }
    hw->mbx.stats[PARVOX_MBX_STAT_ACKS]++;
    return PARVOX_SUCCESS;
}

int _checkForRstVf(parvox_hw* hw, uint16_t /*id*/) {
    parvox_trace_entry(__func__);
    if (!_consumeVf(hw, PARVOX_VFMAILBOX_RSTI | PARVOX_VFMAILBOX_RSTD)) {
        return PARVOX_ERR_MBX;
    }
    hw->mbx.stats[PARVOX_MBX_STAT_RSTS]++;
    return PARVOX_SUCCESS;
}

void _writeWordsVf(parvox_hw* hw, const uint32_t* message, uint16_t size) {
    for (uint16_t i = 0; i < size; i++) {
        parvox_write_reg(hw, PARVOX_VFMBMEM + 4u * i, message[i]);
    }
}

int _writeMbxVf(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    const int status = _obtainLockVf(hw, id);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (_consumeVf(hw, PARVOX_VFMAILBOX_PFSTS)) {
        hw->mbx.stats[PARVOX_MBX_STAT_REQS]++;
    }
    if (_consumeVf(hw, PARVOX_VFMAILBOX_PFACK)) {
        hw->mbx.stats[PARVOX_MBX_STAT_ACKS]++;
    }
    _writeWordsVf(hw, message, size);
    parvox_write_reg(hw, PARVOX_VFMAILBOX, _vfWritable(_readV2p(hw)) | PARVOX_VFMAILBOX_REQ);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_TX]++;
    _releaseLockVf(hw, id);
    (void)parvox_poll_for_ack(hw, id);  // a late acknowledge does not fail the write
    return PARVOX_SUCCESS;
}

int _writeMbxVfLegacy(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    const int status = _obtainLockVf(hw, id);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    (void)_checkForMsgVf(hw, id);
    (void)_consumeVf(hw, PARVOX_VFMAILBOX_PFSTS);
    (void)_checkForAckVf(hw, id);
    _writeWordsVf(hw, message, size);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_TX]++;
    // The request bit alone: the buffer goes back with it.
    parvox_write_reg(hw, PARVOX_VFMAILBOX, PARVOX_VFMAILBOX_REQ);
    return PARVOX_SUCCESS;
}

int _readMbxVf(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    if (_checkForMsgVf(hw, id) != PARVOX_SUCCESS) {
        return PARVOX_ERR_MBX_NOMSG;
    }
    (void)_consumeVf(hw, PARVOX_VFMAILBOX_PFSTS);
    for (uint16_t i = 0; i < size; i++) {
        message[i] = parvox_read_reg(hw, PARVOX_VFMBMEM + 4u * i);
    }
    parvox_write_reg(hw, PARVOX_VFMAILBOX, _vfWritable(_readV2p(hw)) | PARVOX_VFMAILBOX_ACK);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_RX]++;
    return PARVOX_SUCCESS;
}

int _readMbxVfLegacy(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    const int status = _obtainLockVf(hw, id);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < size; i++) {
        message[i] = parvox_read_reg(hw, PARVOX_VFMBMEM + 4u * i);
    }
    // The message is taken: its saved message bit goes, or the next check would find the
    // same message again.
    hw->mbx.vf_mailbox_bits &= ~PARVOX_VFMAILBOX_PFSTS;
    parvox_write_reg(hw, PARVOX_VFMAILBOX, PARVOX_VFMAILBOX_ACK);
    hw->mbx.stats[PARVOX_MBX_STAT_MSGS_RX]++;
    return PARVOX_SUCCESS;
}

void _resetParams(parvox_hw* hw) {
    hw->mbx.size = PARVOX_MBX_SIZE;
    for (uint32_t& counter : hw->mbx.stats) {
        counter = 0;
    }
    hw->mbx.timeout = PARVOX_MBX_TIMEOUT;
    hw->mbx.usec_delay = PARVOX_MBX_USEC_DELAY;
}

// Polls one check of record id: 0 at the first success, -43 after `mbx.timeout` tries.
int _poll(parvox_hw* hw, uint16_t id, int (*check)(parvox_hw*, uint16_t), const char* what) {
    if (hw->mbx.timeout == 0 || check == nullptr) {
        return PARVOX_ERR_CONFIG;
    }
    for (uint32_t attempt = 0; attempt < hw->mbx.timeout; attempt++) {
        if (check(hw, id) == PARVOX_SUCCESS) {
            return PARVOX_SUCCESS;
        }
        if (attempt + 1 < hw->mbx.timeout) {
            parvox_delay_us(hw->mbx.usec_delay);
        }
    }
    parvox_debug_at(kMbxDebug, "%s: Polling for VF%u mailbox %s timedout\n", "parvox_poll_mbx", id, what);
    return PARVOX_ERR_TIMEOUT;
}

uint16_t _cutSize(parvox_hw* hw, uint16_t size) {
    if (size > hw->mbx.size) {
        parvox_debug("%s: Invalid mailbox message size %u, changing to %u\n", "parvox_read_mbx", size, hw->mbx.size);
        return hw->mbx.size;
    }
    return size;
}

}  // namespace

bool parvox_mbx_pf_supported(uint32_t mac_type) {
    switch (mac_type) {
    case PARVOX_MAC_TQB:
    case PARVOX_MAC_TQD:
    case PARVOX_MAC_TQE:
    case PARVOX_MAC_TQF_X:
    case PARVOX_MAC_TQF_A:
    case PARVOX_MAC_TQK:
    case PARVOX_MAC_VQH: return true;
    default: return false;
    }
}

// ---- Generic layer --------------------------------------------------------------------------------

int parvox_read_mbx(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    size = _cutSize(hw, size);
    auto read = hw->mbx.ops[id].read;
    return read == nullptr ? PARVOX_ERR_CONFIG : read(hw, message, size, id);
}

int parvox_write_mbx(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    const parvox_mbx_operations& ops = hw->mbx.ops[id];
    if (ops.write == nullptr || ops.check_for_ack == nullptr || ops.release == nullptr || hw->mbx.timeout == 0) {
        return PARVOX_ERR_CONFIG;
    }
    if (size > hw->mbx.size) {
        parvox_debug("%s: Invalid mailbox message size %u\n", __func__, size);
        return PARVOX_ERR_PARAM;
    }
    return ops.write(hw, message, size, id);
}

int parvox_check_for_msg(parvox_hw* hw, uint16_t id) {
    parvox_trace_entry(__func__);
    auto check = hw->mbx.ops[id].check_for_msg;
    return check == nullptr ? PARVOX_ERR_CONFIG : check(hw, id);
}

int parvox_check_for_ack(parvox_hw* hw, uint16_t id) {
    parvox_trace_entry(__func__);
    auto check = hw->mbx.ops[id].check_for_ack;
    return check == nullptr ? PARVOX_ERR_CONFIG : check(hw, id);
}

int parvox_check_for_rst(parvox_hw* hw, uint16_t id) {
    parvox_trace_entry(__func__);
    auto check = hw->mbx.ops[id].check_for_rst;
    return check == nullptr ? PARVOX_ERR_CONFIG : check(hw, id);
}

int parvox_clear_mbx(parvox_hw* hw, uint16_t id) {
    parvox_trace_entry(__func__);
    auto clear = hw->mbx.ops[id].clear;
    return clear == nullptr ? PARVOX_ERR_CONFIG : clear(hw, id);
}

int parvox_poll_for_msg(parvox_hw* hw, uint16_t id) {
    parvox_trace_entry(__func__);
    return _poll(hw, id, hw->mbx.ops[id].check_for_msg, "message");
}

int parvox_poll_for_ack(parvox_hw* hw, uint16_t id) {
    parvox_trace_entry(__func__);
    return _poll(hw, id, hw->mbx.ops[id].check_for_ack, "ack");
}

int parvox_poll_mbx(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id) {
    parvox_trace_entry(__func__);
    const parvox_mbx_operations& ops = hw->mbx.ops[id];
    if (ops.read == nullptr || ops.check_for_msg == nullptr || hw->mbx.timeout == 0) {
        return PARVOX_ERR_CONFIG;
    }
    size = _cutSize(hw, size);
    const int status = parvox_poll_for_msg(hw, id);
    return status != PARVOX_SUCCESS ? status : ops.read(hw, message, size, id);
}

// ---- Operation sets -------------------------------------------------------------------------------

void parvox_init_mbx_ops_pf(parvox_hw* hw, uint16_t id) {
    parvox_mbx_operations& ops = hw->mbx.ops[id];
    ops.release = _releaseLockPf;
    ops.read = _readMbxPf;
    ops.write = _writeMbxPf;
    ops.check_for_msg = _checkForMsgPf;
    ops.check_for_ack = _checkForAckPf;
    ops.check_for_rst = _checkForRstPf;
    ops.clear = _clearMbxPf;
}

void parvox_init_mbx_ops_pf_legacy(parvox_hw* hw, uint16_t id) {
    parvox_init_mbx_ops_pf(hw, id);
    parvox_mbx_operations& ops = hw->mbx.ops[id];
    ops.release = _releaseLockDummy;
    ops.read = _readMbxPfLegacy;
    ops.write = _writeMbxPfLegacy;
}

int parvox_init_mbx_params_pf(parvox_hw* hw) {
    if (!parvox_mbx_pf_supported(hw->mac.type)) {
        return PARVOX_SUCCESS;
    }
    _resetParams(hw);
    for (uint16_t id = 0; id < PARVOX_MBX_IDS; id++) {
        parvox_init_mbx_ops_pf_legacy(hw, id);
    }
    return PARVOX_SUCCESS;
}

int parvox_init_mbx_params_pf_id(parvox_hw* hw, uint16_t id) {
    if (!parvox_mbx_pf_supported(hw->mac.type) || id >= PARVOX_MBX_IDS) {
        return PARVOX_SUCCESS;
    }
    _resetParams(hw);
    parvox_init_mbx_ops_pf(hw, id);
    return PARVOX_SUCCESS;
}

int parvox_init_mbx_params_vf_legacy(parvox_hw* hw) {
    parvox_mbx_operations& ops = hw->mbx.ops[0];
    ops.release = _releaseLockDummy;
    ops.read = _readMbxVfLegacy;
    ops.write = _writeMbxVfLegacy;
    ops.check_for_msg = _checkForMsgVf;
    ops.check_for_ack = _checkForAckVf;
    ops.check_for_rst = _checkForRstVf;
    ops.clear = nullptr;
    _resetParams(hw);
    return PARVOX_SUCCESS;
}

int parvox_init_mbx_params_vf(parvox_hw* hw) {
    parvox_init_mbx_params_vf_legacy(hw);
    parvox_mbx_operations& ops = hw->mbx.ops[0];
    ops.release = _releaseLockVf;
    ops.read = _readMbxVf;
    ops.write = _writeMbxVf;
    return PARVOX_SUCCESS;
}
