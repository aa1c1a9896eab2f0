// LLDP admin commands of the 100-gigabit shared code.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_STOP_LLDP = 0x0A05;
constexpr uint16_t VEXA_AQC_SET_LLDP_MIB = 0x0A08;
constexpr uint16_t VEXA_AQC_LLDP_CMD_0A0A = 0x0A0A;
constexpr uint16_t VEXA_AQC_LLDP_CMD_0A0B = 0x0A0B;

// Hands a local LLDP MIB of `length` bytes to the firmware.
int vexa_aq_set_lldp_mib(vexa_hw* hw, uint8_t mib_type, void* buffer, uint16_t length, void* cmd_details);
// Byte 0x10 carries the flag inverted, 0x12-0x13 the value.
int vexa_aq_lldp_cmd_0a0a(vexa_hw* hw, uint16_t value, bool flag);
int vexa_aq_lldp_cmd_0a0b(vexa_hw* hw);
// Stops the firmware's LLDP agent: byte 16 bit 0 shuts it down, bit 1 keeps that over resets.
int vexa_aq_stop_lldp(vexa_hw* hw, bool shutdown, bool persist);
