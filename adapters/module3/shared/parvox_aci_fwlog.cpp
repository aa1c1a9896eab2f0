// The firmware log: configuration checks, set, get, module update, registration, fetch and
// clear.
#include "parvox_aci_fwlog.h"

#include <cstring>

#include "parvox_osdep.h"

namespace {

constexpr uint8_t kSetCfgBase = 0x08;
constexpr uint8_t kSetCfgArq = 0x02;
constexpr uint8_t kSetCfgUart = 0x01;
constexpr uint32_t kEntryBytes = 4;
constexpr uint8_t kLastBuffer = 0x02;

}  // namespace

bool parvox_fwlog_valid_module_entries(const parvox_fwlog_module_entry* entries, uint16_t count) {
    if (entries == nullptr) {
        parvox_debug("%s: Null parvox_fwlog_module_entry array\n", __func__);
        return false;
    }
    if (count == 0) {
        parvox_debug("%s: num_entries must be non-zero\n", __func__);
        return false;
    }
    for (uint16_t i = 0; i < count; i++) {
        if (entries[i].module_id > PARVOX_FWLOG_MAX_MODULE_ID) {
            parvox_debug("%s: Invalid module_id %u, max valid module_id is %u\n", __func__, entries[i].module_id,
                         PARVOX_FWLOG_MAX_MODULE_ID);
            return false;
        }
        if (entries[i].log_level > PARVOX_FWLOG_MAX_LEVEL) {
            parvox_debug("%s: Invalid log_level %u, max valid log_level is %u\n", __func__, entries[i].log_level,
                         PARVOX_FWLOG_MAX_LEVEL);
            return false;
        }
    }
    return true;
}

bool parvox_fwlog_valid_cfg(const parvox_fwlog_cfg* cfg) {
    if (cfg == nullptr) {
        parvox_debug("%s: Null parvox_fwlog_cfg\n", __func__);
        return false;
    }
    if (cfg->log_resolution < PARVOX_FWLOG_MIN_RESOLUTION || cfg->log_resolution > PARVOX_FWLOG_MAX_RESOLUTION) {
        parvox_debug("%s: Unsupported log_resolution %u, must be between %u and %u\n", __func__, cfg->log_resolution,
                     PARVOX_FWLOG_MIN_RESOLUTION, PARVOX_FWLOG_MAX_RESOLUTION);
        return false;
    }
    return parvox_fwlog_valid_module_entries(cfg->module_entries, PARVOX_FWLOG_MODULE_COUNT);
}

int parvox_fwlog_store_cfg(parvox_hw* hw, const parvox_fwlog_cfg* cfg) {
    if (!parvox_fwlog_valid_cfg(cfg)) {
        return PARVOX_ERR_PARAM;
    }
    hw->fwlog_cfg = *cfg;
    return PARVOX_SUCCESS;
}

