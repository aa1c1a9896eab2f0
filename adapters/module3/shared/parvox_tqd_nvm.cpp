// The Tqd NVM operations: checksum, checksum check and update, the flash update that copies
// the shadow RAM to the flash, and the blocks an image write keeps.
#include "parvox_tqd_nvm.h"

#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

// Pointer words whose sections the checksum covers: 0x03 and 0x06-0x0E (0x04 and 0x05 point
// at flash modules, not at shadow-RAM sections).
constexpr uint16_t kChecksumPointers[] = {0x03, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};

// word, kind, via pointer, offset, size (0: from the block), bit mask.
constexpr parvox_protected_block kTqdProtectedBlocks[PARVOX_TQD_PROTECTED_BLOCKS] = {
    {0x07, 0x8, 1, 1, 1, 0x0100, nullptr},     {0x08, 0x8, 1, 1, 1, 0x0100, nullptr},
    {0x09, 0x1, 1, 1, 3, 0xFFFF, nullptr},     {0x0A, 0x1, 1, 1, 3, 0xFFFF, nullptr},
    {0x09, 0x200, 1, 0, 0, 0xFFFF, nullptr},   {0x0A, 0x200, 1, 0, 0, 0xFFFF, nullptr},
    {0x17, 0x80, 1, 0, 0, 0xFFFF, nullptr},    {0x28, 0x800, 1, 0, 6, 0xFFFF, nullptr},
    {0x27, 0x400, 1, 0, 8, 0xFFFF, nullptr},   {0x30, 0x40, 0, 0, 2, 0xFFFF, nullptr},
    {0x33, 0x40, 0, 0, 3, 0xFFFF, nullptr},    {0x37, 0x2, 1, 0, 6, 0xFFFF, nullptr},
    {0x38, 0x20, 0, 0, 1, 0x0003, nullptr},    {0x06, 0x100, 1, 7, 1, 0x2000, nullptr},
    {0x00, 0x100, 0, 0, 1, 0x0700, nullptr},   {0x04, 0x10, 0, 0, 1, 0xFFFF, nullptr},
    {0x0F, 0x10, 0, 0, 1, 0xFFFF, nullptr},    {0x05, 0x10, 0, 0, 1, 0xFFFF, nullptr},
    {0x06, 0x20, 1, 0x11, 3, 0xFFFF, nullptr}, {0x20, 0x1000, 1, 0, 0, 0xFFFF, nullptr},
};

}  // namespace

int parvox_calc_eeprom_checksum_Tqd(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint16_t sum = 0;
    uint16_t word = 0;
    for (uint16_t i = 0; i < PARVOX_EEPROM_CHECKSUM_WORD; i++) {
        if (parvox_read_eerd_generic(hw, i, &word) != PARVOX_SUCCESS) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        sum = (uint16_t)(sum + word);
    }
    const uint32_t size = hw->eeprom.word_size;
    for (const uint16_t pointerWord : kChecksumPointers) {
        uint16_t pointer = 0;
        if (parvox_read_eerd_generic(hw, pointerWord, &pointer) != PARVOX_SUCCESS) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        if (pointer == 0 || pointer == 0xFFFF || pointer >= size) {
            continue;
        }
        uint16_t length = 0;
        if (parvox_read_eerd_generic(hw, pointer, &length) != PARVOX_SUCCESS) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        if (length == 0 || length == 0xFFFF || (uint32_t)pointer + length >= size) {
            continue;
        }
        for (uint32_t j = (uint32_t)pointer + 1; j <= (uint32_t)pointer + length; j++) {
            if (parvox_read_eerd_generic(hw, (uint16_t)j, &word) != PARVOX_SUCCESS) {
                parvox_debug("%s: EEPROM read failed\n", __func__);
                return PARVOX_ERR_EEPROM;
            }
            sum = (uint16_t)(sum + word);
        }
    }
    return (uint16_t)(PARVOX_EEPROM_CHECKSUM_BASE - sum);
}

