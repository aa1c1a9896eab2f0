// The clock generation unit's commands and the GNSS receiver's presence and byte access.
#include "parvox_aci_cgu.h"

#include "parvox_aci_topology.h"
#include "parvox_osdep.h"

namespace {

constexpr char kCguInputNames[PARVOX_CGU_INPUT_NAMES][PARVOX_CGU_INPUT_NAME_SIZE] = {
    "QRT-SDP16", "QRT-SDP20", "P0-RCLK", "P1-RCLK", "N/C", "N/C", "U.FL1", "U.FL2", "GNSS-1PPS", "OCXO"};
constexpr char kInvalidInput[] = "invalid";

constexpr uint64_t kPhaseBits = 48;
constexpr int64_t kPhaseDivisor = 1000;

}  // namespace

bool parvox_is_cgu_present(parvox_hw* hw) {
    if (parvox_find_netlist_node(hw, PARVOX_TOPO_NODE_CGU, PARVOX_CGU_PART_NUMBER, nullptr) != PARVOX_SUCCESS) {
        return false;
    }
    hw->cgu_part_number = PARVOX_CGU_PART_NUMBER;
    return true;
}

bool parvox_is_gps_present(parvox_hw* hw) {
    return parvox_find_netlist_node(hw, PARVOX_TOPO_NODE_GNSS, PARVOX_GNSS_PART_NUMBER, nullptr) == PARVOX_SUCCESS;
}

const char* parvox_get_cgu_input_name(uint32_t index) {
    return index < PARVOX_CGU_INPUT_NAMES ? kCguInputNames[index] : kInvalidInput;
}

int parvox_aci_get_cgu_abilities(parvox_hw* hw, uint8_t* abilities) {
    parvox_trace_entry(__func__);
    if (abilities == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CGU_ABILITIES);
    return parvox_aci_send_cmd(hw, &desc, abilities, PARVOX_CGU_ABILITIES_SIZE);
}

int parvox_aci_set_cgu_input_config(parvox_hw* hw, uint8_t input, uint8_t flags1, uint8_t flags2, uint32_t frequency,
                                    uint32_t phase_delay) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_CGU_INPUT_CFG);
    parvox_desc_set8(&desc, 16, input);
    parvox_desc_set8(&desc, 17, flags1);
    parvox_desc_set8(&desc, 18, flags2);
    parvox_desc_set32(&desc, 20, frequency);
    parvox_desc_set32(&desc, 24, phase_delay);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_get_cgu_input_config(parvox_hw* hw, uint8_t* config, uint8_t input) {
    parvox_trace_entry(__func__);
    if (config == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CGU_INPUT_CFG);
    parvox_desc_set8(&desc, 16, input);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        for (uint32_t i = 0; i < PARVOX_CGU_INPUT_CFG_SIZE; i++) {
            config[i] = desc.params[i];
        }
    }
    return status;
}

int parvox_aci_set_cgu_output_config(parvox_hw* hw, uint8_t output, uint8_t flags, uint8_t source, uint32_t frequency,
                                     uint32_t phase_delay) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_CGU_OUTPUT_CFG);
    parvox_desc_set8(&desc, 16, output);
    parvox_desc_set8(&desc, 17, flags);
    parvox_desc_set8(&desc, 18, source);
    parvox_desc_set32(&desc, 20, frequency);
    parvox_desc_set32(&desc, 24, phase_delay);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_get_cgu_output_config(parvox_hw* hw, uint8_t output, uint8_t* flags, uint8_t* source,
                                     uint32_t* frequency, uint32_t* phase_delay) {
    parvox_trace_entry(__func__);
    if (flags == nullptr || source == nullptr || frequency == nullptr || phase_delay == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CGU_OUTPUT_CFG);
    parvox_desc_set8(&desc, 16, output);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *flags = parvox_desc_get8(&desc, 17);
        *source = parvox_desc_get8(&desc, 18);
        *frequency = parvox_desc_get32(&desc, 20);
        *phase_delay = parvox_desc_get32(&desc, 24);
    }
    return status;
}

