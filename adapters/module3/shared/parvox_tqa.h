// The tqa generation of the 10-gigabit shared code: its initialiser, the MAC reset (with the
// revision-0 form), start, media, link capabilities and set-up, the analog register port and
// the PHY initialisation of its NL PHY.
#pragma once

#include <cstdint>

#include "parvox_type.h"

constexpr uint32_t PARVOX_ANALOG_PORT_TQA = 0x04800;
constexpr uint32_t PARVOX_ERROR_CHECK_CONTROL_TQA = 0x110B0;
constexpr uint32_t PARVOX_ERROR_CHECK_CLEARED_TQA = 0x00240240;  // bits 6, 9, 18 and 21
constexpr uint32_t PARVOX_REV0_RESETS = 10;

int parvox_init_ops_tqa(parvox_hw* hw);
int parvox_init_phy_ops_tqa(parvox_hw* hw);
uint32_t parvox_get_media_type_tqa(parvox_hw* hw);
int parvox_reset_hw_tqa(parvox_hw* hw);
int parvox_reset_hw_rev_0_tqa(parvox_hw* hw);
int parvox_get_link_capabilities_tqa(parvox_hw* hw, uint32_t* speed, bool* autoneg);
int parvox_setup_mac_link_tqa(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_start_mac_link_tqa(parvox_hw* hw, bool wait);
int parvox_read_analog_reg8_tqa(parvox_hw* hw, uint32_t reg, uint8_t* value);
int parvox_write_analog_reg8_tqa(parvox_hw* hw, uint32_t reg, uint8_t value);
int parvox_enable_rx_dma_tqa(parvox_hw* hw, uint32_t rxctrl);
