// Generic NVM access: table defaults, bit-banged SPI and Microwire transfers, the EEPROM read
// register and the NVM reload.
#include "gemlo_nvm.h"

#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_GRANT_ATTEMPTS = 1000;
constexpr uint32_t GEMLO_SPI_READY_ATTEMPTS = 5000;
constexpr uint32_t GEMLO_EERD_EEWR_ATTEMPTS = 100000;
constexpr uint32_t GEMLO_MICROWIRE_WRITE_POLLS = 200;
constexpr uint32_t GEMLO_GQAI_WRITE_ATTEMPTS = 10;
constexpr uint32_t GEMLO_GQAI_ECHO_RETRIES = 2;
constexpr uint16_t GEMLO_SPI_A8_WORD = 128;  // first word whose byte address needs a ninth bit

// The offset and count must name words of the part, and at least one; else nothing is touched.
bool _gemlo_nvm_bounds_ok(const gemlo_hw* hw, uint16_t offset, uint16_t words, const uint16_t* data,
                          const char* function) {
    if (data == nullptr || offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset || words == 0) {
        gemlo_debug("%s: nvm parameter(s) out of bounds\n", function);
        return false;
    }
    return true;
}

void _gemlo_write_eecd(gemlo_hw* hw, uint32_t eecd) {
    gemlo_write_reg(hw, GEMLO_EECD, eecd);
    gemlo_write_flush(hw);
    gemlo_delay_us(hw->nvm.clock_delay_us);
}

// The SPI read or write command of a transfer whose first word is `word`: the ninth address
// bit of an 8-bit-address part travels in the command.
uint16_t _gemlo_spi_opcode(const gemlo_hw* hw, uint16_t base, uint32_t word) {
    return (hw->nvm.address_bits == 8 && word >= GEMLO_SPI_A8_WORD) ? (uint16_t)(base | GEMLO_SPI_A8) : base;
}

uint16_t _gemlo_swap16(uint16_t value) { return (uint16_t)((value >> 8) | (value << 8)); }

}  // namespace

int32_t gemlo_null_ops_generic(gemlo_hw*) {
    gemlo_trace_entry("gemlo_null_ops_generic");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_null_read_nvm(gemlo_hw*, uint16_t, uint16_t, uint16_t*) {
    gemlo_trace_entry("gemlo_null_read_nvm");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_null_write_nvm(gemlo_hw*, uint16_t, uint16_t, uint16_t*) {
    gemlo_trace_entry("gemlo_null_write_nvm");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_null_led_default(gemlo_hw*, uint16_t*) {
    gemlo_trace_entry("gemlo_null_led_default");
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_null_nvm_generic(gemlo_hw*) { gemlo_trace_entry("gemlo_null_nvm_generic"); }

// The protected-block slots 9, 11 and 12 are filled by the protected-block layer; slot 10 by
// the generations that have such blocks.
void gemlo_init_nvm_ops_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_ops_generic");
    gemlo_nvm_ops& ops = hw->nvm.ops;
    ops.init_params = gemlo_null_ops_generic;
    ops.acquire = gemlo_null_ops_generic;
    ops.read = gemlo_null_read_nvm;
    ops.release = gemlo_null_nvm_generic;
    ops.reload = gemlo_reload_nvm_generic;
    ops.update = gemlo_null_ops_generic;
    ops.valid_led_default = gemlo_null_led_default;
    ops.validate = gemlo_null_ops_generic;
    ops.write = gemlo_null_write_nvm;
}

void gemlo_reload_nvm_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reload_nvm_generic");
    gemlo_delay_us(10);
    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext | GEMLO_CTRL_EXT_EE_RST);
    gemlo_write_flush(hw);
}

void gemlo_eeprom_clock_high(gemlo_hw* hw, uint32_t* eecd) {
    *eecd |= GEMLO_EECD_SK;
    _gemlo_write_eecd(hw, *eecd);
}

void gemlo_eeprom_clock_low(gemlo_hw* hw, uint32_t* eecd) {
    *eecd &= ~GEMLO_EECD_SK;
    _gemlo_write_eecd(hw, *eecd);
}

void gemlo_shift_out_eec_bits(gemlo_hw* hw, uint16_t data, uint16_t count) {
    uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    if (hw->nvm.type == GEMLO_NVM_EEPROM_MICROWIRE) {
        eecd &= ~GEMLO_EECD_DO;
    } else if (hw->nvm.type == GEMLO_NVM_EEPROM_SPI) {
        eecd |= GEMLO_EECD_DO;
    }
    for (uint32_t bit = count; bit > 0; bit--) {
        const uint32_t mask = 1u << (bit - 1);
        if ((data & mask) != 0) {
            eecd |= GEMLO_EECD_DI;
        } else {
            eecd &= ~GEMLO_EECD_DI;
        }
        _gemlo_write_eecd(hw, eecd);
        gemlo_eeprom_clock_high(hw, &eecd);
        gemlo_eeprom_clock_low(hw, &eecd);
    }
    eecd &= ~GEMLO_EECD_DI;
    gemlo_write_reg(hw, GEMLO_EECD, eecd);
}

uint16_t gemlo_shift_in_eec_bits(gemlo_hw* hw, uint16_t count) {
    uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    eecd &= ~(GEMLO_EECD_DO | GEMLO_EECD_DI);
    uint16_t data = 0;
    for (uint16_t i = 0; i < count; i++) {
        data = (uint16_t)(data << 1);
        gemlo_eeprom_clock_high(hw, &eecd);
        eecd = gemlo_read_reg(hw, GEMLO_EECD);
        eecd &= ~GEMLO_EECD_DI;
        if ((eecd & GEMLO_EECD_DO) != 0) {
            data |= 1;
        }
        gemlo_eeprom_clock_low(hw, &eecd);
    }
    return data;
}

void gemlo_standby_nvm(gemlo_hw* hw) {
    uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    if (hw->nvm.type == GEMLO_NVM_EEPROM_MICROWIRE) {
        eecd &= ~(GEMLO_EECD_CS | GEMLO_EECD_SK);
        _gemlo_write_eecd(hw, eecd);
        gemlo_eeprom_clock_high(hw, &eecd);
        eecd |= GEMLO_EECD_CS;
        _gemlo_write_eecd(hw, eecd);
        gemlo_eeprom_clock_low(hw, &eecd);
    } else if (hw->nvm.type == GEMLO_NVM_EEPROM_SPI) {
        eecd |= GEMLO_EECD_CS;
        _gemlo_write_eecd(hw, eecd);
        eecd &= ~GEMLO_EECD_CS;
        _gemlo_write_eecd(hw, eecd);
    }
}

void gemlo_stop_nvm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_stop_nvm");
    uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    if (hw->nvm.type == GEMLO_NVM_EEPROM_SPI) {
        eecd |= GEMLO_EECD_CS;
        gemlo_eeprom_clock_low(hw, &eecd);
    } else if (hw->nvm.type == GEMLO_NVM_EEPROM_MICROWIRE) {
        eecd &= ~(GEMLO_EECD_CS | GEMLO_EECD_DI);
        gemlo_write_reg(hw, GEMLO_EECD, eecd);
        gemlo_eeprom_clock_high(hw, &eecd);
        gemlo_eeprom_clock_low(hw, &eecd);
    }
}

