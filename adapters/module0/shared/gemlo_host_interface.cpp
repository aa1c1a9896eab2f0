// The manageability mode, the host interface to the manageability firmware, the DHCP cookie
// and transmit filtering, the pass-through decision, firmware loading and the flex window.
#include "gemlo_host_interface.h"

#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_MNG_ENABLE_POLLS = 10;  // 1 ms apart
constexpr uint32_t GEMLO_FW_RESET_POLLS = 1000;  // 1 ms apart
constexpr uint32_t GEMLO_FW_WINDOW_WORDS = 256;  // words of one firmware-load window
constexpr uint32_t GEMLO_FW_WINDOW_BASE = 0x40;
constexpr uint32_t GEMLO_FW_WINDOW_SHIFT = 10;
constexpr uint32_t GEMLO_FLEX_BUSY_POLLS = 10;  // 5 ms apart
constexpr uint32_t GEMLO_COOKIE_WORDS = GEMLO_DHCP_COOKIE_BYTES / 4;
constexpr uint32_t GEMLO_COOKIE_CHECKSUM_BYTE = 15;
constexpr uint32_t GEMLO_COOKIE_STATUS_BYTE = 4;

uint32_t fwsm_mode(gemlo_hw* hw) {
    return (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_MODE_MASK) >> GEMLO_FWSM_MODE_SHIFT;
}

uint32_t word_of(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

// Waits for the flex window to be free (the firmware clears the busy bit).
bool flex_idle(gemlo_hw* hw) {
    for (uint32_t poll = 0; poll < GEMLO_FLEX_BUSY_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_FLEX_BUSY) == 0) {
            return true;
        }
        gemlo_delay_ms(5);
    }
    return false;
}

// The flex window is byte-wide on the device; the register layer reaches it a 32-bit word at
// a time, so a byte is taken from (or merged into) the word that holds it.
uint8_t flex_byte(gemlo_hw* hw, uint32_t offset) {
    const uint32_t word = gemlo_read_reg(hw, GEMLO_HOST_IF + (offset & ~3u));
    return (uint8_t)(word >> (8 * (offset & 3)));
}

void set_flex_byte(gemlo_hw* hw, uint32_t offset, uint8_t value) {
    const uint32_t at = GEMLO_HOST_IF + (offset & ~3u);
    const uint32_t shift = 8 * (offset & 3);
    const uint32_t word = gemlo_read_reg(hw, at);
    gemlo_write_reg(hw, at, (word & ~(0xFFu << shift)) | (uint32_t)value << shift);
}

}  // namespace

uint8_t gemlo_calculate_checksum(const uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
        sum = (uint8_t)(sum + buffer[i]);
    }
    return (uint8_t)(0u - sum);
}

bool gemlo_check_mng_mode_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_mng_mode_generic");
    return fwsm_mode(hw) == GEMLO_MNG_IAMT_MODE;
}

int32_t gemlo_mng_enable_host_if_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_mng_enable_host_if_generic");
    const char* name = "gemlo_mng_enable_host_if_generic";
    if (!hw->mac.mng_subsystem_present) {
        gemlo_debug("%s: ARC subsystem not valid.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    if ((gemlo_read_reg(hw, GEMLO_HICR) & GEMLO_HICR_EN) == 0) {
        gemlo_debug("%s: GEMLO_HOST_EN bit disabled.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    for (uint32_t poll = 0; poll < GEMLO_MNG_ENABLE_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_HICR) & GEMLO_HICR_C) == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: Previous command timeout failed .\n", name);
    return GEMLO_STATUS_HOST_IF_ERROR;
}

bool gemlo_enable_tx_pkt_filtering_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_enable_tx_pkt_filtering_generic");
    hw->mac.tx_pkt_filtering = 1;
    const bool mng_mode = hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw);
    if (mng_mode && gemlo_mng_enable_host_if_generic(hw) == GEMLO_STATUS_SUCCESS) {
        uint8_t* cookie = hw->mng.dhcp_cookie;
        for (uint32_t i = 0; i < GEMLO_COOKIE_WORDS; i++) {
            const uint32_t word = gemlo_read_reg(hw, GEMLO_HOST_IF + GEMLO_MNG_DHCP_COOKIE_OFFSET + 4 * i);
            for (uint32_t b = 0; b < 4; b++) {
                cookie[4 * i + b] = (uint8_t)(word >> (8 * b));
            }
        }
        const uint8_t stored = cookie[GEMLO_COOKIE_CHECKSUM_BYTE];
        cookie[GEMLO_COOKIE_CHECKSUM_BYTE] = 0;
        if (stored != gemlo_calculate_checksum(cookie, GEMLO_DHCP_COOKIE_BYTES) ||
            word_of(cookie) != GEMLO_IQRP_SIGNATURE) {
            return true;
        }
        if ((cookie[GEMLO_COOKIE_STATUS_BYTE] & GEMLO_MNG_DHCP_COOKIE_STATUS_PARSING) != 0) {
            return true;
        }
    }
    hw->mac.tx_pkt_filtering = 0;
    return false;
}

