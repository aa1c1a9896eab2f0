// Firmware logging commands.
#include "vexa_fwlog.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {
// Configures firmware logging through admin queue commands and keeps the last known configuration
// in hw->fwlog_cfg. vexa_fwlog_probe has to run first, since most of the public calls refuse to
// work until it has set hw->fwlog_supported. Setters check their input, pack it into a descriptor
// and a buffer of four bytes per module, and update the kept copy only after the firmware accepted
// the command. Reading goes the other way, from descriptor and buffer into a configuration that
// replaces the kept one. Options are translated between driver bits and descriptor flags in both
// directions, but the registered state is only read back, as it is changed by a command of its
// own.
uint8_t _vexa_fwlog_cmd_flags(uint16_t options) {
    uint8_t flags = 0x08;
    if (options & VEXA_FWLOG_OPT_ARQ_ENA)
        flags |= 0x02;
    if (options & VEXA_FWLOG_OPT_UART_ENA)
        flags |= 0x01;
    if (options & VEXA_FWLOG_OPT_OPTION4)
        flags |= 0x10;
    return flags;
}

// Reverse of the packing above, with 0x04 in addition: flags 0x07 give ARQ, UART and registered.
// Bits without an option here, such as the 0x08 that is set on sending, are dropped.
uint16_t _vexa_fwlog_options(uint8_t flags) {
    uint16_t options = 0;
    if (flags & 0x02)
        options |= VEXA_FWLOG_OPT_ARQ_ENA;
    if (flags & 0x01)
        options |= VEXA_FWLOG_OPT_UART_ENA;
    if (flags & 0x04)
        options |= VEXA_FWLOG_OPT_IS_REGISTERED;
    if (flags & 0x10)
        options |= VEXA_FWLOG_OPT_OPTION4;
    return options;
}

// For commands whose one argument is the byte at descriptor offset 16 and which have no data
// buffer.
int _vexa_fwlog_simple(vexa_hw* hw, uint16_t opcode, uint8_t byte16) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    vexa_desc_put8(&desc, 16, byte16);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}
}  // namespace

// Uses the raw query because vexa_fwlog_get refuses to run while the flag is 0. Any failure, even
// a failed allocation, counts as not supported. The configuration that was read is thrown away, so
// hw->fwlog_cfg is not filled by this.
void vexa_fwlog_probe(vexa_hw* hw) {
    hw->fwlog_supported = 0;
    vexa_fwlog_cfg cfg = {};
    const int status = vexa_fwlog_query_cfg_cmd(hw, &cfg);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "vexa_fwlog_get failed, FW logging is not supported on this version of FW, status %d\n", status);
        return;
    }
    hw->fwlog_supported = 1;
}

bool vexa_fwlog_is_supported(const vexa_hw* hw) { return hw->fwlog_supported != 0; }
bool vexa_fwlog_supported(const vexa_hw* hw) { return hw->fwlog_supported != 0; }

// Stops at the first bad entry and traces which limit it broke. It does not limit `count` from
// above; callers that take a count from outside do so themselves.
bool vexa_fwlog_check_entries(vexa_hw* hw, const vexa_fwlog_module_entry* entries, uint16_t count) {
    if (entries == nullptr) {
        vexa_trace(hw, "Null vexa_fwlog_module_entry array\n");
        return false;
    }
    if (count == 0) {
        vexa_trace(hw, "num_entries must be non-zero\n");
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (entries[i].module_id > VEXA_FWLOG_MAX_MODULE_ID) {
            vexa_trace(hw, "Invalid module_id %u, max valid module_id is %u\n", entries[i].module_id,
                       VEXA_FWLOG_MAX_MODULE_ID);
            return false;
        }
        if (entries[i].log_level > VEXA_FWLOG_MAX_LEVEL) {
            vexa_trace(hw, "Invalid log_level %u, max valid log_level is %u\n", entries[i].log_level,
                       VEXA_FWLOG_MAX_LEVEL);
            return false;
        }
    }
    return true;
}

// Both resolution limits are allowed values. The whole module array is checked, so a caller that
// wants to change a few modules must still fill in the others or use vexa_fwlog_set_module_levels.
bool vexa_fwlog_check_cfg(vexa_hw* hw, const vexa_fwlog_cfg* cfg) {
    if (cfg == nullptr) {
        vexa_trace(hw, "Null vexa_fwlog_cfg\n");
        return false;
    }
    if (cfg->log_resolution < VEXA_FWLOG_MIN_RESOLUTION || cfg->log_resolution > VEXA_FWLOG_MAX_RESOLUTION) {
        vexa_trace(hw, "Unsupported log_resolution %u, must be between %u and %u\n", cfg->log_resolution,
                   VEXA_FWLOG_MIN_RESOLUTION, VEXA_FWLOG_MAX_RESOLUTION);
        return false;
    }
    return vexa_fwlog_check_entries(hw, cfg->module_entries, VEXA_FWLOG_MODULE_COUNT);
}

