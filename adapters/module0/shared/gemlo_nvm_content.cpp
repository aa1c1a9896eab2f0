// Checksum, part-number and version words of the gigabit NVM, read through the NVM table.
#include "gemlo_nvm_content.h"

#include <cstring>

#include "gemlo_gqab.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_PBA_PACKED_SIZE = 11;  // "123456-078" and its terminator
constexpr uint16_t GEMLO_PBA_INVALID_LENGTH = 0xFFFF;
constexpr uint32_t GEMLO_PBA_IMAGE_MIN_WORDS = 10;
constexpr uint16_t GEMLO_OROM_VERSION_LOW = 0x83;
constexpr uint16_t GEMLO_OROM_VERSION_HIGH = 0x84;
constexpr uint16_t GEMLO_ETRACK_ORDER_MASK = 0xF000;
constexpr uint16_t GEMLO_ETRACK_ORDER_HIGH_FIRST = 0x8000;

char _gemlo_nibble(uint32_t value) {
    value &= 0xF;
    return (char)(value < 10 ? '0' + value : 'A' + (value - 10));
}

int32_t _gemlo_read_word(gemlo_hw* hw, uint32_t offset, uint16_t* word) {
    return hw->nvm.ops.read(hw, (uint16_t)offset, 1, word);
}

// The block at `pointer` of `length` words must lie inside the NVM: both are outside input.
bool _gemlo_block_in_nvm(const gemlo_hw* hw, uint32_t pointer, uint32_t length) {
    return hw->nvm.word_size == 0 || (uint64_t)pointer + length <= hw->nvm.word_size;
}

bool _gemlo_unset(uint16_t word) { return word == 0 || word == 0xFFFF; }

}  // namespace

int32_t gemlo_validate_nvm_checksum_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_generic");
    uint16_t sum = 0;
    for (uint32_t i = 0; i <= GEMLO_NVM_CHECKSUM_REG; i++) {
        uint16_t word = 0;
        const int32_t status = _gemlo_read_word(hw, i, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_validate_nvm_checksum_generic");
            return status;
        }
        sum = (uint16_t)(sum + word);
    }
    if (sum != GEMLO_NVM_SUM) {
        gemlo_debug("%s: NVM Checksum Invalid\n", "gemlo_validate_nvm_checksum_generic");
        return GEMLO_STATUS_NVM_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_update_nvm_checksum_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_generic");
    uint16_t sum = 0;
    for (uint32_t i = 0; i < GEMLO_NVM_CHECKSUM_REG; i++) {
        uint16_t word = 0;
        const int32_t status = _gemlo_read_word(hw, i, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error while updating checksum.\n", "gemlo_update_nvm_checksum_generic");
            return status;
        }
        sum = (uint16_t)(sum + word);
    }
    uint16_t checksum = (uint16_t)(GEMLO_NVM_SUM - sum);
    const int32_t status = hw->nvm.ops.write(hw, GEMLO_NVM_CHECKSUM_REG, 1, &checksum);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Write Error while updating checksum.\n", "gemlo_update_nvm_checksum_generic");
    }
    return status;
}

