// Device identification, shared-code set-up, the PF reset with its global-reset poll, the
// clearing of interrupts and queues, receive-control access and the receive filter control.
#include "selk_device.h"

#include "selk_adminq.h"

#include "selk_commands.h"
#include "selk_nvm.h"
#include "selk_osdep.h"
#include "selk_registers.h"

namespace {

struct selk_mac_type_row {
    uint16_t first;
    uint16_t last;
    uint32_t mac_type;
};

// Device ids of the maker by shared-code MAC type; any other id of the maker is type 5.
constexpr selk_mac_type_row SELK_MAC_TYPE_TABLE[] = {
    {0x0CF8, 0x0CF8, SELK_MAC_PF},        {0x0D58, 0x0D58, SELK_MAC_PF},        {0x0DD2, 0x0DD2, SELK_MAC_PF},
    {0x101F, 0x101F, SELK_MAC_PF},        {0x104E, 0x104F, SELK_MAC_PF},        {0x154B, 0x154B, SELK_MAC_PF},
    {0x1572, 0x1574, SELK_MAC_PF},        {0x1580, 0x158B, SELK_MAC_PF},        {0x15FF, 0x15FF, SELK_MAC_PF},
    {0xFAFA, 0xFAFA, SELK_MAC_PF},        {0x154C, 0x154C, SELK_MAC_VF},        {0x1571, 0x1571, SELK_MAC_VF},
    {0x1889, 0x1889, SELK_MAC_VF},        {0xFAFB, 0xFAFB, SELK_MAC_VF},        {0x0DDA, 0x0DDA, SELK_MAC_PF_AQ_NVM},
    {0x374C, 0x374C, SELK_MAC_PF_AQ_NVM}, {0x37CC, 0x37CC, SELK_MAC_PF_AQ_NVM}, {0x37CE, 0x37D3, SELK_MAC_PF_AQ_NVM},
    {0xF0A2, 0xF0A2, SELK_MAC_PF_AQ_NVM}, {0x374D, 0x374D, SELK_MAC_VF_AQ_NVM}, {0x37CD, 0x37CD, SELK_MAC_VF_AQ_NVM},
    {0xF0A3, 0xF0A4, SELK_MAC_VF_AQ_NVM},
};

constexpr uint16_t SELK_SLOW_PLATFORM_IDS[] = {SELK_DEV_ID_SLOW_PF, SELK_DEV_ID_SLOW_VF, SELK_DEV_ID_EMU_PF,
                                               SELK_DEV_ID_EMU_VF};

constexpr uint32_t SELK_PCIE_ARI_BIT = 0x10;
constexpr uint32_t SELK_SLOW_RESET_FLAG = 0x2;
constexpr uint32_t SELK_SLOW_RESET_DELAY = 8;
constexpr uint32_t SELK_RESET_POLLS_PER_DELAY = 20;
constexpr uint32_t SELK_RESET_DELAY_LONG = 9;
constexpr uint32_t SELK_SLOW_PF_RESET_WAIT_MS = 500;
constexpr uint32_t SELK_PF_RESET_POLL_MS = 1;
constexpr uint32_t SELK_ALLOC_VALID = 0x80000000;
constexpr uint32_t SELK_CLEAR_SETTLE_US = 400;
constexpr uint32_t SELK_CLEAR_END_US = 50;
constexpr uint32_t SELK_RX_CTL_RETRIES = 5;
constexpr uint32_t SELK_FILTER_CTL_KEEP = 0xFFFE0000;

uint32_t _selk_reset_limit(uint32_t delay) {
    return delay < SELK_RESET_DELAY_LONG ? delay * SELK_RESET_POLLS_PER_DELAY : SELK_GLOBAL_RESET_LONG_LIMIT;
}

// Receive-control access goes through the firmware except on API 1.0-1.4 and MAC type 3.
bool _selk_rx_ctl_by_aq(const selk_hw* hw) {
    const bool old_api = hw->aq.api_major == 1 && hw->aq.api_minor < 5;
    return !old_api && hw->mac_type != SELK_MAC_PF_AQ_NVM;
}

}  // namespace

