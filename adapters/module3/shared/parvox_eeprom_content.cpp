// What the EEPROM words mean to the shared code: the checksum over the first words and the
// pointer blocks, the part number in its two forms, the protected blocks an image write
// carries over, and the NVM version words. Every word comes through the EEPROM slots.
#include <cstring>

#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_osdep.h"

namespace {

// A pointer or a length the checksum and the blocks accept: 0 and 0xFFFF mean none.
bool _parvox_word_valid(uint16_t value) { return value != 0 && value != 0xFFFF; }

char _parvox_nibble_char(uint32_t nibble) { return (char)(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10)); }

// One word of the image or the EEPROM: -32 for an index past the image.
int _parvox_block_word(parvox_hw* hw, const uint16_t* image, uint32_t image_words, uint32_t index, uint16_t* word) {
    if (image != nullptr) {
        if (index >= image_words) {
            return PARVOX_ERR_INVALID_ARGUMENT;
        }
        *word = image[index];
        return PARVOX_SUCCESS;
    }
    if (index > 0xFFFF) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    return parvox_read_eeprom(hw, (uint16_t)index, word);
}

// The first word of a block: the block itself or where its pointer points (0xFFFF in
// `*start` when the pointer word is 0xFFFF).
int _parvox_block_start(parvox_hw* hw, const parvox_protected_block* block, const uint16_t* image, uint32_t image_words,
                        uint32_t* start, bool* absent) {
    *absent = false;
    if (block->is_pointer == 0) {
        *start = block->word_offset;
        return PARVOX_SUCCESS;
    }
    uint16_t pointer = 0;
    const int status = _parvox_block_word(hw, image, image_words, block->word_offset, &pointer);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (pointer == 0xFFFF) {
        *absent = true;
        return PARVOX_SUCCESS;
    }
    *start = (uint16_t)(pointer + block->displacement);
    return PARVOX_SUCCESS;
}

}  // namespace

// ---- Checksum ---------------------------------------------------------------------------------------------------------
int parvox_calc_eeprom_checksum_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint16_t sum = 0;
    uint16_t word = 0;
    for (uint16_t i = 0; i < PARVOX_EEPROM_CHECKSUM; ++i) {
        if (parvox_read_eeprom(hw, i, &word) != PARVOX_SUCCESS) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        sum = (uint16_t)(sum + word);
    }
    for (uint16_t i = PARVOX_EEPROM_POINTER_FIRST; i <= PARVOX_EEPROM_POINTER_LAST; ++i) {
        uint16_t pointer = 0;
        if (parvox_read_eeprom(hw, i, &pointer) != PARVOX_SUCCESS) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        if (!_parvox_word_valid(pointer)) {
            continue;
        }
        uint16_t length = 0;
        if (parvox_read_eeprom(hw, pointer, &length) != PARVOX_SUCCESS) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        if (!_parvox_word_valid(length)) {
            continue;
        }
        // A block that would run past the last word address is a failed read, never a
        // wrap to the first words.
        if ((uint32_t)pointer + length > 0xFFFF) {
            parvox_debug("%s: EEPROM read failed\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        for (uint32_t j = (uint32_t)pointer + 1; j <= (uint32_t)pointer + length; ++j) {
            if (parvox_read_eeprom(hw, (uint16_t)j, &word) != PARVOX_SUCCESS) {
                parvox_debug("%s: EEPROM read failed\n", __func__);
                return PARVOX_ERR_EEPROM;
            }
            sum = (uint16_t)(sum + word);
        }
    }
    return (uint16_t)(PARVOX_EEPROM_SUM - sum);
}

int parvox_validate_eeprom_checksum_generic(parvox_hw* hw, uint16_t* checksum) {
    parvox_trace_entry(__func__);
    uint16_t word = 0;
    int status = parvox_read_eeprom(hw, 0, &word);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (hw->eeprom.ops.calc_checksum == nullptr) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    const int computed = hw->eeprom.ops.calc_checksum(hw);
    if (computed < 0) {
        return computed;
    }
    uint16_t stored = 0;
    status = parvox_read_eeprom(hw, PARVOX_EEPROM_CHECKSUM, &stored);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (checksum != nullptr) {
        *checksum = (uint16_t)computed;
    }
    return stored == (uint16_t)computed ? PARVOX_SUCCESS : PARVOX_ERR_EEPROM_CHECKSUM;
}

