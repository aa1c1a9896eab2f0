// Link, PHY, port and topology admin commands, and the media-class and link-speed
// classifications of the PHY type masks.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_GET_VERSION = 0x0001;
constexpr uint16_t VEXA_AQC_MANAGE_MAC_READ = 0x0107;
constexpr uint16_t VEXA_AQC_MANAGE_MAC_WRITE = 0x0108;
constexpr uint16_t VEXA_AQC_SET_PHY_CFG = 0x0601;
constexpr uint16_t VEXA_AQC_RESTART_AN = 0x0605;
constexpr uint16_t VEXA_AQC_GET_LINK_INFO = 0x0607;
constexpr uint16_t VEXA_AQC_SET_EVENT_MASK = 0x0613;
constexpr uint16_t VEXA_AQC_SET_MAC_LB = 0x0620;
constexpr uint16_t VEXA_AQC_GET_LINK_TOPO = 0x06E0;
constexpr uint16_t VEXA_AQC_GET_LINK_TOPO_PIN = 0x06E1;
// The port option opcodes 0x06EA and 0x06EB are defined in vexa_port.h and fall between this value
// and 0x06EE, so a new 0x06xx opcode has to be checked against both headers.
constexpr uint16_t VEXA_AQC_SET_PORT_ID_LED = 0x06E9;
constexpr uint16_t VEXA_AQC_SFF_EEPROM = 0x06EE;
constexpr uint16_t VEXA_AQC_PROG_TOPO_DEV_NVM = 0x06F2;
constexpr uint16_t VEXA_AQC_READ_TOPO_DEV_NVM = 0x06F3;

constexpr uint16_t VEXA_LINK_SPEED_UNKNOWN = 0x8000;
constexpr uint32_t VEXA_LINK_INFO_SIZE = 32;
constexpr uint32_t VEXA_LINK_INFO_SIZE_MAC3 = 56;
constexpr uint8_t VEXA_LINK_UP = 0x01;
constexpr uint8_t VEXA_MEDIA_AVAILABLE = 0x40;
// Bits 4 and 3 overlap neither the pause mask 0x03 nor the auto-link-update bit 0x20 of
// vexa_port.h, so one capability byte can carry all of them.
constexpr uint8_t VEXA_PHY_CAPS_INVALID_BIT = 0x10;
constexpr uint8_t VEXA_PHY_CAPS_AN_LINK_UP = 0x08;

int vexa_aq_get_fw_version(vexa_hw* hw);
int vexa_aq_manage_mac_read(vexa_hw* hw, void* buffer, uint16_t size);
int vexa_aq_manage_mac_write(vexa_hw* hw, const uint8_t* address, uint8_t port, uint8_t flags);
int vexa_aq_get_link_info(vexa_port_info* pi, bool enable_lse, vexa_link_status* link);
// vexa_set_fc seeds its configuration here from the active capability report, then changes only
// the pause and auto-link-update bits before calling vexa_aq_set_phy_cfg.
void vexa_copy_phy_caps_to_cfg(vexa_port_info* pi, const uint8_t* caps, vexa_aqc_set_phy_cfg_data* cfg);
int vexa_aq_set_phy_cfg(vexa_hw* hw, vexa_port_info* pi, vexa_aqc_set_phy_cfg_data* cfg);
int vexa_aq_restart_autoneg(vexa_port_info* pi, bool link_up);
int vexa_aq_set_event_mask(vexa_hw* hw, uint8_t port, uint16_t mask);
int vexa_aq_set_mac_loopback(vexa_hw* hw, bool enable);
// The caller fills the parameter bytes first: vexa_get_board_topo_mode puts the node type in byte
// 2 and zero in byte 3, then judges the returned part number and handle.
int vexa_aq_query_topo_node(vexa_hw* hw, const uint8_t* params, uint8_t* part_number, uint16_t* handle);
int vexa_aq_get_link_topo_pin(vexa_hw* hw, uint8_t* params, uint16_t* handle);
int vexa_search_topo_node(vexa_hw* hw, uint8_t node_type, uint8_t part_number, uint16_t* handle);
// Netlist nodes (node type, part number) the topology checks look for.
constexpr uint8_t VEXA_TOPO_NODE_GNSS = 11;
constexpr uint8_t VEXA_TOPO_PART_GNSS = 0x48;
constexpr uint8_t VEXA_TOPO_NODE_EXPANDER = 10;
constexpr uint8_t VEXA_TOPO_PART_EXPANDER = 0x47;
constexpr uint8_t VEXA_TOPO_NODE_CLOCK = 9;
// A part number identifies a node only together with its type: vexa_port.cpp looks for the same
// value 0x31 under node type 0x20.
constexpr uint8_t VEXA_TOPO_PART_CLOCK_A = 0x31;
constexpr uint8_t VEXA_TOPO_PART_CLOCK_B = 0x30;

// Each is true when the link topology holds such a node; the last two have no caller.
bool vexa_is_gnss_present(vexa_hw* hw);
bool vexa_is_expander_present(vexa_hw* hw);    // node type 10, part 0x47
bool vexa_is_clock_part_present(vexa_hw* hw);  // node type 9, part 0x31 or 0x30
int vexa_aq_set_port_id_led(vexa_port_info* pi, bool on);
int vexa_aq_sff_eeprom(vexa_hw* hw, uint16_t port, uint8_t i2c_address, uint16_t offset, uint8_t page, uint8_t bank,
                       uint8_t* data, uint16_t length, bool write);
int vexa_aq_prog_topo_dev_nvm(vexa_hw* hw, const uint8_t* params);
int vexa_aq_read_topo_dev_nvm(vexa_hw* hw, const uint8_t* params, uint32_t start, uint8_t* data, uint16_t length);

uint16_t vexa_phy_type_to_link_speed(uint64_t phy_type_low, uint64_t phy_type_high);
// This goes the opposite way to vexa_phy_type_to_link_speed; the speeds come last and by value,
// and the two mask halves are the outputs.
void vexa_link_speed_to_phy_types(uint64_t* phy_type_low, uint64_t* phy_type_high, uint16_t speeds);
uint32_t vexa_classify_media(uint8_t link_info, uint64_t phy_type_low, uint64_t phy_type_high);
