// The host interface of the 10-gigabit generations from Tqd on: the mailbox through which a
// command buffer is handed to the manageability firmware and its reply read back, the byte
// checksum each command carries, the status read-back and the driver-version report.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Registers.
constexpr uint32_t PARVOX_HICR = 0x15F00;  // host interface control
constexpr uint32_t PARVOX_HICR_EN = 0x1;   // interface enabled
constexpr uint32_t PARVOX_HICR_C = 0x2;    // command pending: set by the host, cleared by the firmware
constexpr uint32_t PARVOX_HICR_SV = 0x4;   // status valid
constexpr uint32_t PARVOX_FWSTS = 0x15F0C;
constexpr uint32_t PARVOX_FWSTS_HOST_COMMAND = 0x200;  // set by the host before each command
constexpr uint32_t PARVOX_HI_BUFFER = 0x15800;         // + 4 x i
constexpr uint32_t PARVOX_HI_MAX_BLOCK_BYTES = 1792;
// The firmware's activation counter (it grows once a restarted firmware runs).
constexpr uint32_t PARVOX_FW_ACTIVATION_COUNTER = 0x15F40;

// Header bytes and commands.
constexpr uint8_t PARVOX_HI_STATUS_SUCCESS = 1;
constexpr uint32_t PARVOX_HI_HEADER_BYTES = 4;
constexpr uint32_t PARVOX_HI_LONG_HEADER_BYTES = 12;  // replies to the flash and shadow-RAM reads
constexpr uint8_t PARVOX_HI_CMD_READ_FLASH = 0x30;
constexpr uint8_t PARVOX_HI_CMD_READ_SHADOW_RAM = 0x31;
constexpr uint8_t PARVOX_HI_CMD_WRITE_FLASH = 0x32;
constexpr uint8_t PARVOX_HI_CMD_WRITE_SHADOW_RAM = 0x33;
constexpr uint8_t PARVOX_HI_CMD_APPLY_MODULE = 0x34;
constexpr uint8_t PARVOX_HI_CMD_ERASE_FLASH = 0x35;
constexpr uint8_t PARVOX_HI_CMD_COMMIT_SHADOW_RAM = 0x36;
constexpr uint8_t PARVOX_HI_CMD_FLASH_ID = 0x37;
constexpr uint8_t PARVOX_HI_CMD_ACTIVATE_FIRMWARE = 0x38;
constexpr uint8_t PARVOX_HI_CMD_UPDATE_BEHAVIOUR = 0x39;
constexpr uint8_t PARVOX_HI_CMD_DRIVER_VERSION = 0xDD;
constexpr uint8_t PARVOX_HI_CMD_PHY_TOKEN = 0x0A;
constexpr uint8_t PARVOX_HI_CMD_FW_PHY_ACTIVITY = 0x05;
constexpr uint8_t PARVOX_HI_FIXED_CHECKSUM = 0xFF;  // the NVM commands carry no sum
constexpr uint32_t PARVOX_HI_COMMAND_TIMEOUT_MS = 500;
constexpr uint32_t PARVOX_HI_DRIVER_VERSION_BYTES = 12;
constexpr uint32_t PARVOX_HI_DRIVER_VERSION_TRIES = 4;

// Two's complement of the 8-bit sum of the bytes (0 for none).
uint8_t parvox_calculate_checksum(const uint8_t* bytes, uint32_t count);
// Reads the status byte of the reply in the window: 0 when it is 1, else -33.
int parvox_get_hi_status(parvox_hw* hw, uint8_t* status);
// Hands `length` bytes of `buffer` to the firmware and waits up to `timeout_ms` for it to take
// them; the caller holds whatever the command needs. The activation command is only handed
// over: the firmware restarts instead of answering, and only its activation counter tells
// that it ran.
int parvox_hic_unlocked(parvox_hw* hw, uint32_t* buffer, uint32_t length, uint32_t timeout_ms);
// The same under SW/FW sync bit 0x400, with the reply read back into `buffer` when asked.
int parvox_host_interface_command(parvox_hw* hw, uint32_t* buffer, uint32_t length, uint32_t timeout_ms,
                                  bool return_data);
// The driver-version report (MAC slot `set_fw_drv_ver`).
int parvox_set_fw_drv_ver_generic(parvox_hw* hw, uint8_t first, uint8_t second, uint8_t third, uint8_t fourth,
                                  uint16_t length, const char* text);

// ---- The PHY the firmware shares or drives (embedded generations) ---------------------------------
constexpr uint32_t PARVOX_SWFW_PHY_TOKEN = 0x40000000;  // SW/FW mask bit: the PHY token (TQF_a)
constexpr uint32_t PARVOX_FW_PHY_DATA_WORDS = 4;
// Firmware PHY activities.
constexpr uint16_t PARVOX_FW_PHY_ACT_INIT_PHY = 1;
constexpr uint16_t PARVOX_FW_PHY_ACT_SETUP_LINK = 2;
constexpr uint16_t PARVOX_FW_PHY_ACT_GET_LINK_INFO = 3;
constexpr uint16_t PARVOX_FW_PHY_ACT_FORCE_LINK_DOWN = 4;
constexpr uint16_t PARVOX_FW_PHY_ACT_PHY_SW_RESET = 5;
constexpr uint16_t PARVOX_FW_PHY_ACT_GET_PHY_INFO = 7;

// 0 granted, -40 busy (ask again), -39 any other answer, or the transport's failure.
int parvox_get_phy_token(parvox_hw* hw);
int parvox_put_phy_token(parvox_hw* hw);
// The TQF_a SW/FW sync: the register bits of the mask, then (bit 30) the PHY token.
int parvox_acquire_swfw_sync_Tqg(parvox_hw* hw, uint32_t mask);
void parvox_release_swfw_sync_Tqg(parvox_hw* hw, uint32_t mask);
// Runs a firmware PHY activity; the four data words go out and come back in `data`.
int parvox_fw_phy_activity(parvox_hw* hw, uint16_t activity, uint32_t (*data)[PARVOX_FW_PHY_DATA_WORDS]);
