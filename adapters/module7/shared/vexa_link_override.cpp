// The link default override and the helpers beside the link commands.
#include "vexa_link_override.h"

#include "vexa_common.h"
#include "vexa_nvm.h"
#include "vexa_osdep.h"
#include "vexa_registers.h"

namespace {

// Reads a port's link defaults from shadow RAM and answers small questions about firmware version,
// firmware state and counters. The override is found with vexa_find_pfa_tlv and then read word by
// word, the NVM lock being taken anew for each word. Both port-nibble readers end in one extractor
// that selects by logical port, taking port 0 when no port info is attached. The two counter
// widths share one accumulator whose state belongs to the caller.
uint32_t _vexa_api_version(const vexa_hw* hw) {
    return (uint32_t)hw->api_version[1] << 16 | (uint32_t)hw->api_version[2] << 8 | hw->api_version[3];
}

// Each port owns four bits, port 0 the lowest: word 0x4321 gives 3 for port 2. Masking the port
// with 7 keeps the shift at 28 or less.
uint8_t _vexa_port_field(uint32_t word, uint8_t lport) { return (uint8_t)((word >> (4 * (lport & 7))) & 0xF); }

}  // namespace

// Strictly newer than 1.5.1 passes: 1.5.2 packs to 0x010502, which is above 0x010501.
bool vexa_fw_supports_link_override(const vexa_hw* hw) { return _vexa_api_version(hw) > (1u << 16 | 5u << 8 | 1u); }

bool vexa_fw_api_at_least_1_7_6(const vexa_hw* hw) {
    const uint8_t major = hw->api_version[1];
    const uint8_t minor = hw->api_version[2];
    const uint8_t patch = hw->api_version[3];
    return major > 1 || (major == 1 && (minor > 7 || (minor == 7 && patch > 5)));
}

