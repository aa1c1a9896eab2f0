// The gqd and gqe generations (shared MAC types 2 and 3): Microwire EEPROM, a fibre port
// through the ten-bit interface or an `m88` copper PHY; on gqd the PHY is reached by
// bit-banging the management frames on two pins of the control register, and the TBI
// compatibility workaround lives here.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

constexpr uint32_t GEMLO_GQD_PHY_ID = 0x01410C50;
constexpr uint32_t GEMLO_GQE_PHY_ID = 0x01410C30;
// The control register's management pins (gqd).
constexpr uint32_t GEMLO_CTRL_MDIO = 0x00100000;
constexpr uint32_t GEMLO_CTRL_MDC = 0x00200000;
constexpr uint32_t GEMLO_CTRL_MDIO_DIR = 0x01000000;
constexpr uint32_t GEMLO_CTRL_MDC_DIR = 0x02000000;
// The frames, most significant bit first.
constexpr uint32_t GEMLO_MDIO_PREAMBLE = 0xFFFFFFFF;
constexpr uint32_t GEMLO_MDIO_PREAMBLE_BITS = 32;
constexpr uint32_t GEMLO_MDIO_READ_COMMAND = 0x1800;  // start 01, read 10
constexpr uint32_t GEMLO_MDIO_READ_COMMAND_BITS = 14;
constexpr uint32_t GEMLO_MDIO_WRITE_FRAME = 0x50020000;  // start 01, write 01, turnaround 10
constexpr uint32_t GEMLO_MDIO_WRITE_FRAME_BITS = 32;
constexpr uint32_t GEMLO_GQD_BIT_BANG_REGISTERS = 32;

// The statistics the TBI workaround corrects (64-bit counters).
struct gemlo_gqd_tbi_stats {
    uint64_t crcerrs;
    uint64_t gprc;
    uint64_t gorc;
    uint64_t bprc;
    uint64_t mprc;
    uint64_t roc;
    uint64_t prc64;
    uint64_t prc127;
    uint64_t prc255;
    uint64_t prc511;
    uint64_t prc1023;
    uint64_t prc1522;
};

void gemlo_init_function_pointers_gqd(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqd(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqd(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqd(gemlo_hw* hw);
int32_t gemlo_read_phy_reg_gqd(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_gqd(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_phy_hw_reset_gqd(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqd(gemlo_hw* hw);
int32_t gemlo_init_hw_gqd(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqd(gemlo_hw* hw);
void gemlo_write_vfta_gqd(gemlo_hw* hw, uint32_t offset, uint32_t value);
int32_t gemlo_led_on_gqd(gemlo_hw* hw);
int32_t gemlo_led_off_gqd(gemlo_hw* hw);
int32_t gemlo_config_mac_to_phy_gqd(gemlo_hw* hw);
int32_t gemlo_setup_link_gqd(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqd(gemlo_hw* hw);
int32_t gemlo_check_for_copper_link_gqd(gemlo_hw* hw);
int32_t gemlo_setup_fiber_link_gqd(gemlo_hw* hw);
int32_t gemlo_check_for_fiber_link_gqd(gemlo_hw* hw);
int32_t gemlo_phy_force_speed_duplex_gqd(gemlo_hw* hw);
int32_t gemlo_gqd_force_10mb_workaround(gemlo_hw* hw);

bool gemlo_tbi_compatibility_enabled_gqd(gemlo_hw* hw);
void gemlo_set_tbi_compatibility_gqd(gemlo_hw* hw, bool state);
bool gemlo_tbi_sbp_enabled_gqd(gemlo_hw* hw);
void gemlo_set_tbi_sbp_gqd(gemlo_hw* hw, bool state);
bool gemlo_init_phy_disabled_gqd(gemlo_hw* hw);
void gemlo_disable_init_phy_gqd(gemlo_hw* hw, bool state);
void gemlo_tbi_adjust_stats_gqd(gemlo_hw* hw, gemlo_gqd_tbi_stats* stats, uint32_t frame_len, const uint8_t* mac_addr,
                                uint32_t max_frame_size);

void gemlo_gqd_raise_mdi_clk(gemlo_hw* hw, uint32_t* ctrl);
void gemlo_gqd_lower_mdi_clk(gemlo_hw* hw, uint32_t* ctrl);
void gemlo_gqd_shift_out_mdi_bits(gemlo_hw* hw, uint32_t data, uint16_t count);
uint16_t gemlo_gqd_shift_in_mdi_bits(gemlo_hw* hw);
