// The virtual functions of gqn and gqai (shared MAC types 39 and 40): no PHY, no NVM; the
// MAC address, multicast list, VLAN, maximum frame and promiscuous mode are asked of the
// physical function's driver through the mailbox.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// Message word 0.
constexpr uint32_t GEMLO_VT_MSGTYPE_MASK = 0x0000FFFF;
constexpr uint32_t GEMLO_VT_MSGINFO_SHIFT = 16;
constexpr uint32_t GEMLO_VT_MSGINFO_MASK = 0x00FF0000;
constexpr uint32_t GEMLO_VT_MSGTYPE_CTS = 0x20000000;  // the physical function is ready
constexpr uint32_t GEMLO_VT_MSGTYPE_NACK = 0x40000000;
constexpr uint32_t GEMLO_VT_MSGTYPE_ACK = 0x80000000;
// Message types.
constexpr uint32_t GEMLO_VF_RESET = 0x01;
constexpr uint32_t GEMLO_VF_SET_MAC_ADDR = 0x02;
constexpr uint32_t GEMLO_VF_SET_MULTICAST = 0x03;
constexpr uint32_t GEMLO_VF_SET_VLAN = 0x04;
constexpr uint32_t GEMLO_VF_SET_LPE = 0x05;
constexpr uint32_t GEMLO_VF_SET_PROMISC = 0x06;
constexpr uint32_t GEMLO_VF_SET_VLAN_ADD = 0x00010000;
constexpr uint32_t GEMLO_VF_MULTICAST_MAX = 30;
constexpr uint32_t GEMLO_VF_RESET_POLLS = 200;
constexpr uint32_t GEMLO_VF_MBX_POLL_COUNT = 2000;
// What the bus-information routine reports for a virtual function.
constexpr uint32_t GEMLO_BUS_VF_KIND = 4;
constexpr uint32_t GEMLO_BUS_VF_SPEED_CODE = 6;

void gemlo_init_function_pointers_vf(gemlo_hw* hw);
int32_t gemlo_init_mac_params_vf(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_vf(gemlo_hw* hw);
int32_t gemlo_init_phy_params_vf(gemlo_hw* hw);
int32_t gemlo_vf_acquire_refused(gemlo_hw* hw);
void gemlo_vf_release_nothing(gemlo_hw* hw);
int32_t gemlo_setup_link_vf(gemlo_hw* hw);
int32_t gemlo_get_bus_info_pcie_vf(gemlo_hw* hw);
int32_t gemlo_get_link_up_info_vf(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_check_for_link_vf(gemlo_hw* hw);
int32_t gemlo_reset_hw_vf(gemlo_hw* hw);
int32_t gemlo_init_hw_vf(gemlo_hw* hw);
// Asks for the address (the index is ignored). A failed exchange is returned; a refused
// address restores the permanent one and is returned as -5.
int32_t gemlo_vf_set_mac_address(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
int32_t gemlo_vf_restore_mac_address(gemlo_hw* hw);
void gemlo_update_mc_addr_list_vf(gemlo_hw* hw, const uint8_t* list, uint32_t count);
uint32_t gemlo_hash_mc_addr_vf(gemlo_hw* hw, const uint8_t* addr);
// Sends `count` words and reads the reply into a scratch buffer; a failure is logged and
// returned.
int32_t gemlo_vf_send_and_read_reply(gemlo_hw* hw, uint32_t* msg, uint16_t count);
int32_t gemlo_vf_set_vlan(gemlo_hw* hw, uint16_t vid, bool add);
int32_t gemlo_vf_set_max_frame(gemlo_hw* hw, uint16_t size);
int32_t gemlo_vf_set_promisc(gemlo_hw* hw, uint32_t mode);