int64_t parvox_cgu_phase_offset(uint32_t word20, uint32_t word24) {
    uint64_t raw = (uint64_t)(word20 & 0xFFFF) << 32 | word24;
    if ((raw & (1ull << (kPhaseBits - 1))) != 0) {
        raw |= ~((1ull << kPhaseBits) - 1);  // sign-extended from bit 47
    }
    return (int64_t)raw / kPhaseDivisor;
}

int parvox_aci_get_cgu_dpll_status(parvox_hw* hw, uint8_t dpll, uint8_t* ref_state, uint16_t* dpll_state,
                                   int64_t* phase_offset, uint8_t* mode) {
    parvox_trace_entry(__func__);
    if (ref_state == nullptr || dpll_state == nullptr || phase_offset == nullptr || mode == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CGU_DPLL_STATUS);
    parvox_desc_set8(&desc, 16, dpll);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *ref_state = parvox_desc_get8(&desc, 17);
        *dpll_state = parvox_desc_get16(&desc, 18);
        *phase_offset = parvox_cgu_phase_offset(parvox_desc_get32(&desc, 20), parvox_desc_get32(&desc, 24));
        *mode = parvox_desc_get8(&desc, 28);
    }
    return status;
}

int parvox_aci_cmd_0c67(parvox_hw* hw, uint8_t dpll, uint8_t byte17, uint8_t byte19, uint8_t byte28) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_0C67);
    parvox_desc_set8(&desc, 16, dpll);
    parvox_desc_set8(&desc, 17, byte17);
    parvox_desc_set8(&desc, 19, byte19);
    parvox_desc_set8(&desc, 28, byte28);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_set_cgu_ref_prio(parvox_hw* hw, uint8_t dpll, uint8_t reference, uint8_t priority) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_CGU_REF_PRIO);
    parvox_desc_set8(&desc, 16, dpll);
    parvox_desc_set8(&desc, 17, reference);
    parvox_desc_set8(&desc, 18, priority);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_get_cgu_ref_prio(parvox_hw* hw, uint8_t dpll, uint8_t reference, uint8_t* priority) {
    parvox_trace_entry(__func__);
    if (priority == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CGU_REF_PRIO);
    parvox_desc_set8(&desc, 16, dpll);
    parvox_desc_set8(&desc, 17, reference);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *priority = parvox_desc_get8(&desc, 18);
    }
    return status;
}

int parvox_aci_get_cgu_info(parvox_hw* hw, uint32_t* id, uint32_t* config_version, uint32_t* firmware_version) {
    parvox_trace_entry(__func__);
    if (id == nullptr || config_version == nullptr || firmware_version == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CGU_INFO);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *id = parvox_desc_get32(&desc, 16);
        *config_version = parvox_desc_get32(&desc, 20);
        *firmware_version = parvox_desc_get32(&desc, 24);
    }
    return status;
}

namespace {

int parvox_gps_i2c_node(parvox_hw* hw, parvox_topo_addr* addr) {
    if (hw->gnss_i2c_handle == 0) {
        uint16_t handle = 0;
        if (parvox_find_netlist_node(hw, PARVOX_TOPO_NODE_I2C, PARVOX_GNSS_I2C_PART_NUMBER, &handle) !=
            PARVOX_SUCCESS) {
            return PARVOX_ERR_NOT_SUPPORTED;
        }
        hw->gnss_i2c_handle = handle;
    }
    *addr = {};
    addr->node_type = PARVOX_GNSS_I2C_NODE_CONTEXT;
    addr->handle = hw->gnss_i2c_handle;
    return PARVOX_SUCCESS;
}

}  // namespace

int parvox_read_gps_i2c_byte(parvox_hw* hw, uint16_t device, uint8_t* value) {
    if (hw == nullptr || value == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_topo_addr addr;
    const int status = parvox_gps_i2c_node(hw, &addr);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    return parvox_aci_read_i2c(hw, &addr, 0, device, 1, value);
}

int parvox_write_gps_i2c_byte(parvox_hw* hw, uint16_t device, uint8_t value) {
    if (hw == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_topo_addr addr;
    const int status = parvox_gps_i2c_node(hw, &addr);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    return parvox_aci_write_i2c(hw, &addr, 0, device, 1, &value);
}
