// The virtual-function operations: parameters, the reset handshake that brings the MAC
// address, the link check and the requests to the physical function's driver.
#include "gemlo_vf.h"

#include <cstring>

#include "gemlo_mbx.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint16_t GEMLO_VF_RAR_ENTRIES = 1;
constexpr uint32_t GEMLO_VF_RESET_WAIT_US = 5;
constexpr uint32_t GEMLO_VF_RESET_REPLY_MS = 10;
constexpr uint32_t GEMLO_VF_PROMISC_MODES = 4;
constexpr uint16_t GEMLO_VF_MAC_WORDS = 3;
constexpr uint32_t GEMLO_VF_HASH_MASK = 0xFFF;

// The address in bytes 4 to 9 of a message.
void _gemlo_vf_put_addr(uint32_t* msg, const uint8_t* addr) { memcpy((uint8_t*)msg + 4, addr, 6); }
void _gemlo_vf_get_addr(const uint32_t* msg, uint8_t* addr) { memcpy(addr, (const uint8_t*)msg + 4, 6); }

}  // namespace

void gemlo_init_function_pointers_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_vf");
    hw->mac.ops.init_params = gemlo_init_mac_params_vf;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_vf;
    hw->phy.ops.init_params = gemlo_init_phy_params_vf;
    hw->mbx.ops.init_params = gemlo_init_mbx_params_vf;
}

int32_t gemlo_init_phy_params_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_vf");
    hw->phy.type = GEMLO_PHY_VF;
    hw->phy.ops.acquire = gemlo_vf_acquire_refused;
    hw->phy.ops.release = gemlo_vf_release_nothing;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_nvm_params_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_vf");
    hw->nvm.type = GEMLO_NVM_NONE;
    hw->nvm.ops.acquire = gemlo_vf_acquire_refused;
    hw->nvm.ops.release = gemlo_vf_release_nothing;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_mac_params_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_vf");
    hw->mac.arc_subsystem_valid = 0;
    hw->mac.mng_firmware_present = 0;
    hw->phy.media_type = GEMLO_MEDIA_UNKNOWN;
    hw->mac.adaptive_ifs = 0;
    hw->mac.mc_table_size = GEMLO_MTA_REGISTERS;
    hw->mac.rar_count = GEMLO_VF_RAR_ENTRIES;
    gemlo_mac_ops& ops = hw->mac.ops;
    ops.check_for_link = gemlo_check_for_link_vf;
    ops.get_bus_info = gemlo_get_bus_info_pcie_vf;
    ops.get_link_up_info = gemlo_get_link_up_info_vf;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_vf;
    ops.reset_hw = gemlo_reset_hw_vf;
    ops.init_hw = gemlo_init_hw_vf;
    ops.setup_link = gemlo_setup_link_vf;
    ops.rar_set = gemlo_vf_set_mac_address;
    ops.read_mac_addr = gemlo_vf_restore_mac_address;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_vf_acquire_refused(gemlo_hw*) { return GEMLO_STATUS_PHY_ERROR; }
void gemlo_vf_release_nothing(gemlo_hw*) {}
int32_t gemlo_setup_link_vf(gemlo_hw*) { return GEMLO_STATUS_SUCCESS; }

