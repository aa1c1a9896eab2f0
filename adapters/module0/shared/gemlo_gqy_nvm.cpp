// The chipset-hub NVM: its parameters, reads that merge the shadow copy over the valid bank,
// writes into the shadow copy, checksum validation, the commit of the shadow into the other
// bank, and the software flag shared with the platform firmware and the hardware.
#include "gemlo_api.h"
#include "gemlo_gqy.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_STRAP_NVM_SIZE_MASK = 0x0000003E;
constexpr uint32_t GEMLO_STRAP_NVM_SIZE_SHIFT = 1;
constexpr uint32_t GEMLO_BANK_UNIT_WORDS = 1024;
constexpr uint16_t GEMLO_NVM_VALID_WORD_NEW = 0x03;  // types 24 to 30: bit 0
constexpr uint16_t GEMLO_NVM_VALID_BIT_NEW = 0x0001;
constexpr uint16_t GEMLO_NVM_VALID_WORD_OLD = 0x19;  // types 19 to 23: bit 6
constexpr uint16_t GEMLO_NVM_VALID_BIT_OLD = 0x0040;
constexpr uint32_t GEMLO_SWFLAG_HELD_READS = 100;           // 1 ms apart, while another agent holds it
constexpr uint32_t GEMLO_SWFLAG_CONFIRM_READS = 1000;       // 1 ms apart, until the flag reads back set
constexpr uint32_t GEMLO_SIGNATURE_HIGH_BITS = 0xC0000000;  // word 0x13 in the pair (0x12, 0x13)
constexpr uint32_t GEMLO_SIGNATURE_HIGH_CLEAR = 0x40000000;
constexpr uint32_t GEMLO_SIGNATURE_BYTE_MASK = 0xFF000000;

const char* const kMutexAcquire = "Shared code requesting mutex acquire, we ignore\n";
const char* const kMutexRelease = "Shared code requesting mutex release, we ignore\n";

gemlo_nvm_shadow_word* shadow(gemlo_hw* hw) { return hw->dev_spec.hub.shadow_ram; }

void clean_shadow(gemlo_hw* hw) {
    for (uint32_t i = 0; i < GEMLO_NVM_SHADOW_WORDS; i++) {
        shadow(hw)[i].value = 0xFFFF;
        shadow(hw)[i].modified = 0;
    }
}

bool out_of_bounds(const gemlo_hw* hw, uint16_t offset, uint16_t words) {
    return offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset || words == 0;
}

// The valid bank, or bank 0 when none is.
uint32_t bank_or_zero(gemlo_hw* hw, const char* name) {
    uint32_t bank = 0;
    if (gemlo_valid_nvm_bank_detect_gqy(hw, &bank) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not detect valid bank, assuming bank 0\n", name);
        bank = 0;
    }
    return bank;
}