int32_t gemlo_mng_write_cmd_header_generic(gemlo_hw* hw, gemlo_host_mng_command_header* header) {
    gemlo_trace_entry("gemlo_mng_write_cmd_header_generic");
    uint8_t bytes[GEMLO_HI_HEADER_BYTES] = {header->command_id,
                                            header->checksum,
                                            (uint8_t)header->reserved1,
                                            (uint8_t)(header->reserved1 >> 8),
                                            (uint8_t)header->reserved2,
                                            (uint8_t)(header->reserved2 >> 8),
                                            (uint8_t)header->command_length,
                                            (uint8_t)(header->command_length >> 8)};
    header->checksum = gemlo_calculate_checksum(bytes, GEMLO_HI_HEADER_BYTES);
    bytes[1] = header->checksum;
    gemlo_write_reg(hw, GEMLO_HOST_IF, word_of(bytes));
    gemlo_write_flush(hw);
    gemlo_write_reg(hw, GEMLO_HOST_IF + 4, word_of(bytes + 4));
    gemlo_write_flush(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_mng_host_if_write_generic(gemlo_hw* hw, const uint8_t* data, uint16_t length, uint16_t offset,
                                        uint8_t* sum) {
    gemlo_trace_entry("gemlo_mng_host_if_write_generic");
    if (length == 0 || data == nullptr || (uint32_t)offset + length > GEMLO_HI_MAX_DATA_LENGTH) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    uint32_t remaining = length;
    uint32_t at = offset & ~3u;  // byte offset of the next command-RAM word
    const uint32_t prefix = offset & 3u;
    if (prefix != 0) {
        uint32_t word = gemlo_read_reg(hw, GEMLO_HOST_IF + at);
        for (uint32_t b = prefix; b < 4 && remaining > 0; b++) {
            word = (word & ~(0xFFu << (8 * b))) | (uint32_t)*data << (8 * b);
            *sum = (uint8_t)(*sum + *data);
            data++;
            remaining--;
        }
        gemlo_write_reg(hw, GEMLO_HOST_IF + at, word);
        at += 4;
    }
    while (remaining >= 4) {
        for (uint32_t b = 0; b < 4; b++) {
            *sum = (uint8_t)(*sum + data[b]);
        }
        gemlo_write_reg(hw, GEMLO_HOST_IF + at, word_of(data));
        data += 4;
        remaining -= 4;
        at += 4;
    }
    if (remaining > 0) {
        uint32_t word = 0;
        for (uint32_t b = 0; b < remaining; b++) {
            word |= (uint32_t)data[b] << (8 * b);
            *sum = (uint8_t)(*sum + data[b]);
        }
        gemlo_write_reg(hw, GEMLO_HOST_IF + at, word);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_mng_write_dhcp_info_generic(gemlo_hw* hw, const uint8_t* data, uint16_t length) {
    gemlo_trace_entry("gemlo_mng_write_dhcp_info_generic");
    gemlo_host_mng_command_header header = {};
    header.command_id = GEMLO_MNG_DHCP_TX_PAYLOAD_CMD;
    header.command_length = length;
    int32_t status = gemlo_mng_enable_host_if_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_mng_host_if_write_generic(hw, data, length, GEMLO_HI_HEADER_BYTES, &header.checksum);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The header's checksum byte now holds the data's sum: the header checksum covers both.
    gemlo_mng_write_cmd_header_generic(hw, &header);
    gemlo_write_reg(hw, GEMLO_HICR, gemlo_read_reg(hw, GEMLO_HICR) | GEMLO_HICR_C);
    return GEMLO_STATUS_SUCCESS;
}

bool gemlo_enable_mng_pass_thru(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_enable_mng_pass_thru");
    if (!hw->mac.mng_firmware_present) {
        return false;
    }
    const uint32_t manc = gemlo_read_reg(hw, GEMLO_MANC);
    if ((manc & GEMLO_MANC_RCV_TCO_EN) == 0) {
        return false;
    }
    if (hw->mac.fw_semaphore_present) {
        const uint32_t factps = gemlo_read_reg(hw, GEMLO_FACTPS);
        return (factps & GEMLO_FACTPS_MNGCG) == 0 && fwsm_mode(hw) == GEMLO_MNG_PASS_THRU_MODE;
    }
    if (hw->mac.type == GEMLO_MAC_GQL || hw->mac.type == GEMLO_MAC_GQT) {
        const uint32_t factps = gemlo_read_reg(hw, GEMLO_FACTPS);
        uint16_t word = 0;
        const int32_t status = hw->nvm.ops.read != nullptr ? hw->nvm.ops.read(hw, GEMLO_NVM_INIT_CONTROL2, 1, &word)
                                                           : GEMLO_STATUS_NVM_ERROR;
        return status == GEMLO_STATUS_SUCCESS && (factps & GEMLO_FACTPS_MNGCG) == 0 &&
               (word & GEMLO_NVM_INIT_CTRL2_MNGM) == GEMLO_NVM_INIT_CTRL2_PASS_THRU;
    }
    return (manc & GEMLO_MANC_SMBUS_EN) != 0 && (manc & GEMLO_MANC_ASF_EN) == 0;
}

// A command with no host interface or no firmware to take it is reported as failed (-11):
// nothing was sent and the buffer holds no reply, which a success would hide from the caller.
int32_t gemlo_host_interface_command(gemlo_hw* hw, uint32_t* buffer, uint32_t length) {
    gemlo_trace_entry("gemlo_host_interface_command");
    const char* name = "gemlo_host_interface_command";
    if (!hw->mac.mng_subsystem_present) {
        gemlo_debug("%s: Hardware doesn't support host interface command.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    if (!hw->mac.mng_firmware_present) {
        gemlo_debug("%s: Firmware is not present.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    if (buffer == nullptr || length == 0 || length > GEMLO_HI_MAX_BLOCK_BYTE_LENGTH || (length & 3) != 0) {
        gemlo_debug("%s: Buffer length failure.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    const uint32_t hicr = gemlo_read_reg(hw, GEMLO_HICR);
    if ((hicr & GEMLO_HICR_EN) == 0) {
        gemlo_debug("%s: GEMLO_HOST_EN bit disabled.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    const uint32_t words = length / 4;
    for (uint32_t i = 0; i < words; i++) {
        gemlo_write_reg_array(hw, GEMLO_HOST_IF, i, buffer[i]);
    }
    gemlo_write_reg(hw, GEMLO_HICR, hicr | GEMLO_HICR_C);
    for (uint32_t poll = 0; poll < GEMLO_HI_COMMAND_TIMEOUT_MS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_HICR) & GEMLO_HICR_C) != 0) {
            gemlo_delay_ms(1);
            continue;
        }
        if ((gemlo_read_reg(hw, GEMLO_HICR) & GEMLO_HICR_SV) == 0) {
            break;
        }
        for (uint32_t i = 0; i < words; i++) {
            buffer[i] = gemlo_read_reg_array(hw, GEMLO_HOST_IF, i);
        }
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_debug("%s: Command has failed with no status valid.\n", name);
    return GEMLO_STATUS_HOST_IF_ERROR;
}

int32_t gemlo_load_firmware(gemlo_hw* hw, const uint32_t* buffer, uint32_t length) {
    gemlo_trace_entry("gemlo_load_firmware");
    const char* name = "gemlo_load_firmware";
    if (hw->mac.type < GEMLO_MAC_GQAB) {
        gemlo_debug("%s: Hardware doesn't support loading FW by the driver\n", name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    uint32_t hicr = gemlo_read_reg(hw, GEMLO_HICR);
    if ((hicr & GEMLO_HICR_EN) == 0) {
        gemlo_debug("%s: GEMLO_HOST_EN bit disabled.\n", name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    if ((hicr & GEMLO_HICR_MEMORY_BASE_EN) == 0) {
        gemlo_debug("%s: GEMLO_HICR_MEMORY_BASE_EN bit disabled.\n", name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    if (buffer == nullptr || length == 0 || length > GEMLO_FW_LOAD_MAX_BYTES || (length & 3) != 0) {
        gemlo_debug("%s: Buffer length failure.\n", name);
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    (void)gemlo_read_reg(hw, GEMLO_FWSTS);
    hicr = gemlo_read_reg(hw, GEMLO_HICR);
    gemlo_write_reg(hw, GEMLO_HICR, hicr | GEMLO_HICR_FW_RESET_ENABLE);
    gemlo_write_reg(hw, GEMLO_HICR, hicr | GEMLO_HICR_FW_RESET_ENABLE | GEMLO_HICR_FW_RESET);
    gemlo_write_flush(hw);
    bool reset_seen = false;
    for (uint32_t poll = 0; poll < GEMLO_FW_RESET_POLLS && !reset_seen; poll++) {
        reset_seen = (gemlo_read_reg(hw, GEMLO_FWSTS) & GEMLO_FWSTS_FWRI) != 0;
        if (!reset_seen) {
            gemlo_delay_ms(1);
        }
    }
    if (!reset_seen) {
        gemlo_debug("%s: FW reset failed.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    bool loaded_mode = false;
    for (uint32_t poll = 0; poll < GEMLO_HI_COMMAND_TIMEOUT_MS && !loaded_mode; poll++) {
        const uint32_t fwsm = gemlo_read_reg(hw, GEMLO_FWSM);
        loaded_mode = (fwsm & GEMLO_FWSM_FW_VALID) != 0 &&
                      ((fwsm & GEMLO_FWSM_MODE_MASK) >> GEMLO_FWSM_MODE_SHIFT) == GEMLO_MNG_FW_LOADED_MODE;
        if (!loaded_mode) {
            gemlo_delay_ms(1);
        }
    }
    if (!loaded_mode) {
        gemlo_debug("%s: FW reset failed.\n", name);
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    const uint32_t words = length / 4;
    for (uint32_t i = 0; i < words; i++) {
        if (i % GEMLO_FW_WINDOW_WORDS == 0) {
            gemlo_write_reg(hw, GEMLO_HIBBA,
                            (GEMLO_FW_WINDOW_BASE + i / GEMLO_FW_WINDOW_WORDS) << GEMLO_FW_WINDOW_SHIFT);
        }
        gemlo_write_reg_array(hw, GEMLO_HOST_IF, i % GEMLO_FW_WINDOW_WORDS, buffer[i]);
    }
    gemlo_write_reg(hw, GEMLO_HICR, gemlo_read_reg(hw, GEMLO_HICR) | GEMLO_HICR_C);
    for (uint32_t poll = 0; poll < GEMLO_HI_COMMAND_TIMEOUT_MS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_HICR) & GEMLO_HICR_C) == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: New FW did not start within timeout period.\n", name);
    return GEMLO_STATUS_HOST_IF_ERROR;
}

int32_t gemlo_flex_read(gemlo_hw* hw, uint32_t offset, uint8_t* data, uint32_t length) {
    gemlo_trace_entry("gemlo_flex_read");
    if (!hw->mac.mng_firmware_present) {
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    if (!hw->mac.mng_subsystem_present) {
        gemlo_debug("%s: Flex Manageability registers and ARC subsystem not enabled.\n", "gemlo_flex_read");
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    if (data == nullptr || length == 0 || offset > GEMLO_FLEX_WINDOW_BYTES ||
        length > GEMLO_FLEX_WINDOW_BYTES - offset) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    if ((gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_SMBUS_EN) == 0) {
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    for (uint32_t i = 0; i < length; i++) {
        // Each byte is read twice, the second value kept.
        for (uint32_t pass = 0; pass < 2; pass++) {
            if (!flex_idle(hw)) {
                return GEMLO_STATUS_HOST_IF_ERROR;
            }
            data[i] = flex_byte(hw, offset + i);
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_flex_write(gemlo_hw* hw, uint32_t offset, const uint8_t* data, uint32_t length) {
    gemlo_trace_entry("gemlo_flex_write");
    if (!hw->mac.mng_firmware_present) {
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    if (data == nullptr || length == 0 || offset > GEMLO_FLEX_WINDOW_BYTES ||
        length > GEMLO_FLEX_WINDOW_BYTES - offset) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    if ((gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_SMBUS_EN) == 0) {
        return GEMLO_STATUS_HOST_IF_ERROR;
    }
    for (uint32_t i = 0; i < length; i++) {
        if (!flex_idle(hw)) {
            return GEMLO_STATUS_HOST_IF_ERROR;
        }
        set_flex_byte(hw, offset + i, data[i]);
    }
    return GEMLO_STATUS_SUCCESS;
}
