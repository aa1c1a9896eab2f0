// Alternate-RAM words, the sideband register request, the firmware-log configuration and the
// fuse read.
#include "parvox_aci_services.h"

#include <cstring>

#include "parvox_osdep.h"

int parvox_aci_write_alt_ram(parvox_hw* hw, uint32_t address0, uint32_t value0, uint32_t address1, uint32_t value1) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_WRITE_ALT_RAM);
    parvox_desc_set32(&desc, 16, address0);
    parvox_desc_set32(&desc, 20, value0);
    parvox_desc_set32(&desc, 24, address1);
    parvox_desc_set32(&desc, 28, value1);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_read_alt_ram(parvox_hw* hw, uint32_t address0, uint32_t* value0, uint32_t address1, uint32_t* value1) {
    parvox_trace_entry(__func__);
    if (value0 == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_READ_ALT_RAM);
    parvox_desc_set32(&desc, 16, address0);
    parvox_desc_set32(&desc, 24, address1);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *value0 = parvox_desc_get32(&desc, 20);
        if (value1 != nullptr) {
            *value1 = parvox_desc_get32(&desc, 28);
        }
    }
    return status;
}

int parvox_aci_sideband_request(parvox_hw* hw, parvox_sideband_request* request) {
    parvox_trace_entry(__func__);
    if (hw == nullptr || request == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    uint8_t message[PARVOX_SIDEBAND_WRITE_LENGTH] = {};
    message[0] = request->dest_dev;
    message[2] = request->opcode;
    message[3] = 0x40;
    message[4] = 0x0F;
    memcpy(message + 6, &request->addr_low, 2);
    memcpy(message + 8, &request->addr_high, 4);
    const bool write = request->opcode == PARVOX_SIDEBAND_WRITE;
    if (write) {
        memcpy(message + 12, &request->data, 4);
    }
    const uint16_t length = write ? PARVOX_SIDEBAND_WRITE_LENGTH : PARVOX_SIDEBAND_READ_LENGTH;
    parvox_aci_desc desc = {};
    desc.flags = PARVOX_ACI_FLAG_RD;
    desc.opcode = PARVOX_ACI_OPC_SIDEBAND;
    parvox_desc_set16(&desc, 16, length);
    const int status = parvox_aci_send_cmd(hw, &desc, message, length);
    if (status == PARVOX_SUCCESS && !write) {
        memcpy(&request->data, message + 4, 4);
    }
    return status;
}

int parvox_aci_fwlog_get(parvox_hw* hw, parvox_fwlog_cfg* cfg) {
    parvox_trace_entry(__func__);
    memset(cfg, 0, sizeof(*cfg));
    uint8_t* buffer = static_cast<uint8_t*>(parvox_alloc(PARVOX_FWLOG_BUFFER));
    if (buffer == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_FWLOG_GET);
    parvox_desc_set8(&desc, 16, 4);
    const int status = parvox_aci_send_cmd(hw, &desc, buffer, PARVOX_FWLOG_BUFFER);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to get FW log configuration\n", __func__);
        parvox_free(buffer);
        return status;
    }
    uint32_t count = parvox_desc_get16(&desc, 22);
    if (count < PARVOX_FWLOG_MODULE_COUNT) {
        parvox_debug("%s: FW returned less than the expected number of FW log module IDs\n", __func__);
    } else if (count > PARVOX_FWLOG_MODULE_COUNT) {
        parvox_debug("%s: FW returned more than expected number of FW log module IDs, setting module_id_cnt to "
                     "software expected max %u\n",
                     __func__, PARVOX_FWLOG_MODULE_COUNT);
        count = PARVOX_FWLOG_MODULE_COUNT;
    }
    cfg->log_resolution = parvox_desc_get8(&desc, 20);
    const uint8_t flags = parvox_desc_get8(&desc, 16);
    if ((flags & 0x02) != 0) {
        cfg->options |= PARVOX_FWLOG_OPTION_ARQ_ENA;
    }
    if ((flags & 0x01) != 0) {
        cfg->options |= PARVOX_FWLOG_OPTION_UART_ENA;
    }
    if ((flags & 0x04) != 0) {
        cfg->options |= PARVOX_FWLOG_OPTION_IS_REGISTERED;
    }
    cfg->module_count = (uint16_t)count;
    for (uint32_t i = 0; i < count; i++) {
        cfg->module_entries[i].module_id = (uint16_t)(buffer[4 * i] | (buffer[4 * i + 1] << 8));
        cfg->module_entries[i].log_level = buffer[4 * i + 2];
    }
    parvox_free(buffer);
    return PARVOX_SUCCESS;
}

void parvox_fwlog_set_support_ena(parvox_hw* hw) {
    hw->fwlog_supported = 0;
    parvox_fwlog_cfg scratch;
    const int status = parvox_aci_fwlog_get(hw, &scratch);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: parvox_fwlog_get failed, FW logging is not supported on this version of FW, status %d\n",
                     __func__, status);
        return;
    }
    hw->fwlog_supported = 1;
}

