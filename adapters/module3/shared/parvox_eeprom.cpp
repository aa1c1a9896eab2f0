// EEPROM parameters, the EEPROM read/write registers, the software semaphore and SW/FW sync
// bits, and the serial EEPROM reached by bit-banging the EEPROM/flash control register.
#include "parvox_eeprom.h"

#include "parvox_api.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

uint32_t _parvox_eec(parvox_hw* hw) { return parvox_map(hw, PARVOX_MAP_EEC); }

// Every write of the bit-banged lines is followed by a flush and a 1-us settle.
void _parvox_write_eec(parvox_hw* hw, uint32_t value) {
    parvox_write_reg(hw, _parvox_eec(hw), value);
    parvox_write_flush(hw);
    parvox_delay_us(1);
}

// True when [offset, offset + count) lies inside the EEPROM.
bool _parvox_range_inside(const parvox_hw* hw, uint32_t offset, uint32_t count) {
    return offset < hw->eeprom.word_size && count <= hw->eeprom.word_size - offset;
}

}  // namespace

// ---- Parameters --------------------------------------------------------------------------------------------------
int parvox_init_eeprom_params_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->eeprom.type != PARVOX_EEPROM_UNINITIALIZED) {
        return PARVOX_SUCCESS;
    }
    hw->eeprom.type = PARVOX_EEPROM_NONE;
    hw->eeprom.semaphore_delay = PARVOX_EEPROM_SEMAPHORE_DELAY_MS;
    hw->eeprom.word_page_size = 0;
    const uint32_t eec = parvox_read_reg(hw, _parvox_eec(hw));
    if ((eec & PARVOX_EEC_PRESENT) != 0) {
        hw->eeprom.type = PARVOX_EEPROM_SPI;
        const uint32_t size = (eec & PARVOX_EEC_SIZE_MASK) >> PARVOX_EEC_SIZE_SHIFT;
        hw->eeprom.word_size = 1u << (size + PARVOX_EEPROM_WORD_SIZE_SHIFT);
    }
    hw->eeprom.address_bits = (eec & PARVOX_EEC_16BIT_ADDRESS) != 0 ? 16 : 8;
    parvox_debug("%s: Eeprom params: type = %d, size = %d, address bits: %d\n", __func__, hw->eeprom.type,
                 hw->eeprom.word_size, hw->eeprom.address_bits);
    return PARVOX_SUCCESS;
}

// ---- Register interface ------------------------------------------------------------------------------------------
namespace {

// Polls the done bit; the read that shows it also carries the data of a read.
int _parvox_poll_done(parvox_hw* hw, uint32_t which, uint32_t* last) {
    const uint32_t reg = which == 0 ? PARVOX_EERD : PARVOX_EEWR;
    for (uint32_t i = 0; i < PARVOX_EEPROM_DONE_POLLS; ++i) {
        *last = parvox_read_reg(hw, reg);
        if ((*last & PARVOX_EEPROM_DONE) != 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(5);
    }
    parvox_debug("%s: EEPROM read/write done polling timed out\n", "parvox_poll_eerd_eewr_done");
    return PARVOX_ERR_EEPROM;
}

}  // namespace

int parvox_poll_eerd_eewr_done(parvox_hw* hw, uint32_t which) {
    parvox_trace_entry(__func__);
    uint32_t last = 0;
    return _parvox_poll_done(hw, which, &last);
}

// The whole range is checked before any address is sent: a range that starts inside the
// EEPROM but runs past its end would otherwise send addresses beyond it.
int parvox_read_eerd_buffer_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    parvox_init_eeprom_params(hw);
    if (count == 0) {
        parvox_debug("%s: Invalid EEPROM words\n", __func__);
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    if (!_parvox_range_inside(hw, offset, count)) {
        parvox_debug("%s: Invalid EEPROM offset\n", __func__);
        return PARVOX_ERR_EEPROM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t eerd = ((offset + i) << PARVOX_EEPROM_ADDRESS_SHIFT) | PARVOX_EEPROM_START;
        parvox_write_reg(hw, PARVOX_EERD, eerd);
        uint32_t done = 0;
        const int status = _parvox_poll_done(hw, 0, &done);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Eeprom read timed out\n", __func__);
            return status;
        }
        data[i] = (uint16_t)(done >> PARVOX_EEPROM_DATA_SHIFT);
    }
    return PARVOX_SUCCESS;
}

