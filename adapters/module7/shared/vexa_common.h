// Command dispatch on the admin queue, firmware resources and capability discovery.
#pragma once

#include <cstdint>

#include "vexa_controlq.h"
#include "vexa_phy.h"
#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_LIST_FUNC_CAPS = 0x000A;
constexpr uint16_t VEXA_AQC_LIST_DEV_CAPS = 0x000B;
constexpr uint16_t VEXA_AQC_REQ_RES = 0x0008;
constexpr uint16_t VEXA_AQC_RELEASE_RES = 0x0009;
constexpr uint16_t VEXA_AQC_ALLOC_RES = 0x0208;
constexpr uint16_t VEXA_AQC_FREE_RES = 0x0209;
constexpr uint16_t VEXA_AQC_SET_PF_CONTEXT = 0x0004;
constexpr uint16_t VEXA_AQC_OEM_ROT_REVOCATION = 0x000E;
constexpr uint16_t VEXA_AQC_MANAGE_ROT_REVOCATION = 0x000F;
constexpr uint32_t VEXA_OEM_ROT_REVOCATION_SIZE = 3476;
constexpr uint32_t VEXA_MANAGE_ROT_REVOCATION_SIZE = 38;

constexpr uint16_t VEXA_RES_NVM = 1;
constexpr uint16_t VEXA_RES_CHANGE_LOCK = 3;
constexpr uint16_t VEXA_RES_GLOBAL_CFG_LOCK = 4;
constexpr uint16_t VEXA_RES_READ = 1;
constexpr uint16_t VEXA_RES_WRITE = 2;

constexpr uint32_t VEXA_DISPATCH_BUSY_TRIES = 3;
constexpr uint32_t VEXA_DISPATCH_BUSY_DELAY_MS = 10;

int vexa_aq_send_cmd(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t size, vexa_aq_desc* out_desc);

int vexa_aq_req_res(vexa_hw* hw, uint16_t res, uint16_t access, uint32_t* timeout);
int vexa_aq_release_res(vexa_hw* hw, uint16_t res);
int vexa_acquire_res(vexa_hw* hw, uint16_t res, uint16_t access, uint32_t timeout_ms);
void vexa_release_res(vexa_hw* hw, uint16_t res);
int vexa_aq_alloc_free_res(vexa_hw* hw, uint16_t num_entries, void* buffer, uint16_t size, uint16_t opcode);
int vexa_alloc_resources(vexa_hw* hw, uint16_t type, uint16_t count, bool shared, uint16_t* ids);
int vexa_free_resources(vexa_hw* hw, uint16_t type, uint16_t count, const uint16_t* ids);

// Sets the PF context (command 0x0004, byte 16 = PF), sent after taking the tools queue.
int vexa_aq_set_pf_context(vexa_hw* hw, uint8_t pf);

int vexa_aq_list_caps(vexa_hw* hw, void* buffer, uint16_t size, uint32_t* count, uint16_t opcode,
                      vexa_aq_desc* out_desc);
int vexa_discover_dev_caps(vexa_hw* hw);
bool vexa_parse_caps_element(vexa_hw* hw, vexa_common_caps_record* caps, const uint8_t* element, const char* prefix);
void vexa_log_led_pins(vexa_hw* hw, const vexa_common_caps_record* caps, const char* prefix, bool debug);
void vexa_log_sdp_pins(vexa_hw* hw, const vexa_common_caps_record* caps, const char* prefix, bool debug);
void vexa_log_common_caps(vexa_hw* hw, const vexa_common_caps_record* caps, const char* prefix);
void vexa_set_minimal_caps(vexa_hw* hw);

int vexa_aq_update_oem_rot_revocation(vexa_hw* hw, void* buffer, uint16_t size);
int vexa_aq_manage_rot_revocation(vexa_hw* hw, uint8_t operation, void* buffer, uint16_t size);
