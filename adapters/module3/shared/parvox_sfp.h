// Pluggable modules of the 10-gigabit family: identification of SFP+ and QSFP+ modules from
// their identification EEPROM, the physical-layer flags of a module, the lookup of a module's
// initialisation sequence in the adapter EEPROM and the NL PHY reset that replays it.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Identification EEPROM bytes (device address 0xA0).
constexpr uint8_t PARVOX_SFF_IDENTIFIER = 0;
constexpr uint8_t PARVOX_SFF_10GBE_COMP = 3;
constexpr uint8_t PARVOX_SFF_1GBE_COMP = 6;
constexpr uint8_t PARVOX_SFF_CABLE_TECH = 8;
constexpr uint8_t PARVOX_SFF_CABLE_SPEC_COMP = 60;
constexpr uint8_t PARVOX_SFF_VENDOR_OUI = 37;
constexpr uint8_t PARVOX_SFF_QSFP_10GBE_COMP = 131;
constexpr uint8_t PARVOX_SFF_QSFP_1GBE_COMP = 134;
constexpr uint8_t PARVOX_SFF_QSFP_CONNECTOR = 130;
constexpr uint8_t PARVOX_SFF_QSFP_CABLE_LENGTH = 146;
constexpr uint8_t PARVOX_SFF_QSFP_DEVICE_TECH = 147;
constexpr uint8_t PARVOX_SFF_QSFP_VENDOR_OUI = 165;
constexpr uint8_t PARVOX_SFF_ID_SFP = 0x03;
constexpr uint8_t PARVOX_SFF_ID_QSFP_PLUS = 0x0D;

// The maker's own IEEE OUI as the modules report it (byte 1 << 24 | byte 2 << 16 | byte 3
// << 8). Placeholder: the value is not given to us; it stands for the maker's assignment.
constexpr uint32_t PARVOX_MAKER_SFP_OUI = 0x001E6C00;

// Module kinds (`phy.sfp_type`), core 0 / core 1.
constexpr uint32_t PARVOX_SFP_DA_CU = 0;
constexpr uint32_t PARVOX_SFP_SR = 1;
constexpr uint32_t PARVOX_SFP_LR = 2;
constexpr uint32_t PARVOX_SFP_DA_CU_CORE0 = 3;
constexpr uint32_t PARVOX_SFP_SRLR_CORE0 = 5;
constexpr uint32_t PARVOX_SFP_DA_ACT_LMT_CORE0 = 7;
constexpr uint32_t PARVOX_SFP_1G_CU_CORE0 = 9;
constexpr uint32_t PARVOX_SFP_1G_SX_CORE0 = 11;
constexpr uint32_t PARVOX_SFP_1G_LX_CORE0 = 13;
constexpr uint32_t PARVOX_SFP_ER_CORE0 = 15;

// PHY kinds given to modules; three by the module vendor's OUI.
constexpr uint32_t PARVOX_PHY_SFP_PASSIVE_407600 = 13;
constexpr uint32_t PARVOX_PHY_SFP_PASSIVE_UNKNOWN = 14;
constexpr uint32_t PARVOX_PHY_SFP_ACTIVE_UNKNOWN = 15;
constexpr uint32_t PARVOX_PHY_SFP_176A00 = 16;
constexpr uint32_t PARVOX_PHY_SFP_906500 = 17;
constexpr uint32_t PARVOX_PHY_SFP_906500_ACTIVE = 18;
constexpr uint32_t PARVOX_PHY_SFP_UNKNOWN = 19;
constexpr uint32_t PARVOX_PHY_SFP_MAKER = 20;
constexpr uint32_t PARVOX_PHY_QSFP_PASSIVE = 21;
constexpr uint32_t PARVOX_PHY_QSFP_ACTIVE = 22;
constexpr uint32_t PARVOX_PHY_QSFP_MAKER = 23;
constexpr uint32_t PARVOX_PHY_QSFP_UNKNOWN = 24;

// The EEPROM word that points at the list of initialisation sequences.
constexpr uint16_t PARVOX_WORD_SFP_INIT_LIST = 0x2B;

int parvox_identify_module_generic(parvox_hw* hw);
int parvox_identify_sfp_module_generic(parvox_hw* hw);
int parvox_identify_qsfp_module_generic(parvox_hw* hw);
uint64_t parvox_get_supported_phy_sfp_layer_generic(parvox_hw* hw);
// The list offset comes back at the matching id's data-offset word, the data offset beside it.
int parvox_get_sfp_init_sequence_offsets(parvox_hw* hw, uint16_t* list_offset, uint16_t* data_offset);
int parvox_reset_phy_nl(parvox_hw* hw);
