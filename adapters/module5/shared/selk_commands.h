// The admin commands of the 40-gigabit adapter that the module, the image code and the
// diagnostics call: each wrapper builds the descriptor, sends it through
// selk_osdep_send_aq_cmd and copies the answer fields out. Output arguments are written only
// on success unless a comment says otherwise; missing required arguments give -5.
#pragma once

#include <cstdint>

#include "selk_type.h"

// ---- Opcodes -----------------------------------------------------------------------------------
constexpr uint16_t SELK_AQC_GET_VERSION = 0x0001;
constexpr uint16_t SELK_AQC_QUEUE_SHUTDOWN = 0x0003;
constexpr uint16_t SELK_AQC_SET_PF_CONTEXT = 0x0004;
constexpr uint16_t SELK_AQC_REQUEST_RESOURCE = 0x0008;
constexpr uint16_t SELK_AQC_RELEASE_RESOURCE = 0x0009;
constexpr uint16_t SELK_AQC_LIST_FUNC_CAPS = 0x000A;
constexpr uint16_t SELK_AQC_LIST_DEV_CAPS = 0x000B;
constexpr uint16_t SELK_AQC_MAC_ADDRESS_READ = 0x0107;
constexpr uint16_t SELK_AQC_CLEAR_PXE_MODE = 0x0110;
constexpr uint16_t SELK_AQC_GET_SWITCH_CONFIG = 0x0200;
constexpr uint16_t SELK_AQC_SET_PORT_PARAMETERS = 0x0203;
constexpr uint16_t SELK_AQC_RX_CTL_READ = 0x0206;
constexpr uint16_t SELK_AQC_RX_CTL_WRITE = 0x0207;
constexpr uint16_t SELK_AQC_ADD_VSI = 0x0210;
constexpr uint16_t SELK_AQC_UPDATE_VSI = 0x0211;
constexpr uint16_t SELK_AQC_GET_VSI = 0x0212;
constexpr uint16_t SELK_AQC_ADD_VEB = 0x0230;
constexpr uint16_t SELK_AQC_GET_VEB_PARAMETERS = 0x0232;
constexpr uint16_t SELK_AQC_DELETE_ELEMENT = 0x0243;
constexpr uint16_t SELK_AQC_ADD_MAC_VLAN = 0x0250;
constexpr uint16_t SELK_AQC_REMOVE_MAC_VLAN = 0x0251;
constexpr uint16_t SELK_AQC_SET_VSI_PROMISCUOUS = 0x0254;
constexpr uint16_t SELK_AQC_ADD_CLOUD_FILTERS = 0x025C;
constexpr uint16_t SELK_AQC_REMOVE_CLOUD_FILTERS = 0x025D;
constexpr uint16_t SELK_AQC_SET_PHY_CONFIG = 0x0601;
constexpr uint16_t SELK_AQC_SET_MAC_CONFIG = 0x0603;
constexpr uint16_t SELK_AQC_SET_PHY_INT_MASK = 0x0613;
constexpr uint16_t SELK_AQC_SET_LOOPBACK_MODE = 0x0618;
constexpr uint16_t SELK_AQC_SET_PHY_DEBUG = 0x0622;
constexpr uint16_t SELK_AQC_SET_PHY_REGISTER = 0x0628;
constexpr uint16_t SELK_AQC_GET_PHY_REGISTER = 0x0629;
constexpr uint16_t SELK_AQC_ALTERNATE_WRITE = 0x0900;
constexpr uint16_t SELK_AQC_ALTERNATE_WRITE_INDIRECT = 0x0901;
constexpr uint16_t SELK_AQC_ALTERNATE_READ = 0x0902;
constexpr uint16_t SELK_AQC_ALTERNATE_READ_INDIRECT = 0x0903;
constexpr uint16_t SELK_AQC_ALTERNATE_WRITE_DONE = 0x0904;
constexpr uint16_t SELK_AQC_STOP_LLDP = 0x0A05;
constexpr uint16_t SELK_AQC_ADD_UDP_TUNNEL = 0x0B00;
constexpr uint16_t SELK_AQC_DEL_UDP_TUNNEL = 0x0B01;
constexpr uint16_t SELK_AQC_SET_RSS_KEY = 0x0B02;
constexpr uint16_t SELK_AQC_SET_RSS_LUT = 0x0B03;
constexpr uint16_t SELK_AQC_GET_RSS_KEY = 0x0B04;
constexpr uint16_t SELK_AQC_GET_RSS_LUT = 0x0B05;
constexpr uint16_t SELK_AQC_DEBUG_READ_REG = 0xFF03;
constexpr uint16_t SELK_AQC_DEBUG_WRITE_REG = 0xFF04;
constexpr uint16_t SELK_AQC_DEBUG_DUMP = 0xFF08;

