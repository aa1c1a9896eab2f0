// PHY register access over MDIO and the PHY debug helper commands of the 100-gigabit
// shared code.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_SEND_0110 = 0x0110;
constexpr uint16_t VEXA_AQC_SEND_02A4 = 0x02A4;
constexpr uint16_t VEXA_AQC_PHY_DEBUG = 0x0622;
constexpr uint16_t VEXA_AQC_SEND_0682 = 0x0682;
constexpr uint16_t VEXA_AQC_READ_MDIO = 0x06E4;
constexpr uint16_t VEXA_AQC_WRITE_MDIO = 0x06E5;

constexpr uint8_t VEXA_MDIO_MAX_DEV_ADDR = 31;
constexpr uint8_t VEXA_MDIO_EXTENDED = 0x40;  // clause 45 form
constexpr uint8_t VEXA_MDIO_CLAUSE_22 = 0x20;
constexpr uint32_t VEXA_0682_BUFFER_SIZE = 16;

// The topology address is the low 48 bits of `topo_addr` (parameter bytes 0x10..0x15).
int vexa_aq_read_mdio(vexa_hw* hw, uint64_t topo_addr, uint8_t dev_addr, bool extended, uint16_t reg, uint16_t* value);
int vexa_aq_write_mdio(vexa_hw* hw, uint64_t topo_addr, uint8_t dev_addr, bool extended, uint16_t reg, uint16_t value);

// PHY debug (0x0622): byte 16 = value, 18 = c, 19 = b; switch-mode devices also 17 = 1.
int vexa_aq_set_phy_debug(vexa_hw* hw, uint8_t value, uint8_t b, uint8_t c);
// Command 0x0110 with byte 16 = 2; sent only while the admin send ring is enabled.
int vexa_aq_send_0110(vexa_hw* hw);
int vexa_aq_send_02a4(vexa_hw* hw);
// Command 0x0682 with a 16-byte buffer both ways; `out` gets the first 32 bits of the answer.
int vexa_aq_send_0682(vexa_hw* hw, uint16_t value, uint8_t a, uint8_t b, uint32_t* out);