int32_t read_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data, bool dwords, const char* name) {
    if (data == nullptr || out_of_bounds(hw, offset, words)) {
        gemlo_debug("%s: nvm parameter(s) out of bounds\n", name);
        gemlo_debug("%s: NVM read error: %d\n", name, GEMLO_STATUS_NVM_ERROR);
        return GEMLO_STATUS_NVM_ERROR;
    }
    (void)hw->nvm.ops.acquire(hw);
    const uint32_t bank_offset = bank_or_zero(hw, name) * hw->nvm.flash_bank_size;
    int32_t status = GEMLO_STATUS_SUCCESS;
    const gemlo_nvm_shadow_word* sram = shadow(hw);
    if (!dwords) {
        for (uint32_t i = 0; i < words && status == GEMLO_STATUS_SUCCESS; i++) {
            if (sram[offset + i].modified != 0) {
                data[i] = sram[offset + i].value;
            } else {
                status = gemlo_read_flash_word_gqy(hw, bank_offset + offset + i, &data[i]);
            }
        }
    } else {
        for (uint32_t i = 0; i < words && status == GEMLO_STATUS_SUCCESS; i += 2) {
            const uint32_t word = offset + i;
            if (words - i == 1) {
                if (sram[word].modified != 0) {
                    data[i] = sram[word].value;
                    continue;
                }
                const uint32_t at = bank_offset + word;
                uint32_t dword = 0;
                status = gemlo_read_flash_dword_gqy(hw, at & ~1u, &dword);
                data[i] = (at & 1) != 0 ? (uint16_t)(dword >> 16) : (uint16_t)dword;
                continue;
            }
            if (sram[word].modified != 0 && sram[word + 1].modified != 0) {
                data[i] = sram[word].value;
                data[i + 1] = sram[word + 1].value;
                continue;
            }
            uint32_t dword = 0;
            status = gemlo_read_flash_dword_gqy(hw, bank_offset + word, &dword);
            data[i] = sram[word].modified != 0 ? sram[word].value : (uint16_t)dword;
            data[i + 1] = sram[word + 1].modified != 0 ? sram[word + 1].value : (uint16_t)(dword >> 16);
        }
    }
    hw->nvm.ops.release(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM read error: %d\n", name, status);
    }
    return status;
}

// The valid-bit word and bit of the type's image.
void valid_bit(const gemlo_hw* hw, uint16_t* word, uint16_t* bit) {
    const bool newer = hw->mac.type >= GEMLO_MAC_GQHL;
    *word = newer ? GEMLO_NVM_VALID_WORD_NEW : GEMLO_NVM_VALID_WORD_OLD;
    *bit = newer ? GEMLO_NVM_VALID_BIT_NEW : GEMLO_NVM_VALID_BIT_OLD;
}

// The image of the old bank with the shadow's changes copied into the new bank: byte by byte
// (types 19 to 24) or dword by dword (25 to 30), the new bank marked as being filled until it
// is whole, then valid, and then the old one given up.
int32_t copy_banks(gemlo_hw* hw, uint32_t old_offset, uint32_t new_offset, bool dwords, const char* name) {
    const gemlo_nvm_shadow_word* sram = shadow(hw);
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (!dwords) {
        for (uint32_t i = 0; i < GEMLO_NVM_WORDS_GQY; i++) {
            uint16_t value = 0;
            if (sram[i].modified != 0) {
                value = sram[i].value;
            } else if ((status = gemlo_read_flash_word_gqy(hw, old_offset + i, &value)) != GEMLO_STATUS_SUCCESS) {
                gemlo_debug("%s: Flash commit failed.\n", name);
                return status;
            }
            if (i == GEMLO_GQY_NVM_SIGNATURE_WORD) {
                value |= GEMLO_GQY_NVM_SIGNATURE_FILLING;
            }
            const uint32_t at = (new_offset + i) * 2;
            gemlo_delay_us(100);
            status = gemlo_retry_write_flash_byte_gqy(hw, at, (uint8_t)value);
            if (status == GEMLO_STATUS_SUCCESS) {
                gemlo_delay_us(100);
                status = gemlo_retry_write_flash_byte_gqy(hw, at + 1, (uint8_t)(value >> 8));
            }
            if (status != GEMLO_STATUS_SUCCESS) {
                gemlo_debug("%s: Flash commit failed.\n", name);
                return status;
            }
        }
        uint16_t signature = 0;
        status = gemlo_read_flash_word_gqy(hw, new_offset + GEMLO_GQY_NVM_SIGNATURE_WORD, &signature);
        if (status == GEMLO_STATUS_SUCCESS) {
            signature &= (uint16_t) ~(GEMLO_GQY_NVM_SIGNATURE_FILLING & ~GEMLO_GQY_NVM_SIGNATURE_VALID);
            status = gemlo_retry_write_flash_byte_gqy(hw, new_offset * 2 + GEMLO_GQY_NVM_SIGNATURE_BYTE,
                                                      (uint8_t)(signature >> 8));
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status = gemlo_retry_write_flash_byte_gqy(hw, old_offset * 2 + GEMLO_GQY_NVM_SIGNATURE_BYTE, 0);
        }
        return status;
    }
    for (uint32_t i = 0; i < GEMLO_NVM_WORDS_GQY; i += 2) {
        uint32_t dword = 0;
        status = gemlo_read_flash_dword_gqy(hw, old_offset + i, &dword);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Flash commit failed.\n", name);
            return status;
        }
        if (sram[i].modified != 0) {
            dword = (dword & 0xFFFF0000) | sram[i].value;
        }
        if (sram[i + 1].modified != 0) {
            dword = (dword & 0x0000FFFF) | ((uint32_t)sram[i + 1].value << 16);
        }
        if (i == GEMLO_GQY_NVM_SIGNATURE_WORD - 1) {
            dword |= GEMLO_SIGNATURE_HIGH_BITS;
        }
        gemlo_delay_us(100);
        status = gemlo_retry_write_flash_dword_gqy(hw, new_offset + i, dword);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Flash commit failed.\n", name);
            return status;
        }
    }
    uint32_t dword = 0;
    status = gemlo_read_flash_dword_gqy(hw, new_offset + GEMLO_GQY_NVM_SIGNATURE_WORD - 1, &dword);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_retry_write_flash_dword_gqy(hw, new_offset + GEMLO_GQY_NVM_SIGNATURE_WORD - 1,
                                                   dword & ~GEMLO_SIGNATURE_HIGH_CLEAR);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_read_flash_dword_gqy(hw, old_offset + GEMLO_GQY_NVM_SIGNATURE_WORD - 1, &dword);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_retry_write_flash_dword_gqy(hw, old_offset + GEMLO_GQY_NVM_SIGNATURE_WORD - 1,
                                                   dword & ~GEMLO_SIGNATURE_BYTE_MASK);
    }
    return status;
}

