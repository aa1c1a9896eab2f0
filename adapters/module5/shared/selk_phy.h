// The shared code's external-PHY access over the device's MDIO controller (clause 22 and
// clause 45), the PHY address of a PHY port, and the link-information read.
#pragma once

#include <cstdint>

#include "selk_type.h"

// MDIO controller registers of MDIO port p.
constexpr uint32_t SELK_MDIO_COMMAND = 0x8818C;  // + 4p
constexpr uint32_t SELK_MDIO_DATA = 0x8819C;     // + 4p: write data 15:0, read data 31:16
constexpr uint32_t SELK_MDIO_SELECT = 0x881C0;   // + 4p: PHY addresses, 5 bits at 5 x (port + 1)
constexpr uint32_t SELK_MDIO_BUSY = 1u << 30;
constexpr uint32_t SELK_MDIO_POLLS = 1000;
constexpr uint32_t SELK_MDIO_POLL_US = 10;

selk_status selk_read_phy_register_clause22(selk_hw* hw, uint16_t reg, uint8_t phy_addr, uint16_t* value);
selk_status selk_write_phy_register_clause22(selk_hw* hw, uint16_t reg, uint8_t phy_addr, uint16_t value);
selk_status selk_read_phy_register_clause45(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t* value);
selk_status selk_write_phy_register_clause45(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t value);
// By device id: clause 45, clause 22 (page ignored) or SELK_ERR_PHY_UNKNOWN.
selk_status selk_read_phy_register(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t* value);
selk_status selk_write_phy_register(selk_hw* hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t value);
uint8_t selk_get_phy_address(selk_hw* hw, uint8_t port);

constexpr uint16_t SELK_AQC_GET_LINK_STATUS = 0x0607;
constexpr uint32_t SELK_LINK_AGAIN_WAIT_MS = 100;
constexpr uint32_t SELK_LINK_AGAIN_LIMIT_MS = 5000;
// Sends 0x0607 (link-status events on or off); a firmware answering "try again" is asked again
// every 100 ms for 5 s, then SELK_ERR_TIMEOUT. The answer becomes the record's link
// information (the one before it kept as the previous) and, when given, `link`.
selk_status selk_aq_get_link_info(selk_hw* hw, bool enable_lse, selk_link_status* link, selk_asq_cmd_details* details);

// The PHY abilities answer of 0x0600, as far as it is read.
constexpr uint16_t SELK_AQC_GET_PHY_ABILITIES = 0x0600;
constexpr uint16_t SELK_PHY_ABILITIES_SIZE = 536;
constexpr uint32_t SELK_PHY_ABILITIES_BUSY_SENDS = 500;
struct selk_phy_abilities {
    uint8_t raw[SELK_PHY_ABILITIES_SIZE];  // PHY type u32 @0, speed @4, abilities @5, EEE @6..12,
                                           // extended type @13, FEC @14, module type @20..22
};
constexpr uint32_t SELK_PHY_ABILITIES_PHY_TYPE = 0;
constexpr uint32_t SELK_PHY_ABILITIES_SPEED = 4;
constexpr uint32_t SELK_PHY_ABILITIES_FLAGS = 5;
constexpr uint32_t SELK_PHY_ABILITIES_EXT_TYPE = 13;
constexpr uint32_t SELK_PHY_ABILITIES_FEC = 14;
constexpr uint32_t SELK_PHY_ABILITIES_MODULE_TYPE = 20;
// 0x0600; `qualified_modules` and `report_init` are the request's two bits. A "not supported"
// answer gives SELK_ERR_PHY_UNKNOWN; "try again" is sent again 1 ms later, 500 sends in all.
selk_status selk_aq_get_phy_capabilities(selk_hw* hw, bool qualified_modules, bool report_init,
                                         selk_phy_abilities* abilities, selk_asq_cmd_details* details);
// The media type of a link-information PHY type (below 50; others are not recognised).
uint32_t selk_get_media_type(uint8_t phy_type);
// Refreshes the record's link information, requested FEC and module type.
selk_status selk_update_link_info(selk_hw* hw);
// The link-up bit of the record's link information, refreshed first while the record asks for it.
selk_status selk_get_link_status(selk_hw* hw, bool* link_up);
