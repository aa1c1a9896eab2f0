// The operation set of a 10-gigabit virtual function (parvox_vf.h): what it cannot do itself
// it asks its physical function's driver for through the mailbox (reset, addresses,
// multicast hashes, VLANs); its link it reads from its own link register. Registers are the
// virtual function's own offsets: its register access translates them into its block of the
// physical function's space.
#include <cstring>

#include "parvox_filters.h"
#include "parvox_generations.h"
#include "parvox_mbx.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"
#include "parvox_vf.h"

namespace {

constexpr uint16_t kMailboxId = 0;
constexpr uint32_t kArgumentShift = 16;
constexpr uint32_t kArgumentMask = 0xFF;

// Registers of the virtual function's space.
constexpr uint32_t kInterruptCause = 0x0100;
constexpr uint32_t kInterruptMaskClear = 0x010C;
constexpr uint32_t kInterruptsAll = 0x7;
constexpr uint32_t kPoolControl = 0x0300;
constexpr uint32_t kTxQueueFlush = 0x04000000;  // written to a transmit queue's control on a stop
constexpr uint32_t kSplitControlDefault = 0x402;
constexpr uint32_t kRxDescriptorControlDefault = 0xA200;
constexpr uint32_t kTxDescriptorControlDefault = 0x2A00;
// The queue registers a reset clears, and the defaults it writes, by their offset in a queue's
// block.
constexpr uint32_t kRxClearedFields[] = {0x10, 0x18, 0x28};
constexpr uint32_t kTxClearedFields[] = {0x10, 0x18, 0x28, 0x38, 0x3C};
constexpr uint32_t kRxDescriptorControl = 0x0C;
constexpr uint32_t kTxDescriptorControl = 0x0C;
constexpr uint32_t kSplitControl = 0x14;

constexpr uint32_t kStopWaitMs = 2;
constexpr uint32_t kResetWaitMs = 50;
constexpr uint32_t kResetPolls = 200;
constexpr uint32_t kResetPollUs = 5;
constexpr uint32_t kResetReplyWaitMs = 10;
constexpr uint32_t kLinkRereads = 5;
constexpr uint32_t kLinkRereadUs = 100;

// Messages (word 0 types and the small arguments).
constexpr uint32_t kSetMulticast = 0x03;
constexpr uint32_t kSetVlan = 0x04;
constexpr uint32_t kSetUnicast = 0x06;
constexpr uint32_t kMulticastMost = 30;
constexpr uint32_t kAddressWords = 3;
constexpr uint32_t kVlanWords = 2;

uint32_t _rx(uint32_t queue, uint32_t field) { return PARVOX_VF_RX_QUEUES + PARVOX_QUEUE_STRIDE * queue + field; }
uint32_t _tx(uint32_t queue, uint32_t field) { return PARVOX_VF_TX_QUEUES + PARVOX_QUEUE_STRIDE * queue + field; }

// The address into words 1 and 2 of a message (first byte lowest), or zeros for none.
void _putAddress(uint32_t* message, const uint8_t* addr) {
    message[1] = message[2] = 0;
    if (addr != nullptr) {
        memcpy(&message[1], addr, 6);
    }
}

int _stopAdapter(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    hw->adapter_stopped = 1;
    parvox_write_reg(hw, kInterruptMaskClear, kInterruptsAll);
    (void)parvox_read_reg(hw, kInterruptCause);
    for (uint32_t q = 0; q < hw->mac.tx_queue_count; q++) {
        parvox_write_reg(hw, _tx(q, 0x28), kTxQueueFlush);
    }
    for (uint32_t q = 0; q < hw->mac.rx_queue_count; q++) {
        parvox_write_reg(hw, _rx(q, 0x28), parvox_read_reg(hw, _rx(q, 0x28)) & ~PARVOX_QUEUE_ENABLE);
    }
    parvox_write_reg(hw, kPoolControl, 0);
    parvox_write_flush(hw);
    parvox_delay_ms(kStopWaitMs);
    return PARVOX_SUCCESS;
}

int _startHw(parvox_hw* hw) {
    hw->adapter_stopped = 0;
    return PARVOX_SUCCESS;
}

int _getMacAddr(parvox_hw* hw, uint8_t* addr) {
    memcpy(addr, hw->mac.perm_addr, sizeof(hw->mac.perm_addr));
    return PARVOX_SUCCESS;
}

int _initHw(parvox_hw* hw) {
    const int status = hw->mac.ops.start_hw(hw);
    (void)hw->mac.ops.get_mac_addr(hw, hw->mac.addr);
    return status;
}

int _setupLink(parvox_hw* /*hw*/, uint32_t /*speed*/, bool /*wait*/) { return PARVOX_SUCCESS; }

// The queue registers a reset returns to their defaults: the queues the function's block of
// the physical function holds, and no more (a queue past them would be another function's).
void _resetQueues(parvox_hw* hw) {
    parvox_write_reg(hw, kPoolControl, 0);
    for (uint32_t q = 0; q < PARVOX_VF_QUEUES; q++) {
        for (uint32_t field : kRxClearedFields) {
            parvox_write_reg(hw, _rx(q, field), 0);
        }
        for (uint32_t field : kTxClearedFields) {
            parvox_write_reg(hw, _tx(q, field), 0);
        }
        parvox_write_reg(hw, _rx(q, kSplitControl), kSplitControlDefault);
        parvox_write_reg(hw, _rx(q, kRxDescriptorControl), kRxDescriptorControlDefault);
        parvox_write_reg(hw, _tx(q, kTxDescriptorControl), kTxDescriptorControlDefault);
    }
    parvox_write_flush(hw);
}

int _resetHw(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    (void)hw->mac.ops.stop_adapter(hw);
    parvox_debug("%s: Issuing a function level reset to MAC\n", __func__);
    if (hw->mac.special_device == 0) {
        parvox_write_reg(hw, PARVOX_VF_CTRL, PARVOX_VF_CTRL_RESET);
        parvox_write_flush(hw);
    }
    parvox_delay_ms(kResetWaitMs);
    // While a reset is still reported, wait for it to end.
    uint32_t polls = kResetPolls;
    while (polls > 0 && parvox_check_for_rst(hw, kMailboxId) == PARVOX_SUCCESS) {
        polls--;
        parvox_delay_us(kResetPollUs);
    }
    if (polls == 0) {
        return PARVOX_ERR_RESET_FAILED;
    }
    _resetQueues(hw);
    hw->mbx.timeout = PARVOX_MBX_TIMEOUT;
    uint32_t message[PARVOX_VF_RESET_REPLY_WORDS] = {PARVOX_VF_RESET};
    int status = parvox_write_mbx(hw, message, 1, kMailboxId);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_delay_ms(kResetReplyWaitMs);
    status = parvox_poll_mbx(hw, message, PARVOX_VF_RESET_REPLY_WORDS, kMailboxId);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (message[0] != (PARVOX_VT_MSGTYPE_ACK | PARVOX_VF_RESET) &&
        message[0] != (PARVOX_VT_MSGTYPE_NACK | PARVOX_VF_RESET)) {
        return PARVOX_ERR_INVALID_MAC_ADDR;
    }
    if (message[0] == (PARVOX_VT_MSGTYPE_ACK | PARVOX_VF_RESET)) {
        memcpy(hw->mac.perm_addr, &message[1], sizeof(hw->mac.perm_addr));
    }
    hw->mac.mc_select_mode = message[3];
    return PARVOX_SUCCESS;
}

int _checkLink(parvox_hw* hw, uint32_t* speed, bool* link_up, bool /*wait*/) {
    if (parvox_check_for_rst(hw, kMailboxId) == PARVOX_SUCCESS || hw->mbx.timeout == 0) {
        hw->mac.link_check_needed = 1;
    } else if (hw->mac.link_check_needed == 0) {
        *link_up = true;
        return PARVOX_SUCCESS;
    }
    bool up = false;
    parvox_read_vf_link(hw, speed, &up);
    int status = PARVOX_SUCCESS;
    if (hw->mac.type == PARVOX_MAC_TQK_VF || hw->mac.type == PARVOX_MAC_VQH_VF) {
        status = PARVOX_ERR_FEATURE_NOT_SUPPORTED;  // the physical function's link query is not offered
    } else if (!up) {
        *link_up = hw->mac.link_check_needed == 0;
        return PARVOX_SUCCESS;
    }
    uint32_t word = 0;
    *link_up = hw->mac.link_check_needed == 0;
    if (parvox_read_mbx(hw, &word, 1, kMailboxId) != PARVOX_SUCCESS) {
        return status;
    }
    if ((word & PARVOX_VT_MSGTYPE_CTS) == 0) {
        return (word & PARVOX_VT_MSGTYPE_NACK) != 0 ? PARVOX_ERR_MBX : status;
    }
    if (hw->mbx.timeout == 0) {
        return PARVOX_ERR_TIMEOUT;
    }
    hw->mac.link_check_needed = 0;
    *link_up = true;
    return status;
}

int _setRar(parvox_hw* hw, uint32_t /*index*/, const uint8_t* addr, uint32_t /*pool*/, uint32_t /*enable*/) {
    uint32_t message[kAddressWords] = {PARVOX_VF_SET_MAC_ADDR};
    _putAddress(message, addr);
    const int status = parvox_write_msg_read_ack(hw, message, message, kAddressWords);
    if ((message[0] & ~PARVOX_VT_MSGTYPE_CTS) == (PARVOX_VT_MSGTYPE_NACK | PARVOX_VF_SET_MAC_ADDR)) {
        // Refused: the function keeps its permanent address.
        memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof(hw->mac.addr));
        return PARVOX_ERR_MBX;
    }
    return status;
}

