// External-PHY registers over the MDIO controller and the link-information read.
#include "selk_phy.h"

#include "selk_adminq.h"
#include "selk_osdep.h"

namespace {

constexpr uint32_t SELK_MDIO_CLAUSE45 = 1u << 31;
constexpr uint32_t SELK_MDIO_CLAUSE22_START = 1u << 28;
constexpr uint32_t SELK_MDIO_OP_READ22 = 1u << 27;
constexpr uint32_t SELK_MDIO_OP_WRITE22 = 1u << 26;
constexpr uint32_t SELK_MDIO_OP_READ45 = 3u << 26;
constexpr uint32_t SELK_MDIO_OP_WRITE45 = 1u << 26;
constexpr uint32_t SELK_AQ_RC_EAGAIN = 8;
constexpr uint32_t SELK_AQ_RC_ENOTSUP = 5;

uint32_t _selk_mdio_port(const selk_hw* hw) { return hw->func_caps.mdio_port_num & 3; }

// Starts a cycle and waits for the busy bit to clear.
selk_status _selk_mdio_cycle(selk_hw* hw, uint32_t command) {
    const uint32_t port = _selk_mdio_port(hw);
    selk_wr32(hw, SELK_MDIO_COMMAND + 4 * port, command);
    for (uint32_t i = 0; i < SELK_MDIO_POLLS; ++i) {
        if ((selk_rd32(hw, SELK_MDIO_COMMAND + 4 * port) & SELK_MDIO_BUSY) == 0) {
            return SELK_SUCCESS;
        }
        selk_usec_delay(SELK_MDIO_POLL_US);
    }
    return SELK_ERR_TIMEOUT;
}

uint16_t _selk_mdio_read_data(selk_hw* hw) {
    return (uint16_t)(selk_rd32(hw, SELK_MDIO_DATA + 4 * _selk_mdio_port(hw)) >> 16);
}

bool _selk_phy_clause45(uint16_t device_id) {
    switch (device_id) {
    case 0x0DD2:
    case 0x101F:
    case 0x1586:
    case 0x1589:
    case 0x158A:
    case 0x158B:
    case 0x15FF:
    case 0x37D2: return true;
    default: return false;
    }
}

constexpr uint16_t SELK_DEV_ID_CLAUSE22_PHY = 0x37D1;

uint32_t _selk_clause45_address(uint8_t page, uint16_t reg, uint8_t phy_addr) {
    return SELK_MDIO_CLAUSE45 | SELK_MDIO_BUSY | (uint32_t)(page & 0x1F) << 16 | (uint32_t)(phy_addr & 0x1F) << 21 |
           reg;
}

}  // namespace

selk_status selk_read_phy_register_clause22(selk_hw* hw, uint16_t reg, uint8_t phy_addr, uint16_t* value) {
    const uint32_t command = SELK_MDIO_BUSY | SELK_MDIO_CLAUSE22_START | SELK_MDIO_OP_READ22 |
                             (uint32_t)(reg & 0x1F) << 16 | (uint32_t)(phy_addr & 0x1F) << 21;
    if (_selk_mdio_cycle(hw, command) != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_CLASS, "PHY: Can't write command to external PHY.\n");
        return SELK_ERR_TIMEOUT;
    }
    *value = _selk_mdio_read_data(hw);
    return SELK_SUCCESS;
}

selk_status selk_write_phy_register_clause22(selk_hw* hw, uint16_t reg, uint8_t phy_addr, uint16_t value) {
    selk_wr32(hw, SELK_MDIO_DATA + 4 * _selk_mdio_port(hw), value);
    return _selk_mdio_cycle(hw, SELK_MDIO_BUSY | SELK_MDIO_CLAUSE22_START | SELK_MDIO_OP_WRITE22 |
                                    (uint32_t)(reg & 0x1F) << 16 | (uint32_t)(phy_addr & 0x1F) << 21);
}