int parvox_update_eeprom_checksum_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint16_t word = 0;
    const int status = parvox_read_eeprom(hw, 0, &word);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (hw->eeprom.ops.calc_checksum == nullptr) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    const int computed = hw->eeprom.ops.calc_checksum(hw);
    if (computed < 0) {
        return computed;
    }
    return parvox_write_eeprom(hw, PARVOX_EEPROM_CHECKSUM, (uint16_t)computed);
}

// ---- Part number ------------------------------------------------------------------------------------------------------
int parvox_read_pba_string_generic(parvox_hw* hw, uint8_t* text, uint32_t size) {
    parvox_trace_entry(__func__);
    if (text == nullptr) {
        parvox_debug("%s: PBA string buffer was null\n", __func__);
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    int status = parvox_read_eeprom(hw, PARVOX_PBA_BLOCK_POINTER, &first);
    if (status == PARVOX_SUCCESS) {
        status = parvox_read_eeprom(hw, PARVOX_PBA_BLOCK_POINTER + 1, &second);
    }
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: NVM Read Error\n", __func__);
        return status;
    }
    if (first != PARVOX_PBA_STRING_MARKER) {
        parvox_debug("%s: NVM PBA number is not stored as string\n", __func__);
        if (size < 11) {
            parvox_debug("%s: PBA string buffer too small\n", __func__);
            return PARVOX_ERR_NO_SPACE;
        }
        const uint32_t nibbles[10] = {(uint32_t)first >> 12,
                                      ((uint32_t)first >> 8) & 0xF,
                                      ((uint32_t)first >> 4) & 0xF,
                                      (uint32_t)first & 0xF,
                                      (uint32_t)second >> 12,
                                      ((uint32_t)second >> 8) & 0xF,
                                      0x10,
                                      0,
                                      ((uint32_t)second >> 4) & 0xF,
                                      (uint32_t)second & 0xF};
        for (uint32_t i = 0; i < 10; ++i) {
            text[i] = nibbles[i] == 0x10 ? '-' : (uint8_t)_parvox_nibble_char(nibbles[i]);
        }
        text[10] = '\0';
        return PARVOX_SUCCESS;
    }
    uint16_t length = 0;
    status = parvox_read_eeprom(hw, second, &length);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: NVM Read Error\n", __func__);
        return status;
    }
    // The block must lie inside the EEPROM: its first word is its length.
    if (length == 0 || length == 0xFFFF || length > hw->eeprom.word_size ||
        (uint32_t)second + length > hw->eeprom.word_size) {
        parvox_debug("%s: NVM PBA number section invalid length\n", __func__);
        return PARVOX_ERR_PBA_SECTION;
    }
    if (size < 2u * length - 1) {
        parvox_debug("%s: PBA string buffer too small\n", __func__);
        return PARVOX_ERR_NO_SPACE;
    }
    for (uint32_t i = 1; i < length; ++i) {
        uint16_t word = 0;
        status = parvox_read_eeprom(hw, (uint16_t)(second + i), &word);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: NVM Read Error\n", __func__);
            return status;
        }
        text[2 * (i - 1)] = (uint8_t)(word >> 8);
        text[2 * (i - 1) + 1] = (uint8_t)word;
    }
    text[2 * (length - 1)] = '\0';
    return PARVOX_SUCCESS;
}

int parvox_read_pba_num_generic(parvox_hw* hw, uint32_t* pba_num) {
    parvox_trace_entry(__func__);
    uint16_t first = 0;
    int status = parvox_read_eeprom(hw, PARVOX_PBA_BLOCK_POINTER, &first);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: NVM Read Error\n", __func__);
        return status;
    }
    if (first == PARVOX_PBA_STRING_MARKER) {
        parvox_debug("%s: NVM Not supported\n", __func__);
        return PARVOX_NOT_IMPLEMENTED;
    }
    uint16_t second = 0;
    status = parvox_read_eeprom(hw, PARVOX_PBA_BLOCK_POINTER + 1, &second);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: NVM Read Error\n", __func__);
        return status;
    }
    *pba_num = ((uint32_t)first << 16) | second;
    return PARVOX_SUCCESS;
}