selk_status selk_set_mac_type(selk_hw* hw) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    selk_status status = SELK_SUCCESS;
    if (hw->vendor_id == KOR_MAKER_VENDOR_ID) {
        hw->mac_type = SELK_MAC_UNLISTED;
        for (const selk_mac_type_row& row : SELK_MAC_TYPE_TABLE) {
            if (hw->device_id >= row.first && hw->device_id <= row.last) {
                hw->mac_type = row.mac_type;
                break;
            }
        }
    } else {
        status = SELK_ERR_DEVICE_NOT_SUPPORTED;
    }
    selk_debug(hw, SELK_DEBUG_AQ, "%s: selk_set_mac_type found mac: %d, returns: %d\n", __func__, (int)hw->mac_type,
               status);
    return status;
}

selk_status selk_init_shared_code(selk_hw* hw) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    selk_set_mac_type(hw);
    if (hw->mac_type != SELK_MAC_PF && hw->mac_type != SELK_MAC_PF_AQ_NVM) {
        return SELK_ERR_DEVICE_NOT_SUPPORTED;
    }
    hw->get_link_info = true;
    hw->port = (uint8_t)(selk_rd32(hw, SELK_REG_PORT_NUMBER) & 0x3);
    const uint32_t rid = selk_rd32(hw, SELK_REG_PF_NUMBER);
    hw->pf_id = (selk_rd32(hw, SELK_REG_PCIE_ARI) & SELK_PCIE_ARI_BIT) ? (uint8_t)(rid & 0xFF) : (uint8_t)(rid & 0x7);
    hw->slow_platform = false;
    for (uint16_t id : SELK_SLOW_PLATFORM_IDS) {
        hw->slow_platform = hw->slow_platform || hw->device_id == id;
    }
    return selk_init_nvm(hw);
}

selk_status selk_poll_globr(selk_hw* hw, uint32_t retries) {
    uint32_t state = 0;
    for (uint32_t i = 0; i < retries; ++i) {
        state = selk_rd32(hw, SELK_GLGEN_RSTAT);
        if ((state & SELK_RESET_STATE_MASK) == 0) {
            return SELK_SUCCESS;
        }
        selk_msec_delay(SELK_GLOBAL_RESET_POLL_MS);
    }
    selk_debug(hw, SELK_DEBUG_AQ, "%s: Global reset failed.\n", __func__);
    selk_debug(hw, SELK_DEBUG_AQ, "%s: SELK_GLGEN_RSTAT = 0x%x\n", __func__, state);
    return SELK_ERR_RESET_FAILED;
}

selk_status selk_pf_reset(selk_hw* hw) {
    uint32_t delay = 0;
    bool may_run = false;
    if (hw->slow_platform) {
        selk_wr32(hw, SELK_REG_FW_DEBUG, selk_rd32(hw, SELK_REG_FW_DEBUG) | SELK_SLOW_RESET_FLAG);
        const uint32_t control = selk_rd32(hw, SELK_GLGEN_RSTCTL);
        selk_wr32(hw, SELK_GLGEN_RSTCTL, (control & ~SELK_RESET_DELAY_MASK) | SELK_SLOW_RESET_DELAY);
        delay = selk_rd32(hw, SELK_GLGEN_RSTCTL) & SELK_RESET_DELAY_MASK;
        if (delay == 0) {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: Global reset polling failed to complete.\n", __func__);
            return SELK_ERR_RESET_FAILED;
        }
        may_run = true;
    } else {
        delay = selk_rd32(hw, SELK_GLGEN_RSTCTL) & SELK_RESET_DELAY_MASK;
        may_run = delay != 0;
    }
    const uint32_t limit = _selk_reset_limit(delay);

    uint32_t polls = 0;
    if (may_run) {
        while ((selk_rd32(hw, SELK_GLGEN_RSTAT) & SELK_RESET_STATE_MASK) != 0) {
            if (polls == limit) {
                selk_debug(hw, SELK_DEBUG_AQ, "%s: Global reset polling failed to complete.\n", __func__);
                return SELK_ERR_RESET_FAILED;
            }
            selk_msec_delay(SELK_GLOBAL_RESET_POLL_MS);
            ++polls;
        }
    }

    const uint32_t ready = SELK_ULD_CORE_DONE | SELK_ULD_GLOBAL_DONE;
    uint32_t uld = 0;
    uint32_t reads = 0;
    for (; reads < SELK_FW_READY_POLLS; ++reads) {
        uld = selk_rd32(hw, SELK_GLNVM_ULD) & ready;
        if (uld == ready) {
            break;
        }
        selk_msec_delay(SELK_FW_READY_POLL_MS);
    }
    selk_debug(hw, SELK_DEBUG_AQ, "%s: Core and Global modules ready %d\n", __func__, (int)reads);
    if (uld == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: wait for FW Reset complete timedout\n", __func__);
        selk_debug(hw, SELK_DEBUG_AQ, "%s: SELK_GLNVM_ULD = 0x%x\n", __func__, uld);
        return SELK_ERR_RESET_FAILED;
    }

    if (polls == 0) {
        selk_wr32(hw, SELK_REG_PF_RESET, selk_rd32(hw, SELK_REG_PF_RESET) | SELK_PF_RESET_BIT);
        bool global_started = false;
        for (uint32_t i = 0; i < SELK_PF_RESET_POLLS; ++i) {
            if ((selk_rd32(hw, SELK_REG_PF_RESET) & SELK_PF_RESET_BIT) == 0) {
                if (hw->slow_platform) {
                    selk_msec_delay(SELK_SLOW_RESET_SETTLE_MS);
                }
                return SELK_SUCCESS;
            }
            if (selk_rd32(hw, SELK_GLGEN_RSTAT) & SELK_RESET_STATE_MASK) {
                global_started = true;
                break;
            }
            if (hw->slow_platform) {
                selk_msec_delay(SELK_SLOW_PF_RESET_WAIT_MS);
            }
            selk_msec_delay(SELK_PF_RESET_POLL_MS);
        }
        if (!global_started) {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: PF reset polling failed to complete.\n", __func__);
            return SELK_ERR_RESET_FAILED;
        }
        if (selk_poll_globr(hw, limit) != SELK_SUCCESS) {
            return SELK_ERR_RESET_FAILED;
        }
    }
    if (hw->slow_platform) {
        selk_msec_delay(SELK_SLOW_RESET_SETTLE_MS);
    }
    return SELK_SUCCESS;
}

