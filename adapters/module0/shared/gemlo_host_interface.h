// The manageability side of the gigabit shared code: the manageability mode, the host
// interface to the adapter's manageability firmware (its handshake, command RAM, checksums and
// commands), the DHCP cookie behind transmit filtering, the pass-through decision, firmware
// loading on the generations that take it from the host, and the byte-wide flex window.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// Host interface control and its command RAM.
constexpr uint32_t GEMLO_HICR = 0x08F00;
constexpr uint32_t GEMLO_HICR_EN = 0x00000001;  // host interface enabled
constexpr uint32_t GEMLO_HICR_C = 0x00000002;   // command issued; cleared by the firmware when done
constexpr uint32_t GEMLO_HICR_SV = 0x00000004;  // status valid
constexpr uint32_t GEMLO_HICR_FW_RESET_ENABLE = 0x00000040;
constexpr uint32_t GEMLO_HICR_FW_RESET = 0x00000080;
constexpr uint32_t GEMLO_HICR_MEMORY_BASE_EN = 0x00000200;
constexpr uint32_t GEMLO_HIBBA = 0x08F40;                  // window base for firmware loading
constexpr uint32_t GEMLO_HOST_IF = 0x08800;                // command RAM
constexpr uint32_t GEMLO_HI_MAX_BLOCK_BYTE_LENGTH = 1792;  // the command RAM's size
constexpr uint32_t GEMLO_HI_MAX_DATA_LENGTH = 1784;        // command RAM after the 8-byte header
constexpr uint32_t GEMLO_HI_COMMAND_TIMEOUT_MS = 500;
constexpr uint32_t GEMLO_HI_HEADER_BYTES = 8;
constexpr uint8_t GEMLO_MNG_DHCP_TX_PAYLOAD_CMD = 0x40;
constexpr uint16_t GEMLO_MNG_DHCP_COOKIE_OFFSET = 0x6F0;  // in the command RAM
constexpr uint32_t GEMLO_IQRP_SIGNATURE = 0x50525149;     // "IQRP", first character lowest
constexpr uint8_t GEMLO_MNG_DHCP_COOKIE_STATUS_PARSING = 0x01;
constexpr uint32_t GEMLO_FLEX_WINDOW_BYTES = 2048;
constexpr uint32_t GEMLO_FW_LOAD_MAX_BYTES = 0x10000;

// Firmware status and manageability registers.
constexpr uint32_t GEMLO_FWSTS = 0x01500;
constexpr uint32_t GEMLO_FWSTS_FWRI = 0x00040000;  // firmware reset indication
constexpr uint32_t GEMLO_FWSM_MODE_SHIFT = 1;
constexpr uint32_t GEMLO_FWSM_FW_VALID = 0x00008000;
constexpr uint32_t GEMLO_MNG_IAMT_MODE = 0x3;
constexpr uint32_t GEMLO_MNG_PASS_THRU_MODE = 0x2;
constexpr uint32_t GEMLO_MNG_FW_LOADED_MODE = 0x4;
constexpr uint32_t GEMLO_FACTPS = 0x05B30;
constexpr uint32_t GEMLO_FACTPS_MNGCG = 0x20000000;
constexpr uint16_t GEMLO_NVM_INIT_CTRL2_MNGM = 0x6000;
constexpr uint16_t GEMLO_NVM_INIT_CTRL2_PASS_THRU = 0x4000;

// The 8-byte header at the start of the command RAM.
struct gemlo_host_mng_command_header {
    uint8_t command_id;
    uint8_t checksum;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t command_length;  // little-endian on the device
};
static_assert(sizeof(gemlo_host_mng_command_header) == GEMLO_HI_HEADER_BYTES, "8-byte header");

// The two's complement of the bytes' 8-bit sum (0 for no bytes).
uint8_t gemlo_calculate_checksum(const uint8_t* buffer, uint32_t length);
bool gemlo_check_mng_mode_generic(gemlo_hw* hw);
int32_t gemlo_mng_enable_host_if_generic(gemlo_hw* hw);
bool gemlo_enable_tx_pkt_filtering_generic(gemlo_hw* hw);
int32_t gemlo_mng_write_cmd_header_generic(gemlo_hw* hw, gemlo_host_mng_command_header* header);
int32_t gemlo_mng_host_if_write_generic(gemlo_hw* hw, const uint8_t* data, uint16_t length, uint16_t offset,
                                        uint8_t* sum);
int32_t gemlo_mng_write_dhcp_info_generic(gemlo_hw* hw, const uint8_t* data, uint16_t length);
bool gemlo_enable_mng_pass_thru(gemlo_hw* hw);
int32_t gemlo_host_interface_command(gemlo_hw* hw, uint32_t* buffer, uint32_t length);
int32_t gemlo_load_firmware(gemlo_hw* hw, const uint32_t* buffer, uint32_t length);
int32_t gemlo_flex_read(gemlo_hw* hw, uint32_t offset, uint8_t* data, uint32_t length);
int32_t gemlo_flex_write(gemlo_hw* hw, uint32_t offset, const uint8_t* data, uint32_t length);
