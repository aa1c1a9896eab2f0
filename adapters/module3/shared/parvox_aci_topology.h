// Link topology (netlist) lookups and the commands that reach the nodes through the firmware:
// I2C, MDIO, the port identification LED, the SFF module EEPROM, and the PHY operations of the
// generation that read and write the module EEPROM.
#pragma once

#include <cstdint>

#include "parvox_aci.h"

constexpr uint32_t PARVOX_TOPO_ADDR_SIZE = 16;
constexpr uint32_t PARVOX_TOPO_NODE_ADDR_SIZE = 6;  // what I2C and MDIO commands carry
constexpr uint32_t PARVOX_TOPO_MAX_INDEX = 10;
constexpr uint8_t PARVOX_I2C_DATA_LENGTH_MASK = 0x0F;
constexpr uint8_t PARVOX_I2C_MAX_WRITE = 4;
constexpr uint8_t PARVOX_MDIO_MAX_DEVICE = 31;
constexpr uint8_t PARVOX_MDIO_CLAUSE_45 = 0x40;
constexpr uint8_t PARVOX_MDIO_CLAUSE_22 = 0x20;
constexpr uint16_t PARVOX_SFF_MAX_OFFSET = 256;
constexpr uint8_t PARVOX_SFF_EEPROM_ADDR = 0xA0;
constexpr uint8_t PARVOX_SFF_DIAG_ADDR = 0xA2;

// A node as the descriptor carries it: logical port, port-valid flag, node type, node index,
// node handle, and zeros.
struct parvox_topo_addr {
    uint8_t lport;
    uint8_t lport_valid;
    uint8_t node_type;
    uint8_t index;
    uint16_t handle;
    uint8_t reserved[10];
};
static_assert(sizeof(parvox_topo_addr) == PARVOX_TOPO_ADDR_SIZE, "a node address is 16 bytes");

int parvox_aci_get_topo_handle(parvox_hw* hw, const parvox_topo_addr* addr, uint8_t* part_number, uint16_t* handle);
int parvox_aci_cmd_06e1(parvox_hw* hw, const parvox_topo_addr* addr, uint16_t* handle);
int parvox_find_netlist_node(parvox_hw* hw, uint8_t node_type, uint8_t part_number, uint16_t* handle);
int parvox_aci_read_i2c(parvox_hw* hw, const parvox_topo_addr* addr, uint16_t reg, uint16_t bus_addr, uint8_t params,
                        uint8_t* data);
int parvox_aci_write_i2c(parvox_hw* hw, const parvox_topo_addr* addr, uint16_t reg, uint16_t bus_addr, uint8_t params,
                         const uint8_t* data);
int parvox_aci_read_mdio(parvox_hw* hw, const parvox_topo_addr* addr, uint8_t device, bool clause45, uint16_t reg,
                         uint16_t* value);
int parvox_aci_write_mdio(parvox_hw* hw, const parvox_topo_addr* addr, uint8_t device, bool clause45, uint16_t reg,
                          uint16_t value);
int parvox_aci_set_port_id_led(parvox_hw* hw, bool on);
int parvox_aci_cmd_06ec(parvox_hw* hw, uint16_t handle, uint8_t index, uint8_t value);
int parvox_aci_cmd_06ed(parvox_hw* hw, uint16_t handle, uint8_t index, bool* value);
int parvox_aci_sff_eeprom(parvox_hw* hw, uint16_t lport, uint8_t bus_addr, uint16_t offset, uint8_t page, uint8_t bank,
                          uint8_t* data, uint8_t length, bool write);
int parvox_aci_cmd_06f2(parvox_hw* hw, const uint8_t* block);
int parvox_aci_cmd_06f3(parvox_hw* hw, const uint8_t* element, uint32_t address, uint8_t* data, uint8_t length);

int parvox_read_i2c_sff8472_Tqk(parvox_hw* hw, uint8_t offset, uint8_t* value);
int parvox_read_i2c_eeprom_Tqk(parvox_hw* hw, uint8_t offset, uint8_t* value);
int parvox_write_i2c_eeprom_Tqk(parvox_hw* hw, uint8_t offset, uint8_t value);
