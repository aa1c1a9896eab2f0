// The NVM's link default override (TLV 0x134), the firmware-API tests that decide which link
// commands the firmware understands, and small helpers beside the link commands: the PHY
// capability test bits, running counters, the firmware mode code and the per-port field of
// NVM module 0x129.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_SR_LINK_DEFAULT_OVERRIDE_TLV = 0x134;
constexpr uint32_t VEXA_LINK_OVERRIDE_WORDS_PER_PORT = 10;
constexpr uint64_t VEXA_DBG_LINK = 0x10;  // the shared code's link-debug trace mask
constexpr uint16_t VEXA_NVM_MODULE_PORT_FIELDS = 0x129;

struct vexa_link_default_override {
    uint8_t options;     // word +2 bits 5:0
    uint8_t options2;    // word +2 bits 15:8 & 0xC3
    uint8_t phy_config;  // word +3 low byte
    uint64_t phy_type_low;
    uint64_t phy_type_high;
};

bool vexa_fw_supports_link_override(const vexa_hw* hw);
bool vexa_fw_api_at_least_1_7_6(const vexa_hw* hw);
// The caller clears `override` first: the masks are OR-ed into it.
int vexa_read_link_override(vexa_link_default_override* override, vexa_port_info* pi);
bool vexa_phy_caps_test_bits(const uint8_t* caps);

// Read a counter register and, with `accumulate`, add what it moved since `*previous` to
// `*total` (a counter that wrapped counted once around). Returns the raw value.
uint64_t vexa_accumulate_counter40(vexa_hw* hw, uint32_t reg, bool accumulate, uint64_t* previous, uint64_t* total);
uint64_t vexa_accumulate_counter32(vexa_hw* hw, uint32_t reg, bool accumulate, uint64_t* previous, uint64_t* total);

// 1, 2 or 3 by bits 0, 1, 2 of the firmware state register, else 0.
uint32_t vexa_get_fw_mode_code(vexa_hw* hw);
// The port's 4-bit field: from NVM module 0x129, or through the pointer at flat-NVM byte 0x90.
int vexa_read_port_nibble(vexa_hw* hw, uint8_t* value);
int vexa_read_port_nibble_by_pointer(vexa_hw* hw, uint8_t* value);
