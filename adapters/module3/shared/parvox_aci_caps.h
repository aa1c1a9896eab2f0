// Firmware identity, driver version, PF context, the receive-unit stop, the capability
// listing and its parse into the hardware record, and the firmware-arbitrated resources.
#pragma once

#include <cstdint>

#include "parvox_aci.h"

constexpr uint32_t PARVOX_ACI_CAP_ELEMENT_SIZE = 32;
constexpr uint32_t PARVOX_ACI_CAPS_BUFFER = 4096;
constexpr uint32_t PARVOX_DRIVER_STRING_MAX = 32;
constexpr uint32_t PARVOX_GUARANTEED_VSI_POOL = 768;
constexpr uint32_t PARVOX_TS_MAX_CLK_FREQ = 5;

// Firmware resources.
constexpr uint16_t PARVOX_RES_NVM = 1;
constexpr uint16_t PARVOX_RES_READ = 1;
constexpr uint16_t PARVOX_RES_WRITE = 2;
constexpr uint32_t PARVOX_RES_POLL_MS = 10;
constexpr uint32_t PARVOX_RES_RELEASE_RETRIES = 10000;

// The driver version the firmware is told.
struct parvox_driver_ver {
    uint8_t major_ver;
    uint8_t minor_ver;
    uint8_t build_ver;
    uint8_t subbuild_ver;
    uint8_t driver_string[PARVOX_DRIVER_STRING_MAX];
};

int parvox_aci_get_fw_ver(parvox_hw* hw);
int parvox_aci_set_driver_version(parvox_hw* hw, const parvox_driver_ver* version);
int parvox_set_fw_drv_ver_Tqk(parvox_hw* hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                              const char* text);
int parvox_aci_set_pf_context(parvox_hw* hw, uint8_t pf_id);
int parvox_aci_disable_rx(parvox_hw* hw);

int parvox_aci_list_caps(parvox_hw* hw, void* buffer, uint16_t buffer_size, uint32_t* count, uint16_t opcode);
// The parsers of a listing's elements (no device access): a count whose elements pass the
// buffer's `size` bytes is refused with -100 before anything is stored.
int parvox_parse_dev_caps_buffer(const uint8_t* elements, uint32_t size, uint32_t count, parvox_hw_dev_caps* caps);
int parvox_parse_func_caps_buffer(const uint8_t* elements, uint32_t size, uint32_t count,
                                  uint32_t device_valid_functions, parvox_hw_func_caps* caps);
int parvox_parse_dev_caps(parvox_hw* hw, parvox_hw_dev_caps* caps);
int parvox_parse_func_caps(parvox_hw* hw, parvox_hw_func_caps* caps);
// Device capabilities, then (on success) function capabilities, into the hardware record.
int parvox_discover_caps(parvox_hw* hw);

int parvox_aci_req_res(parvox_hw* hw, uint16_t resource, uint16_t access, uint32_t* hold_time_ms);
int parvox_aci_release_res(parvox_hw* hw, uint16_t resource);
int parvox_acquire_res(parvox_hw* hw, uint16_t resource, uint16_t access, uint32_t hold_time_ms);
void parvox_release_res(parvox_hw* hw, uint16_t resource);
