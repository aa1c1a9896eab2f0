// Link topology lookups, I2C, MDIO, LED and module EEPROM commands.
#include "parvox_aci_topology.h"

#include <cstring>

#include "parvox_osdep.h"

namespace {

void _parvox_put_addr(parvox_aci_desc* desc, const parvox_topo_addr* addr, uint32_t bytes) {
    memcpy(desc->params, addr, bytes);
}

}  // namespace

int parvox_aci_get_topo_handle(parvox_hw* hw, const parvox_topo_addr* addr, uint8_t* part_number, uint16_t* handle) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_LINK_TOPO);
    _parvox_put_addr(&desc, addr, PARVOX_TOPO_ADDR_SIZE);
    if (parvox_aci_send_cmd(hw, &desc, nullptr, 0) != PARVOX_SUCCESS) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    if (handle != nullptr) {
        *handle = parvox_desc_get16(&desc, 20);
    }
    if (part_number != nullptr) {
        *part_number = parvox_desc_get8(&desc, 22);
    }
    return PARVOX_SUCCESS;
}

int parvox_aci_cmd_06e1(parvox_hw* hw, const parvox_topo_addr* addr, uint16_t* handle) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_06E1);
    _parvox_put_addr(&desc, addr, PARVOX_TOPO_ADDR_SIZE);
    if (parvox_aci_send_cmd(hw, &desc, nullptr, 0) != PARVOX_SUCCESS) {
        return PARVOX_ERR_NOT_SUPPORTED;
    }
    if (handle != nullptr) {
        *handle = parvox_desc_get16(&desc, 20);
    }
    return PARVOX_SUCCESS;
}

int parvox_find_netlist_node(parvox_hw* hw, uint8_t node_type, uint8_t part_number, uint16_t* handle) {
    for (uint8_t index = 0; index < PARVOX_TOPO_MAX_INDEX; index++) {
        parvox_topo_addr addr = {};
        addr.node_type = node_type;
        addr.index = index;
        uint8_t found_part = 0;
        uint16_t found_handle = 0;
        const int status = parvox_aci_get_topo_handle(hw, &addr, &found_part, &found_handle);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (found_part == part_number) {
            if (handle != nullptr) {
                *handle = found_handle;
            }
            return PARVOX_SUCCESS;
        }
    }
    return PARVOX_ERR_NOT_SUPPORTED;
}

int parvox_aci_read_i2c(parvox_hw* hw, const parvox_topo_addr* addr, uint16_t reg, uint16_t bus_addr, uint8_t params,
                        uint8_t* data) {
    if (data == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_READ_I2C);
    _parvox_put_addr(&desc, addr, PARVOX_TOPO_NODE_ADDR_SIZE);
    parvox_desc_set16(&desc, 22, bus_addr);
    parvox_desc_set8(&desc, 24, params);
    parvox_desc_set16(&desc, 26, reg);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        // The answer's data fills the parameter area; at most its 16 bytes are there.
        memcpy(data, desc.params, params & PARVOX_I2C_DATA_LENGTH_MASK);
    }
    return status;
}

int parvox_aci_write_i2c(parvox_hw* hw, const parvox_topo_addr* addr, uint16_t reg, uint16_t bus_addr, uint8_t params,
                         const uint8_t* data) {
    const uint8_t length = params & PARVOX_I2C_DATA_LENGTH_MASK;
    if (length > PARVOX_I2C_MAX_WRITE || (length != 0 && data == nullptr)) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_WRITE_I2C);
    _parvox_put_addr(&desc, addr, PARVOX_TOPO_NODE_ADDR_SIZE);
    parvox_desc_set16(&desc, 22, bus_addr);
    parvox_desc_set8(&desc, 24, params);
    parvox_desc_set16(&desc, 26, reg);
    if (length != 0) {
        memcpy(desc.params + 12, data, length);
    }
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

namespace {

void _parvox_mdio_desc(parvox_hw* hw, parvox_aci_desc* desc, uint16_t opcode, const parvox_topo_addr* addr,
                       uint8_t device, bool clause45, uint16_t reg) {
    parvox_aci_init_desc(desc, opcode);
    _parvox_put_addr(desc, addr, PARVOX_TOPO_NODE_ADDR_SIZE);
    parvox_desc_set8(desc, 22, (uint8_t)(device | (clause45 ? PARVOX_MDIO_CLAUSE_45 : PARVOX_MDIO_CLAUSE_22)));
    parvox_desc_set8(desc, 23, (uint8_t)hw->bus.func);
    parvox_desc_set16(desc, 24, reg);
}

}  // namespace

