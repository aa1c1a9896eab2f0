// The gqi class's NVM: its parameters (SPI EEPROM or a flash behind the EEPROM registers), the
// hardware semaphores of the software semaphore register and the extended configuration
// control's software flag, NVM ownership, the bit rule applied to every write, the EEPROM
// write register, the flash commit after a checksum update, the word-0x23 repair of the flash
// parts and the LED default.
#include "gemlo_gqi.h"

#include "gemlo_host_interface.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_NVM_SIZE_EX_MAX_GQI = 14;
constexpr uint32_t GEMLO_EXTCNF_RETRY_MS = 2;
constexpr uint32_t GEMLO_EEWR_SELECTOR = 1;  // the done poll of the write register

struct GemloBitRule {
    uint16_t word;
    uint16_t set;
    uint16_t clear;
    uint32_t types;  // bit n: shared MAC type GEMLO_MAC_GQI_FIRST + n
    bool flash_only;
};
constexpr uint32_t kGqi = 1u << 0, kGqj = 1u << 1, kGqk = 1u << 2, kGql = 1u << 3, kGqt = 1u << 4;

// What the class changes in a word before it is written, by NVM offset.
constexpr GemloBitRule kGqiBitRules[] = {
    {GEMLO_NVM_GQI_CFG_WORD_19, 0x1000, 0, kGqi | kGqj | kGqk | kGql | kGqt, false},
    {GEMLO_NVM_GQI_CFG_WORD_1B, 0, 0x0040, kGql, false},
    {GEMLO_NVM_GQI_CFG_WORD_1B, 0, 0x03C0, kGqi | kGqj | kGqk | kGqt, false},
    {GEMLO_NVM_GQI_CFG_WORD_4A, 0, 0x0020, kGqk | kGql | kGqt, true},
};

bool in_class(gemlo_mac_type type) { return type >= GEMLO_MAC_GQI_FIRST && type <= GEMLO_MAC_GQI_LAST; }
bool spi_only(gemlo_mac_type type) { return type == GEMLO_MAC_GQI || type == GEMLO_MAC_GQJ; }
bool is_flash(const gemlo_hw* hw) { return hw->nvm.type == GEMLO_NVM_FLASH_HW; }

// Waits for the flash update bit to clear; false after the polls.
bool flash_update_done(gemlo_hw* hw) {
    for (uint32_t poll = 0; poll < GEMLO_FLASH_UPDATE_POLLS; poll++) {
        gemlo_delay_ms(1);
        if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_FLUPD) == 0) {
            return true;
        }
    }
    return false;
}

bool repair_needed(gemlo_hw* hw, int32_t* status) {
    uint16_t word = 0;
    *status = hw->nvm.ops.read(hw, GEMLO_NVM_GQI_REPAIR_GUARD_WORD, 1, &word);
    if (*status != GEMLO_STATUS_SUCCESS || (word & GEMLO_NVM_GQI_REPAIR_GUARD_BIT) != 0) {
        return false;
    }
    *status = hw->nvm.ops.read(hw, GEMLO_NVM_GQI_REPAIR_WORD, 1, &word);
    return *status == GEMLO_STATUS_SUCCESS && (word & GEMLO_NVM_GQI_REPAIR_BIT) == 0;
}

}  // namespace

