// Firmware logging commands: support probe, configuration, log events and log data; and the
// firmware's internal-data command that the debug dump reads.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_FWLOG_SET = 0xFF30;
constexpr uint16_t VEXA_AQC_FWLOG_REGISTER = 0xFF31;
constexpr uint16_t VEXA_AQC_FWLOG_GET = 0xFF32;
constexpr uint16_t VEXA_AQC_FWLOG_GET_DATA = 0xFF34;
constexpr uint16_t VEXA_AQC_FWLOG_CLEAR = 0xFF35;
constexpr uint32_t VEXA_FWLOG_QUERY_BUFFER = 4096;

void vexa_fwlog_probe(vexa_hw* hw);
bool vexa_fwlog_is_supported(const vexa_hw* hw);
bool vexa_fwlog_supported(const vexa_hw* hw);
bool vexa_fwlog_check_cfg(vexa_hw* hw, const vexa_fwlog_cfg* cfg);
bool vexa_fwlog_check_entries(vexa_hw* hw, const vexa_fwlog_module_entry* entries, uint16_t count);
int vexa_fwlog_set(vexa_hw* hw, const vexa_fwlog_cfg* cfg);
int vexa_fwlog_keep_cfg(vexa_hw* hw, const vexa_fwlog_cfg* cfg);
int vexa_fwlog_set_module_levels(vexa_hw* hw, const vexa_fwlog_module_entry* entries, uint16_t count);
int vexa_fwlog_get(vexa_hw* hw, vexa_fwlog_cfg* cfg);
int vexa_fwlog_register(vexa_hw* hw);
int vexa_fwlog_unregister(vexa_hw* hw);
int vexa_fwlog_get_logs(vexa_hw* hw, uint8_t selector, void* buffer, uint16_t* length, bool* more);
int vexa_fwlog_clear(vexa_hw* hw, uint8_t selector);
int vexa_fwlog_send_cfg_cmd(vexa_hw* hw, const vexa_fwlog_module_entry* entries, uint16_t count, uint16_t options,
                            uint16_t resolution);
int vexa_fwlog_query_cfg_cmd(vexa_hw* hw, vexa_fwlog_cfg* cfg);

// ---- Firmware internal data (the debug dump) -------------------------------------------------
constexpr uint16_t VEXA_AQC_DEBUG_DUMP_INTERNALS = 0xFF08;
// One piece of (cluster, table, start index) into the buffer: the returned size and where the
// next piece starts. -1 without a buffer or with a zero size.
int vexa_aq_debug_dump_internals(vexa_hw* hw, uint16_t cluster_id, uint16_t table_id, uint32_t start, void* buffer,
                                 uint16_t buffer_size, uint16_t* returned_size, uint16_t* next_cluster,
                                 uint16_t* next_table, uint32_t* next_index);