int32_t gemlo_get_bus_info_pcie_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_bus_info_pcie_vf");
    hw->bus.type = GEMLO_BUS_VF_KIND;
    hw->bus.speed = GEMLO_BUS_VF_SPEED_CODE;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_link_up_info_vf(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_link_up_info_vf");
    const char* const name = "gemlo_get_link_up_info_vf";
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    if ((status & GEMLO_STATUS_SPEED_1000) != 0) {
        *speed = 1000;
        gemlo_debug("%s: 1000 Mbs, ", name);
    } else if ((status & GEMLO_STATUS_SPEED_100) != 0) {
        *speed = 100;
        gemlo_debug("%s: 100 Mbs, ", name);
    } else {
        *speed = 10;
        gemlo_debug("%s: 10 Mbs, ", name);
    }
    if ((status & GEMLO_STATUS_FD) != 0) {
        *duplex = 2;
        gemlo_debug("%s: Full Duplex\n", name);
    } else {
        *duplex = 1;
        gemlo_debug("%s: Half Duplex\n", name);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_reset_hw_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_vf");
    gemlo_debug("%s: Issuing a function level reset to MAC\n", "gemlo_reset_hw_vf");
    gemlo_write_reg(hw, GEMLO_CTRL, gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_RST);
    // The reset is done once the mailbox stops reporting it.
    uint32_t polls = 0;
    while (polls < GEMLO_VF_RESET_POLLS && hw->mbx.ops.check_for_rst(hw, 0) == GEMLO_STATUS_SUCCESS) {
        polls++;
        gemlo_delay_us(GEMLO_VF_RESET_WAIT_US);
    }
    if (polls == GEMLO_VF_RESET_POLLS) {
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    hw->mbx.timeout = GEMLO_VF_MBX_POLL_COUNT;
    uint32_t msg[GEMLO_VF_MAC_WORDS] = {GEMLO_VF_RESET, 0, 0};
    (void)hw->mbx.ops.write_posted(hw, msg, 1, 0);
    gemlo_delay_ms(GEMLO_VF_RESET_REPLY_MS);
    const int32_t status = hw->mbx.ops.read_posted(hw, msg, GEMLO_VF_MAC_WORDS, 0);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (msg[0] != (GEMLO_VF_RESET | GEMLO_VT_MSGTYPE_ACK)) {
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    _gemlo_vf_get_addr(msg, hw->mac.perm_addr);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_hw_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_vf");
    // A refused or failed request is logged by the request; the function stays usable.
    (void)gemlo_vf_set_mac_address(hw, hw->mac.addr, 0);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_check_for_link_vf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_link_vf");
    if (hw->mbx.ops.check_for_rst(hw, 0) == GEMLO_STATUS_SUCCESS || hw->mbx.timeout == 0) {
        hw->mac.get_link_status = 1;
    } else if (hw->mac.get_link_status == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_LU) == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t word = 0;
    if (hw->mbx.ops.read(hw, &word, 1, 0) != GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_SUCCESS;
    }
    if ((word & GEMLO_VT_MSGTYPE_CTS) == 0) {
        return (word & GEMLO_VT_MSGTYPE_NACK) != 0 ? GEMLO_STATUS_MAC_TYPE_ERROR : GEMLO_STATUS_SUCCESS;
    }
    if (hw->mbx.timeout == 0) {
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    hw->mac.get_link_status = 0;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_vf_set_mac_address(gemlo_hw* hw, const uint8_t* addr, uint32_t) {
    gemlo_trace_entry("gemlo_vf_set_mac_address");
    const char* const name = "gemlo_vf_set_mac_address";
    uint32_t msg[GEMLO_VF_MAC_WORDS] = {GEMLO_VF_SET_MAC_ADDR, 0, 0};
    _gemlo_vf_put_addr(msg, addr);
    int32_t status = hw->mbx.ops.write_posted(hw, msg, GEMLO_VF_MAC_WORDS, 0);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->mbx.ops.read_posted(hw, msg, GEMLO_VF_MAC_WORDS, 0);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Mailbox request failed: %d\n", name, (int)status);
        return status;
    }
    if ((msg[0] & ~GEMLO_VT_MSGTYPE_CTS) == (GEMLO_VF_SET_MAC_ADDR | GEMLO_VT_MSGTYPE_NACK)) {
        gemlo_debug("%s: The physical function refused the address\n", name);
        (void)gemlo_vf_restore_mac_address(hw);
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_vf_restore_mac_address(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_vf_restore_mac_address");
    memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof(hw->mac.addr));
    return GEMLO_STATUS_SUCCESS;
}

uint32_t gemlo_hash_mc_addr_vf(gemlo_hw* hw, const uint8_t* addr) {
    const uint32_t mask = (uint32_t)hw->mac.mc_table_size * 32 - 1;
    uint32_t shift = 0;
    for (uint32_t m = mask; m > 0xFF; m >>= 1) {
        shift++;
    }
    return mask & (((uint32_t)addr[4] >> (8 - shift)) | ((uint32_t)addr[5] << shift));
}

int32_t gemlo_vf_send_and_read_reply(gemlo_hw* hw, uint32_t* msg, uint16_t count) {
    uint32_t reply[GEMLO_MBX_WORDS] = {};
    int32_t status = hw->mbx.ops.write_posted(hw, msg, count, 0);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->mbx.ops.read_posted(hw, reply, GEMLO_MBX_WORDS, 0);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Mailbox request 0x%X failed: %d\n", "gemlo_vf_send_and_read_reply",
                    (unsigned)(msg[0] & GEMLO_VT_MSGTYPE_MASK), (int)status);
    }
    return status;
}

void gemlo_update_mc_addr_list_vf(gemlo_hw* hw, const uint8_t* list, uint32_t count) {
    gemlo_trace_entry("gemlo_update_mc_addr_list_vf");
    gemlo_debug("%s: MC Addr Count = %d\n", "gemlo_update_mc_addr_list_vf", (int)count);
    if (count > GEMLO_VF_MULTICAST_MAX) {
        count = GEMLO_VF_MULTICAST_MAX;
    }
    uint32_t msg[GEMLO_MBX_WORDS] = {};
    msg[0] = (count << GEMLO_VT_MSGINFO_SHIFT) | GEMLO_VF_SET_MULTICAST;
    uint16_t* hashes = (uint16_t*)&msg[1];
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t hash = gemlo_hash_mc_addr_vf(hw, list + 6 * i);
        gemlo_debug("%s: Hash value = 0x%03X\n", "gemlo_update_mc_addr_list_vf", hash);
        hashes[i] = (uint16_t)(hash & GEMLO_VF_HASH_MASK);
    }
    (void)gemlo_vf_send_and_read_reply(hw, msg, GEMLO_MBX_WORDS);
}

int32_t gemlo_vf_set_vlan(gemlo_hw* hw, uint16_t vid, bool add) {
    uint32_t msg[2] = {GEMLO_VF_SET_VLAN | (add ? GEMLO_VF_SET_VLAN_ADD : 0), vid};
    return gemlo_vf_send_and_read_reply(hw, msg, 2);
}

int32_t gemlo_vf_set_max_frame(gemlo_hw* hw, uint16_t size) {
    uint32_t msg[2] = {GEMLO_VF_SET_LPE, size};
    return gemlo_vf_send_and_read_reply(hw, msg, 2);
}

int32_t gemlo_vf_set_promisc(gemlo_hw* hw, uint32_t mode) {
    if (mode >= GEMLO_VF_PROMISC_MODES) {
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    uint32_t msg = GEMLO_VF_SET_PROMISC | (mode << GEMLO_VT_MSGINFO_SHIFT);
    int32_t status = hw->mbx.ops.write_posted(hw, &msg, 1, 0);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = hw->mbx.ops.read_posted(hw, &msg, 1, 0);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return (msg & GEMLO_VT_MSGTYPE_ACK) != 0 ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_MAC_TYPE_ERROR;
}