selk_status selk_read_phy_register_clause45(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr,
                                            uint16_t* value) {
    if (_selk_mdio_cycle(hw, _selk_clause45_address(page, reg, phy_addr)) != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_CLASS, "PHY: Can't write command to external PHY.\n");
        return SELK_ERR_TIMEOUT;
    }
    if (_selk_mdio_cycle(hw, _selk_clause45_address(page, 0, phy_addr) | SELK_MDIO_OP_READ45) != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_CLASS, "PHY: Can't read register value from external PHY.\n");
        return SELK_ERR_TIMEOUT;
    }
    *value = _selk_mdio_read_data(hw);
    return SELK_SUCCESS;
}

selk_status selk_write_phy_register_clause45(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr,
                                             uint16_t value) {
    if (_selk_mdio_cycle(hw, _selk_clause45_address(page, reg, phy_addr)) != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_CLASS, "PHY: Can't write command to external PHY.\n");
        return SELK_ERR_TIMEOUT;
    }
    selk_wr32(hw, SELK_MDIO_DATA + 4 * _selk_mdio_port(hw), value);
    return _selk_mdio_cycle(hw, _selk_clause45_address(page, 0, phy_addr) | SELK_MDIO_OP_WRITE45);
}

selk_status selk_read_phy_register(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t* value) {
    if (_selk_phy_clause45(hw->device_id)) {
        return selk_read_phy_register_clause45(hw, page, reg, phy_addr, value);
    }
    if (hw->device_id == SELK_DEV_ID_CLAUSE22_PHY) {
        return selk_read_phy_register_clause22(hw, reg, phy_addr, value);
    }
    return SELK_ERR_PHY_UNKNOWN;
}

selk_status selk_write_phy_register(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t value) {
    if (_selk_phy_clause45(hw->device_id)) {
        return selk_write_phy_register_clause45(hw, page, reg, phy_addr, value);
    }
    if (hw->device_id == SELK_DEV_ID_CLAUSE22_PHY) {
        return selk_write_phy_register_clause22(hw, reg, phy_addr, value);
    }
    return SELK_ERR_PHY_UNKNOWN;
}

uint8_t selk_get_phy_address(selk_hw* hw, uint8_t port) {
    const uint32_t select = selk_rd32(hw, SELK_MDIO_SELECT + 4 * _selk_mdio_port(hw));
    return (uint8_t)((select >> (5 * (port & 3) + 5)) & 0x1F);
}

selk_status selk_aq_get_link_info(selk_hw* hw, bool enable_lse, selk_link_status* link, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    for (uint32_t waited = 0;; waited += SELK_LINK_AGAIN_WAIT_MS) {
        selk_fill_default_direct_desc(&desc, SELK_AQC_GET_LINK_STATUS);
        selk_desc_put16(&desc, 16, enable_lse ? 3 : 2);
        const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
        if (status == SELK_SUCCESS) {
            break;
        }
        if (hw->aq.asq_last_status != SELK_AQ_RC_EAGAIN) {
            return status;
        }
        if (waited + SELK_LINK_AGAIN_WAIT_MS >= SELK_LINK_AGAIN_LIMIT_MS) {
            selk_debug(hw, SELK_DEBUG_CLASS, "%s: Link is down.\n", __func__);
            return SELK_ERR_TIMEOUT;
        }
        selk_msec_delay(SELK_LINK_AGAIN_WAIT_MS);
        selk_debug(hw, SELK_DEBUG_CLASS, "%s: Get Link Status - EAGAIN error code received\n", __func__);
    }
    hw->link_info_old = hw->link_info;
    selk_link_status& info = hw->link_info;
    info.phy_type = selk_desc_get8(&desc, 18);
    hw->media_type = selk_get_media_type(info.phy_type);
    info.link_speed = selk_desc_get8(&desc, 19);
    info.link_info = selk_desc_get8(&desc, 20);
    info.an_info = selk_desc_get8(&desc, 21);
    info.ext_info = selk_desc_get8(&desc, 22);
    info.loopback = selk_desc_get8(&desc, 23) & 7;
    info.max_frame_size = selk_desc_get16(&desc, 24);
    info.fec_info = selk_desc_get8(&desc, 26) & 3;
    info.lse_enable = (selk_desc_get16(&desc, 16) & 1) != 0;
    const bool tx = (info.an_info & SELK_AN_INFO_TX_PAUSE) != 0;
    const bool rx = (info.an_info & SELK_AN_INFO_RX_PAUSE) != 0;
    hw->fc_current = tx && rx ? 3 : tx ? 2 : rx ? 1 : 0;
    hw->get_link_info = false;
    if (link != nullptr) {
        *link = info;
    }
    return SELK_SUCCESS;
}

