// Admin commands of the clock generation unit (CGU) and its DPLLs, the recovered-clock outputs
// of the PHY and the sensor reading.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_SET_CGU_ERR_REPORTING = 0x0C60;
constexpr uint16_t VEXA_AQC_GET_CGU_ABILITIES = 0x0C61;
constexpr uint16_t VEXA_AQC_SET_CGU_INPUT_CONFIG = 0x0C62;
constexpr uint16_t VEXA_AQC_GET_CGU_INPUT_CONFIG = 0x0C63;
constexpr uint16_t VEXA_AQC_SET_CGU_OUTPUT_CONFIG = 0x0C64;
constexpr uint16_t VEXA_AQC_GET_CGU_OUTPUT_CONFIG = 0x0C65;
constexpr uint16_t VEXA_AQC_GET_CGU_DPLL_STATUS = 0x0C66;
constexpr uint16_t VEXA_AQC_SET_DPLL_CONFIG = 0x0C67;
constexpr uint16_t VEXA_AQC_SET_CGU_REF_PRIO = 0x0C68;
constexpr uint16_t VEXA_AQC_GET_CGU_REF_PRIO = 0x0C69;
constexpr uint16_t VEXA_AQC_GET_CGU_INFO = 0x0C6A;
constexpr uint16_t VEXA_AQC_READ_CGU_BYTES = 0x0C6E;
constexpr uint16_t VEXA_AQC_WRITE_CGU_BYTES = 0x0C6F;
constexpr uint16_t VEXA_AQC_SET_PHY_REC_CLK_OUT = 0x0630;
constexpr uint16_t VEXA_AQC_GET_PHY_REC_CLK_OUT = 0x0631;
constexpr uint16_t VEXA_AQC_GET_SENSOR_READING = 0x0632;

constexpr uint32_t VEXA_CGU_ABILITIES_SIZE = 24;
constexpr uint32_t VEXA_CGU_INPUT_CONFIG_SIZE = 16;
constexpr uint8_t VEXA_CGU_READ_MAX = 16;
constexpr uint8_t VEXA_CGU_WRITE_MAX = 7;

struct vexa_cgu_dpll_status {
    uint8_t ref_state;
    uint16_t dpll_state;
    int64_t phase_offset;  // the firmware's value divided by 1000
    uint8_t mode;
};

struct vexa_cgu_info {
    uint32_t cgu_id;
    uint32_t config_version;
    uint32_t fw_version;
};

int vexa_aq_set_cgu_err_reporting(vexa_hw* hw, bool lock_lost, bool holdover_change);
int vexa_aq_get_cgu_abilities(vexa_hw* hw, uint8_t record[VEXA_CGU_ABILITIES_SIZE]);
int vexa_aq_set_cgu_input_config(vexa_hw* hw, uint8_t input, uint8_t flags1, uint8_t flags2, uint32_t frequency,
                                 int32_t phase_delay);
int vexa_aq_get_cgu_input_config(vexa_hw* hw, uint8_t record[VEXA_CGU_INPUT_CONFIG_SIZE], uint8_t input);
int vexa_aq_set_cgu_output_config(vexa_hw* hw, uint8_t output, uint8_t flags, uint8_t source, uint32_t frequency,
                                  int32_t phase_delay);
int vexa_aq_get_cgu_output_config(vexa_hw* hw, uint8_t output, uint8_t* flags, uint8_t* source, uint32_t* frequency,
                                  int32_t* phase_delay);
int vexa_aq_get_cgu_dpll_status(vexa_hw* hw, uint8_t dpll, vexa_cgu_dpll_status* status);
int vexa_aq_set_dpll_config(vexa_hw* hw, uint8_t dpll, uint8_t flags, uint8_t reference, uint8_t mode);
int vexa_aq_set_cgu_ref_prio(vexa_hw* hw, uint8_t dpll, uint8_t reference, uint8_t priority);
int vexa_aq_get_cgu_ref_prio(vexa_hw* hw, uint8_t dpll, uint8_t reference, uint8_t* priority);
int vexa_aq_get_cgu_info(vexa_hw* hw, vexa_cgu_info* info);
int vexa_aq_read_cgu_bytes(vexa_hw* hw, uint16_t address, uint8_t count, uint8_t* buffer);
int vexa_aq_write_cgu_bytes(vexa_hw* hw, uint16_t address, uint8_t count, const uint8_t* data);

// The phase offset of a DPLL-status answer (descriptor bytes 20-27), divided by 1000.
int64_t vexa_cgu_phase_offset(const vexa_aq_desc* answer);

int vexa_aq_set_phy_rec_clk_out(vexa_hw* hw, uint8_t output, bool enable, uint32_t* port);
int vexa_aq_get_phy_rec_clk_out(vexa_hw* hw, uint8_t output, uint8_t* port, uint8_t* flags, uint32_t* frequency);
int vexa_aq_get_sensor_reading(vexa_hw* hw, uint8_t sensor, uint8_t format, uint8_t record[8]);

// The name of CGU input pin 0..9; "invalid" above.
const char* vexa_get_cgu_input_pin_name(uint32_t pin);

// ---- CGU parts, pin names and DPLL states -----------------------------------------------------
constexpr uint8_t VEXA_CGU_PART_A = 0x24;
constexpr uint8_t VEXA_CGU_PART_B = 0x25;
constexpr uint8_t VEXA_CGU_PIN_NAME_SIZE = 17;
enum vexa_dpll_state : uint8_t {
    VEXA_DPLL_INVALID = 0,
    VEXA_DPLL_FREERUN = 1,
    VEXA_DPLL_LOCKED = 2,
    VEXA_DPLL_LOCKED_HO_ACQ = 3,
    VEXA_DPLL_HOLDOVER = 4,
};
// The name of pin `pin` of CGU part 0x24 (pins 0..9) or 0x25 (0..7); "invalid" elsewhere.
const char* vexa_get_cgu_pin_name(uint8_t part, uint32_t pin);
const char* vexa_dpll_state_name(uint32_t state);
// True when the link topology holds CGU part 0x24 or 0x25 (recorded in the hardware record).
bool vexa_find_cgu_part(vexa_hw* hw);
// The state of DPLL 0 or 1 after `previous`, with its reference pin and phase offset; 0
// (invalid) for another index or a failed query.
uint8_t vexa_get_dpll_state(vexa_hw* hw, uint8_t dpll, uint8_t* reference_pin, int64_t* phase_offset, uint8_t previous);
// A CGU error event: its causes traced, error reporting enabled again.
void vexa_cgu_err_event(vexa_hw* hw, uint8_t flags);