// The checksum update and the commit. The platform firmware shares the flash, so the commit
// runs under the software flag; a flag that cannot be had fails the update before the flash is
// touched.
int32_t update_nvm(gemlo_hw* hw, bool dwords, const char* name) {
    uint16_t word = 0;
    uint16_t bit = 0;
    valid_bit(hw, &word, &bit);
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (hw->mac.type < GEMLO_MAC_GQY_27) {
        // The image the commit writes carries the checksum-valid bit that validation requires.
        uint16_t value = 0;
        status = hw->nvm.ops.read(hw, word, 1, &value);
        if (status == GEMLO_STATUS_SUCCESS && (value & bit) == 0) {
            value |= bit;
            status = hw->nvm.ops.write(hw, word, 1, &value);
        }
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_update_nvm_checksum_generic(hw);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM update error: %d\n", name, status);
        return status;
    }
    if (hw->nvm.type != GEMLO_NVM_FLASH_SW) {
        return GEMLO_STATUS_SUCCESS;
    }
    (void)hw->nvm.ops.acquire(hw);
    status = gemlo_acquire_swflag_gqy(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        hw->nvm.ops.release(hw);
        gemlo_debug("%s: NVM update error: %d\n", name, status);
        return status;
    }
    const uint32_t old_bank = bank_or_zero(hw, name);
    const uint32_t new_bank = old_bank == 0 ? 1 : 0;
    status = gemlo_erase_flash_bank_gqy(hw, new_bank);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = copy_banks(hw, old_bank * hw->nvm.flash_bank_size, new_bank * hw->nvm.flash_bank_size, dwords, name);
    }
    gemlo_release_swflag_gqy(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        hw->nvm.ops.release(hw);
        gemlo_debug("%s: NVM update error: %d\n", name, status);
        return status;
    }
    clean_shadow(hw);
    hw->nvm.ops.release(hw);
    hw->nvm.ops.reload(hw);
    gemlo_delay_ms(10);
    return GEMLO_STATUS_SUCCESS;
}

}  // namespace