uint32_t selk_get_media_type(uint8_t t) {
    if ((t >= 1 && t <= 4) || t == 30 || t == 31) {
        return SELK_MEDIA_BACKPLANE;
    }
    if (t == 10 || t == 11 || (t >= 22 && t <= 24) || t == 32 || t == 36) {
        return SELK_MEDIA_DA;
    }
    if (t == 12 || t == 13 || t == 20 || t == 21 || (t >= 25 && t <= 28) || (t >= 33 && t <= 35)) {
        return SELK_MEDIA_FIBER;
    }
    if ((t >= 17 && t <= 19) || t == 48 || t == 49) {
        return SELK_MEDIA_BASE_T;
    }
    return SELK_MEDIA_UNKNOWN;
}

selk_status selk_aq_get_phy_capabilities(selk_hw* hw, bool qualified_modules, bool report_init,
                                         selk_phy_abilities* abilities, selk_asq_cmd_details* details) {
    if (abilities == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_status status = SELK_SUCCESS;
    for (uint32_t sends = 0;; ++sends) {
        selk_fill_default_direct_desc(&desc, SELK_AQC_GET_PHY_ABILITIES);
        desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_LB;
        selk_desc_put32(&desc, 16, (qualified_modules ? 1u : 0u) | (report_init ? 2u : 0u));
        status = selk_osdep_send_aq_cmd(hw, &desc, abilities->raw, SELK_PHY_ABILITIES_SIZE, details);
        if (status == SELK_SUCCESS || hw->aq.asq_last_status != SELK_AQ_RC_EAGAIN) {
            break;
        }
        if (sends + 1 >= SELK_PHY_ABILITIES_BUSY_SENDS) {
            return SELK_ERR_TIMEOUT;
        }
        selk_msec_delay(1);
    }
    if (status != SELK_SUCCESS) {
        return hw->aq.asq_last_status == SELK_AQ_RC_ENOTSUP ? SELK_ERR_PHY_UNKNOWN : status;
    }
    return SELK_SUCCESS;
}

selk_status selk_update_link_info(selk_hw* hw) {
    const bool was_up = (hw->link_info.link_info & SELK_LINK_INFO_UP) != 0;
    selk_status status = selk_aq_get_link_info(hw, true, nullptr, nullptr);
    if (status != SELK_SUCCESS) {
        return status;
    }
    const uint8_t info = hw->link_info.link_info;
    if ((info & SELK_LINK_INFO_MEDIA_AVAILABLE) != 0 && ((info & SELK_LINK_INFO_UP) != 0 || !was_up)) {
        selk_phy_abilities abilities = {};
        status = selk_aq_get_phy_capabilities(hw, false, false, &abilities, nullptr);
        if (status != SELK_SUCCESS) {
            return status;
        }
        const uint8_t fec = abilities.raw[SELK_PHY_ABILITIES_FEC];
        hw->link_info.req_fec_info = (fec & 0x10) != 0 ? 0x0C : (uint8_t)(fec & 0x0C);
        for (uint32_t i = 0; i < 3; ++i) {
            hw->link_info.module_type[i] = abilities.raw[SELK_PHY_ABILITIES_MODULE_TYPE + i];
        }
    }
    return SELK_SUCCESS;
}

selk_status selk_get_link_status(selk_hw* hw, bool* link_up) {
    selk_status status = SELK_SUCCESS;
    if (hw->get_link_info) {
        status = selk_update_link_info(hw);
        if (status != SELK_SUCCESS) {
            selk_debug(hw, SELK_DEBUG_CLASS, "get link failed: status %d\n", status);
        }
    }
    *link_up = (hw->link_info.link_info & SELK_LINK_INFO_UP) != 0;
    return status;
}
