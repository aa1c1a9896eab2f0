// Device identification, platform detection, the shared code's hardware bring-up and the
// PHY-capability and link-state commands it uses.
#pragma once

#include <cstdint>

#include "vexa_registers.h"
#include "vexa_type.h"

// Declares the calls that identify a device, bring it up and query or set its link, with the
// command codes and report modes for them. vexa_set_mac_type has to run before vexa_fw_api_ver_ok,
// which picks its minimum version by the mac_type stored in hw.
constexpr uint16_t VEXA_AQC_GET_PHY_CAPS = 0x0600;
constexpr uint16_t VEXA_AQC_SET_MAC_CFG = 0x0603;
constexpr uint16_t VEXA_MAX_FRAME_SIZE = 0x2600;

constexpr uint16_t VEXA_PHY_REPORT_NO_MEDIA = 0;
constexpr uint16_t VEXA_PHY_REPORT_MEDIA = 2;
constexpr uint16_t VEXA_PHY_REPORT_ACTIVE = 4;
constexpr uint16_t VEXA_PHY_REPORT_DEFAULT = 8;

int vexa_set_mac_type(vexa_hw* hw);
// Does not return 0: a zero platform byte, or a hw without an adapter, comes back as 6.
uint32_t vexa_get_platform_type(vexa_hw* hw);
int vexa_init_hw(vexa_hw* hw);

int vexa_aq_get_phy_caps(vexa_port_info* pi, bool qualified, uint16_t report_mode, uint8_t* caps, void* cmd_details);
int vexa_update_link_info(vexa_port_info* pi);
int vexa_get_link_status(vexa_port_info* pi, bool* link_up);
int vexa_set_mac_cfg(vexa_hw* hw, uint16_t max_frame_size, bool auto_drop, void* cmd_details);
int vexa_aq_set_mac_cfg(vexa_hw* hw, uint16_t max_frame_size, uint8_t tc_bitmap, uint16_t pause_time,
                        uint16_t refresh_threshold, bool auto_drop, void* cmd_details);

bool vexa_fw_api_phy_caps_default_ok(const vexa_hw* hw);
bool vexa_fw_api_auto_drop_ok(const vexa_hw* hw);
// False for MAC types other than VEXA_MAC_2, VEXA_MAC_3 and VEXA_MAC_4, whatever the version.
bool vexa_fw_api_ver_ok(const vexa_hw* hw);