int32_t gemlo_read_pba_string_generic(gemlo_hw* hw, uint8_t* pba, uint32_t pba_size) {
    gemlo_trace_entry("gemlo_read_pba_string_generic");
    if (pba == nullptr) {
        gemlo_debug("%s: PBA string buffer was null\n", "gemlo_read_pba_string_generic");
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    uint16_t words[2] = {};
    int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_PBA_OFFSET_0, 1, &words[0]);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->nvm.ops.read(hw, GEMLO_NVM_PBA_OFFSET_1, 1, &words[1]);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_string_generic");
        return status;
    }
    if (words[0] != GEMLO_NVM_PBA_PTR_GUARD) {
        gemlo_debug("%s: NVM PBA number is not stored as string\n", "gemlo_read_pba_string_generic");
        if (pba_size < GEMLO_PBA_PACKED_SIZE) {
            gemlo_debug("%s: PBA string buffer too small\n", "gemlo_read_pba_string_generic");
            return GEMLO_STATUS_PBA_BUFFER_TOO_SMALL;
        }
        pba[0] = (uint8_t)_gemlo_nibble(words[0] >> 12);
        pba[1] = (uint8_t)_gemlo_nibble(words[0] >> 8);
        pba[2] = (uint8_t)_gemlo_nibble(words[0] >> 4);
        pba[3] = (uint8_t)_gemlo_nibble(words[0]);
        pba[4] = (uint8_t)_gemlo_nibble(words[1] >> 12);
        pba[5] = (uint8_t)_gemlo_nibble(words[1] >> 8);
        pba[6] = '-';
        pba[7] = '0';
        pba[8] = (uint8_t)_gemlo_nibble(words[1] >> 4);
        pba[9] = (uint8_t)_gemlo_nibble(words[1]);
        pba[10] = 0;
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t pointer = words[1];
    uint16_t length = 0;
    status = _gemlo_block_in_nvm(hw, pointer, 1) ? _gemlo_read_word(hw, pointer, &length) : GEMLO_STATUS_SUCCESS;
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_string_generic");
        return status;
    }
    if (length == 0 || length == GEMLO_PBA_INVALID_LENGTH || !_gemlo_block_in_nvm(hw, pointer, length)) {
        gemlo_debug("%s: NVM PBA number section invalid length\n", "gemlo_read_pba_string_generic");
        return GEMLO_STATUS_PBA_SECTION_ERROR;
    }
    if (pba_size < (uint32_t)length * 2 - 1) {
        gemlo_debug("%s: PBA string buffer too small\n", "gemlo_read_pba_string_generic");
        return GEMLO_STATUS_NO_SPACE;
    }
    uint32_t at = 0;
    for (uint32_t i = 1; i < length; i++) {
        uint16_t word = 0;
        status = _gemlo_read_word(hw, pointer + i, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_string_generic");
            return status;
        }
        pba[at++] = (uint8_t)(word >> 8);
        pba[at++] = (uint8_t)(word & 0xFF);
    }
    pba[at] = 0;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_pba_length_generic(gemlo_hw* hw, uint32_t* pba_size) {
    gemlo_trace_entry("gemlo_read_pba_length_generic");
    if (pba_size == nullptr) {
        gemlo_debug("%s: PBA buffer size was null\n", "gemlo_read_pba_length_generic");
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    uint16_t words[2] = {};
    int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_PBA_OFFSET_0, 1, &words[0]);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->nvm.ops.read(hw, GEMLO_NVM_PBA_OFFSET_1, 1, &words[1]);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_length_generic");
        return status;
    }
    if (words[0] != GEMLO_NVM_PBA_PTR_GUARD) {
        *pba_size = GEMLO_PBA_PACKED_SIZE;
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t length = 0;
    if (_gemlo_block_in_nvm(hw, words[1], 1)) {
        status = _gemlo_read_word(hw, words[1], &length);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_length_generic");
            return status;
        }
    }
    if (length == 0 || length == GEMLO_PBA_INVALID_LENGTH || !_gemlo_block_in_nvm(hw, words[1], length)) {
        gemlo_debug("%s: NVM PBA number section invalid length\n", "gemlo_read_pba_length_generic");
        return GEMLO_STATUS_PBA_SECTION_ERROR;
    }
    *pba_size = (uint32_t)length * 2 - 1;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_pba_num_generic(gemlo_hw* hw, uint32_t* pba_num) {
    gemlo_trace_entry("gemlo_read_pba_num_generic");
    uint16_t word = 0;
    int32_t status = _gemlo_read_word(hw, GEMLO_NVM_PBA_OFFSET_0, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_num_generic");
        return status;
    }
    if (word == GEMLO_NVM_PBA_PTR_GUARD) {
        gemlo_debug("%s: NVM Not Supported\n", "gemlo_read_pba_num_generic");
        return GEMLO_STATUS_NVM_NOT_SUPPORTED;
    }
    uint16_t low = 0;
    status = _gemlo_read_word(hw, GEMLO_NVM_PBA_OFFSET_1, &low);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_read_pba_num_generic");
        return status;
    }
    if (pba_num != nullptr) {
        *pba_num = ((uint32_t)word << 16) | low;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_pba_block_size(gemlo_hw* hw, const uint16_t* image, uint32_t image_words, uint16_t* block_size) {
    gemlo_trace_entry("gemlo_get_pba_block_size");
    uint16_t words[2] = {};
    if (image != nullptr) {
        if (image_words < GEMLO_PBA_IMAGE_MIN_WORDS) {
            return GEMLO_STATUS_PARAM_ERROR;
        }
        words[0] = image[GEMLO_NVM_PBA_OFFSET_0];
        words[1] = image[GEMLO_NVM_PBA_OFFSET_1];
    } else {
        const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_PBA_OFFSET_0, 2, words);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    uint16_t length = 0;
    if (words[0] == GEMLO_NVM_PBA_PTR_GUARD) {
        if (image != nullptr) {
            if (words[1] >= image_words) {
                return GEMLO_STATUS_PARAM_ERROR;
            }
            length = image[words[1]];
        } else {
            if (!_gemlo_block_in_nvm(hw, words[1], 1)) {
                return GEMLO_STATUS_PBA_SECTION_ERROR;
            }
            const int32_t status = _gemlo_read_word(hw, words[1], &length);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        if (length == 0 || length == GEMLO_PBA_INVALID_LENGTH) {
            return GEMLO_STATUS_PBA_SECTION_ERROR;
        }
    }
    if (block_size != nullptr) {
        *block_size = length;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_pba_words(gemlo_hw* hw, const uint16_t* image, uint32_t image_words, uint16_t max_block_size,
                             gemlo_pba_words_record* record) {
    gemlo_trace_entry("gemlo_read_pba_words");
    if (record == nullptr) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    if (image != nullptr) {
        if (image_words < GEMLO_PBA_IMAGE_MIN_WORDS) {
            return GEMLO_STATUS_PARAM_ERROR;
        }
        record->word[0] = image[GEMLO_NVM_PBA_OFFSET_0];
        record->word[1] = image[GEMLO_NVM_PBA_OFFSET_1];
    } else {
        const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_PBA_OFFSET_0, 2, record->word);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (record->word[0] != GEMLO_NVM_PBA_PTR_GUARD) {
        return GEMLO_STATUS_SUCCESS;
    }
    if (record->pba_block == nullptr) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    uint16_t length = 0;
    int32_t status = gemlo_get_pba_block_size(hw, image, image_words, &length);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (length > max_block_size) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    const uint32_t pointer = record->word[1];
    if (image == nullptr) {
        if (!_gemlo_block_in_nvm(hw, pointer, length)) {
            return GEMLO_STATUS_PBA_SECTION_ERROR;
        }
        return hw->nvm.ops.read(hw, (uint16_t)pointer, length, record->pba_block);
    }
    if (pointer + length >= image_words) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    memcpy(record->pba_block, &image[pointer], (size_t)length * sizeof(uint16_t));
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_pba_words(gemlo_hw* hw, uint16_t* image, uint32_t image_words, gemlo_pba_words_record* record) {
    gemlo_trace_entry("gemlo_write_pba_words");
    if (record == nullptr) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    if (image != nullptr) {
        if (image_words < GEMLO_PBA_IMAGE_MIN_WORDS) {
            return GEMLO_STATUS_PARAM_ERROR;
        }
        image[GEMLO_NVM_PBA_OFFSET_0] = record->word[0];
        image[GEMLO_NVM_PBA_OFFSET_1] = record->word[1];
    } else {
        const int32_t status = hw->nvm.ops.write(hw, GEMLO_NVM_PBA_OFFSET_0, 2, record->word);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (record->word[0] != GEMLO_NVM_PBA_PTR_GUARD) {
        return GEMLO_STATUS_SUCCESS;
    }
    if (record->pba_block == nullptr) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    const uint32_t pointer = record->word[1];
    const uint16_t length = record->pba_block[0];
    if (image == nullptr) {
        return hw->nvm.ops.write(hw, (uint16_t)pointer, length, record->pba_block);
    }
    if (pointer + length >= image_words) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    memcpy(&image[pointer], record->pba_block, (size_t)length * sizeof(uint16_t));
    return GEMLO_STATUS_SUCCESS;
}

// Every word starts from 0, so that a read that fails leaves a defined value behind; the
// option-ROM words are read only when their offsets lie inside the 16-bit word space.
void gemlo_get_fw_version(gemlo_hw* hw, gemlo_nvm_version_info* info) {
    gemlo_trace_entry("gemlo_get_fw_version");
    memset(info, 0, sizeof(*info));
    uint16_t etrack_high = 0;
    uint16_t version = 0;
    const gemlo_mac_type type = hw->mac.type;
    if (type < GEMLO_MAC_GQM || type > GEMLO_MAC_GQAG) {
        (void)_gemlo_read_word(hw, GEMLO_NVM_ETRACK_HIWORD, &etrack_high);
        return;
    }
    const bool flash_gqab = (type == GEMLO_MAC_GQAC || type == GEMLO_MAC_GQAB) && gemlo_get_flash_presence_gqab(hw);
    if ((type == GEMLO_MAC_GQAC || type == GEMLO_MAC_GQAB) && !flash_gqab) {
        // Without flash the only version is the iNVM image's.
        (void)gemlo_read_invm_version(hw, info);
        return;
    }
    bool decimal_minor = false;
    if (type == GEMLO_MAC_GQAI || type == GEMLO_MAC_GQAG || flash_gqab) {
        (void)_gemlo_read_word(hw, GEMLO_NVM_ETRACK_HIWORD, &etrack_high);
        uint16_t pointer = 0;
        (void)_gemlo_read_word(hw, GEMLO_NVM_COMB_VER_PTR, &pointer);
        if (!_gemlo_unset(pointer) && (uint32_t)pointer + GEMLO_OROM_VERSION_HIGH <= 0xFFFF) {
            uint16_t high = 0;
            uint16_t low = 0;
            (void)_gemlo_read_word(hw, (uint32_t)pointer + GEMLO_OROM_VERSION_HIGH, &high);
            (void)_gemlo_read_word(hw, (uint32_t)pointer + GEMLO_OROM_VERSION_LOW, &low);
            if (!_gemlo_unset(high) && !_gemlo_unset(low)) {
                info->option_rom_valid = 1;
                info->option_rom_major = (uint16_t)(low >> 8);
                info->option_rom_build = (uint16_t)(((low & 0xFF) << 8) | (high >> 8));
                info->option_rom_patch = (uint16_t)(high & 0xFF);
            }
        }
        decimal_minor = true;
    } else {
        (void)_gemlo_read_word(hw, GEMLO_NVM_ETRACK_HIWORD, &etrack_high);
        if ((etrack_high & GEMLO_ETRACK_ORDER_MASK) == GEMLO_ETRACK_ORDER_HIGH_FIRST) {
            decimal_minor = true;
        } else {
            (void)_gemlo_read_word(hw, GEMLO_NVM_VERSION, &version);
            info->nvm_major = (uint16_t)(version >> 12);
            info->nvm_minor = (uint16_t)((version >> 4) & 0xFF);
            info->nvm_build = (uint16_t)(version & 0xF);
        }
    }
    if (decimal_minor) {
        (void)_gemlo_read_word(hw, GEMLO_NVM_VERSION, &version);
        info->nvm_major = (uint16_t)(version >> 12);
        const uint16_t t = (version & 0x0F00) != 0 ? (uint16_t)((version >> 4) & 0xFF) : (uint16_t)(version & 0xFF);
        info->nvm_minor = (uint16_t)((((t >> 4) * 10) + (t & 0xF)) & 0xFF);
    }
    uint16_t etrack_low = 0;
    (void)_gemlo_read_word(hw, GEMLO_NVM_ETRACK_WORD, &etrack_low);
    if ((etrack_high & GEMLO_ETRACK_ORDER_MASK) == GEMLO_ETRACK_ORDER_HIGH_FIRST) {
        info->etrack = ((uint32_t)etrack_high << 16) | etrack_low;
    } else if ((etrack_high & 0x8000) == 0) {
        info->etrack = ((uint32_t)etrack_low << 16) | etrack_high;
    }
}
