// Function-level commands of the 40-gigabit adapter that no caller in this system uses: the
// driver version, the MAC address write, wake-up filters and reason, link restart, the PHY
// advertisement registers and messages to a virtual function.
#pragma once

#include <cstdint>

#include "selk_type.h"

constexpr uint16_t SELK_AQC_DRIVER_VERSION = 0x0002;
constexpr uint16_t SELK_AQC_MAC_ADDRESS_WRITE = 0x0108;
constexpr uint16_t SELK_AQC_SET_WOL_FILTER = 0x0120;
constexpr uint16_t SELK_AQC_GET_WAKE_REASON = 0x0121;
constexpr uint16_t SELK_AQC_LINK_RESTART = 0x0605;
constexpr uint16_t SELK_AQC_LOCAL_ADVERTISEMENT = 0x0614;
constexpr uint16_t SELK_AQC_GET_PARTNER_ADVERTISEMENT = 0x0616;
constexpr uint16_t SELK_AQC_SEND_MSG_TO_VF = 0x0802;
constexpr uint32_t SELK_DRIVER_STRING_SIZE = 32;
constexpr uint32_t SELK_WOL_FILTER_SIZE = 144;
constexpr uint16_t SELK_WOL_FILTER_COUNT = 8;

struct selk_driver_version {
    uint8_t major, minor, build, subbuild;
    uint8_t text[SELK_DRIVER_STRING_SIZE];  // ends at the first zero byte or byte of 0x80 or more
};

selk_status selk_aq_send_driver_version(selk_hw* hw, const selk_driver_version* version, selk_asq_cmd_details* details);
selk_status selk_aq_mac_address_write(selk_hw* hw, uint16_t flags, const uint8_t* mac, selk_asq_cmd_details* details);
// Filter index 0-7 (else -5); a filter to be set needs its 144 bytes (else -5).
selk_status selk_aq_set_wol_filter(selk_hw* hw, uint16_t index, const uint8_t* filter, bool set_filter, bool no_tco,
                                   bool filter_valid, bool no_tco_valid, selk_asq_cmd_details* details);
selk_status selk_aq_get_wake_event_reason(selk_hw* hw, uint16_t* reason, selk_asq_cmd_details* details);
selk_status selk_aq_set_link_restart_an(selk_hw* hw, bool enable_link, selk_asq_cmd_details* details);
// Advertisement registers (0x0614 reads and writes the local one): (u16 at 20 << 32) | u32 at 16.
selk_status selk_aq_get_local_advertisement(selk_hw* hw, uint64_t* value, selk_asq_cmd_details* details);
selk_status selk_aq_set_local_advertisement(selk_hw* hw, uint64_t value, selk_asq_cmd_details* details);
selk_status selk_aq_get_partner_advertisement(selk_hw* hw, uint64_t* value, selk_asq_cmd_details* details);
selk_status selk_aq_send_msg_to_vf(selk_hw* hw, uint16_t vf_id, uint32_t v_opcode, uint32_t v_retval, void* message,
                                   uint16_t length, selk_asq_cmd_details* details);