void selk_clear_hw(selk_hw* hw) {
    const uint32_t vectors = selk_rd32(hw, SELK_REG_VECTOR_ALLOC);
    const uint32_t pf_vectors = (vectors >> 2) & 0x7FF;
    const uint32_t vf_vectors = (vectors >> 13) & 0x7FF;
    uint32_t queues = 0;
    uint32_t base_queue = 0;
    const uint32_t qalloc = selk_rd32(hw, SELK_PFLAN_QALLOC);
    if (qalloc & SELK_ALLOC_VALID) {
        base_queue = qalloc & 0x7FF;
        const uint32_t last = (qalloc >> 16) & 0x7FF;
        queues = last >= base_queue ? last - base_queue + 1 : 0;  // an inverted range is no queue
    }
    uint32_t vfs = 0;
    const uint32_t valloc = selk_rd32(hw, SELK_REG_VF_ALLOC);
    if (valloc & SELK_ALLOC_VALID) {
        const uint32_t first = valloc & 0xFF;
        const uint32_t last = (valloc >> 8) & 0xFF;
        vfs = last >= first ? last - first + 1 : 0;
    }

    selk_wr32(hw, SELK_REG_INT_CAUSE_ENA, 0);
    for (uint32_t i = 0; i + 2 < pf_vectors; ++i) {
        selk_wr32(hw, SELK_REG_INT_DYN_CTL + 4 * i, 0x18);
    }
    selk_wr32(hw, SELK_REG_INT_LIST0, 0x7FF);
    for (uint32_t i = 0; i + 2 < pf_vectors; ++i) {
        selk_wr32(hw, SELK_REG_INT_LIST + 4 * i, 0x7FF);
    }
    for (uint32_t i = 0; i < vfs; ++i) {
        selk_wr32(hw, SELK_REG_VF_INT_LIST0 + 4 * i, 0x7FF);
    }
    for (uint32_t i = 0; i + 2 < vf_vectors; ++i) {
        selk_wr32(hw, SELK_REG_VF_INT_LIST + 4 * i, 0x7FF);
    }
    for (uint32_t i = 0; i < queues; ++i) {
        const uint32_t q = base_queue + i;
        uint32_t reg = SELK_REG_TX_PRE_DISABLE;
        uint32_t index = q;
        if (q >= SELK_QUEUES_PER_PRE_DISABLE) {
            reg += 4 * (q / SELK_QUEUES_PER_PRE_DISABLE);
            index = q % SELK_QUEUES_PER_PRE_DISABLE;
        }
        const uint32_t value = selk_rd32(hw, reg);
        selk_wr32(hw, reg, (value & SELK_PRE_DISABLE_KEEP) | index | SELK_PRE_DISABLE_SET);
    }
    selk_usec_delay(SELK_CLEAR_SETTLE_US);
    for (uint32_t j = 0; j < queues; ++j) {
        selk_wr32(hw, SELK_REG_TX_QUEUE_INT + 4 * j, 0);
        selk_wr32(hw, SELK_REG_TX_QUEUE_ENA + 4 * j, 0);
        selk_wr32(hw, SELK_REG_RX_QUEUE_INT + 4 * j, 0);
        selk_wr32(hw, SELK_REG_RX_QUEUE_ENA + 4 * j, 0);
    }
    selk_usec_delay(SELK_CLEAR_END_US);
}

