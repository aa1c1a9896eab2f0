// The gqm class of server gigabit generations (gqm, gqn, gqs, gqai, gqaj) and the base
// operations it shares with gqab and gqag: the software/firmware synchronisation register, the
// class's NVM parameters and access under it, the per-port checksum areas, the LED default, the
// per-port PHY lock, the common hardware initialisation and the receive-FIFO flush.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// Software/firmware synchronisation: bits 0-15 software owners, bits 16-31 firmware owners of
// the same sixteen resources; changed only under the hardware semaphore.
constexpr uint32_t GEMLO_SW_FW_SYNC = 0x05B5C;
constexpr uint16_t GEMLO_SWFW_NVM_SM = 0x0001;
constexpr uint16_t GEMLO_SWFW_PHY0_SM = 0x0002;  // also the bit-banged I2C bus
constexpr uint16_t GEMLO_SWFW_PHY1_SM = 0x0004;
constexpr uint16_t GEMLO_SWFW_PHY2_SM = 0x0020;
constexpr uint16_t GEMLO_SWFW_PHY3_SM = 0x0040;
constexpr uint32_t GEMLO_SWFW_ACQUIRE_ATTEMPTS = 200;  // 5 ms apart
constexpr uint32_t GEMLO_SWFW_ACQUIRE_DELAY_MS = 5;
// Attempts of the release to take the hardware semaphore (each up to 0.1 s) before it gives up
// and says so.
constexpr uint32_t GEMLO_SWFW_RELEASE_ATTEMPTS = 10;

// gqm-class EEPROM control bits.
constexpr uint32_t GEMLO_EECD_ADDR_BITS = 0x00000400;  // large (16-bit address) SPI part
constexpr uint32_t GEMLO_EECD_SIZE_EX_MASK = 0x00007800;
constexpr uint32_t GEMLO_EECD_SIZE_EX_SHIFT = 11;
constexpr uint32_t GEMLO_EECD_GQS_ACCESS_ERROR = 0x00008000;    // cleared by writing it as 1
constexpr uint32_t GEMLO_EECD_GQAI_ACCESS_ERRORS = 0x00038000;  // cleared by GEMLO_EECD_WRITE_ERROR_CLEAR

// The checksum areas: laid out as the first 64 words (the last word balancing the sum), port
// n > 0 at 0x40 + 0x40 n. Word 3 bit 15 on gqs says all four areas carry checksums.
constexpr uint16_t GEMLO_NVM_COMPAT_WORD = 0x0003;
constexpr uint16_t GEMLO_NVM_COMPAT_ALL_AREAS = 0x8000;
constexpr uint16_t GEMLO_NVM_LED_WORD = 0x0004;
constexpr uint16_t GEMLO_LED_DEFAULT_SERDES = 0x1118;
constexpr uint16_t GEMLO_LED_DEFAULT = 0x8911;

// The first word of port n's checksum area (n = 0..3).
uint16_t gemlo_nvm_area_start(uint16_t port);

int32_t gemlo_init_nvm_params_gqm(gemlo_hw* hw);
int32_t gemlo_acquire_swfw_sync_gqm(gemlo_hw* hw, uint16_t mask);
void gemlo_release_swfw_sync_gqm(gemlo_hw* hw, uint16_t mask);
int32_t gemlo_acquire_nvm_gqm(gemlo_hw* hw);
void gemlo_release_nvm_gqm(gemlo_hw* hw);
int32_t gemlo_valid_led_default_gqm(gemlo_hw* hw, uint16_t* data);
int32_t gemlo_validate_nvm_checksum_with_offset(gemlo_hw* hw, uint16_t start);
int32_t gemlo_update_nvm_checksum_with_offset(gemlo_hw* hw, uint16_t start);
int32_t gemlo_validate_nvm_checksum_gqs(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqs(gemlo_hw* hw);
int32_t gemlo_validate_nvm_checksum_gqai(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqai(gemlo_hw* hw);

// Base operations of the gqm, gqab and gqag classes.
uint16_t gemlo_phy_swfw_mask(const gemlo_hw* hw);
int32_t gemlo_acquire_phy_base(gemlo_hw* hw);
void gemlo_release_phy_base(gemlo_hw* hw);
int32_t gemlo_init_hw_base(gemlo_hw* hw);
void gemlo_rx_fifo_flush_base(gemlo_hw* hw);
