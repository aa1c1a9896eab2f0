// PHY and link commands of the generations with the admin command interface, and the MAC and
// PHY operations built on them (identity, speeds, media, module, flow control, EEE, power).
#pragma once

#include <cstdint>

#include "parvox_aci.h"

// Report modes of the PHY abilities query.
constexpr uint8_t PARVOX_PHY_CAPS_NO_MEDIA = 0;
constexpr uint8_t PARVOX_PHY_CAPS_MEDIA = 2;
constexpr uint8_t PARVOX_PHY_CAPS_ACTIVE = 4;
constexpr uint8_t PARVOX_PHY_CAPS_DEFAULT = 8;
constexpr uint8_t PARVOX_PHY_CAPS_REFUSED_MODE_BITS = 0xF1;

// Capability bits of the abilities and the configuration.
constexpr uint8_t PARVOX_PHY_CAP_PAUSE_TX = 0x01;
constexpr uint8_t PARVOX_PHY_CAP_PAUSE_RX = 0x02;
constexpr uint8_t PARVOX_PHY_CAP_LOW_POWER = 0x04;
constexpr uint8_t PARVOX_PHY_CAP_LINK_UPDATE = 0x08;
constexpr uint8_t PARVOX_PHY_CAP_INVALID = 0x10;
constexpr uint8_t PARVOX_PHY_CAP_AUTO_LINK_UPDATE = 0x20;

// Link information bits.
constexpr uint8_t PARVOX_LINK_UP = 0x01;
constexpr uint8_t PARVOX_MEDIA_AVAILABLE = 0x40;
constexpr uint8_t PARVOX_AN_COMPLETED = 0x01;
constexpr uint8_t PARVOX_LINK_PAUSE_TX = 0x20;
constexpr uint8_t PARVOX_LINK_PAUSE_RX = 0x40;
constexpr uint8_t PARVOX_EXT_TEMP_ALARM = 0x01;
constexpr uint16_t PARVOX_LINK_INFO_SIZE = 56;

// The PHY types' speeds, both ways.
struct parvox_speed_group {
    uint32_t speed;
    uint64_t phy_type_low;
    uint64_t phy_type_high;
};
extern const parvox_speed_group kParvoxSpeedGroups[7];
uint32_t parvox_speeds_of_phy_types(uint64_t low, uint64_t high);
void parvox_phy_types_of_speeds(uint32_t speeds, uint64_t* low, uint64_t* high);
// The link-speed bit of a firmware speed code, 0 for an unknown code.
uint32_t parvox_link_speed_of_code(uint16_t code);
// The media type of a one-bit PHY type, as the media query decides it.
uint32_t parvox_media_of_phy_type(parvox_hw* hw, uint64_t low, uint64_t high, uint8_t module_type_1);

int parvox_aci_get_phy_caps(parvox_hw* hw, bool qualified_modules, uint8_t report_mode,
                            parvox_aci_get_phy_caps_data* caps);
int parvox_aci_set_phy_cfg(parvox_hw* hw, parvox_aci_set_phy_cfg_data* cfg);
int parvox_aci_cmd_0605(parvox_hw* hw, bool flag);
int parvox_aci_get_link_info(parvox_hw* hw, bool enable_lse, parvox_link_status* link);
int parvox_aci_set_event_mask(parvox_hw* hw, uint8_t port, uint16_t mask);
int parvox_aci_set_loopback(parvox_hw* hw, bool enable);
int parvox_aci_phy_debug_cmd(parvox_hw* hw, uint8_t port, uint8_t command_flags, uint8_t second);
int parvox_aci_get_phy_interface_status(parvox_hw* hw, bool* first, bool* second);
int parvox_aci_start_cable_test(parvox_hw* hw, bool first, bool second);
int parvox_aci_get_cable_test_result(parvox_hw* hw, uint8_t* status, uint8_t* first, uint8_t* second);
int parvox_aci_set_phy_recovered_clock_output(parvox_hw* hw, uint8_t first, uint8_t second, uint32_t* value);
int parvox_aci_get_phy_recovered_clock_output(parvox_hw* hw, uint8_t first, uint8_t* in_out, uint8_t* out,
                                              uint32_t* value);
int parvox_aci_cmd_0634(parvox_hw* hw, uint8_t first, uint8_t second);
int parvox_aci_cmd_0635(parvox_hw* hw, uint8_t* first, uint8_t* second, uint16_t* word);
int parvox_configure_lse(parvox_hw* hw, bool enable, uint16_t mask);

void parvox_copy_phy_caps_to_cfg(const parvox_aci_get_phy_caps_data* caps, parvox_aci_set_phy_cfg_data* cfg);
bool parvox_phy_cfg_equals_caps(const parvox_aci_get_phy_caps_data* caps, const parvox_aci_set_phy_cfg_data* cfg);
int parvox_update_link_info(parvox_hw* hw);
int parvox_get_link_status(parvox_hw* hw, bool* link_up);
int parvox_setup_phy_link_Tqk(parvox_hw* hw);

// Operations of the generation.
int parvox_identify_phy_Tqk(parvox_hw* hw);
int parvox_identify_module_Tqk(parvox_hw* hw);
int parvox_reset_phy_Tqk(parvox_hw* hw);
int parvox_phy_setup_link_Tqk(parvox_hw* hw);
int parvox_get_phy_firmware_version_Tqk(parvox_hw* hw, uint16_t* version);
int parvox_check_overtemp_Tqk(parvox_hw* hw);
int parvox_set_phy_power_Tqk(parvox_hw* hw, bool on);
int parvox_enable_low_power_an_Tqk(parvox_hw* hw);
uint32_t parvox_get_media_type_Tqk(parvox_hw* hw);
uint64_t parvox_get_supported_physical_layer_Tqk(parvox_hw* hw);
int parvox_check_link_Tqk(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait);
void parvox_fc_autoneg_Tqk(parvox_hw* hw);
int parvox_setup_fc_Tqk(parvox_hw* hw);
int parvox_setup_eee_Tqk(parvox_hw* hw, bool enable);
