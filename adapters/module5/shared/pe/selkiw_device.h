// The protocol engine's device record: its initialisation (tables, doorbell check, the
// statistics object), the statistics counters read from the engine's registers, the fixed
// register defaults, and the control-path operation tables.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

selkiw_status selkiw_device_init(selkiw_sc_dev* dev, const selkiw_device_init_info* info);
selkiw_status selkiw_device_init_pestat(selkiw_dev_pestat* stats);
void selkiw_set_pe_register_defaults(selkiw_sc_dev* dev);

extern const selkiw_cqp_misc_ops selkiw_cqp_misc_ops_table;
extern const selkiw_hmc_ops selkiw_hmc_ops_table;
