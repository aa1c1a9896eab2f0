// Register access through the sideband queue, the driver-version command and the
// manageability error-code response of the 100-gigabit shared code.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_DRIVER_VERSION = 0x0002;
constexpr uint16_t VEXA_AQC_SBQ_MSG = 0x0C00;
constexpr uint16_t VEXA_AQC_MGBLTY_ERROR_CODE = 0xFF12;

// ---- Sideband register access ---------------------------------------------------------------
constexpr uint16_t VEXA_SBQ_MSG_READ_LEN = 12;
constexpr uint16_t VEXA_SBQ_MSG_WRITE_LEN = 16;
constexpr uint8_t VEXA_SBQ_MSG_FLAGS = 0x40;
constexpr uint8_t VEXA_SBQ_MSG_SBE_FBE = 0x0F;

struct vexa_sbq_request {
    uint8_t dest_dev;
    uint8_t opcode;  // nonzero = write
    uint16_t addr_low;
    uint32_t addr_high;
    uint32_t data;  // written, or the value read
};

// Lays the request out as the sideband message; returns its length (12 read, 16 write).
uint16_t vexa_sbq_build_msg(const vexa_sbq_request* request, uint8_t* msg);
// Sends the request on the sideband queue (the admin queue on MAC types without one) with
// the caller's descriptor flags; a read stores the answer's data in the request.
int vexa_sbq_access_reg(vexa_hw* hw, vexa_sbq_request* request, uint16_t flags, bool lock);
int vexa_sbq_access_reg_locked(vexa_hw* hw, vexa_sbq_request* request, uint16_t flags);

// ---- Driver version -------------------------------------------------------------------------
constexpr uint32_t VEXA_DRIVER_STRING_MAX = 32;
struct vexa_driver_ver {
    uint8_t major_ver;
    uint8_t minor_ver;
    uint8_t build_ver;
    uint8_t subbuild_ver;
    uint8_t driver_string[VEXA_DRIVER_STRING_MAX];
};
int vexa_aq_set_driver_version(vexa_hw* hw, const vexa_driver_ver* version);

// ---- Manageability error-code response ------------------------------------------------------
int vexa_aq_get_mgblty_error_code_resp(vexa_hw* hw, uint8_t selector, uint64_t* first, uint64_t* second);