int32_t gemlo_init_nvm_params_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqy");
    const char* const name = "gemlo_init_nvm_params_gqy";
    hw->nvm.type = GEMLO_NVM_FLASH_SW;
    if (hw->mac.type >= GEMLO_MAC_GQHS) {
        hw->nvm.flash_base_addr = 0;
        const uint32_t units =
            ((gemlo_read_reg(hw, GEMLO_STRAP) & GEMLO_STRAP_NVM_SIZE_MASK) >> GEMLO_STRAP_NVM_SIZE_SHIFT) + 1;
        hw->nvm.flash_bank_size = units * GEMLO_BANK_UNIT_WORDS;
        hw->flash_base = hw->reg_base + GEMLO_FLASH_WINDOW_GQHS;
    } else {
        if (hw->flash_base == nullptr) {
            gemlo_debug("%s: ERROR: Flash registers not mapped\n", name);
            return GEMLO_STATUS_CONFIG_ERROR;
        }
        const uint32_t region = gemlo_read_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLREGION);
        const uint32_t first = region & GEMLO_FLREGION_FIRST_MASK;
        const uint32_t last = (region >> GEMLO_FLREGION_LAST_SHIFT) & GEMLO_FLREGION_FIRST_MASK;
        // A region that ends before it begins has no banks: refused, never taken as a huge one.
        if (last < first) {
            gemlo_debug("%s: ERROR: Flash region 0x%8.8x ends before it begins\n", name, region);
            return GEMLO_STATUS_CONFIG_ERROR;
        }
        hw->nvm.flash_base_addr = first * GEMLO_FLASH_SECTOR_BYTES;
        // Both banks share the region: a bank is half of it, in words.
        hw->nvm.flash_bank_size = (last - first + 1) * GEMLO_FLASH_SECTOR_BYTES / 4;
    }
    // Each bank must hold the whole image, inside the flash controller's address range.
    if (hw->nvm.flash_bank_size < GEMLO_NVM_WORDS_GQY ||
        (uint64_t)hw->nvm.flash_base_addr + 4ull * hw->nvm.flash_bank_size > GEMLO_FLASH_MAX_OFFSET + 1ull) {
        gemlo_debug("%s: ERROR: NVM bank of %u words does not fit the flash\n", name, hw->nvm.flash_bank_size);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    hw->nvm.word_size = GEMLO_NVM_WORDS_GQY;
    clean_shadow(hw);
    gemlo_debug("Shared code requesting mutex init, we ignore\n");
    gemlo_debug("Shared code requesting mutex init, we ignore\n");
    hw->nvm.ops.acquire = gemlo_acquire_nvm_gqy;
    hw->nvm.ops.release = gemlo_release_nvm_gqy;
    hw->nvm.ops.valid_led_default = gemlo_valid_led_default_gqy;
    hw->nvm.ops.validate = gemlo_validate_nvm_checksum_gqy;
    hw->nvm.ops.write = gemlo_write_nvm_gqy;
    if (hw->mac.type >= GEMLO_MAC_GQHS) {
        hw->nvm.ops.read = gemlo_read_nvm_gqhs;
        hw->nvm.ops.update = gemlo_update_nvm_checksum_gqhs;
    } else {
        hw->nvm.ops.read = gemlo_read_nvm_gqy;
        hw->nvm.ops.update = gemlo_update_nvm_checksum_gqy;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_acquire_nvm_gqy(gemlo_hw* /*hw*/) {
    gemlo_trace_entry("gemlo_acquire_nvm_gqy");
    gemlo_debug(kMutexAcquire);
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_release_nvm_gqy(gemlo_hw* /*hw*/) {
    gemlo_trace_entry("gemlo_release_nvm_gqy");
    gemlo_debug(kMutexRelease);
}

int32_t gemlo_read_nvm_gqy(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_gqy");
    return read_nvm(hw, offset, words, data, false, "gemlo_read_nvm_gqy");
}

int32_t gemlo_read_nvm_gqhs(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_gqhs");
    return read_nvm(hw, offset, words, data, true, "gemlo_read_nvm_gqhs");
}

int32_t gemlo_write_nvm_gqy(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_gqy");
    if (data == nullptr || out_of_bounds(hw, offset, words)) {
        gemlo_debug("%s: nvm parameter(s) out of bounds\n", "gemlo_write_nvm_gqy");
        return GEMLO_STATUS_NVM_ERROR;
    }
    (void)hw->nvm.ops.acquire(hw);
    for (uint32_t i = 0; i < words; i++) {
        shadow(hw)[offset + i].value = data[i];
        shadow(hw)[offset + i].modified = 1;
    }
    hw->nvm.ops.release(hw);
    return GEMLO_STATUS_SUCCESS;
}

// Validation only reads: an image whose checksum-valid bit is clear is reported not valid on
// types 19 to 26 (the next update sets the bit); types 27 to 30 run the checksum whatever the bit.
int32_t gemlo_validate_nvm_checksum_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_gqy");
    uint16_t word = 0;
    uint16_t bit = 0;
    valid_bit(hw, &word, &bit);
    uint16_t value = 0;
    const int32_t status = hw->nvm.ops.read(hw, word, 1, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if ((value & bit) == 0) {
        gemlo_debug("%s: NVM checksum valid bit not set", "gemlo_validate_nvm_checksum_gqy");
        if (hw->mac.type < GEMLO_MAC_GQY_27) {
            return GEMLO_STATUS_NVM_ERROR;
        }
    }
    return gemlo_validate_nvm_checksum_generic(hw);
}

int32_t gemlo_update_nvm_checksum_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqy");
    return update_nvm(hw, false, "gemlo_update_nvm_checksum_gqy");
}

int32_t gemlo_update_nvm_checksum_gqhs(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqhs");
    return update_nvm(hw, true, "gemlo_update_nvm_checksum_gqhs");
}

int32_t gemlo_acquire_swflag_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_swflag_gqy");
    const char* const name = "gemlo_acquire_swflag_gqy";
    gemlo_debug(kMutexAcquire);
    uint32_t extcnf = 0;
    bool free = false;
    for (uint32_t read = 0; read < GEMLO_SWFLAG_HELD_READS; read++) {
        extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
        if ((extcnf & GEMLO_EXTCNF_CTRL_SWFLAG) == 0) {
            free = true;
            break;
        }
        gemlo_delay_ms(1);
    }
    if (!free) {
        gemlo_debug("%s: SW has already locked the resource.\n", name);
        gemlo_debug(kMutexRelease);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, extcnf | GEMLO_EXTCNF_CTRL_SWFLAG);
    for (uint32_t read = 0; read < GEMLO_SWFLAG_CONFIRM_READS; read++) {
        extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
        if ((extcnf & GEMLO_EXTCNF_CTRL_SWFLAG) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: Failed to acquire the semaphore, FW or HW has it: FWSM=0x%8.8x EXTCNF_CTRL=0x%8.8x)\n", name,
                gemlo_read_reg(hw, GEMLO_FWSM), extcnf);
    gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, extcnf & ~GEMLO_EXTCNF_CTRL_SWFLAG);
    gemlo_debug(kMutexRelease);
    return GEMLO_STATUS_CONFIG_ERROR;
}

void gemlo_release_swflag_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_swflag_gqy");
    const uint32_t extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    if ((extcnf & GEMLO_EXTCNF_CTRL_SWFLAG) != 0) {
        gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, extcnf & ~GEMLO_EXTCNF_CTRL_SWFLAG);
    } else {
        gemlo_debug("%s: Semaphore unexpectedly released by sw/fw/hw\n", "gemlo_release_swflag_gqy");
    }
    gemlo_debug(kMutexRelease);
}
