// The five register maps of the 10-gigabit generations and the device-id table that chooses
// a MAC type and a map for a PCI device id. Both are data; `parvox_set_mac_type` reads them.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Map numbers as the generations use them (1 tqa/tqb, 2 Tqd, 3 Tqe, 4 TQF_x, 5 TQF_a/Tqk/Vqh).
constexpr uint32_t PARVOX_REGISTER_MAP_COUNT = 5;
const parvox_register_map* parvox_register_map_number(uint32_t number);

struct parvox_device_id_entry {
    uint16_t device_id;
    parvox_mac_type mac_type;
    uint8_t map_number;
};
// The row of a device id, or nullptr for an id no generation has.
const parvox_device_id_entry* parvox_find_device_id(uint16_t device_id);
// The whole table, for the tests and the simulated adapter's checks.
const parvox_device_id_entry* parvox_device_id_table(uint32_t* count);
