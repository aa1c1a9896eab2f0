// Admin commands of the clock generation unit, the recovered clock and the sensor reading.
#include "vexa_cgu.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"
#include "vexa_phy.h"

namespace {

// Sends a direct command and leaves the firmware's answer in `answer`.
int _vexa_cgu_send(vexa_hw* hw, vexa_aq_desc* desc, vexa_aq_desc* answer, void* buffer = nullptr, uint16_t size = 0) {
    *answer = *desc;
    return vexa_osdep_send_aq_cmd(hw, desc, buffer, size, answer);
}

}  // namespace

int vexa_aq_set_cgu_err_reporting(vexa_hw* hw, bool lock_lost, bool holdover_change) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_CGU_ERR_REPORTING);
    vexa_desc_put8(&desc, 16, (uint8_t)((lock_lost ? 0 : 0x1) | (holdover_change ? 0 : 0x2)));
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_cgu_abilities(vexa_hw* hw, uint8_t record[VEXA_CGU_ABILITIES_SIZE]) {
    if (record == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_CGU_ABILITIES);
    return vexa_osdep_send_aq_cmd(hw, &desc, record, VEXA_CGU_ABILITIES_SIZE, nullptr);
}

int vexa_aq_set_cgu_input_config(vexa_hw* hw, uint8_t input, uint8_t flags1, uint8_t flags2, uint32_t frequency,
                                 int32_t phase_delay) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_CGU_INPUT_CONFIG);
    vexa_desc_put8(&desc, 16, input);
    vexa_desc_put8(&desc, 17, flags1);
    vexa_desc_put8(&desc, 18, flags2);
    vexa_desc_put32(&desc, 20, frequency);
    vexa_desc_put32(&desc, 24, (uint32_t)phase_delay);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_cgu_input_config(vexa_hw* hw, uint8_t record[VEXA_CGU_INPUT_CONFIG_SIZE], uint8_t input) {
    if (record == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_CGU_INPUT_CONFIG);
    vexa_desc_put8(&desc, 16, input);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        memcpy(record, vexa_desc_bytes(&answer) + 16, VEXA_CGU_INPUT_CONFIG_SIZE);
    }
    return status;
}

int vexa_aq_set_cgu_output_config(vexa_hw* hw, uint8_t output, uint8_t flags, uint8_t source, uint32_t frequency,
                                  int32_t phase_delay) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_CGU_OUTPUT_CONFIG);
    vexa_desc_put8(&desc, 16, output);
    vexa_desc_put8(&desc, 17, flags);
    vexa_desc_put8(&desc, 18, source);
    vexa_desc_put32(&desc, 20, frequency);
    vexa_desc_put32(&desc, 24, (uint32_t)phase_delay);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_cgu_output_config(vexa_hw* hw, uint8_t output, uint8_t* flags, uint8_t* source, uint32_t* frequency,
                                  int32_t* phase_delay) {
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_CGU_OUTPUT_CONFIG);
    vexa_desc_put8(&desc, 16, output);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (flags != nullptr)
        *flags = vexa_desc_get8(&answer, 17);
    if (source != nullptr)
        *source = vexa_desc_get8(&answer, 18);
    if (frequency != nullptr)
        *frequency = vexa_desc_get32(&answer, 20);
    if (phase_delay != nullptr)
        *phase_delay = (int32_t)vexa_desc_get32(&answer, 24);
    return status;
}

int64_t vexa_cgu_phase_offset(const vexa_aq_desc* answer) {
    uint64_t raw = ((uint64_t)vexa_desc_get32(answer, 20) << 32) | vexa_desc_get32(answer, 24);
    // The firmware's value is 48 bits wide: bit 47 is its sign.
    if ((raw & (1ull << 47)) != 0) {
        raw |= 0xFFFF000000000000ull;
    }
    return (int64_t)raw / 1000;
}