int parvox_aci_fwlog_set_cfg(parvox_hw* hw, const parvox_fwlog_module_entry* entries, uint16_t count, uint16_t options,
                             uint16_t log_resolution) {
    parvox_trace_entry(__func__);
    if (entries == nullptr || count == 0 || count > PARVOX_FWLOG_MODULE_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    uint8_t records[PARVOX_FWLOG_MODULE_COUNT * kEntryBytes] = {};
    for (uint16_t i = 0; i < count; i++) {
        records[kEntryBytes * i] = (uint8_t)entries[i].module_id;
        records[kEntryBytes * i + 1] = (uint8_t)(entries[i].module_id >> 8);
        records[kEntryBytes * i + 2] = entries[i].log_level;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_FWLOG_SET_CFG);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    uint8_t flags = kSetCfgBase;
    if ((options & PARVOX_FWLOG_OPTION_ARQ_ENA) != 0) {
        flags |= kSetCfgArq;
    }
    if ((options & PARVOX_FWLOG_OPTION_UART_ENA) != 0) {
        flags |= kSetCfgUart;
    }
    parvox_desc_set8(&desc, 16, flags);
    parvox_desc_set16(&desc, 20, log_resolution);
    parvox_desc_set16(&desc, 22, count);
    return parvox_aci_send_cmd(hw, &desc, records, (uint16_t)(count * kEntryBytes));
}

int parvox_fwlog_set(parvox_hw* hw, const parvox_fwlog_cfg* cfg) {
    if (!parvox_fwlog_supported(hw)) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    if (!parvox_fwlog_valid_cfg(cfg)) {
        return PARVOX_ERR_PARAM;
    }
    const int status =
        parvox_aci_fwlog_set_cfg(hw, cfg->module_entries, PARVOX_FWLOG_MODULE_COUNT, cfg->options, cfg->log_resolution);
    if (status == PARVOX_SUCCESS) {
        hw->fwlog_cfg = *cfg;
    }
    return status;
}

int parvox_fwlog_get(parvox_hw* hw, parvox_fwlog_cfg* cfg) {
    if (!parvox_fwlog_supported(hw)) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    if (cfg == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    const int status = parvox_aci_fwlog_get(hw, cfg);
    if (status == PARVOX_SUCCESS) {
        hw->fwlog_cfg = *cfg;
    }
    return status;
}

int parvox_fwlog_update_modules(parvox_hw* hw, const parvox_fwlog_module_entry* entries, uint16_t count) {
    if (!parvox_fwlog_supported(hw)) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    if (count > PARVOX_FWLOG_MODULE_COUNT || !parvox_fwlog_valid_module_entries(entries, count)) {
        return PARVOX_ERR_PARAM;
    }
    parvox_fwlog_cfg current;
    int status = parvox_fwlog_get(hw, &current);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = parvox_aci_fwlog_set_cfg(hw, entries, count, current.options, current.log_resolution);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < count; i++) {
        for (parvox_fwlog_module_entry& kept : hw->fwlog_cfg.module_entries) {
            if (kept.module_id == entries[i].module_id) {
                kept.log_level = entries[i].log_level;
            }
        }
    }
    return PARVOX_SUCCESS;
}

namespace {

int parvox_fwlog_registration(parvox_hw* hw, bool on) {
    if (!parvox_fwlog_supported(hw)) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_FWLOG_REGISTER);
    parvox_desc_set8(&desc, 16, on ? 1 : 0);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status != PARVOX_SUCCESS) {
        if (on) {
            parvox_debug("%s: Failed to register for firmware logging events over ARQ\n", "parvox_fwlog_register");
        } else {
            parvox_debug("%s: Failed to unregister from firmware logging events over ARQ\n", "parvox_fwlog_unregister");
        }
        return status;
    }
    if (on) {
        hw->fwlog_cfg.options |= PARVOX_FWLOG_OPTION_IS_REGISTERED;
    } else {
        hw->fwlog_cfg.options &= (uint16_t)~PARVOX_FWLOG_OPTION_IS_REGISTERED;
    }
    return PARVOX_SUCCESS;
}

}  // namespace

int parvox_fwlog_register(parvox_hw* hw) { return parvox_fwlog_registration(hw, true); }

int parvox_fwlog_unregister(parvox_hw* hw) { return parvox_fwlog_registration(hw, false); }

int parvox_aci_fwlog_read(parvox_hw* hw, bool flag, uint8_t* buffer, uint16_t* length, bool* last) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || length == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_FWLOG_READ);
    parvox_desc_set8(&desc, 16, flag ? 1 : 0);
    const uint16_t room = *length;
    const int status = parvox_aci_send_cmd(hw, &desc, buffer, room);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (desc.datalen > room) {
        // More than the buffer holds cannot have arrived: the answer is not to be trusted.
        return PARVOX_ERR_FW_RESP_INVALID;
    }
    *length = desc.datalen;
    if (last != nullptr) {
        *last = (parvox_desc_get8(&desc, 17) & kLastBuffer) != 0;
    }
    return PARVOX_SUCCESS;
}

int parvox_fwlog_acquire(parvox_hw* hw, bool flag, uint8_t* buffer, uint16_t* length, bool* last) {
    if (!parvox_fwlog_supported(hw)) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    const int status = parvox_aci_fwlog_read(hw, flag, buffer, length, last);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to obtain FW logs over ACI\n", __func__);
    }
    return status;
}

int parvox_fwlog_clear(parvox_hw* hw, bool flag) {
    if (!parvox_fwlog_supported(hw)) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_FWLOG_CLEAR);
    parvox_desc_set8(&desc, 16, flag ? 1 : 0);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to clear FW log over ACI\n", __func__);
    }
    return status;
}