uint32_t selk_read_rx_ctl(selk_hw* hw, uint32_t reg) {
    if (_selk_rx_ctl_by_aq(hw)) {
        uint32_t value = 0;
        selk_status status = selk_aq_rx_ctl_read_register(hw, reg, &value, nullptr);
        for (uint32_t retry = 0;
             status != SELK_SUCCESS && hw->aq.asq_last_status == SELK_FW_RC_AGAIN && retry < SELK_RX_CTL_RETRIES;
             ++retry) {
            selk_msec_delay(1);
            status = selk_aq_rx_ctl_read_register(hw, reg, &value, nullptr);
        }
        if (status == SELK_SUCCESS) {
            return value;
        }
    }
    return selk_rd32(hw, reg);
}

void selk_write_rx_ctl(selk_hw* hw, uint32_t reg, uint32_t value) {
    if (_selk_rx_ctl_by_aq(hw)) {
        selk_status status = selk_aq_rx_ctl_write_register(hw, reg, value, nullptr);
        for (uint32_t retry = 0;
             status != SELK_SUCCESS && hw->aq.asq_last_status == SELK_FW_RC_AGAIN && retry < SELK_RX_CTL_RETRIES;
             ++retry) {
            selk_msec_delay(1);
            status = selk_aq_rx_ctl_write_register(hw, reg, value, nullptr);
        }
        if (status == SELK_SUCCESS) {
            return;
        }
    }
    selk_wr32(hw, reg, value);
}

selk_status selk_validate_filter_settings(selk_hw* hw, const selk_filter_control_settings* settings) {
    if (settings == nullptr || settings->first_hash_size > 10 || settings->first_context_size > 9 ||
        settings->second_hash_size > 5 || settings->second_context_size > 3) {
        return SELK_ERR_PARAM;
    }
    const uint32_t needed = (1024u << settings->second_hash_size) + (512u << settings->second_context_size);
    if (needed > (selk_rd32(hw, SELK_REG_FILTER_SPACE) & 0xFFFF)) {
        return SELK_ERR_SIZE;
    }
    return SELK_SUCCESS;
}

selk_status selk_set_filter_control(selk_hw* hw, const selk_filter_control_settings* settings) {
    const selk_status status = selk_validate_filter_settings(hw, settings);
    if (status != SELK_SUCCESS) {
        return status;
    }
    uint32_t value = selk_read_rx_ctl(hw, SELK_REG_FILTER_CTL) & SELK_FILTER_CTL_KEEP;
    value |= settings->first_hash_size & 0x1F;
    value |= (settings->first_context_size & 0x1F) << 5;
    value |= (settings->second_hash_size & 0xF) << 10;
    value |= (settings->second_context_size & 0x3) << 14;
    value |= settings->hash_table_size == 1 ? 1u << 16 : 0;
    value |= settings->enable_first ? 1u << 17 : 0;
    value |= settings->enable_second ? 1u << 18 : 0;
    value |= settings->enable_third ? 1u << 19 : 0;
    selk_write_rx_ctl(hw, SELK_REG_FILTER_CTL, value);
    return SELK_SUCCESS;
}