int _setUcAddr(parvox_hw* hw, uint32_t index, const uint8_t* addr) {
    const uint32_t type = (index & kArgumentMask) << kArgumentShift | kSetUnicast;
    uint32_t message[kAddressWords] = {type};
    _putAddress(message, addr);
    const int status = parvox_write_msg_read_ack(hw, message, message, kAddressWords);
    if (status == PARVOX_SUCCESS && (message[0] & ~PARVOX_VT_MSGTYPE_CTS) == (PARVOX_VT_MSGTYPE_NACK | type)) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    return status;
}

int _updateMcAddrList(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next, bool /*clear*/) {
    parvox_debug("%s: MC Addr Count = %d\n", __func__, count);
    const uint32_t n = count < kMulticastMost ? count : kMulticastMost;
    uint32_t message[PARVOX_MBX_SIZE] = {};
    message[0] = n << kArgumentShift | kSetMulticast;
    uint8_t* hashes = reinterpret_cast<uint8_t*>(&message[1]);
    uint8_t* cursor = list;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t pool = 0;
        const uint8_t* addr = next(hw, &cursor, &pool);
        const uint16_t vector = (uint16_t)parvox_mta_vector(hw, addr);
        parvox_debug("%s: Hash value = 0x%03X\n", __func__, vector);
        memcpy(hashes + 2 * i, &vector, sizeof(vector));
    }
    return parvox_write_msg_read_ack(hw, message, message, PARVOX_MBX_SIZE);
}

