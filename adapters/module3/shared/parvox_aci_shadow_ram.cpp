// Shadow-RAM access over the NVM commands: the write access rule, flat reads split at 4 KB
// sectors, word and buffer reads and writes, pointers, the checksum, and the EEPROM
// operations of the generation built on them.
#include <cstring>

#include "parvox_aci_nvm.h"
#include "parvox_api.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

int parvox_check_sr_access_params(parvox_hw* hw, uint32_t offset, uint16_t words) {
    if (offset + words > hw->eeprom.word_size) {
        parvox_debug("%s: NVM error: offset beyond SR lmt.\n", __func__);
        return PARVOX_ERR_PARAM;
    }
    if (words > PARVOX_SR_SECTOR_WORDS) {
        parvox_debug("%s: NVM error: tried to access %d words, limit is %d.\n", __func__, words,
                     PARVOX_SR_SECTOR_WORDS);
        return PARVOX_ERR_PARAM;
    }
    if (words != 0 && offset / PARVOX_SR_SECTOR_WORDS != (offset + words - 1) / PARVOX_SR_SECTOR_WORDS) {
        parvox_debug("%s: NVM error: cannot spread over two sectors.\n", __func__);
        return PARVOX_ERR_PARAM;
    }
    return PARVOX_SUCCESS;
}

int parvox_read_flat_nvm(parvox_hw* hw, uint32_t offset, uint32_t* length, uint8_t* data, bool read_shadow_ram) {
    parvox_trace_entry(__func__);
    const uint32_t wanted = *length;
    *length = 0;
    if (read_shadow_ram && (uint64_t)offset + wanted > 2ull * hw->eeprom.word_size) {
        parvox_debug("%s: NVM error: requested data is beyond Shadow RAM limit\n", __func__);
        return PARVOX_ERR_PARAM;
    }
    uint32_t done = 0;
    while (done < wanted) {
        const uint32_t at = offset + done;
        const uint32_t room = PARVOX_SR_SECTOR_BYTES - at % PARVOX_SR_SECTOR_BYTES;
        const uint32_t chunk = wanted - done < room ? wanted - done : room;
        const bool last = done + chunk == wanted;
        const int status = parvox_aci_read_nvm(hw, 0, at, (uint16_t)chunk, data + done, last, read_shadow_ram);
        if (status != PARVOX_SUCCESS) {
            *length = done;
            return status;
        }
        done += chunk;
    }
    *length = done;
    return PARVOX_SUCCESS;
}

int parvox_read_sr_word_aci(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    parvox_trace_entry(__func__);
    uint32_t bytes = sizeof(uint16_t);
    uint8_t raw[2] = {};
    const int status = parvox_read_flat_nvm(hw, 2u * offset, &bytes, raw, true);
    if (status == PARVOX_SUCCESS) {
        *data = (uint16_t)(raw[0] | (raw[1] << 8));
    }
    return status;
}

int parvox_read_sr_buf_aci(parvox_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data) {
    parvox_trace_entry(__func__);
    uint32_t bytes = 2u * *words;
    const int status = parvox_read_flat_nvm(hw, 2u * offset, &bytes, reinterpret_cast<uint8_t*>(data), true);
    *words = (uint16_t)(bytes / 2);
    return status;
}

int parvox_write_sr_word_aci(parvox_hw* hw, uint32_t offset, const uint16_t* data) {
    parvox_trace_entry(__func__);
    int status = parvox_check_sr_access_params(hw, offset, 1);
    if (status == PARVOX_SUCCESS) {
        uint16_t word = *data;
        status = parvox_aci_update_nvm(hw, 0, 2u * offset, sizeof(word), &word, false, 0);
    }
    return status;
}