int vexa_aq_get_cgu_dpll_status(vexa_hw* hw, uint8_t dpll, vexa_cgu_dpll_status* status) {
    if (status == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_CGU_DPLL_STATUS);
    vexa_desc_put8(&desc, 16, dpll);
    const int result = _vexa_cgu_send(hw, &desc, &answer);
    if (result == VEXA_SUCCESS) {
        status->ref_state = vexa_desc_get8(&answer, 17);
        status->dpll_state = vexa_desc_get16(&answer, 18);
        status->phase_offset = vexa_cgu_phase_offset(&answer);
        status->mode = vexa_desc_get8(&answer, 28);
    }
    return result;
}

int vexa_aq_set_dpll_config(vexa_hw* hw, uint8_t dpll, uint8_t flags, uint8_t reference, uint8_t mode) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_DPLL_CONFIG);
    vexa_desc_put8(&desc, 16, dpll);
    vexa_desc_put8(&desc, 17, flags);
    vexa_desc_put8(&desc, 19, reference);
    vexa_desc_put8(&desc, 28, mode);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_set_cgu_ref_prio(vexa_hw* hw, uint8_t dpll, uint8_t reference, uint8_t priority) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_CGU_REF_PRIO);
    vexa_desc_put8(&desc, 16, dpll);
    vexa_desc_put8(&desc, 17, reference);
    vexa_desc_put8(&desc, 18, priority);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_cgu_ref_prio(vexa_hw* hw, uint8_t dpll, uint8_t reference, uint8_t* priority) {
    if (priority == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_CGU_REF_PRIO);
    vexa_desc_put8(&desc, 16, dpll);
    vexa_desc_put8(&desc, 17, reference);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        *priority = vexa_desc_get8(&answer, 18);
    }
    return status;
}

int vexa_aq_get_cgu_info(vexa_hw* hw, vexa_cgu_info* info) {
    if (info == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_CGU_INFO);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        info->cgu_id = vexa_desc_get32(&answer, 16);
        info->config_version = vexa_desc_get32(&answer, 20);
        info->fw_version = vexa_desc_get32(&answer, 24);
    }
    return status;
}

int vexa_aq_read_cgu_bytes(vexa_hw* hw, uint16_t address, uint8_t count, uint8_t* buffer) {
    if (count > VEXA_CGU_READ_MAX || (count != 0 && buffer == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_READ_CGU_BYTES);
    vexa_desc_put16(&desc, 16, address);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS && count != 0) {
        memcpy(buffer, vexa_desc_bytes(&answer) + 16, count);
    }
    return status;
}

int vexa_aq_write_cgu_bytes(vexa_hw* hw, uint16_t address, uint8_t count, const uint8_t* data) {
    if (count > VEXA_CGU_WRITE_MAX || (count != 0 && data == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_WRITE_CGU_BYTES);
    vexa_desc_put16(&desc, 16, address);
    vexa_desc_put8(&desc, 18, count);
    if (count != 0) {
        memcpy(vexa_desc_bytes(&desc) + 19, data, count);
    }
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_set_phy_rec_clk_out(vexa_hw* hw, uint8_t output, bool enable, uint32_t* port) {
    if (port == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_PHY_REC_CLK_OUT);
    vexa_desc_put8(&desc, 16, output);
    vexa_desc_put8(&desc, 17, 0xFF);
    vexa_desc_put8(&desc, 18, enable ? 1 : 0);
    vexa_desc_put32(&desc, 20, *port);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        *port = vexa_desc_get32(&answer, 20);
    }
    return status;
}

int vexa_aq_get_phy_rec_clk_out(vexa_hw* hw, uint8_t output, uint8_t* port, uint8_t* flags, uint32_t* frequency) {
    if (port == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_PHY_REC_CLK_OUT);
    vexa_desc_put8(&desc, 16, output);
    vexa_desc_put8(&desc, 17, *port);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    *port = vexa_desc_get8(&answer, 17);
    if (flags != nullptr)
        *flags = vexa_desc_get8(&answer, 18);
    if (frequency != nullptr)
        *frequency = vexa_desc_get32(&answer, 20);
    return status;
}

int vexa_aq_get_sensor_reading(vexa_hw* hw, uint8_t sensor, uint8_t format, uint8_t record[8]) {
    if (record == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_SENSOR_READING);
    vexa_desc_put8(&desc, 16, sensor);
    vexa_desc_put8(&desc, 17, format);
    const int status = _vexa_cgu_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        memcpy(record, vexa_desc_bytes(&answer) + 16, 8);
    }
    return status;
}