bool parvox_fwlog_supported(parvox_hw* hw) { return hw->fwlog_supported != 0; }

int parvox_aci_read_fuse_bits(parvox_hw* hw, uint32_t address, bool* eom_done, bool* second_state, uint16_t* value,
                              uint8_t* buffer, uint16_t length) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || length == 0) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_READ_FUSE_BITS);
    parvox_desc_set32(&desc, 16, address);
    const int status = parvox_aci_send_cmd(hw, &desc, buffer, length);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    const uint8_t states = parvox_desc_get8(&desc, 20);
    if (eom_done != nullptr) {
        *eom_done = (states & 0x01) != 0;
    }
    if (second_state != nullptr) {
        *second_state = (states & 0x02) != 0;
    }
    if (value != nullptr) {
        *value = parvox_desc_get16(&desc, 22);
    }
    return PARVOX_SUCCESS;
}

int parvox_aci_program_fuse_bits(parvox_hw* hw, uint32_t address, bool flag, const uint8_t* buffer, uint16_t length) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || length == 0) {
        return PARVOX_ERR_PARAM;
    }
    uint8_t* copy = static_cast<uint8_t*>(parvox_alloc(length));
    if (copy == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    memcpy(copy, buffer, length);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_PROGRAM_FUSE_BITS);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    parvox_desc_set32(&desc, 16, address);
    parvox_desc_set8(&desc, 20, flag ? 1 : 0);
    const int status = parvox_aci_send_cmd(hw, &desc, copy, length);
    parvox_free(copy);
    return status;
}

int parvox_aci_cmd_0904(parvox_hw* hw, uint8_t parameter, bool* state) {
    parvox_trace_entry(__func__);
    if (state == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_0904);
    parvox_desc_set8(&desc, 16, parameter);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *state = (parvox_desc_get8(&desc, 16) & 0x02) != 0;
    }
    return status;
}

int parvox_aci_cmd_0906(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_0906);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_cmd_ff20(parvox_hw* hw, uint8_t parameter) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_FF20);
    parvox_desc_set8(&desc, 16, parameter);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

namespace {

// Single registers open to the register commands, and the two windows of the tools command
// interface (sixteen descriptor words, 1024 buffer words).
constexpr uint32_t kNvmAccessOpen[] = {0xB6100, 0xB6108, 0xB611C, 0xB6134, 0xB6138, 0x83048, 0x83100, 0x82040, 0x82044};
constexpr uint32_t kNvmAccessReadOnly = 0x82044;
constexpr uint32_t kToolsDescriptorWindow = 0x82000;
constexpr uint32_t kToolsDescriptorWords = 16;
constexpr uint32_t kToolsBufferWindow = 0x81000;
constexpr uint32_t kToolsBufferWords = 1024;

bool parvox_in_window(uint32_t offset, uint32_t base, uint32_t words) {
    return offset >= base && offset < base + 4 * words && (offset - base) % 4 == 0;
}

}  // namespace

bool parvox_nvm_access_register_open(uint32_t offset) {
    for (uint32_t open : kNvmAccessOpen) {
        if (offset == open) {
            return true;
        }
    }
    return parvox_in_window(offset, kToolsDescriptorWindow, kToolsDescriptorWords) ||
           parvox_in_window(offset, kToolsBufferWindow, kToolsBufferWords);
}

int parvox_handle_nvm_access(parvox_hw* hw, const parvox_nvm_access_cmd* cmd, uint32_t* data) {
    if (cmd == nullptr || data == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    if (cmd->command == PARVOX_NVM_ACCESS_READ_REG) {
        const uint32_t size = cmd->data_size < sizeof(*data) ? cmd->data_size : (uint32_t)sizeof(*data);
        memset(data, 0, size);
        if (!parvox_nvm_access_register_open(cmd->offset)) {
            return PARVOX_ERR_OUT_OF_RANGE;
        }
        parvox_debug("%s: NVM access: reading register %08x\n", "parvox_nvm_access_read", cmd->offset);
        *data = parvox_read_reg(hw, cmd->offset);
        return PARVOX_SUCCESS;
    }
    if (cmd->command == PARVOX_NVM_ACCESS_WRITE_REG) {
        if (!parvox_nvm_access_register_open(cmd->offset) || cmd->offset == kNvmAccessReadOnly) {
            return PARVOX_ERR_OUT_OF_RANGE;
        }
        parvox_debug("%s: NVM access: writing register %08x with value %08x\n", "parvox_nvm_access_write", cmd->offset,
                     *data);
        parvox_write_reg(hw, cmd->offset, *data);
        return PARVOX_SUCCESS;
    }
    return PARVOX_ERR_PARAM;
}