// ---- Set-up routines without a caller ------------------------------------------------------------
namespace {
constexpr uint32_t SELK_CONFIGURE_RESET_DELAY = 8;
constexpr uint32_t SELK_CFG_PF_BASE = 0x10000;
constexpr uint32_t SELK_CFG_PF_ENABLE = 0x80000000;
constexpr uint32_t SELK_ALT_WORDS_PER_PF = 64;
constexpr uint32_t SELK_ALT_OUTER_VLAN = 13;
constexpr uint32_t SELK_ALT_OUTER_VLAN_PRIORITY = 12;
constexpr uint32_t SELK_ALT_BW_MAX = 15;
constexpr uint32_t SELK_ALT_BW_MIN = 14;
constexpr uint32_t SELK_ALT_VALID = 0x80000000;
constexpr uint32_t SELK_CORE_RESET = 1;
constexpr uint32_t SELK_CORE_RESET_SETTLE_MS = 1000;
constexpr uint32_t SELK_CORE_DONE_POLLS = 102;
constexpr uint32_t SELK_CORE_DONE_POLL_MS = 50;
constexpr uint32_t SELK_RESUME_WAIT_MS = 100;
constexpr uint32_t SELK_MFP_VANTZ_BIT = 0x2;
constexpr uint32_t SELK_TX_QUEUE_ENABLE = 0x80000000;
}  // namespace

selk_status selk_configure_hw(selk_hw* hw) {
    selk_wr32(hw, SELK_GLGEN_RSTCTL, SELK_CONFIGURE_RESET_DELAY);
    const uint32_t pf = hw->pf_id;
    selk_wr32(hw, SELK_CFG_PF_MAP_A + 4 * pf, pf + SELK_CFG_PF_BASE);
    selk_wr32(hw, SELK_CFG_PF_MAP_B + 4 * pf, pf);
    selk_wr32(hw, SELK_CFG_PF_MAP_C + 4 * pf, SELK_CFG_PF_ENABLE);
    selk_wr32(hw, SELK_CFG_LAN_A, (selk_rd32(hw, SELK_CFG_LAN_A) & ~0xFu) | 0x1);
    selk_wr32(hw, SELK_CFG_LAN_B, (selk_rd32(hw, SELK_CFG_LAN_B) & ~0xFu) | 0x1);
    if (hw->mac_type >= SELK_MAC_PF_AQ_NVM) {
        return SELK_SUCCESS;
    }
    if ((selk_rd32(hw, SELK_REG_NVM_SIZE) & SELK_NVM_AUTOLOAD_BITS) != SELK_NVM_AUTOLOAD_BITS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM Autoload failed : Error Configuring HW\n", __func__);
        return SELK_ERR_NVM;
    }
    selk_write_rx_ctl(hw, SELK_CFG_RX_CTL, 2);
    return SELK_SUCCESS;
}

selk_status selk_configure_alternate_structure(selk_hw* hw, uint32_t pf_count) {
    selk_debug(hw, SELK_DEBUG_AQ, "%s: Start alt ram config for %d pfs\n", __func__, (int)pf_count);
    selk_status status = SELK_SUCCESS;
    for (uint32_t i = 0; i < pf_count; ++i) {
        const uint32_t base = SELK_ALT_WORDS_PER_PF * i;
        status = selk_aq_alternate_write(hw, base + SELK_ALT_OUTER_VLAN, 0x80000001 + i,
                                         base + SELK_ALT_OUTER_VLAN_PRIORITY, 0x80000000, nullptr);
        if (status == SELK_SUCCESS) {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: AQ command sent Status : Success\n", __func__);
            selk_debug(hw, SELK_DEBUG_AQ, "%s: PF[%d], after alternate_set_outer _vlan_user_priority , status = 0x%x\n",
                       __func__, (int)i, (unsigned)status);
        } else if (status == SELK_ERR_AQ_ERROR) {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: AQ command set outer vlan tag priority failed Opcode %x AQ Error: %d\n",
                       __func__, SELK_AQC_ALTERNATE_WRITE, (int)hw->aq.asq_last_status);
        } else {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: AQ command set outer vlan tag priority failed Opcode %x Status: %d\n",
                       __func__, SELK_AQC_ALTERNATE_WRITE, status);
        }
    }
    bool reset_needed = false;
    status = selk_aq_alternate_write_done(hw, 0, &reset_needed);
    if (status == SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: AQ command sent Status : Success\n", __func__);
    } else if (status == SELK_ERR_AQ_ERROR) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: AQ command alternate_write_done failed Opcode %x AQ Error: %d\n", __func__,
                   SELK_AQC_ALTERNATE_WRITE_DONE, (int)hw->aq.asq_last_status);
    } else {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: AQ command alternate_write_done failed Opcode %x Status: %d\n", __func__,
                   SELK_AQC_ALTERNATE_WRITE_DONE, status);
    }
    selk_debug(hw, SELK_DEBUG_AQ, "%s: end atr ram config , status = 0x%x\n", __func__, (unsigned)status);
    return status;
}

