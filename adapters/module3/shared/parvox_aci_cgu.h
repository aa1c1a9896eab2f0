// The clock generation unit (CGU) of the time-synchronisation Tqk boards and its GNSS
// receiver, both nodes of the link topology: presence, the CGU commands 0x0C61-0x0C6A, the
// input names, and the one-byte I2C access of the receiver's pin expander.
#pragma once

#include <cstdint>

#include "parvox_aci.h"

constexpr uint16_t PARVOX_ACI_OPC_GET_CGU_ABILITIES = 0x0C61;
constexpr uint16_t PARVOX_ACI_OPC_SET_CGU_INPUT_CFG = 0x0C62;
constexpr uint16_t PARVOX_ACI_OPC_GET_CGU_INPUT_CFG = 0x0C63;
constexpr uint16_t PARVOX_ACI_OPC_SET_CGU_OUTPUT_CFG = 0x0C64;
constexpr uint16_t PARVOX_ACI_OPC_GET_CGU_OUTPUT_CFG = 0x0C65;
constexpr uint16_t PARVOX_ACI_OPC_GET_CGU_DPLL_STATUS = 0x0C66;
constexpr uint16_t PARVOX_ACI_OPC_0C67 = 0x0C67;
constexpr uint16_t PARVOX_ACI_OPC_SET_CGU_REF_PRIO = 0x0C68;
constexpr uint16_t PARVOX_ACI_OPC_GET_CGU_REF_PRIO = 0x0C69;
constexpr uint16_t PARVOX_ACI_OPC_GET_CGU_INFO = 0x0C6A;

// Topology nodes.
constexpr uint8_t PARVOX_TOPO_NODE_CGU = 9;
constexpr uint8_t PARVOX_CGU_PART_NUMBER = 0x24;
constexpr uint8_t PARVOX_TOPO_NODE_GNSS = 11;
constexpr uint8_t PARVOX_GNSS_PART_NUMBER = 0x48;
constexpr uint8_t PARVOX_TOPO_NODE_I2C = 1;
constexpr uint8_t PARVOX_GNSS_I2C_PART_NUMBER = 0x21;
// I2C device addresses of the receiver and of its pin expander (placeholders: the board's
// are not given).
constexpr uint16_t PARVOX_GNSS_RECEIVER_ADDRESS = 0x42;
constexpr uint16_t PARVOX_GNSS_EXPANDER_ADDRESS = 0x20;
// The node-type byte of the receiver's I2C node address.
constexpr uint8_t PARVOX_GNSS_I2C_NODE_CONTEXT = 0x40;

constexpr uint32_t PARVOX_CGU_ABILITIES_SIZE = 24;
constexpr uint32_t PARVOX_CGU_INPUT_CFG_SIZE = 16;
constexpr uint32_t PARVOX_CGU_INPUT_NAME_SIZE = 17;
constexpr uint32_t PARVOX_CGU_INPUT_NAMES = 10;

bool parvox_is_cgu_present(parvox_hw* hw);
bool parvox_is_gps_present(parvox_hw* hw);
// "invalid" for an index of 10 or more.
const char* parvox_get_cgu_input_name(uint32_t index);

int parvox_aci_get_cgu_abilities(parvox_hw* hw, uint8_t* abilities);  // 24 bytes
int parvox_aci_set_cgu_input_config(parvox_hw* hw, uint8_t input, uint8_t flags1, uint8_t flags2, uint32_t frequency,
                                    uint32_t phase_delay);
// The answer's 16 parameter bytes (descriptor bytes 16-31) into `config`.
int parvox_aci_get_cgu_input_config(parvox_hw* hw, uint8_t* config, uint8_t input);
int parvox_aci_set_cgu_output_config(parvox_hw* hw, uint8_t output, uint8_t flags, uint8_t source, uint32_t frequency,
                                     uint32_t phase_delay);
int parvox_aci_get_cgu_output_config(parvox_hw* hw, uint8_t output, uint8_t* flags, uint8_t* source,
                                     uint32_t* frequency, uint32_t* phase_delay);
// The phase offset comes back as the 48-bit signed value in the firmware's unit divided by
// 1000 (truncated toward zero).
int parvox_aci_get_cgu_dpll_status(parvox_hw* hw, uint8_t dpll, uint8_t* ref_state, uint16_t* dpll_state,
                                   int64_t* phase_offset, uint8_t* mode);
int parvox_aci_cmd_0c67(parvox_hw* hw, uint8_t dpll, uint8_t byte17, uint8_t byte19, uint8_t byte28);
int parvox_aci_set_cgu_ref_prio(parvox_hw* hw, uint8_t dpll, uint8_t reference, uint8_t priority);
int parvox_aci_get_cgu_ref_prio(parvox_hw* hw, uint8_t dpll, uint8_t reference, uint8_t* priority);
int parvox_aci_get_cgu_info(parvox_hw* hw, uint32_t* id, uint32_t* config_version, uint32_t* firmware_version);
// The phase offset of a DPLL status answer (descriptor words at 20 and 24).
int64_t parvox_cgu_phase_offset(uint32_t word20, uint32_t word24);

// One byte of the receiver's I2C node at `device` (register 0). PARVOX_ERR_PARAM without a
// record, PARVOX_ERR_NOT_SUPPORTED when the node is not in the topology.
int parvox_read_gps_i2c_byte(parvox_hw* hw, uint16_t device, uint8_t* value);
int parvox_write_gps_i2c_byte(parvox_hw* hw, uint16_t device, uint8_t value);