int32_t gemlo_init_nvm_params_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqi");
    gemlo_nvm_info& nvm = hw->nvm;
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    nvm.opcode_bits = 8;
    nvm.clock_delay_us = 1;
    bool large = (eecd & GEMLO_EECD_ADDR_BITS) != 0;
    if (nvm.override == 1) {
        large = false;
    } else if (nvm.override == 2) {
        large = true;
    }
    nvm.page_size = large ? 32 : 8;
    nvm.address_bits = large ? 16 : 8;

    if (!spi_only(hw->mac.type) && (eecd & GEMLO_EECD_FLASH_DETECTED) == GEMLO_EECD_FLASH_DETECTED) {
        nvm.type = GEMLO_NVM_FLASH_HW;
        nvm.word_size = GEMLO_FLASH_WORDS;
        gemlo_write_reg(hw, GEMLO_EECD, eecd & ~GEMLO_EECD_SEC1VAL);
    } else {
        nvm.type = GEMLO_NVM_EEPROM_SPI;
        uint32_t size_ex = ((eecd & GEMLO_EECD_SIZE_EX_MASK) >> GEMLO_EECD_SIZE_EX_SHIFT) + GEMLO_NVM_SIZE_EX_OFFSET;
        if (size_ex > GEMLO_NVM_SIZE_EX_MAX_GQI) {
            size_ex = GEMLO_NVM_SIZE_EX_MAX_GQI;
        }
        nvm.word_size = (uint16_t)(1u << size_ex);
    }

    gemlo_nvm_ops& ops = nvm.ops;
    const bool gql = hw->mac.type == GEMLO_MAC_GQL || hw->mac.type == GEMLO_MAC_GQT;
    ops.acquire = gql ? gemlo_get_hw_semaphore_gql : gemlo_acquire_nvm_gqi;
    ops.read = gemlo_read_nvm_eerd;
    ops.release = gql ? gemlo_put_hw_semaphore_gql : gemlo_release_nvm_gqi;
    ops.update = gemlo_update_nvm_checksum_gqi;
    ops.valid_led_default = gemlo_valid_led_default_gqi;
    ops.validate = gemlo_validate_nvm_checksum_gqi;
    ops.write = gemlo_write_nvm_gqi;
    return GEMLO_STATUS_SUCCESS;
}

// A stale SMBI (a boot agent that never gave it back) only delays the software: after the wait
// the acquisition goes on, and SWESMBI, which the firmware cannot hold at the same time, still
// guards against it. After three such waits the wait shrinks to one read.
int32_t gemlo_get_hw_semaphore_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_hw_semaphore_gqi");
    const char* name = "gemlo_get_hw_semaphore_gqi";
    const uint32_t tries = (uint32_t)hw->nvm.word_size + 1;
    const uint32_t smbi_reads = hw->dev_spec.gqi.smbi_timeouts < GEMLO_SMBI_SLOW_TIMEOUTS ? tries : 1;
    bool smbi_clear = false;
    for (uint32_t read = 0; read < smbi_reads && !smbi_clear; read++) {
        smbi_clear = (gemlo_read_reg(hw, GEMLO_SWSM) & GEMLO_SWSM_SMBI) == 0;
        if (!smbi_clear) {
            gemlo_delay_us(GEMLO_SWSM_POLL_US);
        }
    }
    if (!smbi_clear) {
        gemlo_debug("%s: Driver can't access device - SMBI bit is set.\n", name);
        hw->dev_spec.gqi.smbi_timeouts++;
    }
    for (uint32_t attempt = 0; attempt < tries; attempt++) {
        const uint32_t swsm = gemlo_read_reg(hw, GEMLO_SWSM);
        gemlo_write_reg(hw, GEMLO_SWSM, swsm | GEMLO_SWSM_SWESMBI);
        if ((gemlo_read_reg(hw, GEMLO_SWSM) & GEMLO_SWSM_SWESMBI) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(GEMLO_SWSM_POLL_US);
    }
    gemlo_put_hw_semaphore_gqi(hw);
    gemlo_debug("%s: Driver can't access the NVM\n", name);
    return GEMLO_STATUS_NVM_ERROR;
}

void gemlo_put_hw_semaphore_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_put_hw_semaphore_gqi");
    const uint32_t swsm = gemlo_read_reg(hw, GEMLO_SWSM);
    gemlo_write_reg(hw, GEMLO_SWSM, swsm & ~(GEMLO_SWSM_SMBI | GEMLO_SWSM_SWESMBI));
}

int32_t gemlo_get_hw_semaphore_gqk(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_hw_semaphore_gqk");
    uint32_t extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    for (uint32_t attempt = 0; attempt < GEMLO_EXTCNF_ATTEMPTS; attempt++) {
        gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, extcnf | GEMLO_EXTCNF_CTRL_SWFLAG);
        extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
        if ((extcnf & GEMLO_EXTCNF_CTRL_SWFLAG) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(GEMLO_EXTCNF_RETRY_MS);
    }
    gemlo_put_hw_semaphore_gqk(hw);
    gemlo_debug("%s: Driver can't access the PHY\n", "gemlo_get_hw_semaphore_gqk");
    return GEMLO_STATUS_PHY_ERROR;
}