int parvox_validate_eeprom_checksum_Tqd(parvox_hw* hw, uint16_t* checksum) {
    parvox_trace_entry(__func__);
    uint16_t word = 0;
    int status = hw->eeprom.ops.read(hw, 0, &word);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_EEPROM) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int computed = hw->eeprom.ops.calc_checksum(hw);
    if (computed < 0) {
        hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_EEPROM);
        return computed;
    }
    uint16_t stored = 0;
    status = parvox_read_eerd_generic(hw, PARVOX_EEPROM_CHECKSUM_WORD, &stored);
    if (status == PARVOX_SUCCESS) {
        if (stored != (uint16_t)computed) {
            parvox_debug("%s: Invalid EEPROM checksum\n", __func__);
            status = PARVOX_ERR_EEPROM_CHECKSUM;
        }
        if (checksum != nullptr) {
            *checksum = (uint16_t)computed;
        }
    }
    hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_EEPROM);
    return status;
}

int parvox_update_eeprom_checksum_Tqd(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint16_t word = 0;
    int status = hw->eeprom.ops.read(hw, 0, &word);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_EEPROM) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int computed = hw->eeprom.ops.calc_checksum(hw);
    if (computed < 0) {
        hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_EEPROM);
        return computed;
    }
    // The flash update runs while the EEPROM resource is still held.
    status = parvox_write_eewr_generic(hw, PARVOX_EEPROM_CHECKSUM_WORD, (uint16_t)computed);
    if (status == PARVOX_SUCCESS) {
        status = parvox_update_flash_Tqd(hw);
    }
    hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_EEPROM);
    return status;
}

int parvox_get_protected_blocks_Tqd(parvox_hw* hw, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                    const uint16_t* image, uint32_t image_words) {
    return parvox_get_protected_blocks_from_table(hw, kTqdProtectedBlocks, PARVOX_TQD_PROTECTED_BLOCKS, blocks, count,
                                                  kind_mask, image, image_words);
}

int parvox_poll_flash_update_done_Tqd(parvox_hw* hw) {
    const uint32_t eec = parvox_map(hw, PARVOX_MAP_EEC);
    const uint32_t pause = hw->mac.special_device ? PARVOX_FLASH_UPDATE_POLL_MS_SPECIAL : PARVOX_FLASH_UPDATE_POLL_MS;
    for (uint32_t i = 0; i < PARVOX_FLASH_UPDATE_POLLS; i++) {
        if ((parvox_read_reg(hw, eec) & PARVOX_EEC_FLASH_UPDATE_DONE) != 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_ms(pause);
    }
    parvox_debug("%s: Flash update status polling timed out\n", __func__);
    return PARVOX_ERR_EEPROM;
}

int parvox_update_flash_Tqd(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t eec = parvox_map(hw, PARVOX_MAP_EEC);
    int status = parvox_poll_flash_update_done_Tqd(hw);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Flash update time out\n", __func__);
        return status;
    }
    parvox_write_reg(hw, eec, parvox_read_reg(hw, eec) | PARVOX_EEC_FLASH_UPDATE);
    status = parvox_poll_flash_update_done_Tqd(hw);
    if (status == PARVOX_SUCCESS) {
        parvox_debug("%s: Flash update complete\n", __func__);
    } else {
        parvox_debug("%s: Flash update time out\n", __func__);
    }
    // Revision 0 of the Tqd is asked once more when its second bank is the valid one; the
    // done bit is polled a third time either way.
    if (hw->mac.type == PARVOX_MAC_TQD && hw->revision_id == 0) {
        const uint32_t value = parvox_read_reg(hw, eec);
        if ((value & PARVOX_EEC_SECTOR1_VALID) != 0) {
            parvox_write_reg(hw, eec, value | PARVOX_EEC_FLASH_UPDATE);
        }
        status = parvox_poll_flash_update_done_Tqd(hw);
        if (status == PARVOX_SUCCESS) {
            parvox_debug("%s: Flash update complete\n", __func__);
            return PARVOX_SUCCESS;
        }
        parvox_debug("%s: Flash update time out\n", __func__);
        return status;
    }
    return status;
}