// ---- Records of the switch commands ------------------------------------------------------------
constexpr uint32_t SELK_VSI_PROPERTIES_SIZE = 128;
struct selk_vsi_context {
    uint16_t seid;
    uint16_t uplink_seid;
    uint16_t vsi_number;
    uint16_t vsis_allocated;
    uint16_t vsis_unallocated;
    uint16_t flags;
    uint8_t pf_num;
    uint8_t vf_num;
    uint8_t connection_type;
    uint8_t info[SELK_VSI_PROPERTIES_SIZE];  // read and written by the firmware unchanged
};

// MAC/VLAN filter element (16 bytes).
constexpr uint16_t SELK_MACVLAN_FLAG_SHARED_MAC = 0x0010;
struct selk_macvlan_element {
    uint8_t mac_addr[6];
    uint16_t vlan_tag;
    uint16_t flags;
    uint16_t queue_number;
    uint8_t reserved[4];
};
static_assert(sizeof(selk_macvlan_element) == 16, "a MAC/VLAN element is 16 bytes");

// Cloud filter element (64 bytes): only the flags word and the tenant id are touched.
constexpr uint32_t SELK_CLOUD_FILTER_SIZE = 64;
constexpr uint32_t SELK_CLOUD_FILTER_FLAGS_AT = 30;  // bits 12:9 tunnel type
constexpr uint32_t SELK_CLOUD_FILTER_TENANT_AT = 32;
struct selk_cloud_filter_element {
    uint8_t bytes[SELK_CLOUD_FILTER_SIZE];
};

// ---- Wrappers ---------------------------------------------------------------------------------
// 0x0001: each output optional; API 1.1 on firmware 4.2 or later is reported as 1.2.
selk_status selk_aq_get_firmware_version(selk_hw* hw, uint16_t* fw_major, uint16_t* fw_minor, uint32_t* fw_build,
                                         uint16_t* api_major, uint16_t* api_minor, selk_asq_cmd_details* details);
selk_status selk_aq_set_pf_context(selk_hw* hw, uint8_t pf_id, selk_asq_cmd_details* details);
// 0x0107: 24-byte buffer (LAN MAC at 0, port MAC at 12); flags 0x10 LAN valid, 0x40 port valid.
constexpr uint16_t SELK_MAC_ADDR_LAN_VALID = 0x10;
constexpr uint16_t SELK_MAC_ADDR_PORT_VALID = 0x40;
constexpr uint16_t SELK_MAC_ADDR_READ_SIZE = 24;
selk_status selk_aq_mac_address_read(selk_hw* hw, uint16_t* flags, void* buffer24, selk_asq_cmd_details* details);
selk_status selk_get_mac_addr(selk_hw* hw, uint8_t* mac);
selk_status selk_get_port_mac_addr(selk_hw* hw, uint8_t* mac);
selk_status selk_aq_clear_pxe_mode(selk_hw* hw, selk_asq_cmd_details* details);
void selk_clear_pxe_mode(selk_hw* hw);
// 0x0200: start_seid is written back even on failure.
selk_status selk_aq_get_switch_config(selk_hw* hw, void* buffer, uint16_t size, uint16_t* start_seid,
                                      selk_asq_cmd_details* details);
selk_status selk_aq_set_port_parameters(selk_hw* hw, uint16_t bad_frame_vsi, bool save_bad, bool pad_short,
                                        bool double_vlan, selk_asq_cmd_details* details);
selk_status selk_aq_rx_ctl_read_register(selk_hw* hw, uint32_t address, uint32_t* value, selk_asq_cmd_details* details);
selk_status selk_aq_rx_ctl_write_register(selk_hw* hw, uint32_t address, uint32_t value, selk_asq_cmd_details* details);
selk_status selk_aq_add_vsi(selk_hw* hw, selk_vsi_context* vsi, selk_asq_cmd_details* details);
selk_status selk_aq_update_vsi_params(selk_hw* hw, selk_vsi_context* vsi, selk_asq_cmd_details* details);
selk_status selk_aq_get_vsi_params(selk_hw* hw, selk_vsi_context* vsi, selk_asq_cmd_details* details);
selk_status selk_aq_add_veb(selk_hw* hw, uint16_t uplink_seid, uint16_t downlink_seid, uint8_t enabled_tc,
                            bool default_port, uint16_t* veb_seid, bool enable_stats, selk_asq_cmd_details* details);
selk_status selk_aq_get_veb_parameters(selk_hw* hw, uint16_t veb_seid, uint16_t* switch_id, bool* floating,
                                       uint16_t* stat_index, uint16_t* vebs_used, uint16_t* vebs_free,
                                       selk_asq_cmd_details* details);
selk_status selk_aq_delete_element(selk_hw* hw, uint16_t seid, selk_asq_cmd_details* details);
selk_status selk_aq_add_mac_vlan_filters(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements, uint16_t count,
                                         selk_asq_cmd_details* details);