void gemlo_put_hw_semaphore_gqk(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_put_hw_semaphore_gqk");
    const uint32_t extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, extcnf & ~GEMLO_EXTCNF_CTRL_SWFLAG);
}

int32_t gemlo_get_hw_semaphore_gql(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_hw_semaphore_gql");
    gemlo_debug("Shared code requesting mutex acquire, we ignore\n");
    const int32_t status = gemlo_get_hw_semaphore_gqk(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("Shared code requesting mutex release, we ignore\n");
    }
    return status;
}

void gemlo_put_hw_semaphore_gql(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_put_hw_semaphore_gql");
    gemlo_put_hw_semaphore_gqk(hw);
    gemlo_debug("Shared code requesting mutex release, we ignore\n");
}

int32_t gemlo_acquire_nvm_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_nvm_gqi");
    int32_t status = gemlo_get_hw_semaphore_gqi(hw);
    if (status != GEMLO_STATUS_SUCCESS || hw->mac.type == GEMLO_MAC_GQK) {
        return status;
    }
    status = gemlo_acquire_nvm_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_put_hw_semaphore_gqi(hw);
    }
    return status;
}

void gemlo_release_nvm_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_nvm_gqi");
    gemlo_release_nvm_generic(hw);
    gemlo_put_hw_semaphore_gqi(hw);
}

