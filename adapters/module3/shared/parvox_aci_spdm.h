// The SPDM certificate store of Tqk: the certificate distribution point URL of a slot and
// programming a certificate into a slot. The certificate goes straight to the firmware;
// nothing of it is kept here.
#pragma once

#include <cstdint>

#include "parvox_aci.h"

constexpr uint16_t PARVOX_ACI_OPC_GET_SPDM_URL = 0xDD02;
constexpr uint16_t PARVOX_ACI_OPC_PROGRAM_SPDM_CERT = 0xDD03;
constexpr uint8_t PARVOX_SPDM_MAX_SLOT = 3;

// The URL of `slot` into `buffer` (`length` bytes); `returned` the answer's length. A
// missing output or buffer, or a length of 0, gives PARVOX_ERR_PARAM; an answer longer than
// the buffer PARVOX_ERR_FW_RESP_INVALID.
int parvox_get_distribution_point_url(parvox_hw* hw, uint8_t slot, uint8_t* buffer, uint16_t length,
                                      uint16_t* returned);
// `length` bytes of a certificate at `offset` of `total` (both 0: the whole certificate in
// one piece). PARVOX_ERR_PARAM for a slot above 3, an offset not below a non-zero total, a
// missing buffer or a length of 0.
int parvox_program_spdm_cert_slot(parvox_hw* hw, uint8_t slot, uint16_t offset, uint16_t total, const uint8_t* buffer,
                                  uint16_t length);
