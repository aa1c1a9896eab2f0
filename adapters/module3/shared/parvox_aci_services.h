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
