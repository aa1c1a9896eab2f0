// The generic link layer of the gigabit shared code: flow-control choice and programming, the
// fibre and SerDes bring-up with the forced-link fallback, the copper, fibre and SerDes link
// checks and the speed and duplex readers (gemlo_link.cpp); the copper PHY set-up per PHY kind,
// the autonegotiation advertisement, forced speed and duplex, master/slave, LPLU, downshift and
// polarity (gemlo_phy_copper.cpp); the PHY resets, power, cable length, PHY information and the
// yqp third-revision init script (gemlo_phy_info.cpp). The generations install these in their
// operation tables or call them from their own.
#pragma once

#include <cstdint>

#include "gemlo_phy_ids.h"
#include "gemlo_type.h"

// ---- Flow control and link set-up -------------------------------------------------------------
// Transmit configuration words committed per flow-control mode 0..3.
constexpr uint32_t GEMLO_TXCW_FC_NONE = 0x80000020;
constexpr uint32_t GEMLO_TXCW_FC_RX_PAUSE = 0x800001A0;
constexpr uint32_t GEMLO_TXCW_FC_TX_PAUSE = 0x80000120;
constexpr uint32_t GEMLO_TXCW_FC_FULL = 0x800001A0;
constexpr uint32_t GEMLO_FIBER_LINK_POLLS = 50;  // 10 ms apart
constexpr uint16_t GEMLO_HALF_DUPLEX = 1;
constexpr uint16_t GEMLO_FULL_DUPLEX = 2;