int32_t gemlo_acquire_nvm_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_nvm_generic");
    uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    gemlo_write_reg(hw, GEMLO_EECD, eecd | GEMLO_EECD_REQ);
    eecd = gemlo_read_reg(hw, GEMLO_EECD);
    for (uint32_t check = 0; check < GEMLO_GRANT_ATTEMPTS; check++) {
        if ((eecd & GEMLO_EECD_GNT) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(5);
        eecd = gemlo_read_reg(hw, GEMLO_EECD);
    }
    gemlo_write_reg(hw, GEMLO_EECD, eecd & ~GEMLO_EECD_REQ);
    gemlo_debug("%s: Could not acquire NVM grant\n", "gemlo_acquire_nvm_generic");
    return GEMLO_STATUS_NVM_ERROR;
}

void gemlo_release_nvm_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_nvm_generic");
    gemlo_stop_nvm(hw);
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    gemlo_write_reg(hw, GEMLO_EECD, eecd & ~GEMLO_EECD_REQ);
}

int32_t gemlo_ready_nvm_eeprom(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_ready_nvm_eeprom");
    uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    if (hw->nvm.type == GEMLO_NVM_EEPROM_MICROWIRE) {
        eecd &= ~(GEMLO_EECD_DI | GEMLO_EECD_SK);
        gemlo_write_reg(hw, GEMLO_EECD, eecd);
        eecd |= GEMLO_EECD_CS;
        gemlo_write_reg(hw, GEMLO_EECD, eecd);
        return GEMLO_STATUS_SUCCESS;
    }
    if (hw->nvm.type != GEMLO_NVM_EEPROM_SPI) {
        return GEMLO_STATUS_SUCCESS;
    }
    eecd &= ~(GEMLO_EECD_CS | GEMLO_EECD_SK);
    gemlo_write_reg(hw, GEMLO_EECD, eecd);
    gemlo_write_flush(hw);
    gemlo_delay_us(1);
    for (uint32_t attempt = 0; attempt < GEMLO_SPI_READY_ATTEMPTS; attempt++) {
        gemlo_shift_out_eec_bits(hw, GEMLO_SPI_RDSR, hw->nvm.opcode_bits);
        const uint8_t status = (uint8_t)gemlo_shift_in_eec_bits(hw, 8);
        if ((status & GEMLO_SPI_STATUS_BUSY) == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(5);
        gemlo_standby_nvm(hw);
    }
    gemlo_debug("%s: SPI NVM Status error\n", "gemlo_ready_nvm_eeprom");
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_read_nvm_spi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_spi");
    if (!_gemlo_nvm_bounds_ok(hw, offset, words, data, "gemlo_read_nvm_spi")) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    const int32_t acquired = hw->nvm.ops.acquire(hw);
    if (acquired != GEMLO_STATUS_SUCCESS) {
        return acquired;
    }
    const int32_t status = gemlo_ready_nvm_eeprom(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        gemlo_standby_nvm(hw);
        gemlo_shift_out_eec_bits(hw, _gemlo_spi_opcode(hw, GEMLO_SPI_READ, offset), hw->nvm.opcode_bits);
        gemlo_shift_out_eec_bits(hw, (uint16_t)(offset * 2), hw->nvm.address_bits);
        for (uint16_t i = 0; i < words; i++) {
            data[i] = _gemlo_swap16(gemlo_shift_in_eec_bits(hw, 16));
        }
    }
    hw->nvm.ops.release(hw);
    return status;
}

int32_t gemlo_read_nvm_microwire(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_microwire");
    if (!_gemlo_nvm_bounds_ok(hw, offset, words, data, "gemlo_read_nvm_microwire")) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    const int32_t acquired = hw->nvm.ops.acquire(hw);
    if (acquired != GEMLO_STATUS_SUCCESS) {
        return acquired;
    }
    const int32_t status = gemlo_ready_nvm_eeprom(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        for (uint16_t i = 0; i < words; i++) {
            gemlo_shift_out_eec_bits(hw, GEMLO_MICROWIRE_READ, hw->nvm.opcode_bits);
            gemlo_shift_out_eec_bits(hw, (uint16_t)(offset + i), hw->nvm.address_bits);
            data[i] = gemlo_shift_in_eec_bits(hw, 16);
            gemlo_standby_nvm(hw);
        }
    }
    hw->nvm.ops.release(hw);
    return status;
}

int32_t gemlo_poll_eerd_eewr_done(gemlo_hw* hw, int selector) {
    const uint32_t reg = selector == 0 ? GEMLO_EERD : GEMLO_EEWR;
    for (uint32_t attempt = 0; attempt < GEMLO_EERD_EEWR_ATTEMPTS; attempt++) {
        if ((gemlo_read_reg(hw, reg) & GEMLO_NVM_RW_DONE) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(5);
    }
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_read_nvm_eerd(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_eerd");
    if (!_gemlo_nvm_bounds_ok(hw, offset, words, data, "gemlo_read_nvm_eerd")) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    int32_t status = GEMLO_STATUS_SUCCESS;
    uint32_t retries = 0;
    for (uint16_t i = 0; i < words;) {
        const uint32_t request = ((uint32_t)(offset + i) << GEMLO_NVM_RW_ADDR_SHIFT) | GEMLO_NVM_RW_START;
        gemlo_write_reg(hw, GEMLO_EERD, request);
        status = gemlo_poll_eerd_eewr_done(hw, 0);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM read error: %d\n", "gemlo_read_nvm_eerd", status);
            break;
        }
        if (hw->mac.type != GEMLO_MAC_GQAI) {
            data[i] = (uint16_t)(gemlo_read_reg(hw, GEMLO_EERD) >> GEMLO_NVM_RW_DATA_SHIFT);
            i++;
            continue;
        }
        // gqai: the word counts only when the address it came from reads back as requested.
        const uint32_t value = gemlo_read_reg(hw, GEMLO_EERD);
        const uint32_t echoed = (value & 0xFFFC) | GEMLO_NVM_RW_START;
        const uint16_t word = (uint16_t)(value >> GEMLO_NVM_RW_DATA_SHIFT);
        gemlo_debug("%s: Read values on gqai: bit_done %d, addr_read 0x%04X, data_read 0x%04X\n", "gemlo_read_nvm_eerd",
                    (value & GEMLO_NVM_RW_DONE) != 0 ? 1 : 0, echoed, word);
        if (echoed == request) {
            data[i] = word;
            i++;
            retries = 0;
            continue;
        }
        gemlo_debug("%s: NVM read error: offset 0x%04X, addr_read 0x%04X - Retrying: %d\n", "gemlo_read_nvm_eerd",
                    (uint32_t)(offset + i), echoed, retries);
        if (++retries > GEMLO_GQAI_ECHO_RETRIES) {
            status = GEMLO_STATUS_NVM_ERROR;
            gemlo_debug("%s: NVM read error: %d\n", "gemlo_read_nvm_eerd", status);
            break;
        }
    }
    gemlo_debug("%s: gemlo_read_nvm_eerd: offset 0x%04X, words 0x%04X,data 0x%04X\n", "gemlo_read_nvm_eerd", offset,
                words, data[0]);
    return status;
}

// Writes page by page. Each page carries its own command, so that a page above word 127 of
// an 8-bit-address part gets the ninth address bit even when the transfer began below it.
// A page that fails ends the write with its status: the pages before it stay written and the
// checksum, which only an update stores, no longer matches them.
int32_t gemlo_write_nvm_spi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_spi");
    if (!_gemlo_nvm_bounds_ok(hw, offset, words, data, "gemlo_write_nvm_spi")) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    const uint32_t page_size = hw->nvm.page_size != 0 ? hw->nvm.page_size : 2;
    uint16_t index = 0;
    while (index < words) {
        int32_t status = hw->nvm.ops.acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = gemlo_ready_nvm_eeprom(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            hw->nvm.ops.release(hw);
            return status;
        }
        gemlo_standby_nvm(hw);
        gemlo_shift_out_eec_bits(hw, GEMLO_SPI_WREN, hw->nvm.opcode_bits);
        gemlo_standby_nvm(hw);
        const uint32_t first = (uint32_t)offset + index;
        gemlo_shift_out_eec_bits(hw, _gemlo_spi_opcode(hw, GEMLO_SPI_WRITE, first), hw->nvm.opcode_bits);
        gemlo_shift_out_eec_bits(hw, (uint16_t)(first * 2), hw->nvm.address_bits);
        while (index < words) {
            gemlo_shift_out_eec_bits(hw, _gemlo_swap16(data[index]), 16);
            index++;
            if ((((uint32_t)offset + index) * 2) % page_size == 0) {
                gemlo_standby_nvm(hw);
                break;
            }
        }
        gemlo_delay_ms(hw->nvm.write_delay_ms);
        hw->nvm.ops.release(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_nvm_gqai(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_gqai");
    for (uint32_t attempt = 0; attempt < GEMLO_GQAI_WRITE_ATTEMPTS; attempt++) {
        const int32_t status = gemlo_write_nvm_spi(hw, offset, words, data);
        const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
        if ((eecd & GEMLO_EECD_WRITE_ERROR) == 0) {
            return status;
        }
        gemlo_write_reg(hw, GEMLO_EECD, eecd | GEMLO_EECD_WRITE_ERROR_CLEAR);
        gemlo_debug("%s: NVM Write Error, retrying %d\n", "gemlo_write_nvm_gqai", attempt);
    }
    gemlo_debug("%s: NVM Write Error\n", "gemlo_write_nvm_gqai");
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_write_nvm_microwire(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_microwire");
    if (!_gemlo_nvm_bounds_ok(hw, offset, words, data, "gemlo_write_nvm_microwire")) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    const int32_t acquired = hw->nvm.ops.acquire(hw);
    if (acquired != GEMLO_STATUS_SUCCESS) {
        return acquired;
    }
    const int32_t status = gemlo_ready_nvm_eeprom(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        const uint16_t enable_bits = (uint16_t)(hw->nvm.opcode_bits + 2);
        const uint16_t filler_bits = (uint16_t)(hw->nvm.address_bits - 2);
        gemlo_shift_out_eec_bits(hw, GEMLO_MICROWIRE_EWEN, enable_bits);
        gemlo_shift_out_eec_bits(hw, 0, filler_bits);
        gemlo_standby_nvm(hw);
        for (uint16_t i = 0; i < words; i++) {
            gemlo_shift_out_eec_bits(hw, GEMLO_MICROWIRE_WRITE, hw->nvm.opcode_bits);
            gemlo_shift_out_eec_bits(hw, (uint16_t)(offset + i), hw->nvm.address_bits);
            gemlo_shift_out_eec_bits(hw, data[i], 16);
            gemlo_standby_nvm(hw);
            bool ready = false;
            for (uint32_t poll = 0; poll < GEMLO_MICROWIRE_WRITE_POLLS; poll++) {
                if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_DO) != 0) {
                    ready = true;
                    break;
                }
                gemlo_delay_us(50);
            }
            if (!ready) {
                gemlo_debug("%s: NVM Write did not complete\n", "gemlo_write_nvm_microwire");
                hw->nvm.ops.release(hw);
                return GEMLO_STATUS_NVM_ERROR;
            }
            gemlo_standby_nvm(hw);
        }
        gemlo_shift_out_eec_bits(hw, GEMLO_MICROWIRE_EWDS, enable_bits);
        gemlo_shift_out_eec_bits(hw, 0, filler_bits);
    }
    hw->nvm.ops.release(hw);
    return status;
}