int _setVfta(parvox_hw* hw, uint32_t vlan, uint32_t /*pool*/, bool on, bool /*bypass*/) {
    uint32_t message[kVlanWords] = {(on ? 1u : 0u) << kArgumentShift | kSetVlan, vlan};
    const int status = parvox_write_msg_read_ack(hw, message, message, kVlanWords);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if ((message[0] & PARVOX_VT_MSGTYPE_ACK) == 0) {
        return (int)(message[0] & PARVOX_VT_MSGTYPE_NACK);
    }
    return PARVOX_SUCCESS;
}

}  // namespace

int parvox_write_msg_read_ack(parvox_hw* hw, uint32_t* message, uint32_t* reply, uint16_t size) {
    const int status = parvox_write_mbx(hw, message, size, kMailboxId);
    return status != PARVOX_SUCCESS ? status : parvox_poll_mbx(hw, reply, size, kMailboxId);
}

void parvox_read_vf_link(parvox_hw* hw, uint32_t* speed, bool* link_up) {
    uint32_t links = parvox_read_reg(hw, PARVOX_VF_LINKS);
    *link_up = (links & PARVOX_LINKS_UP) != 0;
    if (!*link_up) {
        return;
    }
    if (hw->mac.type == PARVOX_MAC_TQB_VF) {
        // tqb's link bit may still bounce: it must hold over five more reads.
        for (uint32_t i = 0; i < kLinkRereads; i++) {
            parvox_delay_us(kLinkRereadUs);
            links = parvox_read_reg(hw, PARVOX_VF_LINKS);
            if ((links & PARVOX_LINKS_UP) == 0) {
                *link_up = false;
                return;
            }
        }
    }
    const bool nonStandard = (links & PARVOX_LINKS_SPEED_NON_STD) != 0;
    switch ((links & PARVOX_LINKS_SPEED_MASK) >> PARVOX_LINKS_SPEED_SHIFT) {
    case 3:
        *speed = nonStandard && hw->mac.type > PARVOX_MAC_TQF_A ? PARVOX_LINK_SPEED_2_5GB_FULL
                                                                : PARVOX_LINK_SPEED_10GB_FULL;
        break;
    case 2: *speed = PARVOX_LINK_SPEED_1GB_FULL; break;
    case 1:
        *speed = nonStandard && hw->mac.type == PARVOX_MAC_TQE_VF ? PARVOX_LINK_SPEED_5GB_FULL
                                                                 : PARVOX_LINK_SPEED_100_FULL;
        break;
    default:
        *speed = hw->mac.type >= PARVOX_MAC_TQE_VF ? PARVOX_LINK_SPEED_10_FULL : PARVOX_LINK_SPEED_UNKNOWN;
        break;
    }
}

int parvox_init_ops_vf(parvox_hw* hw) {
    parvox_mac_operations& mac = hw->mac.ops;
    mac.clear_hw_cntrs = nullptr;
    mac.get_media_type = nullptr;
    mac.get_bus_info = nullptr;
    mac.get_link_capabilities = nullptr;
    mac.init_rx_addrs = nullptr;
    mac.enable_mc = nullptr;
    mac.disable_mc = nullptr;
    mac.clear_vfta = nullptr;
    mac.init_hw = _initHw;
    mac.reset_hw = _resetHw;
    mac.start_hw = _startHw;
    mac.stop_adapter = _stopAdapter;
    mac.get_mac_addr = _getMacAddr;
    mac.setup_link = _setupLink;
    mac.check_link = _checkLink;
    mac.set_rar = _setRar;
    mac.set_uc_addr = _setUcAddr;
    mac.update_mc_addr_list = _updateMcAddrList;
    mac.set_vfta = _setVfta;
    hw->mac.special_device = 1;
    hw->mac.tx_queue_count = 1;
    hw->mac.rx_queue_count = 1;
    return parvox_init_mbx_params_vf_legacy(hw);
}
