// The receive filters of a 10-gigabit function: the receive-address table with its pool
// bits, the multicast and unicast hash tables, the VLAN filter table with its pool-to-VLAN
// slots, anti-spoofing, the per-pool transmit flush, and the station, SAN MAC and
// world-wide-name addresses stored in the EEPROM.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Offers the filter operations as free functions on a caller's parvox_hw, whose counters and table
// copies carry the state from one call to the next. Addresses are passed as six bytes, first byte
// first. This value, given as the pool to parvox_clear_vmdq_generic, takes an entry out of every
// pool at once.
constexpr uint32_t PARVOX_CLEAR_VMDQ_ALL = 0xFFFFFFFF;

int parvox_get_mac_addr_generic(parvox_hw* hw, uint8_t* addr);
int parvox_validate_mac_addr(const uint8_t* addr);
int parvox_set_rar_generic(parvox_hw* hw, uint32_t index, const uint8_t* addr, uint32_t pool, uint32_t enable);
int parvox_clear_rar_generic(parvox_hw* hw, uint32_t index);
int parvox_init_rx_addrs_generic(parvox_hw* hw);
void parvox_add_uc_addr(parvox_hw* hw, const uint8_t* addr, uint32_t pool);
// The iterator is called count times and returns an address each time, writing its pool through
// the last argument; the multicast update ignores that pool.
int parvox_update_uc_addr_list_generic(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next);
// Returns the entry index on success, so 0 is a valid entry and errors are negative.
int parvox_insert_mac_addr_generic(parvox_hw* hw, const uint8_t* addr, uint32_t pool);

uint32_t parvox_mta_vector(parvox_hw* hw, const uint8_t* addr);
void parvox_set_mta(parvox_hw* hw, const uint8_t* addr);
int parvox_update_mc_addr_list_generic(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next,
                                       bool clear);
int parvox_enable_mc_generic(parvox_hw* hw);
int parvox_disable_mc_generic(parvox_hw* hw);

int parvox_set_vmdq_generic(parvox_hw* hw, uint32_t rar, uint32_t pool);
int parvox_clear_vmdq_generic(parvox_hw* hw, uint32_t rar, uint32_t pool);
int parvox_set_vmdq_san_mac_generic(parvox_hw* hw, uint32_t pool);
int parvox_init_uta_tables_generic(parvox_hw* hw);

int parvox_find_vlvf_slot(parvox_hw* hw, uint32_t vlan, bool bypass);
// vfta_change is both input and output: it is set to 0 when the VFTA bit must stay for other
// pools, so the caller has to test it again afterwards.
int parvox_set_vlvf_generic(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, uint32_t* vfta_change,
                            uint32_t new_vfta, bool bypass);
int parvox_set_vfta_generic(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, bool bypass);
int parvox_clear_vfta_generic(parvox_hw* hw);
void parvox_set_mac_anti_spoofing(parvox_hw* hw, bool enable, uint32_t pool);
void parvox_set_vlan_anti_spoofing(parvox_hw* hw, bool enable, uint32_t pool);
int parvox_flush_pool_tx_queues_generic(parvox_hw* hw, uint32_t pool);

int parvox_get_san_mac_addr_offset(parvox_hw* hw, uint16_t* pointer);
int parvox_get_san_mac_addr_generic(parvox_hw* hw, uint8_t* addr);
int parvox_set_san_mac_addr_generic(parvox_hw* hw, const uint8_t* addr);
int parvox_get_wwn_prefix_generic(parvox_hw* hw, uint16_t* node, uint16_t* port);
