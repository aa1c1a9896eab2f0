// The smaller firmware services bring-up uses: alternate-RAM words, the sideband register
// request, the firmware-log configuration query with the support detection, and the fuse read.
#pragma once

#include <cstdint>

#include "parvox_aci.h"

constexpr uint16_t PARVOX_FWLOG_OPTION_ARQ_ENA = 0x0001;
constexpr uint16_t PARVOX_FWLOG_OPTION_UART_ENA = 0x0002;
constexpr uint16_t PARVOX_FWLOG_OPTION_IS_REGISTERED = 0x0008;
constexpr uint32_t PARVOX_FWLOG_BUFFER = 4096;

struct parvox_sideband_request {
    uint8_t dest_dev;
    uint8_t opcode;  // 0 read, 1 write
    uint16_t addr_low;
    uint32_t addr_high;
    uint32_t data;
};
constexpr uint8_t PARVOX_SIDEBAND_WRITE = 1;
constexpr uint16_t PARVOX_SIDEBAND_READ_LENGTH = 12;
constexpr uint16_t PARVOX_SIDEBAND_WRITE_LENGTH = 16;

int parvox_aci_write_alt_ram(parvox_hw* hw, uint32_t address0, uint32_t value0, uint32_t address1, uint32_t value1);
int parvox_aci_read_alt_ram(parvox_hw* hw, uint32_t address0, uint32_t* value0, uint32_t address1, uint32_t* value1);
int parvox_aci_sideband_request(parvox_hw* hw, parvox_sideband_request* request);
int parvox_aci_fwlog_get(parvox_hw* hw, parvox_fwlog_cfg* cfg);
void parvox_fwlog_set_support_ena(parvox_hw* hw);
bool parvox_fwlog_supported(parvox_hw* hw);

// Reads the fuses at `address` into `buffer`; the answer's end-of-manufacturing state (bit 0 of
// byte 20), its second state bit (bit 1) and its 16-bit value (bytes 22-23) are stored where
// asked. A missing buffer or a length of 0 gives PARVOX_ERR_PARAM.
constexpr uint16_t PARVOX_ACI_OPC_READ_FUSE_BITS = 0xDD01;
int parvox_aci_read_fuse_bits(parvox_hw* hw, uint32_t address, bool* eom_done, bool* second_state, uint16_t* value,
                              uint8_t* buffer, uint16_t length);

// Programs `length` fuse bytes at `address` (byte 20 carries the flag). A missing buffer or
// a length of 0 gives PARVOX_ERR_PARAM.
constexpr uint16_t PARVOX_ACI_OPC_PROGRAM_FUSE_BITS = 0xDD00;
int parvox_aci_program_fuse_bits(parvox_hw* hw, uint32_t address, bool flag, const uint8_t* buffer, uint16_t length);

// Firmware commands passed through with the caller's values: 0x0904 answers a state bit
// (bit 1 of byte 16), 0x0906 takes nothing, 0xFF20 one parameter byte.
constexpr uint16_t PARVOX_ACI_OPC_0904 = 0x0904;
constexpr uint16_t PARVOX_ACI_OPC_0906 = 0x0906;
constexpr uint16_t PARVOX_ACI_OPC_FF20 = 0xFF20;
int parvox_aci_cmd_0904(parvox_hw* hw, uint8_t parameter, bool* state);
int parvox_aci_cmd_0906(parvox_hw* hw);
int parvox_aci_cmd_ff20(parvox_hw* hw, uint8_t parameter);

// The register commands of the NVM-access path: 11 reads a register, 12 writes one, both
// only inside the open window (0x82044 may be read, not written); PARVOX_ERR_OUT_OF_RANGE
// outside it, PARVOX_ERR_PARAM for another command.
constexpr uint32_t PARVOX_NVM_ACCESS_READ_REG = 11;
constexpr uint32_t PARVOX_NVM_ACCESS_WRITE_REG = 12;
struct parvox_nvm_access_cmd {
    uint32_t command;
    uint32_t offset;
    uint32_t data_size;
};
bool parvox_nvm_access_register_open(uint32_t offset);
int parvox_handle_nvm_access(parvox_hw* hw, const parvox_nvm_access_cmd* cmd, uint32_t* data);
