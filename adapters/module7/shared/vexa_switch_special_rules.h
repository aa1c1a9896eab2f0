// Promiscuous and default-VSI rules of the 100-gigabit switch, kept by the filter bookkeeping
// like any other rule: a VSI's promiscuous bits are the rules of the promiscuous recipe (3), or
// of the promiscuous VLAN recipe (9) for a VLAN, that forward to it; the default VSI of a port
// is the one rule of recipe 5.
#pragma once

#include <cstdint>

#include "vexa_switch_filters.h"
#include "vexa_type.h"

// Promiscuous bits.
constexpr uint32_t VEXA_PROMISC_UCAST_RX = 0x001;
constexpr uint32_t VEXA_PROMISC_UCAST_TX = 0x002;
constexpr uint32_t VEXA_PROMISC_MCAST_RX = 0x004;
constexpr uint32_t VEXA_PROMISC_MCAST_TX = 0x008;
constexpr uint32_t VEXA_PROMISC_BCAST_RX = 0x010;
constexpr uint32_t VEXA_PROMISC_BCAST_TX = 0x020;
constexpr uint32_t VEXA_PROMISC_VLAN_RX = 0x040;
constexpr uint32_t VEXA_PROMISC_VLAN_TX = 0x080;
constexpr uint32_t VEXA_PROMISC_UCAST_RX_LB = 0x100;  // unicast from the VSI to the LAN only
constexpr uint32_t VEXA_PROMISC_ALL = 0x1FF;

// The promiscuous bits a rule carries.
uint32_t vexa_promisc_bits_of_rule(const vexa_fltr_info* filter);

// The bits of the VSI's rules of the promiscuous (get) or promiscuous VLAN (read) recipe; the
// VLAN id out is set to 0. -1 for an invalid handle or a null output.
int vexa_get_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan);
int vexa_get_vsi_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan, uint8_t lport);
int vexa_read_vsi_vlan_promisc(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan);
int vexa_read_vsi_vlan_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan, uint8_t lport);
// Adds one rule per bit of the mask (both VLAN bits: on the promiscuous VLAN recipe for the
// VLAN); the rules added for lower bits stay when a later one fails.
int vexa_set_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan);
int vexa_set_vsi_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan, uint8_t lport);
// Removes the VSI's rules whose bits all lie inside the mask.
int vexa_clear_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan);
int vexa_clear_vsi_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan, uint8_t lport);
// Uninstalls each element of the list from the recipe; the first failure ends it.
int vexa_remove_promisc_list(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, vexa_list_node* list);

// Sets (remove clear) or clears the promiscuous bits of the mask for every VLAN of the VSI's
// VLAN rules (in double VLAN mode only those with a TPID); a VLAN that has the bits already is
// no failure.
int vexa_apply_vlan_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, bool remove);
int vexa_apply_vlan_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t mask, bool remove, uint8_t lport);

// Makes the VSI the port's default VSI for the direction (set) or takes it back.
int vexa_cfg_dflt_vsi(vexa_hw* hw, vexa_port_info* port, uint16_t handle, bool set, uint16_t direction);
// Whether a rule of the port's default-VSI recipe belongs to the VSI; `any` becomes 1 when the
// recipe holds a rule at all.
bool vexa_is_default_vsi(vexa_hw* hw, vexa_port_info* port, uint16_t handle, uint8_t* any);
