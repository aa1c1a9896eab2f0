// The generic PHY operations of the 10-gigabit family: clause-45 MDIO access through the
// MAC, finding the PHY on the bus and its kind by identifier (one table), reset, copper
// abilities, speed advertisement and autonegotiation restart, and the copper PHY of the
// oldest generations.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// MDIO devices.
constexpr uint32_t PARVOX_MDIO_PMA_PMD = 1;
constexpr uint32_t PARVOX_MDIO_PHY_XS = 4;
constexpr uint32_t PARVOX_MDIO_AUTO_NEG = 7;
constexpr uint32_t PARVOX_MDIO_VENDOR = 30;
constexpr uint32_t PARVOX_MDIO_POLLS = 100;  // 10 us apart
constexpr uint32_t PARVOX_PHY_ADDRESSES = 32;
constexpr uint32_t PARVOX_PHY_RESET_POLLS = 30;  // 100 ms apart
// The identifier a Tqe PHY that does not answer is taken to have.
constexpr uint32_t PARVOX_TQE_DEFAULT_PHY_ID = 0x01540223;

struct parvox_phy_id_entry {
    uint32_t id;
    uint32_t kind;
};
// The PHY kind of an identifier (revision bits already masked off), 0 when unknown.
uint32_t parvox_phy_kind_of_id(uint32_t id);
const parvox_phy_id_entry* parvox_phy_id_table(uint32_t* count);

int parvox_init_phy_ops_generic(parvox_hw* hw);

int parvox_read_phy_reg_mdi(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value);
int parvox_write_phy_reg_mdi(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value);
int parvox_read_phy_reg_generic(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value);
int parvox_write_phy_reg_generic(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value);
bool parvox_check_reset_blocked(parvox_hw* hw);
bool parvox_validate_phy_addr(parvox_hw* hw, uint32_t address);
int parvox_get_phy_id(parvox_hw* hw);
uint32_t parvox_get_phy_type_from_id(uint32_t id);
bool parvox_probe_phy(parvox_hw* hw, uint32_t address);
int parvox_identify_phy_generic(parvox_hw* hw);
int parvox_reset_phy_generic(parvox_hw* hw);
int parvox_get_copper_link_capabilities_generic(parvox_hw* hw, uint32_t* speed, bool* autoneg);
int parvox_setup_phy_link_generic(parvox_hw* hw);
int parvox_setup_phy_link_tnx(parvox_hw* hw);
int parvox_setup_phy_link_speed_generic(parvox_hw* hw, uint32_t speed, bool wait);
void parvox_restart_phy_autoneg(parvox_hw* hw);
int parvox_check_phy_link_tnx(parvox_hw* hw, uint32_t* speed, bool* link_up);
int parvox_get_phy_firmware_version_generic(parvox_hw* hw, uint16_t* version);
int parvox_get_phy_firmware_version_tnx(parvox_hw* hw, uint16_t* version);
int parvox_tn_check_overtemp(parvox_hw* hw);
int parvox_switch_copper_phy_power(parvox_hw* hw, bool on);
