// The firmware's internal debug dump of Tqk and Vqh, one chunk per command: the firmware
// fills the buffer with lines of (cluster, table) from the start index and names where the
// next chunk starts.
#pragma once

#include <cstdint>

#include "parvox_aci.h"

constexpr uint16_t PARVOX_ACI_OPC_GET_DEBUG_DUMP = 0xFF08;
// The next table and cluster of the last chunk of a cluster, and the next index of the
// last chunk of a table.
constexpr uint16_t PARVOX_DEBUG_DUMP_END_TABLE = 0xFFFF;
constexpr uint16_t PARVOX_DEBUG_DUMP_END_CLUSTER = 0xFFFF;
constexpr uint32_t PARVOX_DEBUG_DUMP_END_INDEX = 0xFFFFFFFF;

// One chunk into `buffer` (`length` bytes). The outputs are optional; `returned` is the
// answer's length. An answer longer than the buffer is refused (PARVOX_ERR_FW_RESP_INVALID);
// a missing buffer or a length of 0 gives PARVOX_ERR_PARAM.
int parvox_aci_get_debug_dump(parvox_hw* hw, uint16_t cluster, uint16_t table, uint32_t start, void* buffer,
                              uint16_t length, uint16_t* returned, uint16_t* next_cluster, uint16_t* next_table,
                              uint32_t* next_index);