int vexa_read_link_override(vexa_link_default_override* override, vexa_port_info* pi) {
    if (override == nullptr || pi == nullptr || pi->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    uint16_t tlv = 0;
    uint16_t length = 0;
    int status = vexa_find_pfa_tlv(hw, &tlv, &length, VEXA_SR_LINK_DEFAULT_OVERRIDE_TLV);
    if (status != VEXA_SUCCESS) {
        vexa_trace_masked(hw, VEXA_DBG_LINK, "Failed to read link override TLV.\n");
        return status;
    }
    // The TLV offset names its type word, so data begins at +2. A port's ten words are one of
    // options, one of PHY config and eight of PHY types; port 1 therefore has its options at tlv +
    // 12.
    const uint32_t block = (uint32_t)tlv + VEXA_LINK_OVERRIDE_WORDS_PER_PORT * pi->lport;
    uint16_t word = 0;
    if ((status = vexa_read_sr_word_locked(hw, block + 2, &word)) != VEXA_SUCCESS) {
        vexa_trace_masked(hw, VEXA_DBG_LINK, "Failed to read override link options.\n");
        return status;
    }
    override->options = (uint8_t)(word & 0x3F);
    override->options2 = (uint8_t)((word >> 8) & 0xC3);
    if ((status = vexa_read_sr_word_locked(hw, block + 3, &word)) != VEXA_SUCCESS) {
        vexa_trace_masked(hw, VEXA_DBG_LINK, "Failed to read override phy config.\n");
        return status;
    }
    override->phy_config = (uint8_t)word;
    for (uint32_t i = 0; i < 8; ++i) {
        if ((status = vexa_read_sr_word_locked(hw, block + 4 + i, &word)) != VEXA_SUCCESS) {
            vexa_trace_masked(hw, VEXA_DBG_LINK, "Failed to read override link options.\n");
            return status;
        }
        // Words 0 to 3 build the low mask and 4 to 7 the high one, least significant first: word 5
        // lands in bits 31:16 of the high mask.
        uint64_t* mask = i < 4 ? &override->phy_type_low : &override->phy_type_high;
        *mask |= (uint64_t)word << (16 * (i % 4));
    }
    return VEXA_SUCCESS;
}

bool vexa_phy_caps_test_bits(const uint8_t* caps) {
    return caps != nullptr && ((caps[16] & 0x10) != 0 || (caps[17] & 0x0E) != 0);
}

namespace {
uint64_t _vexa_accumulate(uint64_t value, uint64_t span, bool accumulate, uint64_t* previous, uint64_t* total) {
    // A value below the previous one counts as one wrap: with a 32-bit span, 0xFFFFFFF0 followed
    // by 0x10 adds 0x20.
    if (accumulate && previous != nullptr && total != nullptr) {
        *total += value >= *previous ? value - *previous : value + span - *previous;
    }
    // The baseline moves even when nothing is accumulated, so a first call without accumulation
    // sets the starting point.
    if (previous != nullptr) {
        *previous = value;
    }
    return value;
}
}  // namespace

uint64_t vexa_accumulate_counter40(vexa_hw* hw, uint32_t reg, bool accumulate, uint64_t* previous, uint64_t* total) {
    const uint64_t value = ((uint64_t)vexa_rd32(hw, reg) | (uint64_t)vexa_rd32(hw, reg + 4) << 32) & ((1ull << 40) - 1);
    return _vexa_accumulate(value, 1ull << 40, accumulate, previous, total);
}

uint64_t vexa_accumulate_counter32(vexa_hw* hw, uint32_t reg, bool accumulate, uint64_t* previous, uint64_t* total) {
    return _vexa_accumulate(vexa_rd32(hw, reg), 1ull << 32, accumulate, previous, total);
}

uint32_t vexa_get_fw_mode_code(vexa_hw* hw) {
    const uint32_t state = vexa_rd32(hw, VEXA_REG_FW_STATE);
    // The lowest set bit wins: a state of 0x6 gives 2, not 3.
    return (state & 0x1) != 0 ? 1 : ((state & 0x2) != 0 ? 2 : ((state & 0x4) != 0 ? 3 : 0));
}

int vexa_read_port_nibble(vexa_hw* hw, uint8_t* value) {
    if (value == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t bytes[4] = {};
    status = vexa_aq_read_nvm(hw, VEXA_NVM_MODULE_PORT_FIELDS, 2, sizeof(bytes), bytes, true, false);
    if (status == VEXA_SUCCESS) {
        *value = _vexa_port_field(vexa_le32(bytes), hw->port_info != nullptr ? hw->port_info->lport : 0);
    }
    vexa_release_nvm(hw);
    return status;
}

int vexa_read_port_nibble_by_pointer(vexa_hw* hw, uint8_t* value) {
    if (value == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    uint8_t bytes[4] = {};
    uint32_t length = 2;
    int status = vexa_read_flat_nvm(hw, 0x90, &length, bytes, false);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint16_t pointer = vexa_le16(bytes);
    // With bit 15 set the pointer counts 4096-byte sectors, otherwise 16-bit words: 0x8003 is byte
    // 12288, 0x0123 is byte 0x246.
    const uint32_t area = (pointer & 0x8000) != 0 ? (uint32_t)(pointer & 0x7FFF) * 4096 : (uint32_t)pointer * 2;
    length = 2;
    if ((status = vexa_read_flat_nvm(hw, area + 70, &length, bytes, false)) != VEXA_SUCCESS) {
        return status;
    }
    // The word at area + 70 is an offset in words counted from the byte after itself, hence the
    // 72: a value of 10 leads to area + 92.
    const uint32_t fieldOffset = area + (uint32_t)vexa_le16(bytes) * 2 + 72;
    length = 4;
    if ((status = vexa_read_flat_nvm(hw, fieldOffset, &length, bytes, false)) != VEXA_SUCCESS) {
        return status;
    }
    *value = _vexa_port_field(vexa_le32(bytes), hw->port_info != nullptr ? hw->port_info->lport : 0);
    return VEXA_SUCCESS;
}
