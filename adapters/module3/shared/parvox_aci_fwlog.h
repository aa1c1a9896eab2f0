// The firmware log of Tqk and Vqh: the configuration with its checks and its copy in the
// hardware record, the event registration, fetching and clearing the log data.
// (The configuration query and the support detection at bring-up are in
// parvox_aci_services.h.)
#pragma once

#include <cstdint>

#include "parvox_aci_services.h"

constexpr uint16_t PARVOX_ACI_OPC_FWLOG_SET_CFG = 0xFF30;
constexpr uint16_t PARVOX_ACI_OPC_FWLOG_REGISTER = 0xFF31;
constexpr uint16_t PARVOX_ACI_OPC_FWLOG_EVENT = 0xFF33;  // the firmware's log event
constexpr uint16_t PARVOX_ACI_OPC_FWLOG_READ = 0xFF34;
constexpr uint16_t PARVOX_ACI_OPC_FWLOG_CLEAR = 0xFF35;

constexpr uint16_t PARVOX_FWLOG_MAX_MODULE_ID = 31;
constexpr uint8_t PARVOX_FWLOG_MAX_LEVEL = 4;
constexpr uint8_t PARVOX_FWLOG_MIN_RESOLUTION = 1;
constexpr uint8_t PARVOX_FWLOG_MAX_RESOLUTION = 128;

bool parvox_fwlog_valid_module_entries(const parvox_fwlog_module_entry* entries, uint16_t count);
bool parvox_fwlog_valid_cfg(const parvox_fwlog_cfg* cfg);
// Keeps `cfg` as the record's copy without sending it; PARVOX_ERR_PARAM when invalid.
int parvox_fwlog_store_cfg(parvox_hw* hw, const parvox_fwlog_cfg* cfg);
int parvox_aci_fwlog_set_cfg(parvox_hw* hw, const parvox_fwlog_module_entry* entries, uint16_t count, uint16_t options,
                             uint16_t log_resolution);

// Each of these first answers PARVOX_ERR_NOT_SUPPORTED when the firmware did not answer the
// configuration query at bring-up. The record's copy changes only after a successful command.
int parvox_fwlog_set(parvox_hw* hw, const parvox_fwlog_cfg* cfg);
int parvox_fwlog_get(parvox_hw* hw, parvox_fwlog_cfg* cfg);
int parvox_fwlog_update_modules(parvox_hw* hw, const parvox_fwlog_module_entry* entries, uint16_t count);
int parvox_fwlog_register(parvox_hw* hw);
int parvox_fwlog_unregister(parvox_hw* hw);
// Log data into `buffer` (at most *length bytes); *length becomes the bytes the firmware
// gave, `last` (optional) whether it was the last buffer. An answer longer than the buffer is
// refused (PARVOX_ERR_FW_RESP_INVALID).
int parvox_aci_fwlog_read(parvox_hw* hw, bool flag, uint8_t* buffer, uint16_t* length, bool* last);
int parvox_fwlog_acquire(parvox_hw* hw, bool flag, uint8_t* buffer, uint16_t* length, bool* last);
int parvox_fwlog_clear(parvox_hw* hw, bool flag);