int parvox_read_eerd_generic(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    return parvox_read_eerd_buffer_generic(hw, offset, 1, data);
}

int parvox_write_eewr_buffer_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    parvox_init_eeprom_params(hw);
    if (count == 0) {
        parvox_debug("%s: Invalid EEPROM words\n", __func__);
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    if (!_parvox_range_inside(hw, offset, count)) {
        parvox_debug("%s: Invalid EEPROM offset\n", __func__);
        return PARVOX_ERR_EEPROM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t eewr = ((offset + i) << PARVOX_EEPROM_ADDRESS_SHIFT) |
                              ((uint32_t)data[i] << PARVOX_EEPROM_DATA_SHIFT) | PARVOX_EEPROM_START;
        int status = parvox_poll_eerd_eewr_done(hw, 1);
        if (status == PARVOX_SUCCESS) {
            parvox_write_reg(hw, PARVOX_EEWR, eewr);
            status = parvox_poll_eerd_eewr_done(hw, 1);
        }
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Eeprom write EEWR timed out\n", __func__);
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_write_eewr_generic(parvox_hw* hw, uint16_t offset, uint16_t data) {
    return parvox_write_eewr_buffer_generic(hw, offset, 1, &data);
}

// ---- Semaphores -----------------------------------------------------------------------------------------------------
int parvox_get_eeprom_semaphore(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.skip_eeprom_semaphore != 0) {
        return PARVOX_SUCCESS;
    }
    const uint32_t swsm_reg = parvox_map(hw, PARVOX_MAP_SWSM);
    bool smbi_free = false;
    for (uint32_t i = 0; i < PARVOX_SEMAPHORE_POLLS; ++i) {
        // A read that finds SMBI clear sets it for the reader.
        if ((parvox_read_reg(hw, swsm_reg) & PARVOX_SWSM_SMBI) == 0) {
            smbi_free = true;
            break;
        }
        parvox_delay_us(50);
    }
    if (!smbi_free) {
        parvox_debug("%s: Driver can't access the Eeprom - SMBI Semaphore not granted.\n", __func__);
        parvox_release_eeprom_semaphore(hw);
        parvox_delay_us(50);
        if ((parvox_read_reg(hw, swsm_reg) & PARVOX_SWSM_SMBI) != 0) {
            parvox_debug("%s: Software semaphore SMBI between device drivers not granted.\n\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
    }
    for (uint32_t i = 0; i < PARVOX_SEMAPHORE_POLLS; ++i) {
        const uint32_t swsm = parvox_read_reg(hw, swsm_reg);
        parvox_write_reg(hw, swsm_reg, swsm | PARVOX_SWSM_SWESMBI);
        if ((parvox_read_reg(hw, swsm_reg) & PARVOX_SWSM_SWESMBI) != 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(50);
    }
    parvox_debug("%s: SWESMBI Software EEPROM semaphore not granted.\n\n", __func__);
    parvox_release_eeprom_semaphore(hw);
    return PARVOX_ERR_EEPROM;
}

void parvox_release_eeprom_semaphore(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.skip_eeprom_semaphore != 0) {
        return;
    }
    const uint32_t swsm_reg = parvox_map(hw, PARVOX_MAP_SWSM);
    const uint32_t swsm = parvox_read_reg(hw, swsm_reg);
    parvox_write_reg(hw, swsm_reg, swsm & ~(PARVOX_SWSM_SMBI | PARVOX_SWSM_SWESMBI));
    parvox_write_flush(hw);
}

// Bits that another agent holds are never cleared here: after the last round the holder is
// logged and the caller gets -16, and the bits stay with whoever owns them.
int parvox_acquire_swfw_sync(parvox_hw* hw, uint32_t mask) {
    parvox_trace_entry(__func__);
    const uint32_t sync_reg = parvox_map(hw, PARVOX_MAP_SW_FW_SYNC);
    const uint32_t fw_mask = mask << PARVOX_SWFW_FW_SHIFT;
    uint32_t busy = 0;
    for (uint32_t i = 0; i < PARVOX_SWFW_SYNC_ROUNDS; ++i) {
        if (parvox_get_eeprom_semaphore(hw) != PARVOX_SUCCESS) {
            return PARVOX_ERR_SWFW_SYNC;
        }
        const uint32_t value = parvox_read_reg(hw, sync_reg);
        busy = value & (mask | fw_mask);
        if (busy == 0) {
            parvox_write_reg(hw, sync_reg, value | mask);
            parvox_release_eeprom_semaphore(hw);
            return PARVOX_SUCCESS;
        }
        parvox_release_eeprom_semaphore(hw);
        parvox_delay_ms(5);
    }
    parvox_debug("%s: SW/FW sync bits 0x%X still held (firmware 0x%X, software 0x%X); not taken\n", __func__, busy,
                 busy & fw_mask, busy & mask);
    return PARVOX_ERR_SWFW_SYNC;
}

void parvox_release_swfw_sync(parvox_hw* hw, uint32_t mask) {
    parvox_trace_entry(__func__);
    const uint32_t sync_reg = parvox_map(hw, PARVOX_MAP_SW_FW_SYNC);
    (void)parvox_get_eeprom_semaphore(hw);
    const uint32_t value = parvox_read_reg(hw, sync_reg);
    parvox_write_reg(hw, sync_reg, value & ~mask);
    parvox_release_eeprom_semaphore(hw);
}

// ---- Serial EEPROM by bit-bang ------------------------------------------------------------------------------------------
int parvox_acquire_eeprom(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (parvox_acquire_swfw_semaphore(hw, PARVOX_SWFW_EEPROM) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    uint32_t eec = parvox_read_reg(hw, _parvox_eec(hw));
    eec |= PARVOX_EEC_REQUEST;
    _parvox_write_eec(hw, eec);
    bool granted = false;
    for (uint32_t i = 0; i < PARVOX_EEPROM_GRANT_POLLS; ++i) {
        eec = parvox_read_reg(hw, _parvox_eec(hw));
        if ((eec & PARVOX_EEC_GRANT) != 0) {
            granted = true;
            break;
        }
        parvox_delay_us(5);
    }
    if (!granted) {
        eec &= ~PARVOX_EEC_REQUEST;
        _parvox_write_eec(hw, eec);
        parvox_debug("%s: Could not acquire EEPROM grant\n", __func__);
        parvox_release_swfw_semaphore(hw, PARVOX_SWFW_EEPROM);
        return PARVOX_ERR_EEPROM;
    }
    // Chip selected, clock low.
    eec &= ~(PARVOX_EEC_CS | PARVOX_EEC_SK);
    _parvox_write_eec(hw, eec);
    return PARVOX_SUCCESS;
}

void parvox_release_eeprom(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint32_t eec = parvox_read_reg(hw, _parvox_eec(hw));
    eec |= PARVOX_EEC_CS;
    eec &= ~PARVOX_EEC_SK;
    _parvox_write_eec(hw, eec);
    eec &= ~PARVOX_EEC_REQUEST;
    _parvox_write_eec(hw, eec);
    parvox_release_swfw_semaphore(hw, PARVOX_SWFW_EEPROM);
    parvox_delay_ms(hw->eeprom.semaphore_delay);
}

void parvox_standby_eeprom(parvox_hw* hw) {
    uint32_t eec = parvox_read_reg(hw, _parvox_eec(hw));
    eec |= PARVOX_EEC_CS;
    _parvox_write_eec(hw, eec);
    eec &= ~PARVOX_EEC_CS;
    _parvox_write_eec(hw, eec);
}

void parvox_raise_eeprom_clk(parvox_hw* hw, uint32_t* eec) {
    *eec |= PARVOX_EEC_SK;
    _parvox_write_eec(hw, *eec);
}

void parvox_lower_eeprom_clk(parvox_hw* hw, uint32_t* eec) {
    *eec &= ~PARVOX_EEC_SK;
    _parvox_write_eec(hw, *eec);
}

void parvox_shift_out_eeprom_bits(parvox_hw* hw, uint16_t data, uint16_t count) {
    uint32_t eec = parvox_read_reg(hw, _parvox_eec(hw));
    for (uint32_t mask = 1u << (count - 1); mask != 0; mask >>= 1) {
        if ((data & mask) != 0) {
            eec |= PARVOX_EEC_DI;
        } else {
            eec &= ~PARVOX_EEC_DI;
        }
        _parvox_write_eec(hw, eec);
        parvox_raise_eeprom_clk(hw, &eec);
        parvox_lower_eeprom_clk(hw, &eec);
    }
    eec &= ~PARVOX_EEC_DI;
    _parvox_write_eec(hw, eec);
}

uint16_t parvox_shift_in_eeprom_bits(parvox_hw* hw, uint16_t count) {
    uint32_t eec = parvox_read_reg(hw, _parvox_eec(hw));
    eec &= ~(PARVOX_EEC_DO | PARVOX_EEC_DI);
    uint16_t data = 0;
    for (uint32_t i = 0; i < count; ++i) {
        data = (uint16_t)(data << 1);
        parvox_raise_eeprom_clk(hw, &eec);
        eec = parvox_read_reg(hw, _parvox_eec(hw));
        eec &= ~PARVOX_EEC_DI;
        if ((eec & PARVOX_EEC_DO) != 0) {
            data |= 1;
        }
        parvox_lower_eeprom_clk(hw, &eec);
    }
    return data;
}

int parvox_ready_eeprom(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    for (uint32_t i = 0; i < PARVOX_SPI_READY_ATTEMPTS; ++i) {
        parvox_shift_out_eeprom_bits(hw, PARVOX_SPI_READ_STATUS, PARVOX_SPI_OPCODE_BITS);
        const uint16_t status = parvox_shift_in_eeprom_bits(hw, 8);
        if ((status & PARVOX_SPI_STATUS_BUSY) == 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(5);
        parvox_standby_eeprom(hw);
    }
    parvox_debug("%s: SPI EEPROM Status error\n", __func__);
    return PARVOX_ERR_EEPROM;
}

int parvox_read_eeprom_buffer_bit_bang(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    int status = parvox_acquire_eeprom(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (parvox_ready_eeprom(hw) != PARVOX_SUCCESS) {
        parvox_release_eeprom(hw);
        return PARVOX_ERR_EEPROM;
    }
    uint8_t opcode = PARVOX_SPI_READ;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = offset + i;
        parvox_standby_eeprom(hw);
        // An 8-bit-address part takes the ninth address bit in the opcode; once set it stays.
        if (hw->eeprom.address_bits == 8 && word >= 128) {
            opcode |= PARVOX_SPI_HIGH_ADDRESS_BIT;
        }
        parvox_shift_out_eeprom_bits(hw, opcode, PARVOX_SPI_OPCODE_BITS);
        parvox_shift_out_eeprom_bits(hw, (uint16_t)(word * 2), hw->eeprom.address_bits);
        const uint16_t wire = parvox_shift_in_eeprom_bits(hw, 16);
        data[i] = (uint16_t)((wire >> 8) | (wire << 8));  // the first byte on the wire is the low byte
    }
    parvox_release_eeprom(hw);
    return status;
}

int parvox_write_eeprom_buffer_bit_bang(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    int status = parvox_acquire_eeprom(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (parvox_ready_eeprom(hw) != PARVOX_SUCCESS) {
        parvox_release_eeprom(hw);
        return PARVOX_ERR_EEPROM;
    }
    uint8_t opcode = PARVOX_SPI_WRITE;
    const uint32_t page = hw->eeprom.word_page_size;
    uint32_t i = 0;
    while (i < count) {
        parvox_standby_eeprom(hw);
        parvox_shift_out_eeprom_bits(hw, PARVOX_SPI_WRITE_ENABLE, PARVOX_SPI_OPCODE_BITS);
        parvox_standby_eeprom(hw);
        const uint32_t first = offset + i;
        if (hw->eeprom.address_bits == 8 && first > 127) {
            opcode |= PARVOX_SPI_HIGH_ADDRESS_BIT;
        }
        parvox_shift_out_eeprom_bits(hw, opcode, PARVOX_SPI_OPCODE_BITS);
        parvox_shift_out_eeprom_bits(hw, (uint16_t)(first * 2), hw->eeprom.address_bits);
        // The words of one page go in one command; the part writes them at deselect.
        while (true) {
            const uint32_t word = offset + i;
            const uint16_t value = data[i];
            parvox_shift_out_eeprom_bits(hw, (uint16_t)((value >> 8) | (value << 8)), 16);
            ++i;
            const bool last_of_page = page == 0 || (word & (page - 1)) == page - 1;
            if (last_of_page || i >= count) {
                break;
            }
        }
        parvox_standby_eeprom(hw);
        parvox_delay_ms(PARVOX_EEPROM_WRITE_WAIT_MS);
    }
    parvox_release_eeprom(hw);
    return status;
}

int parvox_read_eeprom_bit_bang_generic(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    parvox_trace_entry(__func__);
    parvox_init_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size) {
        return PARVOX_ERR_EEPROM;
    }
    return parvox_read_eeprom_buffer_bit_bang(hw, offset, 1, data);
}

int parvox_read_eeprom_buffer_bit_bang_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    parvox_init_eeprom_params(hw);
    if (count == 0) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    if (!_parvox_range_inside(hw, offset, count)) {
        return PARVOX_ERR_EEPROM;
    }
    for (uint32_t done = 0; done < count; done += PARVOX_BIT_BANG_READ_PIECE) {
        uint32_t piece = count - done;
        if (piece > PARVOX_BIT_BANG_READ_PIECE) {
            piece = PARVOX_BIT_BANG_READ_PIECE;
        }
        const int status =
            parvox_read_eeprom_buffer_bit_bang(hw, (uint16_t)(offset + done), (uint16_t)piece, data + done);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_write_eeprom_generic(parvox_hw* hw, uint16_t offset, uint16_t data) {
    parvox_trace_entry(__func__);
    parvox_init_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size) {
        return PARVOX_ERR_EEPROM;
    }
    return parvox_write_eeprom_buffer_bit_bang(hw, offset, 1, &data);
}

int parvox_write_eeprom_buffer_bit_bang_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    parvox_init_eeprom_params(hw);
    if (count == 0) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    if (!_parvox_range_inside(hw, offset, count)) {
        return PARVOX_ERR_EEPROM;
    }
    if (hw->eeprom.word_page_size == 0 && count > PARVOX_EEPROM_PAGE_SIZE_MAX) {
        const int status = parvox_detect_eeprom_page_size_generic(hw, offset);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    for (uint32_t done = 0; done < count; done += PARVOX_BIT_BANG_WRITE_PIECE) {
        uint32_t piece = count - done;
        if (piece > PARVOX_BIT_BANG_WRITE_PIECE) {
            piece = PARVOX_BIT_BANG_WRITE_PIECE;
        }
        const int status =
            parvox_write_eeprom_buffer_bit_bang(hw, (uint16_t)(offset + done), (uint16_t)piece, data + done);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_detect_eeprom_page_size_generic(parvox_hw* hw, uint16_t offset) {
    parvox_trace_entry(__func__);
    uint16_t pattern[PARVOX_EEPROM_PAGE_SIZE_MAX];
    for (uint32_t i = 0; i < PARVOX_EEPROM_PAGE_SIZE_MAX; ++i) {
        pattern[i] = (uint16_t)i;
    }
    // Written as one page of 128 words, the pattern wraps inside the part's real page, so
    // the first word ends up holding 128 minus that page's size.
    hw->eeprom.word_page_size = PARVOX_EEPROM_PAGE_SIZE_MAX;
    int status = parvox_write_eeprom_buffer_bit_bang(hw, offset, PARVOX_EEPROM_PAGE_SIZE_MAX, pattern);
    hw->eeprom.word_page_size = 0;
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint16_t first = 0;
    status = parvox_read_eeprom_buffer_bit_bang(hw, offset, 1, &first);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // A value that gives no power-of-two page (the part did not take the pattern, or the
    // word is not what was written) leaves the writes word by word.
    const uint32_t page = first < PARVOX_EEPROM_PAGE_SIZE_MAX ? PARVOX_EEPROM_PAGE_SIZE_MAX - first : 0;
    hw->eeprom.word_page_size = (page & (page - 1)) == 0 ? (uint16_t)page : 0;
    parvox_debug("%s: Detected EEPROM page size = %d words.", __func__, hw->eeprom.word_page_size);
    return PARVOX_SUCCESS;
}