int32_t gemlo_commit_fc_settings_generic(gemlo_hw* hw);
int32_t gemlo_setup_link_generic(gemlo_hw* hw);
int32_t gemlo_force_mac_fc_generic(gemlo_hw* hw);
int32_t gemlo_config_fc_after_link_up_generic(gemlo_hw* hw);
int32_t gemlo_setup_fiber_serdes_link_generic(gemlo_hw* hw);
int32_t gemlo_poll_fiber_serdes_link_generic(gemlo_hw* hw);
int32_t gemlo_check_for_copper_link_generic(gemlo_hw* hw);
int32_t gemlo_check_for_fiber_link_generic(gemlo_hw* hw);
int32_t gemlo_check_for_serdes_link_generic(gemlo_hw* hw);
int32_t gemlo_get_speed_and_duplex_copper_generic(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_get_speed_and_duplex_fiber_serdes_generic(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);

// ---- Copper PHY set-up and autonegotiation ----------------------------------------------------
// IEEE registers.
constexpr uint32_t GEMLO_PHY_CONTROL = 0;
constexpr uint32_t GEMLO_PHY_STATUS = 1;
constexpr uint32_t GEMLO_PHY_AUTONEG_ADV = 4;
constexpr uint32_t GEMLO_PHY_LP_ABILITY = 5;
constexpr uint32_t GEMLO_PHY_1000T_CTRL = 9;
constexpr uint32_t GEMLO_PHY_1000T_STATUS = 10;
constexpr uint16_t GEMLO_MII_CR_LOOPBACK = 0x4000;
constexpr uint16_t GEMLO_MII_CR_RESET = 0x8000;
constexpr uint16_t GEMLO_MII_CR_POWER_DOWN = 0x0800;
constexpr uint16_t GEMLO_MII_CR_RESTART_AUTONEG = 0x1200;  // enable and restart
constexpr uint16_t GEMLO_MII_SR_LINK_STATUS = 0x0004;
constexpr uint16_t GEMLO_MII_SR_AUTONEG_COMPLETE = 0x0020;
constexpr uint16_t GEMLO_NWAY_AR_PAUSE = 0x0400;
constexpr uint16_t GEMLO_NWAY_AR_ASM_DIR = 0x0800;
constexpr uint16_t GEMLO_CR_1000T_FD_CAPS = 0x0200;
// The 2.5G control register of the 0x67C9DC00 PHY (device 7, register 0x20).
constexpr uint32_t GEMLO_PHY_2P5G_CONTROL = 0x70020;
// Advertised-speed bits.
constexpr uint16_t GEMLO_ADVERTISE_10_HALF = 0x01;
constexpr uint16_t GEMLO_ADVERTISE_10_FULL = 0x02;
constexpr uint16_t GEMLO_ADVERTISE_100_HALF = 0x04;
constexpr uint16_t GEMLO_ADVERTISE_100_FULL = 0x08;
constexpr uint16_t GEMLO_ADVERTISE_1000_HALF = 0x10;
constexpr uint16_t GEMLO_ADVERTISE_1000_FULL = 0x20;
constexpr uint16_t GEMLO_ADVERTISE_2500_HALF = 0x40;
constexpr uint16_t GEMLO_ADVERTISE_2500_FULL = 0x80;
constexpr uint32_t GEMLO_AUTONEG_WAIT_POLLS = 45;  // 100 ms apart
constexpr uint32_t GEMLO_COPPER_LINK_POLLS = 10;   // after the set-up, 10 us apart
constexpr uint32_t GEMLO_FORCED_LINK_POLLS = 20;   // 100 ms apart
constexpr uint32_t GEMLO_FORCED_LINK_INTERVAL_US = 100000;
// Bits of mac.forced_speed_duplex.
constexpr uint16_t GEMLO_FORCED_HALF = 0x05;  // 10 and 100 half
constexpr uint16_t GEMLO_FORCED_100 = 0x0C;   // 100 half and full

int32_t gemlo_setup_copper_link_generic(gemlo_hw* hw);
int32_t gemlo_copper_link_autoneg(gemlo_hw* hw);
int32_t gemlo_phy_setup_autoneg(gemlo_hw* hw);
int32_t gemlo_wait_autoneg(gemlo_hw* hw);
int32_t gemlo_phy_has_link_generic(gemlo_hw* hw, uint32_t iterations, uint32_t usec_interval, bool* success);
int32_t gemlo_phy_force_speed_duplex_setup(gemlo_hw* hw, uint16_t* phy_ctrl);
int32_t gemlo_phy_force_speed_duplex_yqp(gemlo_hw* hw);
int32_t gemlo_phy_force_speed_duplex_m88(gemlo_hw* hw);
int32_t gemlo_phy_force_speed_duplex_yqf(gemlo_hw* hw);
int32_t gemlo_phy_force_speed_duplex_gqo(gemlo_hw* hw);
int32_t gemlo_copper_link_setup_m88(gemlo_hw* hw);
int32_t gemlo_copper_link_setup_m88_gen2(gemlo_hw* hw);
int32_t gemlo_copper_link_setup_yqp(gemlo_hw* hw);
int32_t gemlo_copper_link_setup_gqo(gemlo_hw* hw);
int32_t gemlo_apply_master_slave_setting(gemlo_hw* hw);
int32_t gemlo_set_d3_lplu_state_generic(gemlo_hw* hw, bool active);
// The same algorithm with the low-power bit `bit` of PHY register `reg` in place of register
// 25 bit 2 (PHYs that keep the setting elsewhere).
int32_t gemlo_set_d3_lplu_state_at(gemlo_hw* hw, bool active, uint32_t reg, uint16_t bit);
int32_t gemlo_check_downshift_generic(gemlo_hw* hw);
int32_t gemlo_check_polarity_m88(gemlo_hw* hw);
int32_t gemlo_check_polarity_yqp(gemlo_hw* hw);
int32_t gemlo_check_polarity_yqf(gemlo_hw* hw);
int32_t gemlo_check_polarity_gqo(gemlo_hw* hw);
int32_t gemlo_link_stall_workaround_yqh(gemlo_hw* hw);

// ---- PHY reset, cable length, PHY information, init script -----------------------------------
constexpr uint16_t GEMLO_CABLE_LENGTH_UNDEFINED = 255;
constexpr uint32_t GEMLO_RECEIVER_UNDEFINED = 255;
constexpr uint32_t GEMLO_M88_CABLE_LENGTH_ENTRIES = 7;
constexpr uint32_t GEMLO_YQP2_CABLE_LENGTH_ENTRIES = 113;
extern const uint16_t gemlo_m88_cable_length_table[GEMLO_M88_CABLE_LENGTH_ENTRIES];
extern const uint16_t gemlo_yqp2_cable_length_table[GEMLO_YQP2_CABLE_LENGTH_ENTRIES];

int32_t gemlo_phy_sw_reset_generic(gemlo_hw* hw);
int32_t gemlo_phy_hw_reset_generic(gemlo_hw* hw);
int32_t gemlo_get_cfg_done_generic(gemlo_hw* hw);
int32_t gemlo_phy_reset_dsp_generic(gemlo_hw* hw);
void gemlo_copper_phy_power_up(gemlo_hw* hw);
void gemlo_copper_phy_power_down(gemlo_hw* hw);
int32_t gemlo_get_cable_length_m88(gemlo_hw* hw);
int32_t gemlo_get_cable_length_m88_gen2(gemlo_hw* hw);
int32_t gemlo_get_cable_length_yqp_2(gemlo_hw* hw);
int32_t gemlo_get_cable_length_gqo(gemlo_hw* hw);
int32_t gemlo_get_phy_info_m88(gemlo_hw* hw);
int32_t gemlo_get_phy_info_yqp(gemlo_hw* hw);
int32_t gemlo_get_phy_info_yqf(gemlo_hw* hw);
int32_t gemlo_get_phy_info_gqo(gemlo_hw* hw);
int32_t gemlo_phy_init_script_yqp3(gemlo_hw* hw);