int vexa_fwlog_send_cfg_cmd(vexa_hw* hw, const vexa_fwlog_module_entry* entries, uint16_t count, uint16_t options,
                            uint16_t resolution) {
    // At most one entry per firmware module: a larger count would not fit the 16-bit data
    // length that the descriptor carries for the buffer.
    if (entries == nullptr || count == 0 || count > VEXA_FWLOG_MODULE_COUNT) {
        return VEXA_ERR_PARAM;
    }
    const uint16_t size = (uint16_t)(4u * count);
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    // Entries lie four bytes apart, with a little-endian module id followed by the level: entry 2
    // has its id in bytes 8 and 9 and its level in byte 10.
    for (uint16_t i = 0; i < count; ++i) {
        vexa_put_le16(buf + 4 * i, entries[i].module_id);
        buf[4 * i + 2] = entries[i].log_level;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_FWLOG_SET);
    // Marks the buffer as input for the firmware. The query leaves this flag out, since there the
    // firmware fills the buffer.
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put8(&desc, 16, _vexa_fwlog_cmd_flags(options));
    vexa_desc_put16(&desc, 20, resolution);
    vexa_desc_put16(&desc, 22, count);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, size, nullptr);
    vexa_heap_free(hw, buf);
    return status;
}

int vexa_fwlog_query_cfg_cmd(vexa_hw* hw, vexa_fwlog_cfg* cfg) {
    // Cleared first, so that a failed query or a short answer leaves zeros and not stale values.
    memset(cfg, 0, sizeof(*cfg));
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_FWLOG_QUERY_BUFFER));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_FWLOG_GET);
    vexa_desc_put8(&desc, 16, 4);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, VEXA_FWLOG_QUERY_BUFFER, nullptr);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to get FW log configuration\n");
    } else {
        // The answer comes back in the same descriptor that carried the request, so these offsets
        // are read after the send.
        uint16_t count = vexa_desc_get16(&desc, 22);
        // A short answer is still used: the modules that were returned are filled in and the
        // remaining entries stay zero.
        if (count < VEXA_FWLOG_MODULE_COUNT) {
            vexa_trace(hw, "FW returned less than the expected number of FW log module IDs\n");
        } else if (count > VEXA_FWLOG_MODULE_COUNT) {
            vexa_trace(hw,
                       "FW returned more than expected number of FW log module IDs, setting module_id_cnt to "
                       "software expected max %u\n",
                       VEXA_FWLOG_MODULE_COUNT);
            // Without this limit the loop below would write past the end of module_entries.
            count = VEXA_FWLOG_MODULE_COUNT;
        }
        cfg->log_resolution = vexa_desc_get16(&desc, 20);
        cfg->options = _vexa_fwlog_options(vexa_desc_get8(&desc, 16));
        for (uint16_t i = 0; i < count; ++i) {
            cfg->module_entries[i].module_id = vexa_le16(buf + 4 * i);
            cfg->module_entries[i].log_level = buf[4 * i + 2];
        }
    }
    vexa_heap_free(hw, buf);
    return status;
}

int vexa_fwlog_set(vexa_hw* hw, const vexa_fwlog_cfg* cfg) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (!vexa_fwlog_check_cfg(hw, cfg)) {
        return VEXA_ERR_PARAM;
    }
    const int status =
        vexa_fwlog_send_cfg_cmd(hw, cfg->module_entries, VEXA_FWLOG_MODULE_COUNT, cfg->options, cfg->log_resolution);
    // The kept copy follows the firmware: a refused configuration leaves the former one in place.
    if (status == VEXA_SUCCESS) {
        hw->fwlog_cfg = *cfg;
    }
    return status;
}

// Stores a configuration without sending it, so it needs no firmware support, but the same checks
// apply as for vexa_fwlog_set.
int vexa_fwlog_keep_cfg(vexa_hw* hw, const vexa_fwlog_cfg* cfg) {
    if (!vexa_fwlog_check_cfg(hw, cfg)) {
        return VEXA_ERR_PARAM;
    }
    hw->fwlog_cfg = *cfg;
    return VEXA_SUCCESS;
}

// A successful read also refreshes hw->fwlog_cfg, which vexa_fwlog_set_module_levels relies on.
int vexa_fwlog_get(vexa_hw* hw, vexa_fwlog_cfg* cfg) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (cfg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const int status = vexa_fwlog_query_cfg_cmd(hw, cfg);
    if (status == VEXA_SUCCESS) {
        hw->fwlog_cfg = *cfg;
    }
    return status;
}

