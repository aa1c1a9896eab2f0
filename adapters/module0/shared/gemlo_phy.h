// PHY register access of the gigabit shared code: the PHY table's defaults, the MDIC and
// I2CCMD transports, SFP module bytes, the paged schemes of the PHY kinds, the MAC-PHY
// interface and mPHY windows, identification and address detection.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

void gemlo_init_phy_ops_generic(gemlo_hw* hw);
int32_t gemlo_null_set_page(gemlo_hw* hw, uint16_t page);
// The data argument is 16 bits wide, matching the register size, and the int32_t return is left
// for status. The copper set-up calls the table's read entry in this same form and compares the
// result with GEMLO_STATUS_SUCCESS.
int32_t gemlo_null_read_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_null_write_reg(gemlo_hw* hw, uint32_t offset, uint16_t data);
void gemlo_null_phy_generic(gemlo_hw* hw);
int32_t gemlo_null_lplu_state(gemlo_hw* hw, bool active);
int32_t gemlo_read_i2c_byte_null(gemlo_hw* hw, uint8_t offset, uint8_t dev_addr, uint8_t* data);
int32_t gemlo_write_i2c_byte_null(gemlo_hw* hw, uint8_t offset, uint8_t dev_addr, uint8_t data);

int32_t gemlo_read_phy_reg_mdic(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_mdic(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_phy_reg_i2c(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_i2c(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_sfp_data_byte(gemlo_hw* hw, uint16_t offset, uint8_t* data);
int32_t gemlo_write_sfp_data_byte(gemlo_hw* hw, uint16_t offset, uint8_t data);
int32_t gemlo_read_phy_reg_m88(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_m88(gemlo_hw* hw, uint32_t offset, uint16_t data);

int32_t gemlo_set_page_yqp(gemlo_hw* hw, uint16_t page);
int32_t __gemlo_read_phy_reg_yqp(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool locked);
int32_t __gemlo_write_phy_reg_yqp(gemlo_hw* hw, uint32_t offset, uint16_t data, bool locked);
// The copper code passes a full offset such as 0xB4 in one call, which is more than a five-bit
// register number can hold. A kind that uses such offsets therefore needs its paged reader in the
// operations table, not a plain transport.
int32_t gemlo_yqp_read_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_yqp_read_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_yqp_write_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_yqp_write_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t data);

int32_t __gemlo_read_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool locked);
int32_t __gemlo_write_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t data, bool locked);
int32_t gemlo_ostl_read_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_ostl_read_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_ostl_write_reg(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_ostl_write_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t data);

// Takes no gemlo_hw, unlike the accessors around it, so the caller has to supply both page and
// offset.
uint32_t gemlo_yqb_page_address(uint32_t page, uint32_t offset);
uint32_t gemlo_yqh_page_address(uint32_t page);
int32_t gemlo_read_phy_reg_yqb(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_yqb(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_phy_reg_yqb2(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_yqb2(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_enable_phy_wakeup_reg_access_yqb(gemlo_hw* hw, uint16_t* saved);
int32_t gemlo_disable_phy_wakeup_reg_access_yqb(gemlo_hw* hw, uint16_t* saved);
int32_t gemlo_access_phy_wakeup_reg_yqb(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool read, bool page_set);
int32_t gemlo_access_phy_debug_regs_yqh(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool read);
int32_t __gemlo_read_phy_reg_yqh(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool locked, bool page_set);
int32_t __gemlo_write_phy_reg_yqh(gemlo_hw* hw, uint32_t offset, uint16_t data, bool locked, bool page_set);
// The 32-bit offset carries page and register together. The stall workaround in the copper file
// passes 0x6110 this way, meaning page 776 and register 16.
int32_t gemlo_yqh_read_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_yqh_read_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_yqh_read_phy_reg_page_set(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_yqh_write_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_yqh_write_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_yqh_write_phy_reg_page_set(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_phy_reg_yqsg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_yqsg(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_phy_reg_yqg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_yqg(gemlo_hw* hw, uint32_t offset, uint16_t data);
// One pointer serves both directions: the value comes back through it on a read and is taken from
// it on a write, as the read flag selects.
int32_t __gemlo_access_xmdio_reg(gemlo_hw* hw, uint16_t reg, uint8_t dev_addr, uint16_t* data, bool read);
int32_t gemlo_read_xmdio_reg(gemlo_hw* hw, uint16_t reg, uint8_t dev_addr, uint16_t* data);
int32_t gemlo_write_xmdio_reg(gemlo_hw* hw, uint16_t reg, uint8_t dev_addr, uint16_t data);

bool gemlo_is_mphy_ready(gemlo_hw* hw);
// The data here is 32 bits wide, so this function does not fit the operations table's read slot,
// whose callers pass a uint16_t pointer.
int32_t gemlo_read_phy_reg_mphy(gemlo_hw* hw, uint16_t address, uint32_t* data);
int32_t gemlo_write_phy_reg_mphy(gemlo_hw* hw, uint16_t address, uint32_t data, bool line_override);

int32_t gemlo_get_phy_id(gemlo_hw* hw);
// Works from the identifier alone. The copper set-up still tests type and id together in places,
// because one type can cover parts that need different steps.
gemlo_phy_type gemlo_phy_type_for_id(uint32_t phy_id);
int32_t gemlo_detect_phy_address(gemlo_hw* hw);
int32_t gemlo_check_reset_block_generic(gemlo_hw* hw);
void gemlo_disable_phy_retry_mechanism(gemlo_hw* hw, int32_t* saved);
void gemlo_enable_phy_retry_mechanism(gemlo_hw* hw, int32_t count);

// PHY register numbers and pages the schemes use.
constexpr uint32_t GEMLO_MAX_PHY_REG_ADDRESS = 0x1F;
// MDIO addresses are five bits wide, so 31 is the last valid one and a full scan has 32
// candidates, 0 to 31 inclusive.
constexpr uint32_t GEMLO_MAX_PHY_ADDR = 0x1F;
// IEEE registers 2 and 3 each hold 16 bits of the identifier, so both reads are needed before it
// can be compared with a 32-bit value.
constexpr uint32_t GEMLO_PHY_ID1 = 0x02;
constexpr uint32_t GEMLO_PHY_ID2 = 0x03;
constexpr uint32_t GEMLO_YQP_PAGE_SELECT = 0x1F;
constexpr uint32_t GEMLO_YQB_PAGE_SELECT = 0x16;
// A paged offset is the page shifted left by five, plus the register. For page 776 and register 16
// that is 776 * 32 + 16 = 24848, or 0x6110.
constexpr uint32_t GEMLO_PHY_PAGE_SHIFT = 5;
// Recovers the register from a paged offset: 0x6110 & 0x1F gives 16.
constexpr uint32_t GEMLO_PHY_REG_MASK = 0x1F;
constexpr uint32_t GEMLO_WAKEUP_PAGE = 800;
constexpr uint32_t GEMLO_PORT_CONTROL_PAGE = 769;
constexpr uint32_t GEMLO_PHY_HIGH_PAGE = 768;
constexpr uint32_t GEMLO_WAKEUP_ADDRESS_OPCODE = 0x11;
constexpr uint32_t GEMLO_WAKEUP_DATA_OPCODE = 0x12;
// Registers 13 and 14 are the IEEE window onto the MMD registers. The device address and then the
// register address must be set through the pair before register 14 carries data, so the four
// accesses must not be interleaved with another user's.
constexpr uint32_t GEMLO_MMD_CTRL = 0x0D;
constexpr uint32_t GEMLO_MMD_DATA = 0x0E;