int parvox_write_sr_buf_aci(parvox_hw* hw, uint32_t offset, uint16_t words, const uint16_t* data) {
    parvox_trace_entry(__func__);
    uint16_t* work = static_cast<uint16_t*>(parvox_alloc(2u * words + 2u));
    if (work == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    memcpy(work, data, 2u * words);
    int status = parvox_check_sr_access_params(hw, offset, words);
    if (status == PARVOX_SUCCESS) {
        status = parvox_aci_update_nvm(hw, 0, 2u * offset, (uint16_t)(2u * words), work, false, 0);
    }
    parvox_free(work);
    return status;
}

int parvox_read_sr_pointer(parvox_hw* hw, uint16_t word, uint32_t* pointer) {
    uint16_t value = 0;
    const int status = parvox_read_ee_aci_Tqk(hw, word, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    *pointer = (value & PARVOX_SR_POINTER_4K) != 0 ? (uint32_t)(value & 0x7FFF) * PARVOX_SR_SECTOR_BYTES
                                                   : (uint32_t)value * 2u;
    return PARVOX_SUCCESS;
}

// ---- EEPROM operations -----------------------------------------------------------------------------
namespace {

// The EEPROM part is set up by the first operation that needs it.
int _parvox_ee_ready(parvox_hw* hw) {
    return hw->eeprom.type == PARVOX_EEPROM_UNINITIALIZED ? parvox_init_eeprom_params(hw) : PARVOX_SUCCESS;
}

uint32_t _parvox_sr_words_of(parvox_hw* hw) {
    const uint32_t k = (parvox_read_reg(hw, PARVOX_GL_SR_GEOMETRY) & PARVOX_GL_SR_SIZE_MASK) >> PARVOX_GL_SR_SIZE_SHIFT;
    return PARVOX_SR_BASE_WORDS << k;
}

}  // namespace

uint32_t parvox_sr_size_in_words(parvox_hw* hw) { return _parvox_sr_words_of(hw); }

int parvox_init_eeprom_params_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->eeprom.type == PARVOX_EEPROM_UNINITIALIZED) {
        hw->eeprom.type = PARVOX_EEPROM_FLASH;
        hw->eeprom.word_size = _parvox_sr_words_of(hw);
        parvox_debug("%s: Eeprom params: type = %d, size = %d\n", __func__, hw->eeprom.type, hw->eeprom.word_size);
    }
    return PARVOX_SUCCESS;
}

int parvox_read_ee_aci_Tqk(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    parvox_trace_entry(__func__);
    const int status = _parvox_ee_ready(hw);
    return status != PARVOX_SUCCESS ? status : parvox_read_sr_word_aci(hw, offset, data);
}

int parvox_read_ee_aci_buffer_Tqk(parvox_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    parvox_trace_entry(__func__);
    const int status = _parvox_ee_ready(hw);
    return status != PARVOX_SUCCESS ? status : parvox_read_sr_buf_aci(hw, offset, &words, data);
}

int parvox_write_ee_aci_Tqk(parvox_hw* hw, uint16_t offset, uint16_t data) {
    parvox_trace_entry(__func__);
    const int status = _parvox_ee_ready(hw);
    return status != PARVOX_SUCCESS ? status : parvox_write_sr_word_aci(hw, offset, &data);
}

int parvox_write_ee_aci_buffer_Tqk(parvox_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    parvox_trace_entry(__func__);
    const int status = _parvox_ee_ready(hw);
    return status != PARVOX_SUCCESS ? status : parvox_write_sr_buf_aci(hw, offset, words, data);
}

int parvox_validate_eeprom_checksum_Tqk(parvox_hw* hw, uint16_t* checksum) {
    parvox_trace_entry(__func__);
    int status = _parvox_ee_ready(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = parvox_nvm_validate_checksum(hw);
    if (status == PARVOX_SUCCESS && checksum != nullptr) {
        status = parvox_read_sr_word_aci(hw, PARVOX_SR_CHECKSUM_WORD, checksum);
    }
    return status;
}

int parvox_update_eeprom_checksum_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    int status = _parvox_ee_ready(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = parvox_nvm_recalc_checksum(hw);
    return status != PARVOX_SUCCESS ? status : parvox_nvm_write_activate(hw, PARVOX_NVM_ACTIVATE_SR, nullptr);
}

int parvox_calc_eeprom_checksum_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    int status = _parvox_ee_ready(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint16_t* words = static_cast<uint16_t*>(parvox_alloc(PARVOX_SR_SECTOR_BYTES));
    if (words == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    uint16_t area_a = 0;
    uint16_t area_b = 0;
    status = parvox_read_sr_word_aci(hw, PARVOX_SR_CHECKSUM_AREA_A, &area_a);
    if (status == PARVOX_SUCCESS) {
        status = parvox_read_sr_word_aci(hw, PARVOX_SR_CHECKSUM_AREA_B, &area_b);
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; status == PARVOX_SUCCESS && i < hw->eeprom.word_size; i++) {
        if (i % PARVOX_SR_SECTOR_WORDS == 0) {
            uint16_t count = PARVOX_SR_SECTOR_WORDS;
            if (hw->eeprom.word_size - i < count) {
                count = (uint16_t)(hw->eeprom.word_size - i);
            }
            status = parvox_read_sr_buf_aci(hw, (uint16_t)i, &count, words);
            if (status != PARVOX_SUCCESS) {
                break;
            }
        }
        const bool in_a = i >= area_a && i < (uint32_t)area_a + PARVOX_SR_CHECKSUM_AREA_WORDS;
        const bool in_b = i >= area_b && i < (uint32_t)area_b + PARVOX_SR_CHECKSUM_AREA_WORDS;
        if (i != PARVOX_SR_CHECKSUM_WORD && !in_a && !in_b) {
            sum = (uint16_t)(sum + words[i % PARVOX_SR_SECTOR_WORDS]);
        }
    }
    parvox_free(words);
    return status != PARVOX_SUCCESS ? status : (uint16_t)(PARVOX_NVM_CHECKSUM_CORRECT - sum);
}