int32_t gemlo_validate_nvm_bits_gqi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_validate_nvm_bits_gqi");
    if (!in_class(hw->mac.type) || data == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t type_bit = 1u << (hw->mac.type - GEMLO_MAC_GQI_FIRST);
    for (uint32_t i = 0; i < words; i++) {
        const uint32_t at = (uint32_t)offset + i;
        for (const GemloBitRule& rule : kGqiBitRules) {
            if (rule.word == at && (rule.types & type_bit) != 0 && (!rule.flash_only || is_flash(hw))) {
                data[i] = (uint16_t)((data[i] | rule.set) & ~rule.clear);
            }
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

// A repair that validation found wanting (word 0x23 of a flash part) is made here, after the
// caller's words: validation itself never writes, so a read-only run leaves the part as it is.
namespace {

// Word 0x23's bit 15 on a flash part that wants it, written into the loaded words; `written`
// tells whether it was. The commit is the caller's: the repair made at a write goes to the flash
// with the checksum update that ends every NVM write, so an update commits once.
int32_t write_repair_word(gemlo_hw* hw, bool* written) {
    *written = false;
    if (!is_flash(hw)) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (!repair_needed(hw, &status)) {
        return status;
    }
    uint16_t word = 0;
    status = hw->nvm.ops.read(hw, GEMLO_NVM_GQI_REPAIR_WORD, 1, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    word |= GEMLO_NVM_GQI_REPAIR_BIT;
    // Through the write slot's own writer so that the repair does not recurse.
    gemlo_validate_nvm_bits_gqi(hw, GEMLO_NVM_GQI_REPAIR_WORD, 1, &word);
    status = gemlo_write_nvm_eewr_gqi(hw, GEMLO_NVM_GQI_REPAIR_WORD, 1, &word);
    *written = status == GEMLO_STATUS_SUCCESS;
    return status;
}

}  // namespace

int32_t gemlo_write_nvm_gqi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_gqi");
    gemlo_validate_nvm_bits_gqi(hw, offset, words, data);
    int32_t status;
    if (spi_only(hw->mac.type)) {
        status = gemlo_write_nvm_spi(hw, offset, words, data);
    } else if (in_class(hw->mac.type)) {
        status = gemlo_write_nvm_eewr_gqi(hw, offset, words, data);
    } else {
        return GEMLO_STATUS_NVM_ERROR;
    }
    if (status == GEMLO_STATUS_SUCCESS && hw->dev_spec.gqi.repair_pending != 0) {
        hw->dev_spec.gqi.repair_pending = 0;
        bool written = false;
        status = write_repair_word(hw, &written);
    }
    return status;
}

// The loop runs under the NVM's ownership, as the SPI writer does: the firmware shares the
// EEPROM write register.
int32_t gemlo_write_nvm_eewr_gqi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_eewr_gqi");
    const gemlo_nvm_info& nvm = hw->nvm;
    if (data == nullptr || offset >= nvm.word_size || words > nvm.word_size - offset || words == 0) {
        gemlo_debug("%s: nvm parameter(s) out of bounds\n", "gemlo_write_nvm_eewr_gqi");
        return GEMLO_STATUS_NVM_ERROR;
    }
    int32_t status = nvm.ops.acquire != nullptr ? nvm.ops.acquire(hw) : GEMLO_STATUS_SUCCESS;
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < words; i++) {
        status = gemlo_poll_eerd_eewr_done(hw, GEMLO_EEWR_SELECTOR);
        if (status != GEMLO_STATUS_SUCCESS) {
            break;
        }
        const uint32_t eewr = ((uint32_t)(offset + i) << GEMLO_NVM_RW_ADDR_SHIFT) |
                              ((uint32_t)data[i] << GEMLO_NVM_RW_DATA_SHIFT) | GEMLO_NVM_RW_START;
        gemlo_write_reg(hw, GEMLO_EEWR, eewr);
        status = gemlo_poll_eerd_eewr_done(hw, GEMLO_EEWR_SELECTOR);
        if (status != GEMLO_STATUS_SUCCESS) {
            break;
        }
    }
    if (nvm.ops.release != nullptr) {
        nvm.ops.release(hw);
    }
    return status;
}

int32_t gemlo_update_nvm_checksum_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqi");
    const int32_t status = gemlo_update_nvm_checksum_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS || !is_flash(hw)) {
        return status;
    }
    if (!flash_update_done(hw)) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    if ((gemlo_read_reg(hw, GEMLO_FLOP) & GEMLO_FLOP_FIRMWARE_MASK) == GEMLO_FLOP_FIRMWARE_RESET) {
        gemlo_write_reg(hw, GEMLO_HICR, GEMLO_HICR_FW_RESET_ENABLE);
        gemlo_write_flush(hw);
        gemlo_write_reg(hw, GEMLO_HICR, GEMLO_HICR_FW_RESET);
    }
    gemlo_write_reg(hw, GEMLO_EECD, gemlo_read_reg(hw, GEMLO_EECD) | GEMLO_EECD_FLUPD);
    return flash_update_done(hw) ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_fix_nvm_checksum_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_fix_nvm_checksum_gqi");
    bool written = false;
    const int32_t status = write_repair_word(hw, &written);
    return status != GEMLO_STATUS_SUCCESS || !written ? status : hw->nvm.ops.update(hw);
}

// Validation does not write: a flash part that wants the word-0x23 repair gets it at the next
// write of the NVM (gemlo_write_nvm_gqi), so a run that only reads leaves the part untouched.
int32_t gemlo_validate_nvm_checksum_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_gqi");
    if (is_flash(hw)) {
        int32_t status = GEMLO_STATUS_SUCCESS;
        hw->dev_spec.gqi.repair_pending = repair_needed(hw, &status) ? 1 : 0;
    }
    return gemlo_validate_nvm_checksum_generic(hw);
}

int32_t gemlo_valid_led_default_gqi(gemlo_hw* hw, uint16_t* data) {
    gemlo_trace_entry("gemlo_valid_led_default_gqi");
    if (hw->nvm.ops.read == nullptr ||
        hw->nvm.ops.read(hw, GEMLO_NVM_ID_LED_SETTINGS, 1, data) != GEMLO_STATUS_SUCCESS) {
        *data = 0xFFFF;
    }
    if (spi_only(hw->mac.type)) {
        if (*data == 0x0000 || *data == 0xFFFF) {
            *data = GEMLO_ID_LED_DEFAULT;
        }
    } else if (*data == GEMLO_LED_DEFAULT_GQK_OLD) {
        *data = GEMLO_LED_DEFAULT_GQK;
    }
    return GEMLO_STATUS_SUCCESS;
}
