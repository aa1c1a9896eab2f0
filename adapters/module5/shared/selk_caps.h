// Capability discovery of the 40-gigabit adapter: the device list (0x000B) and the function
// list (0x000A), decoded into the two capability records of selk_hw, then the port and
// partition counts.
#pragma once

#include <cstdint>

#include "selk_type.h"

constexpr uint32_t SELK_CAP_ELEMENT_SIZE = 32;
constexpr uint16_t SELK_CAP_ID_LAST_KNOWN = 242;  // ids above it are skipped
constexpr uint8_t SELK_RX_BUF_CHAIN_LEN = 5;

// list_type 0x000A or 0x000B (else -5). data_size_out receives the answer's datalen whatever
// the result; on success the elements that fit the buffer are decoded (the firmware's count
// is outside input).
selk_status selk_aq_discover_capabilities(selk_hw* hw, void* buffer, uint16_t size, uint16_t* data_size_out,
                                          uint16_t list_type, selk_asq_cmd_details* details);
// Decodes `count` 32-byte elements into the device record (0x000B) or the function record
// (0x000A); any other type does nothing. It reads nothing from the device: the port and
// partition counts that follow a list are derived by selk_aq_discover_capabilities.
void selk_parse_discover_capabilities(selk_hw* hw, const void* elements, uint32_t count, uint16_t list_type);