// Changes the levels of some modules and leaves the rest alone. The set command also carries
// options and resolution, so these are read from the firmware first and sent back as they were.
int vexa_fwlog_set_module_levels(vexa_hw* hw, const vexa_fwlog_module_entry* entries, uint16_t count) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (!vexa_fwlog_check_entries(hw, entries, count) || count > VEXA_FWLOG_MODULE_COUNT) {
        return VEXA_ERR_PARAM;
    }
    vexa_fwlog_cfg current = {};
    int status = vexa_fwlog_get(hw, &current);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = vexa_fwlog_send_cfg_cmd(hw, entries, count, current.options, current.log_resolution);
    if (status == VEXA_SUCCESS) {
        // Matched by module id and not by position, because `entries` may be a subset in any
        // order. If an id occurs twice, the later level is the one kept.
        for (uint16_t i = 0; i < count; ++i) {
            for (vexa_fwlog_module_entry& kept : hw->fwlog_cfg.module_entries) {
                if (kept.module_id == entries[i].module_id) {
                    kept.log_level = entries[i].log_level;
                }
            }
        }
    }
    return status;
}

int vexa_fwlog_register(vexa_hw* hw) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const int status = _vexa_fwlog_simple(hw, VEXA_AQC_FWLOG_REGISTER, 1);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to register for firmware logging events over ARQ\n");
    } else {
        // The bit is changed locally after the firmware agreed, without another query.
        hw->fwlog_cfg.options |= VEXA_FWLOG_OPT_IS_REGISTERED;
    }
    return status;
}

int vexa_fwlog_unregister(vexa_hw* hw) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const int status = _vexa_fwlog_simple(hw, VEXA_AQC_FWLOG_REGISTER, 0);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to unregister from firmware logging events over ARQ\n");
    } else {
        // The complement is computed as int, so the cast brings it back to the width of the
        // options.
        hw->fwlog_cfg.options &= (uint16_t)~VEXA_FWLOG_OPT_IS_REGISTERED;
    }
    return status;
}

// `length` holds the buffer size on entry and the number of bytes received on success; a failed
// call leaves it unchanged. `more` is optional and tells whether the firmware flagged further
// data, so a caller can repeat the call until it is false.
int vexa_fwlog_get_logs(vexa_hw* hw, uint8_t selector, void* buffer, uint16_t* length, bool* more) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (buffer == nullptr || length == nullptr) {
        vexa_trace(hw, "Failed to obtain FW logs over ARQ\n");
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_FWLOG_GET_DATA);
    // Only the lowest bit of the selector is sent, so 3 acts as 1; vexa_fwlog_clear does the same.
    vexa_desc_put8(&desc, 16, (uint8_t)(selector & 1));
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, *length, nullptr);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to obtain FW logs over ARQ\n");
        return status;
    }
    // Both transports refuse a returned length above the buffer, so this stays in bounds.
    *length = desc.datalen < *length ? desc.datalen : *length;
    if (more != nullptr) {
        *more = (vexa_desc_get8(&desc, 17) & 0x02) != 0;
    }
    return VEXA_SUCCESS;
}

int vexa_fwlog_clear(vexa_hw* hw, uint8_t selector) {
    if (!vexa_fwlog_is_supported(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const int status = _vexa_fwlog_simple(hw, VEXA_AQC_FWLOG_CLEAR, (uint8_t)(selector & 1));
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to clear FW log over ARQ\n");
    }
    return status;
}

// Reads one piece of an internal table, starting at `start`. The firmware returns the next
// cluster, table and index in the descriptor fields that held the request, so a caller can pass
// them to the following call to continue. Each output pointer may be null, and a failed command
// writes none of them. This call does not depend on firmware logging support.
int vexa_aq_debug_dump_internals(vexa_hw* hw, uint16_t cluster_id, uint16_t table_id, uint32_t start, void* buffer,
                                 uint16_t buffer_size, uint16_t* returned_size, uint16_t* next_cluster,
                                 uint16_t* next_table, uint32_t* next_index) {
    if (buffer == nullptr || buffer_size == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_DEBUG_DUMP_INTERNALS);
    vexa_desc_put16(&desc, 16, cluster_id);
    vexa_desc_put16(&desc, 18, table_id);
    vexa_desc_put32(&desc, 20, start);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, buffer_size, nullptr);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (returned_size != nullptr) {
        *returned_size = desc.datalen < buffer_size ? desc.datalen : buffer_size;
    }
    if (next_cluster != nullptr) {
        *next_cluster = vexa_desc_get16(&desc, 16);
    }
    if (next_table != nullptr) {
        *next_table = vexa_desc_get16(&desc, 18);
    }
    if (next_index != nullptr) {
        *next_index = vexa_desc_get32(&desc, 20);
    }
    return VEXA_SUCCESS;
}