selk_status selk_init_mfp_altram(selk_hw* hw, uint32_t enable) {
    if (hw->pf_id != 0) {
        return SELK_SUCCESS;
    }
    if (enable != 1) {
        return SELK_ERR_CONFIG;
    }
    const uint32_t pf_count = selk_rd32(hw, SELK_REG_PF_COUNT) & 0x1F;
    if ((selk_rd32(hw, SELK_REG_MFP_MODE) & SELK_MFP_VANTZ_BIT) == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: MFP Vantz mode disabled\n", __func__);
        return SELK_SUCCESS;
    }
    selk_debug(hw, SELK_DEBUG_AQ, "%s: MFP Vantz mode enabled\n", __func__);
    selk_configure_alternate_structure(hw, pf_count);
    selk_disable_adminq(hw);
    selk_wr32(hw, SELK_REG_RESET_TRIGGER, SELK_CORE_RESET);
    selk_msec_delay(SELK_CORE_RESET_SETTLE_MS);
    uint32_t uld = 0;
    uint32_t reads = 0;
    for (; reads < SELK_CORE_DONE_POLLS; ++reads) {
        uld = selk_rd32(hw, SELK_GLNVM_ULD);
        if (uld & SELK_ULD_CORE_DONE) {
            break;
        }
        selk_debug(hw, SELK_DEBUG_AQ, "%s: wait for CoreR done #%d\n", __func__, (int)reads);
        selk_msec_delay(SELK_CORE_DONE_POLL_MS);
    }
    if (reads == SELK_CORE_DONE_POLLS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: wait for Reset done timeout\n", __func__);
        return SELK_ERR_TIMEOUT;
    }
    selk_debug(hw, SELK_DEBUG_AQ, "%s: SELK_GLNVM_ULD = 0x%x\n", __func__, uld);
    selk_msec_delay(SELK_RESUME_WAIT_MS);
    selk_resume_aq(hw);
    selk_msec_delay(SELK_RESUME_WAIT_MS);
    return SELK_SUCCESS;
}

selk_status selk_read_bw_from_alt_ram(selk_hw* hw, uint32_t* max_bw, uint32_t* min_bw, bool* max_valid,
                                      bool* min_valid) {
    if (max_bw == nullptr || min_bw == nullptr || max_valid == nullptr || min_valid == nullptr) {
        return SELK_ERR_PARAM;
    }
    const uint32_t base = SELK_ALT_WORDS_PER_PF * hw->pf_id;
    const selk_status status =
        selk_aq_alternate_read(hw, base + SELK_ALT_BW_MAX, max_bw, base + SELK_ALT_BW_MIN, min_bw);
    if (status == SELK_SUCCESS) {
        *max_valid = (*max_bw & SELK_ALT_VALID) != 0;
        *min_valid = (*min_bw & SELK_ALT_VALID) != 0;
    }
    return status;
}

selk_status selk_validate_mac_addr(const uint8_t* mac) {
    if (mac == nullptr) {
        return SELK_ERR_PARAM;
    }
    const bool zero = (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0;
    return (mac[0] & 0x01) != 0 || zero ? SELK_ERR_MAC_ADDRESS : SELK_SUCCESS;
}

void selk_pre_tx_queue_cfg(selk_hw* hw, uint32_t queue, bool enable) {
    const uint32_t q = queue + hw->func_caps.base_queue;
    uint32_t reg = SELK_REG_TX_PRE_DISABLE;
    uint32_t index = q;
    if (q >= SELK_QUEUES_PER_PRE_DISABLE) {
        reg += 4 * (q / SELK_QUEUES_PER_PRE_DISABLE);
        index = q % SELK_QUEUES_PER_PRE_DISABLE;
    }
    const uint32_t value = (selk_rd32(hw, reg) & SELK_PRE_DISABLE_KEEP) | index;
    selk_wr32(hw, reg, value | (enable ? SELK_TX_QUEUE_ENABLE : SELK_PRE_DISABLE_SET));
}