int parvox_get_pba_block_size(parvox_hw* hw, const uint16_t* image, uint32_t image_words, uint16_t* size) {
    parvox_trace_entry(__func__);
    if (size == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    uint16_t words[2] = {};
    uint16_t length = 0;
    if (image != nullptr) {
        if (image_words < PARVOX_PBA_IMAGE_MIN_WORDS) {
            return PARVOX_ERR_PARAM;
        }
        if (image[PARVOX_PBA_BLOCK_POINTER] != PARVOX_PBA_STRING_MARKER) {
            *size = 0;
            return PARVOX_SUCCESS;
        }
        const uint16_t pointer = image[PARVOX_PBA_BLOCK_POINTER + 1];
        if (pointer >= image_words) {
            return PARVOX_ERR_PARAM;
        }
        length = image[pointer];
    } else {
        int status = parvox_read_eeprom_buffer(hw, PARVOX_PBA_BLOCK_POINTER, 2, words);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (words[0] != PARVOX_PBA_STRING_MARKER) {
            *size = 0;
            return PARVOX_SUCCESS;
        }
        status = parvox_read_eeprom(hw, words[1], &length);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    if (!_parvox_word_valid(length)) {
        return PARVOX_ERR_PBA_SECTION;
    }
    *size = length;
    return PARVOX_SUCCESS;
}

// ---- Protected blocks ------------------------------------------------------------------------------------------------
int parvox_get_protected_block_size_generic(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                            uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (block == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    if (block->word_count != 0) {
        return PARVOX_SUCCESS;
    }
    uint32_t base = 0;
    if (block->is_pointer != 0) {
        uint16_t pointer = 0;
        const int status = _parvox_block_word(hw, image, image_words, block->word_offset, &pointer);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (pointer == 0xFFFF) {
            block->word_count = 0;
            return PARVOX_SUCCESS;
        }
        base = pointer;
    }
    uint16_t word = 0;
    int status = PARVOX_SUCCESS;
    switch (block->kind) {
    case PARVOX_PROTECTED_KIND_512:
        status = _parvox_block_word(hw, image, image_words, base, &word);
        if (status == PARVOX_SUCCESS) {
            block->word_count = (uint32_t)word + 1;
        }
        return status;
    case PARVOX_PROTECTED_KIND_4096:
        status = _parvox_block_word(hw, image, image_words, base + 1, &word);
        if (status == PARVOX_SUCCESS) {
            block->word_count = (uint32_t)word >> 9;
        }
        return status;
    case PARVOX_PROTECTED_KIND_128:
        status = _parvox_block_word(hw, image, image_words, base + 1, &word);
        if (status == PARVOX_SUCCESS) {
            block->word_count = (uint32_t)word >> 1;
        }
        return status;
    default: return PARVOX_ERR_INVALID_ARGUMENT;
    }
}

int parvox_read_eeprom_protected_block_generic(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                               uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (block == nullptr || block->buffer == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    uint32_t start = 0;
    bool absent = false;
    int status = _parvox_block_start(hw, block, image, image_words, &start, &absent);
    if (status != PARVOX_SUCCESS || absent || block->word_count == 0) {
        return status;
    }
    if (image != nullptr) {
        if (start >= image_words || block->word_count > image_words - start) {
            return PARVOX_ERR_INVALID_ARGUMENT;
        }
        memcpy(block->buffer, image + start, block->word_count * sizeof(uint16_t));
        return PARVOX_SUCCESS;
    }
    if ((uint64_t)start + block->word_count > 0x10000) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    // The EEPROM slot takes at most 0xFFFF words a call.
    for (uint32_t done = 0; done < block->word_count; done += 0x8000) {
        const uint32_t piece = block->word_count - done < 0x8000 ? block->word_count - done : 0x8000;
        status = parvox_read_eeprom_buffer(hw, (uint16_t)(start + done), (uint16_t)piece, block->buffer + done);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_read_protected_blocks_generic(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count,
                                         const uint16_t* image, uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (blocks == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i].buffer == nullptr) {
            return PARVOX_ERR_INVALID_ARGUMENT;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int status = parvox_read_eeprom_protected_block_generic(hw, &blocks[i], image, image_words);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_write_eeprom_protected_block_generic(parvox_hw* hw, parvox_protected_block* block, uint16_t* image,
                                                uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (block == nullptr || block->buffer == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    uint32_t start = 0;
    bool absent = false;
    int status = _parvox_block_start(hw, block, image, image_words, &start, &absent);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (absent) {
        parvox_debug("%s: Cannot merge record %d", __func__, block->word_offset);
        return PARVOX_SUCCESS;
    }
    if (image != nullptr && (start >= image_words || block->word_count > image_words - start)) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    if ((uint64_t)start + block->word_count > hw->eeprom.word_size) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < block->word_count; ++i) {
        uint16_t current = 0;
        status = parvox_read_eeprom(hw, (uint16_t)(start + i), &current);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        const uint16_t merged = (uint16_t)((current & ~block->merge_mask) | (block->buffer[i] & block->merge_mask));
        if (image != nullptr) {
            image[start + i] = merged;
        } else {
            status = parvox_write_eeprom(hw, (uint16_t)(start + i), merged);
            if (status != PARVOX_SUCCESS) {
                return status;
            }
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_write_protected_blocks_generic(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count,
                                          uint16_t* image, uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (blocks == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i].buffer == nullptr) {
            return PARVOX_ERR_INVALID_ARGUMENT;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int status = parvox_write_eeprom_protected_block_generic(hw, &blocks[i], image, image_words);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_validate_protected_block(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                    uint32_t image_words, bool* invalid) {
    parvox_trace_entry(__func__);
    *invalid = false;
    if (block->kind != PARVOX_PROTECTED_KIND_4096) {
        return PARVOX_SUCCESS;
    }
    uint16_t first = 0;
    parvox_protected_block probe = *block;
    probe.word_count = 1;
    probe.buffer = &first;
    const int status = parvox_read_protected_blocks(hw, &probe, 1, image, image_words);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    *invalid = first != PARVOX_PROTECTED_SIGNATURE;
    return PARVOX_SUCCESS;
}

int parvox_get_protected_blocks_from_table(parvox_hw* hw, const parvox_protected_block* table, uint16_t entries,
                                           parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                           const uint16_t* image, uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (table == nullptr || count == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    uint16_t selected = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        parvox_protected_block entry = table[i];
        if ((entry.kind & kind_mask) == 0) {
            continue;
        }
        if (entry.is_pointer != 0) {
            uint16_t pointer = 0;
            const int status = parvox_read_eeprom(hw, (uint16_t)entry.word_offset, &pointer);
            if (status != PARVOX_SUCCESS) {
                return status;
            }
            if (pointer == 0xFFFF) {
                continue;
            }
        }
        bool invalid = false;
        int status = parvox_validate_protected_block(hw, &entry, image, image_words, &invalid);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (invalid) {
            continue;
        }
        if (blocks != nullptr) {
            if (selected >= *count) {
                return PARVOX_ERR_NO_SPACE;
            }
            entry.buffer = blocks[selected].buffer;  // the caller's storage stays with its row
            status = parvox_get_protected_block_size(hw, &entry, image, image_words);
            blocks[selected] = entry;
            if (status != PARVOX_SUCCESS) {
                return status;
            }
        }
        ++selected;
    }
    if (blocks == nullptr) {
        *count = selected;
    }
    return PARVOX_SUCCESS;
}

// ---- NVM version -------------------------------------------------------------------------------------------------------
void parvox_get_etrack_id(parvox_hw* hw, parvox_nvm_version* version) {
    parvox_trace_entry(__func__);
    uint16_t low = 0;
    uint16_t high = 0;
    if (parvox_read_eeprom(hw, PARVOX_ETRACK_LOW, &low) != PARVOX_SUCCESS) {
        low = 0xFFFF;
    }
    if (parvox_read_eeprom(hw, PARVOX_ETRACK_HIGH, &high) != PARVOX_SUCCESS) {
        version->etrack_id = (0xFFFFu << 16) | low;
        return;
    }
    version->etrack_id =
        (high & PARVOX_ETRACK_SWAP_BIT) != 0 ? ((uint32_t)high << 16) | low : ((uint32_t)low << 16) | high;
}

void parvox_get_oem_version(parvox_hw* hw, parvox_nvm_version* version) {
    parvox_trace_entry(__func__);
    version->oem_valid = 0;
    uint16_t pointer = 0;
    if (parvox_read_eeprom(hw, PARVOX_OEM_PTR, &pointer) != PARVOX_SUCCESS || !_parvox_word_valid(pointer)) {
        return;
    }
    uint16_t a = 0;
    uint16_t b = 0;
    if (parvox_read_eeprom(hw, (uint16_t)(pointer + 0x83), &a) != PARVOX_SUCCESS ||
        parvox_read_eeprom(hw, (uint16_t)(pointer + 0x84), &b) != PARVOX_SUCCESS) {
        return;
    }
    if (a == 0xFFFF || b == 0xFFFF || (a == 0 && b == 0)) {
        return;
    }
    version->oem_valid = 1;
    version->oem_major = (uint8_t)(a >> 8);
    version->oem_minor = (uint16_t)(((a & 0xFF) << 8) | (b >> 8));
    version->oem_release = (uint8_t)b;
}

void parvox_get_orom_version(parvox_hw* hw, parvox_nvm_version* version) {
    parvox_trace_entry(__func__);
    version->orom_valid = 0;
    uint16_t pointer = 0;
    if (parvox_read_eeprom(hw, PARVOX_OROM_PTR, &pointer) != PARVOX_SUCCESS || !_parvox_word_valid(pointer)) {
        return;
    }
    uint16_t words[4] = {};
    for (uint16_t i = 0; i < 4; ++i) {
        if (parvox_read_eeprom(hw, (uint16_t)(pointer + i), &words[i]) != PARVOX_SUCCESS) {
            return;
        }
    }
    if (words[0] != 3 || (words[1] & 0xF) != 0) {
        return;
    }
    version->orom_word2 = (uint16_t)((words[2] >> 8) | (words[2] << 8));
    version->orom_word3 = words[3];
    version->orom_valid = version->orom_word2 != 0xFFFF && version->orom_word3 != 0xFFFF &&
                          (version->orom_word2 | version->orom_word3) != 0;
}

void parvox_get_nvm_version(parvox_hw* hw, parvox_nvm_version* version) {
    parvox_trace_entry(__func__);
    memset(version, 0, sizeof(*version));
    uint16_t word = 0;
    const uint32_t type = hw->mac.type;
    const bool second_word = type == PARVOX_MAC_TQD || type == PARVOX_MAC_TQE || type == PARVOX_MAC_TQF_X ||
                             type == PARVOX_MAC_TQF_A || type == PARVOX_MAC_TQK || type == PARVOX_MAC_VQH;
    auto three_fields = [&](uint16_t offset, uint8_t* major, uint16_t* minor, uint8_t* id) {
        if (parvox_read_eeprom(hw, offset, &word) != PARVOX_SUCCESS) {
            *major = 15;
            *minor = 255;
            *id = 15;
            return;
        }
        *major = (uint8_t)(word >> 12);
        *minor = (uint16_t)((word >> 4) & 0xFF);
        *id = (uint8_t)(word & 0xF);
    };
    if (type == PARVOX_MAC_TQA) {
        three_fields(PARVOX_VERSION_WORD_2A, &version->nvm_major, &version->nvm_minor, &version->nvm_id);
    } else if (type == PARVOX_MAC_TQD) {
        three_fields(PARVOX_NVM_VERSION_WORD, &version->nvm_major, &version->nvm_minor, &version->nvm_id);
    } else if (second_word) {
        if (parvox_read_eeprom(hw, PARVOX_NVM_VERSION_WORD, &word) != PARVOX_SUCCESS) {
            version->nvm_major = 15;
            version->nvm_minor = 255;
        } else {
            version->nvm_major = (uint8_t)(word >> 12);
            version->nvm_minor = (uint16_t)(word & 0xFF);
        }
    }
    if (second_word) {
        three_fields(PARVOX_NVM_VERSION2_WORD, &version->ver2_major, &version->ver2_minor, &version->ver2_id);
    }
    parvox_get_etrack_id(hw, version);
    if (parvox_read_eeprom(hw, PARVOX_VERSION_WORD_29, &word) != PARVOX_SUCCESS) {
        version->w29_high = 15;
        version->w29_low = 15;
    } else {
        version->w29_high = (uint8_t)(word >> 12);
        version->w29_low = (uint8_t)(word & 0xF);
    }
    version->w2a_raw = parvox_read_eeprom(hw, PARVOX_VERSION_WORD_2A, &word) == PARVOX_SUCCESS ? word : 0xFFFF;
    uint16_t phy_version = 0;
    if (parvox_get_phy_firmware_version(hw, &phy_version) != PARVOX_SUCCESS) {
        phy_version = 0xFFFF;
    }
    version->phy_fw_high = (uint8_t)(phy_version >> 8);
    version->phy_fw_low = (uint8_t)phy_version;
    parvox_get_oem_version(hw, version);
}