int parvox_aci_read_mdio(parvox_hw* hw, const parvox_topo_addr* addr, uint8_t device, bool clause45, uint16_t reg,
                         uint16_t* value) {
    if (value == nullptr || device > PARVOX_MDIO_MAX_DEVICE) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    _parvox_mdio_desc(hw, &desc, PARVOX_ACI_OPC_READ_MDIO, addr, device, clause45, reg);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *value = parvox_desc_get16(&desc, 26);
    }
    return status;
}

int parvox_aci_write_mdio(parvox_hw* hw, const parvox_topo_addr* addr, uint8_t device, bool clause45, uint16_t reg,
                          uint16_t value) {
    if (device > PARVOX_MDIO_MAX_DEVICE) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    _parvox_mdio_desc(hw, &desc, PARVOX_ACI_OPC_WRITE_MDIO, addr, device, clause45, reg);
    parvox_desc_set16(&desc, 26, value);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_set_port_id_led(parvox_hw* hw, bool on) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_PORT_ID_LED);
    parvox_desc_set8(&desc, 16, (uint8_t)hw->bus.func);
    parvox_desc_set8(&desc, 17, 1);
    parvox_desc_set8(&desc, 18, on ? 0 : 1);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_cmd_06ec(parvox_hw* hw, uint16_t handle, uint8_t index, uint8_t value) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_06EC);
    parvox_desc_set16(&desc, 16, handle);
    parvox_desc_set8(&desc, 18, index);
    parvox_desc_set8(&desc, 19, value);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_cmd_06ed(parvox_hw* hw, uint16_t handle, uint8_t index, bool* value) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_06ED);
    parvox_desc_set16(&desc, 16, handle);
    parvox_desc_set8(&desc, 18, index);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS && value != nullptr) {
        *value = parvox_desc_get8(&desc, 19) != 0;
    }
    return status;
}

int parvox_aci_sff_eeprom(parvox_hw* hw, uint16_t lport, uint8_t bus_addr, uint16_t offset, uint8_t page, uint8_t bank,
                          uint8_t* data, uint8_t length, bool write) {
    if (data == nullptr || offset >= PARVOX_SFF_MAX_OFFSET) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SFF_EEPROM);
    desc.flags = PARVOX_ACI_FLAG_RD;  // the buffer goes to the firmware for reads too
    parvox_desc_set8(&desc, 16, (uint8_t)lport);
    parvox_desc_set8(&desc, 17, (uint8_t)((lport >> 8) & 0x1));
    uint16_t address = (uint16_t)((bus_addr >> 1) & 0x7F);
    address |= (uint16_t)((bank & 0x3) << 11);
    if (write) {
        address |= 0x8000;
    }
    parvox_desc_set16(&desc, 18, address);
    parvox_desc_set16(&desc, 20, offset);
    parvox_desc_set8(&desc, 23, page);
    return parvox_aci_send_cmd(hw, &desc, data, length);
}

int parvox_aci_cmd_06f2(parvox_hw* hw, const uint8_t* block) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_06F2);
    memcpy(desc.params, block, 4);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_cmd_06f3(parvox_hw* hw, const uint8_t* element, uint32_t address, uint8_t* data, uint8_t length) {
    if (length < 1 || length > 8 || data == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_06F3);
    desc.datalen = length;
    memcpy(desc.params, element, 4);
    parvox_desc_set32(&desc, 20, address);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        memcpy(data, desc.params + 8, length);
    }
    return status;
}

// ---- Module EEPROM through the firmware ----------------------------------------------------------
int parvox_read_i2c_sff8472_Tqk(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    parvox_trace_entry(__func__);
    return parvox_aci_sff_eeprom(hw, 0, PARVOX_SFF_DIAG_ADDR, offset, 0, 0, value, 1, false);
}

int parvox_read_i2c_eeprom_Tqk(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    parvox_trace_entry(__func__);
    return parvox_aci_sff_eeprom(hw, 0, PARVOX_SFF_EEPROM_ADDR, offset, 0, 0, value, 1, false);
}

int parvox_write_i2c_eeprom_Tqk(parvox_hw* hw, uint8_t offset, uint8_t value) {
    parvox_trace_entry(__func__);
    return parvox_aci_sff_eeprom(hw, 0, PARVOX_SFF_EEPROM_ADDR, offset, 0, 0, &value, 1, true);
}