selk_status selk_aq_remove_mac_vlan_filters(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements,
                                            uint16_t count, selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_unicast_promiscuous(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details,
                                                bool rx_only);
selk_status selk_aq_set_vsi_multicast_promiscuous(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_broadcast(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details);
// Before sending, the tenant id of every element of tunnel type 2 is shifted left by 8 bits.
void selk_fix_up_tenant_ids(selk_cloud_filter_element* filters, uint8_t count);
selk_status selk_aq_add_cloud_filters(selk_hw* hw, uint16_t seid, selk_cloud_filter_element* filters, uint8_t count);
selk_status selk_aq_remove_cloud_filters(selk_hw* hw, uint16_t seid, selk_cloud_filter_element* filters, uint8_t count);
selk_status selk_aq_set_phy_config(selk_hw* hw, const uint8_t* config16, selk_asq_cmd_details* details);
selk_status selk_aq_set_mac_config(selk_hw* hw, uint16_t max_frame, bool crc_enable, uint16_t pacing, bool drop_mode,
                                   selk_asq_cmd_details* details);
selk_status selk_aq_set_phy_int_mask(selk_hw* hw, uint16_t mask, selk_asq_cmd_details* details);
selk_status selk_aq_set_loopback_mode(selk_hw* hw, uint8_t mode, uint8_t type, uint8_t speed,
                                      selk_asq_cmd_details* details);
selk_status selk_aq_set_phy_debug(selk_hw* hw, uint8_t cmd_flags, selk_asq_cmd_details* details);
selk_status selk_aq_set_phy_register(selk_hw* hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg_addr, uint32_t value,
                                     selk_asq_cmd_details* details);
selk_status selk_aq_get_phy_register(selk_hw* hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg_addr, uint32_t* value,
                                     selk_asq_cmd_details* details);
selk_status selk_aq_alternate_write(selk_hw* hw, uint32_t addr0, uint32_t value0, uint32_t addr1, uint32_t value1,
                                    selk_asq_cmd_details* details);
selk_status selk_aq_alternate_write_indirect(selk_hw* hw, uint32_t address, uint32_t dword_count, void* data);
selk_status selk_aq_alternate_read(selk_hw* hw, uint32_t addr0, uint32_t* value0, uint32_t addr1, uint32_t* value1);
selk_status selk_aq_alternate_read_indirect(selk_hw* hw, uint32_t address, uint32_t dword_count, void* data);
selk_status selk_aq_alternate_write_done(selk_hw* hw, uint8_t bios_mode, bool* reset_needed);
selk_status selk_aq_stop_lldp(selk_hw* hw, bool shutdown_agent, bool persist, selk_asq_cmd_details* details);
selk_status selk_aq_add_udp_tunnel(selk_hw* hw, uint16_t udp_port, uint8_t protocol_index, uint8_t* filter_index,
                                   selk_asq_cmd_details* details);
selk_status selk_aq_del_udp_tunnel(selk_hw* hw, uint8_t index, selk_asq_cmd_details* details);
constexpr uint16_t SELK_RSS_KEY_SIZE = 52;  // 40-byte standard key and 12-byte extended hash key
selk_status selk_aq_get_set_rss_key(selk_hw* hw, uint16_t vsi_id, uint8_t* key52, bool set);
selk_status selk_aq_get_set_rss_lut(selk_hw* hw, uint16_t vsi_id, bool pf_lut, uint8_t* lut, uint16_t size, bool set);
selk_status selk_aq_set_rss_key(selk_hw* hw, uint16_t vsi_id, uint8_t* key52, selk_asq_cmd_details* details);
selk_status selk_aq_set_rss_lut(selk_hw* hw, uint16_t vsi_id, bool pf_lut, uint8_t* lut, uint16_t size,
                                selk_asq_cmd_details* details);
selk_status selk_aq_get_rss_key(selk_hw* hw, uint16_t vsi_id, uint8_t* key52);
selk_status selk_aq_get_rss_lut(selk_hw* hw, uint16_t vsi_id, bool pf_lut, uint8_t* lut, uint16_t size);
// 0xFF03: value = (u32 at 24 << 32) | u32 at 28.
selk_status selk_aq_debug_read_register(selk_hw* hw, uint32_t address, uint64_t* value, selk_asq_cmd_details* details);
selk_status selk_aq_debug_write_register(selk_hw* hw, uint32_t address, uint64_t value, selk_asq_cmd_details* details);
// 0xFF08: size 0 or no buffer: -5. The returned length is clamped to `size` (the firmware's
// datalen is outside input); next table and next index are optional.
selk_status selk_aq_debug_dump(selk_hw* hw, uint8_t cluster, uint8_t table, uint32_t start_index, uint16_t size,
                               void* buffer, uint16_t* size_out, uint8_t* next_table, uint32_t* next_index,
                               selk_asq_cmd_details* details);