const char* vexa_get_cgu_input_pin_name(uint32_t pin) {
    static const char* const kNames[] = {"QRC-SDP22",   "QRC-SDP20", "Vqi_0-RCLKA", "Vqi_0-RCLKB", "Vqi_1-RCLKA",
                                         "Vqi_1-RCLKB", "SMA1",      "SMA2/U.FL2",  "GNSS-1PPS",   "OCXO"};
    return pin < sizeof(kNames) / sizeof(kNames[0]) ? kNames[pin] : "invalid";
}

const char* vexa_get_cgu_pin_name(uint8_t part, uint32_t pin) {
    static const char kNamesA[][VEXA_CGU_PIN_NAME_SIZE] = {"NONE", "INT_PPS_OUT",  "SYNCE0_DP", "SYNCE0_DN",   "NONE",
                                                           "NONE", "EXT_CLK_SYNC", "NONE",      "EXT_PPS_OUT", "OCXO"};
    static const char kNamesB[][VEXA_CGU_PIN_NAME_SIZE] = {"NONE",         "NONE", "SYNCE0_DP",   "SYNCE0_DN",
                                                           "EXT_CLK_SYNC", "NONE", "EXT_PPS_OUT", "INT_PPS_OUT"};
    if (part == VEXA_CGU_PART_A && pin < sizeof(kNamesA) / sizeof(kNamesA[0])) {
        return kNamesA[pin];
    }
    if (part == VEXA_CGU_PART_B && pin < sizeof(kNamesB) / sizeof(kNamesB[0])) {
        return kNamesB[pin];
    }
    return "invalid";
}

const char* vexa_dpll_state_name(uint32_t state) {
    static const char* const kNames[] = {"invalid", "freerun", "locked", "locked_ho_acq", "holdover"};
    return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "unknown";
}

bool vexa_find_cgu_part(vexa_hw* hw) {
    for (uint8_t part : {VEXA_CGU_PART_A, VEXA_CGU_PART_B}) {
        if (vexa_search_topo_node(hw, VEXA_TOPO_NODE_CLOCK, part, nullptr) == VEXA_SUCCESS) {
            hw->cgu_part_number = part;
            return true;
        }
    }
    return false;
}

uint8_t vexa_get_dpll_state(vexa_hw* hw, uint8_t dpll, uint8_t* reference_pin, int64_t* phase_offset,
                            uint8_t previous) {
    vexa_cgu_dpll_status status = {};
    if (dpll > 1 || vexa_aq_get_cgu_dpll_status(hw, dpll, &status) != VEXA_SUCCESS) {
        return VEXA_DPLL_INVALID;
    }
    if (reference_pin != nullptr) {
        *reference_pin = (uint8_t)(status.dpll_state >> 8 & 0x1F);
    }
    if (phase_offset != nullptr) {
        *phase_offset = status.phase_offset;
    }
    if ((status.dpll_state & 0x1) != 0) {
        return (status.dpll_state & 0x4) != 0 ? VEXA_DPLL_LOCKED_HO_ACQ : VEXA_DPLL_LOCKED;
    }
    return previous == VEXA_DPLL_LOCKED_HO_ACQ || previous == VEXA_DPLL_HOLDOVER ? VEXA_DPLL_HOLDOVER
                                                                                 : VEXA_DPLL_FREERUN;
}

void vexa_cgu_err_event(vexa_hw* hw, uint8_t flags) {
    if ((flags & 0x1) != 0) {
        vexa_trace(hw, "SyncE lock lost\n");
    }
    if ((flags & 0x2) != 0) {
        vexa_trace(hw, "SyncE holdover change\n");
    }
    const int status = vexa_aq_set_cgu_err_reporting(hw, true, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to %s CGU error reporting, err %d\n", "enable", status);
    }
}
