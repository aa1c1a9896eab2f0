// I2C by bit-bang on the MAC's I2C control register.
#include "parvox_i2c.h"

#include "parvox_api.h"
#include "parvox_osdep.h"

namespace {

// The control register and its bits of this generation.
struct parvox_i2c_lines {
    // The one register that holds the lines; the other fields are bit masks within it.
    uint32_t reg;
    uint32_t clk_in;
    // Level the host puts on the clock, while clk_in is the level actually read back. The two
    // differ while a device stretches the clock.
    uint32_t clk_out;
    uint32_t data_in;
    uint32_t data_out;
    uint32_t data_oe;  // 0 on the oldest generations: the steps that set it are skipped
    // Set by each start and cleared by the stop. The steps in between reread the register and so
    // carry it along.
    uint32_t bb_en;
    // May be 0 as well; raising the clock then skips its separate write.
    uint32_t clk_oe;
};

// The values are matched to the fields by position, so their order must follow the struct. Each
// public transfer looks the lines up once and passes them down.
parvox_i2c_lines _parvox_lines(parvox_hw* hw) {
    return {parvox_map(hw, PARVOX_MAP_I2CCTL),       parvox_map(hw, PARVOX_MAP_I2C_CLK_IN),
            parvox_map(hw, PARVOX_MAP_I2C_CLK_OUT),  parvox_map(hw, PARVOX_MAP_I2C_DATA_IN),
            parvox_map(hw, PARVOX_MAP_I2C_DATA_OUT), parvox_map(hw, PARVOX_MAP_I2C_DATA_OE_N_EN),
            parvox_map(hw, PARVOX_MAP_I2C_BB_EN),    parvox_map(hw, PARVOX_MAP_I2C_CLK_OE_N_EN)};
}

// The flush follows the write so that the delays in the callers start after the write has gone
// out.
void _parvox_i2c_write(parvox_hw* hw, const parvox_i2c_lines& l, uint32_t value) {
    parvox_write_reg(hw, l.reg, value);
    parvox_write_flush(hw);
}

// Raises the clock and waits for it to read high; a device may hold it low for a while.
// A clock that never rises ends the transfer (-18): reading on would take a stuck bus's
// lines for data.
int _parvox_raise_clk(parvox_hw* hw, const parvox_i2c_lines& l, uint32_t* ctl) {
    if (l.clk_oe != 0) {
        *ctl |= l.clk_oe;
        parvox_write_reg(hw, l.reg, *ctl);
    }
    for (uint32_t i = 0; i < PARVOX_I2C_CLOCK_STRETCH_TRIES; ++i) {
        *ctl |= l.clk_out;
        _parvox_i2c_write(hw, l, *ctl);
        parvox_delay_us(1);
        // The input bit is tested, not the output bit just written. The value read is not kept in
        // ctl, so a caller that wants the data line must read the register again.
        if ((parvox_read_reg(hw, l.reg) & l.clk_in) != 0) {
            return PARVOX_SUCCESS;
        }
    }
    parvox_debug("%s: I2C clock held low\n", __func__);
    return PARVOX_ERR_I2C;
}

// Clearing both bits in a single write drives the clock low. Data may change only after this,
// because a change while the clock is high means a start or a stop.
void _parvox_lower_clk(parvox_hw* hw, const parvox_i2c_lines& l, uint32_t* ctl) {
    *ctl &= ~(l.clk_out | l.clk_oe);
    _parvox_i2c_write(hw, l, *ctl);
    parvox_delay_us(1);
}

bool _parvox_get_data(parvox_hw* hw, const parvox_i2c_lines& l, uint32_t* ctl) {
    if (l.data_oe != 0) {
        *ctl |= l.data_oe;
        _parvox_i2c_write(hw, l, *ctl);
        parvox_delay_us(1);
    }
    // The level comes from the value the caller passed in, not from a new read: the register must
    // be read into ctl just before the call.
    return (*ctl & l.data_in) != 0;
}

// A zero is driven and cannot fail. A one is released and read back, so a line that another device
// holds low is reported as an error.
int _parvox_set_data(parvox_hw* hw, const parvox_i2c_lines& l, uint32_t* ctl, bool bit) {
    if (bit) {
        *ctl |= l.data_out;
    } else {
        *ctl &= ~l.data_out;
    }
    *ctl &= ~l.data_oe;
    _parvox_i2c_write(hw, l, *ctl);
    parvox_delay_us(3);
    if (!bit) {
        return PARVOX_SUCCESS;
    }
    if (l.data_oe != 0) {
        *ctl |= l.data_oe;
        _parvox_i2c_write(hw, l, *ctl);
    }
    *ctl = parvox_read_reg(hw, l.reg);
    if (!_parvox_get_data(hw, l, ctl)) {
        parvox_debug("%s: Error - I2C data was not set to %X.\n\n", __func__, 1);
        return PARVOX_ERR_I2C;
    }
    return PARVOX_SUCCESS;
}

// Data falls while the clock is high, which is the I2C start condition. Data is raised before the
// clock, so the same routine also serves as the repeated start in the middle of a read.
int _parvox_start(parvox_hw* hw, const parvox_i2c_lines& l) {
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    ctl |= l.bb_en;
    int status = _parvox_set_data(hw, l, &ctl, true);
    if (status == PARVOX_SUCCESS) {
        status = _parvox_raise_clk(hw, l, &ctl);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_delay_us(5);
    // The result can be dropped, since setting a zero always succeeds.
    _parvox_set_data(hw, l, &ctl, false);
    parvox_delay_us(4);
    // The clock is left low, the state in which the first bit may be put on the data line.
    _parvox_lower_clk(hw, l, &ctl);
    parvox_delay_us(5);
    return PARVOX_SUCCESS;
}

// Data rises while the clock is high, which is the I2C stop condition. A clock failure does not
// end the routine early: the lines must still be released and bit-banging switched off, and the
// first failure is what gets returned.
int _parvox_stop(parvox_hw* hw, const parvox_i2c_lines& l) {
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    _parvox_set_data(hw, l, &ctl, false);
    int status = _parvox_raise_clk(hw, l, &ctl);
    parvox_delay_us(4);
    const int data_status = _parvox_set_data(hw, l, &ctl, true);
    if (status == PARVOX_SUCCESS) {
        status = data_status;
    }
    parvox_delay_us(5);
    // Hands the lines back: bit-banging off, both output-enable bits set. Where the generation has
    // none of these bits there is nothing to write.
    if (l.data_oe != 0 || l.clk_oe != 0 || l.bb_en != 0) {
        ctl &= ~l.bb_en;
        ctl |= l.data_oe | l.clk_oe;
        _parvox_i2c_write(hw, l, ctl);
    }
    return status;
}

// Expects the clock low on entry. The bit is set first, then framed by a full clock pulse, so the
// device sees it stable while the clock is high. If the clock does not rise, the pulse is left
// unfinished and the caller's bus clear takes over.
int _parvox_clock_out_bit(parvox_hw* hw, const parvox_i2c_lines& l, bool bit) {
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    if (_parvox_set_data(hw, l, &ctl, bit) != PARVOX_SUCCESS) {
        parvox_debug("%s: I2C data was not set to %X\n\n", __func__, bit ? 1 : 0);
        return PARVOX_ERR_I2C;
    }
    const int status = _parvox_raise_clk(hw, l, &ctl);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_delay_us(4);
    _parvox_lower_clk(hw, l, &ctl);
    parvox_delay_us(5);
    return PARVOX_SUCCESS;
}

int _parvox_clock_in_bit(parvox_hw* hw, const parvox_i2c_lines& l, bool* bit) {
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    if (l.data_oe != 0) {
        // The host lets go of the data line before the clock rises, so that the device can drive
        // it.
        ctl |= l.data_oe | l.data_out;
        _parvox_i2c_write(hw, l, ctl);
    }
    const int status = _parvox_raise_clk(hw, l, &ctl);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_delay_us(4);
    // A new read, taken while the clock is high and the device's bit has had time to settle.
    ctl = parvox_read_reg(hw, l.reg);
    *bit = _parvox_get_data(hw, l, &ctl);
    _parvox_lower_clk(hw, l, &ctl);
    parvox_delay_us(5);
    return PARVOX_SUCCESS;
}

int _parvox_clock_out_byte(parvox_hw* hw, const parvox_i2c_lines& l, uint8_t byte) {
    int status = PARVOX_SUCCESS;
    // The highest bit goes first: 0xA0 is sent as 1, 0, 1, 0, 0, 0, 0, 0. The loop ends at the
    // first failed bit, but the data line is released below in any case.
    for (int i = 7; i >= 0 && status == PARVOX_SUCCESS; --i) {
        status = _parvox_clock_out_bit(hw, l, ((byte >> i) & 1) != 0);
    }
    // Release the data line for the acknowledge.
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    ctl |= l.data_out | l.data_oe;
    _parvox_i2c_write(hw, l, ctl);
    return status;
}

// Collects the bits highest first, straight into the caller's byte. After a failure it holds only
// the bits read so far and must not be used.
int _parvox_clock_in_byte(parvox_hw* hw, const parvox_i2c_lines& l, uint8_t* byte) {
    *byte = 0;
    for (int i = 7; i >= 0; --i) {
        bool bit = false;
        const int status = _parvox_clock_in_bit(hw, l, &bit);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        *byte = (uint8_t)(*byte | ((bit ? 1 : 0) << i));
    }
    return PARVOX_SUCCESS;
}

// The ninth clock of a byte: the device acknowledges by pulling data low. The clock stays high
// while the line is polled, since the device may take a moment to answer.
int _parvox_get_ack(parvox_hw* hw, const parvox_i2c_lines& l) {
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    if (l.data_oe != 0) {
        ctl |= l.data_oe | l.data_out;
        _parvox_i2c_write(hw, l, ctl);
    }
    const int status = _parvox_raise_clk(hw, l, &ctl);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_delay_us(4);
    bool acknowledged = false;
    for (uint32_t i = 0; i < PARVOX_I2C_ACK_POLLS; ++i) {
        ctl = parvox_read_reg(hw, l.reg);
        const bool high = _parvox_get_data(hw, l, &ctl);
        parvox_delay_us(1);
        if (!high) {
            acknowledged = true;
            break;
        }
    }
    // Lowered with or without an acknowledge, so that the pulse is complete before the result is
    // judged.
    _parvox_lower_clk(hw, l, &ctl);
    parvox_delay_us(5);
    if (!acknowledged) {
        parvox_debug("%s: I2C ack was not received.\n", __func__);
        return PARVOX_ERR_I2C;
    }
    return PARVOX_SUCCESS;
}

// Clocks out each byte and takes its acknowledge; the first failure ends it.
int _parvox_send_bytes(parvox_hw* hw, const parvox_i2c_lines& l, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        int status = _parvox_clock_out_byte(hw, l, bytes[i]);
        if (status == PARVOX_SUCCESS) {
            status = _parvox_get_ack(hw, l);
        }
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

// Without lock the caller already holds the semaphore, and this reports success without touching
// it. The same flag must go to _parvox_give, or take and release no longer pair up.
bool _parvox_take(parvox_hw* hw, bool lock) {
    return !lock || parvox_acquire_swfw_semaphore(hw, hw->phy.phy_sync_mask) == PARVOX_SUCCESS;
}
void _parvox_give(parvox_hw* hw, bool lock) {
    if (lock) {
        parvox_release_swfw_semaphore(hw, hw->phy.phy_sync_mask);
    }
}

// One byte-read transaction: address, offset, repeated start, address | 1, the byte, no ack.
int _parvox_read_byte_once(parvox_hw* hw, const parvox_i2c_lines& l, uint8_t offset, uint8_t address, uint8_t* value) {
    int status = _parvox_start(hw, l);
    const uint8_t head[2] = {address, offset};
    if (status == PARVOX_SUCCESS) {
        status = _parvox_send_bytes(hw, l, head, 2);
    }
    if (status == PARVOX_SUCCESS) {
        // Starting again without a stop keeps the bus, so the offset just sent still applies when
        // the direction changes to reading.
        status = _parvox_start(hw, l);
    }
    // Bit 0 of the address byte selects reading: 0xA0 becomes 0xA1.
    const uint8_t read_address = (uint8_t)(address | 1);
    if (status == PARVOX_SUCCESS) {
        status = _parvox_send_bytes(hw, l, &read_address, 1);
    }
    if (status == PARVOX_SUCCESS) {
        status = _parvox_clock_in_byte(hw, l, value);
    }
    if (status == PARVOX_SUCCESS) {
        // A one in the acknowledge slot tells the device that no further byte is wanted, so it
        // lets go of the data line before the stop.
        status = _parvox_clock_out_bit(hw, l, true);
    }
    if (status == PARVOX_SUCCESS) {
        // A failed stop fails the whole read, although the byte has already been stored.
        status = _parvox_stop(hw, l);
    }
    return status;
}

}  // namespace

// Each carry is added back into the low byte and the end result is inverted: 0xF0 and 0x20 make
// 0x110, folded to 0x11, which gives 0xEE. No bytes give 0xFF.
uint8_t parvox_i2c_checksum(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += bytes[i];
        sum = (sum & 0xFF) + (sum >> 8);
    }
    return (uint8_t)~sum;
}

// Takes no semaphore itself. The transfers below call it after a failed attempt, before they
// release theirs, so nobody else meets the bus in a half-finished state.
void parvox_i2c_bus_clear(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const parvox_i2c_lines l = _parvox_lines(hw);
    // A bus clear runs to its end whatever the lines do: it is the recovery itself.
    (void)_parvox_start(hw, l);
    uint32_t ctl = parvox_read_reg(hw, l.reg);
    (void)_parvox_set_data(hw, l, &ctl, true);
    // Nine pulses cover the eight bits of a byte and its acknowledge, enough for a device stopped
    // in mid-byte to finish and release the data line.
    for (uint32_t i = 0; i < 9; ++i) {
        (void)_parvox_raise_clk(hw, l, &ctl);
        parvox_delay_us(4);
        _parvox_lower_clk(hw, l, &ctl);
        parvox_delay_us(5);
    }
    (void)_parvox_start(hw, l);
    (void)_parvox_stop(hw, l);
}

int parvox_read_i2c_byte_generic_int(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value, bool lock) {
    parvox_trace_entry(__func__);
    const parvox_i2c_lines l = _parvox_lines(hw);
    // Reading the first EEPROM byte while no module is known to be present is how an empty cage
    // shows itself, so this case gets the retry count of the older generations.
    const bool probe =
        address == PARVOX_I2C_EEPROM_ADDRESS && offset == 0 && hw->phy.sfp_type == PARVOX_SFP_TYPE_NOT_PRESENT;
    const uint32_t retries =
        probe || hw->mac.type < PARVOX_MAC_TQE ? PARVOX_I2C_RETRIES_OLDER : PARVOX_I2C_RETRIES_LATER;
    int status = PARVOX_ERR_I2C;
    // The limit counts retries, not attempts: the transfer runs up to retries + 1 times.
    for (uint32_t attempt = 0; attempt <= retries; ++attempt) {
        if (!_parvox_take(hw, lock)) {
            // A semaphore refused on a later attempt ends the read too, and this error then
            // replaces the I2C error of the attempt before.
            return PARVOX_ERR_SWFW_SYNC;
        }
        status = _parvox_read_byte_once(hw, l, offset, address, value);
        if (status == PARVOX_SUCCESS) {
            _parvox_give(hw, lock);
            return PARVOX_SUCCESS;
        }
        parvox_i2c_bus_clear(hw);
        // The semaphore is given up during the pause so that others can use it. An unlocked call
        // keeps its caller's semaphore and retries at once.
        if (lock) {
            _parvox_give(hw, lock);
            parvox_delay_ms(100);
        }
        parvox_debug(attempt < retries ? "%s: I2C byte read error - Retrying.\n" : "%s: I2C byte read error.\n",
                     __func__);
    }
    return status;
}

int parvox_write_i2c_byte_generic_int(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value, bool lock) {
    parvox_trace_entry(__func__);
    const parvox_i2c_lines l = _parvox_lines(hw);
    // Unlike the read, the semaphore is taken once and held over all attempts, so the loop must be
    // left by break and not by return.
    if (!_parvox_take(hw, lock)) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    int status = PARVOX_ERR_I2C;
    const uint8_t bytes[3] = {address, offset, value};
    for (uint32_t attempt = 0; attempt < PARVOX_I2C_BYTE_WRITE_ATTEMPTS; ++attempt) {
        status = _parvox_start(hw, l);
        if (status == PARVOX_SUCCESS) {
            status = _parvox_send_bytes(hw, l, bytes, 3);
        }
        if (status == PARVOX_SUCCESS) {
            // The stop counts as part of the write. If only the stop fails, the byte is sent
            // again, so the device may receive the same write twice.
            status = _parvox_stop(hw, l);
        }
        if (status == PARVOX_SUCCESS) {
            break;
        }
        parvox_i2c_bus_clear(hw);
        parvox_debug(attempt + 1 < PARVOX_I2C_BYTE_WRITE_ATTEMPTS ? "%s: I2C byte write error - Retrying.\n"
                                                                  : "%s: I2C byte write error.\n",
                     __func__);
    }
    _parvox_give(hw, lock);
    return status;
}

int parvox_read_i2c_byte_generic(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value) {
    return parvox_read_i2c_byte_generic_int(hw, offset, address, value, true);
}
int parvox_write_i2c_byte_generic(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value) {
    return parvox_write_i2c_byte_generic_int(hw, offset, address, value, true);
}
// For callers that already hold the semaphore of phy_sync_mask; the two functions above take it
// themselves.
int parvox_read_i2c_byte_generic_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value) {
    return parvox_read_i2c_byte_generic_int(hw, offset, address, value, false);
}
int parvox_write_i2c_byte_generic_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value) {
    return parvox_write_i2c_byte_generic_int(hw, offset, address, value, false);
}
// This and the next two go through the general byte calls with a fixed device address, not
// directly to the routines above.
int parvox_read_i2c_eeprom_generic(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    return parvox_read_i2c_byte(hw, offset, PARVOX_I2C_EEPROM_ADDRESS, value);
}
int parvox_write_i2c_eeprom_generic(parvox_hw* hw, uint8_t offset, uint8_t value) {
    return parvox_write_i2c_byte(hw, offset, PARVOX_I2C_EEPROM_ADDRESS, value);
}
int parvox_read_i2c_sff8472_generic(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    return parvox_read_i2c_byte(hw, offset, PARVOX_I2C_DIAG_ADDRESS, value);
}

int parvox_read_i2c_combined_generic_int(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value, bool lock) {
    parvox_trace_entry(__func__);
    const parvox_i2c_lines l = _parvox_lines(hw);
    // Bits 8 to 14 of the register number move to bits 1 to 7, and bit 0 is set to mark a read:
    // register 0x12A4 gives 0x25, followed by low byte 0xA4. Bit 15 is not sent, so register
    // numbers must stay below 0x8000.
    const uint8_t high = (uint8_t)(((reg >> 7) & 0xFF) | 1);
    const uint8_t low = (uint8_t)reg;
    const uint8_t head_sum[2] = {high, low};
    // The checksum covers the two register bytes but not the device address: 0x25 and 0xA4 add up
    // to 0xC9, which gives 0x36.
    const uint8_t head[4] = {address, high, low, parvox_i2c_checksum(head_sum, 2)};
    for (uint32_t attempt = 0; attempt < PARVOX_I2C_COMBINED_READ_ATTEMPTS; ++attempt) {
        // Taken and released once per attempt, so another user can get in between two tries.
        if (!_parvox_take(hw, lock)) {
            return PARVOX_ERR_SWFW_SYNC;
        }
        uint8_t bytes[3] = {};
        int status = _parvox_start(hw, l);
        if (status == PARVOX_SUCCESS) {
            status = _parvox_send_bytes(hw, l, head, 4);
        }
        if (status == PARVOX_SUCCESS) {
            status = _parvox_start(hw, l);
        }
        const uint8_t read_address = (uint8_t)(address | 1);
        if (status == PARVOX_SUCCESS) {
            status = _parvox_send_bytes(hw, l, &read_address, 1);
        }
        for (uint32_t i = 0; i < 3 && status == PARVOX_SUCCESS; ++i) {
            status = _parvox_clock_in_byte(hw, l, &bytes[i]);
            if (status == PARVOX_SUCCESS) {
                // A zero in the ninth slot acknowledges the byte, and the device goes on to the
                // next one.
                status = _parvox_clock_out_bit(hw, l, false);
            }
        }
        if (status == PARVOX_SUCCESS) {
            status = _parvox_stop(hw, l);
        }
        // The caller's value is written only after the stop has succeeded, high byte first: 0x12
        // and 0x34 give 0x1234. After a failure it is unchanged.
        if (status == PARVOX_SUCCESS) {
            _parvox_give(hw, lock);
            *value = (uint16_t)((bytes[0] << 8) | bytes[1]);
            return PARVOX_SUCCESS;
        }
        parvox_i2c_bus_clear(hw);
        _parvox_give(hw, lock);
        parvox_debug(attempt + 1 < PARVOX_I2C_COMBINED_READ_ATTEMPTS ? "%s: I2C byte read combined error - Retrying.\n"
                                                                     : "%s: I2C byte read combined error.\n",
                     __func__);
    }
    return PARVOX_ERR_I2C;
}

int parvox_write_i2c_combined_generic_int(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value, bool lock) {
    parvox_trace_entry(__func__);
    const parvox_i2c_lines l = _parvox_lines(hw);
    // The same split as in the combined read, but with bit 0 clear to mark a write: register
    // 0x12A4 gives 0x24 and 0xA4.
    const uint8_t high = (uint8_t)((reg >> 7) & 0xFE);
    const uint8_t payload[4] = {high, (uint8_t)reg, (uint8_t)(value >> 8), (uint8_t)value};
    // Register and value are both under the checksum, the address is not: 0x24, 0xA4, 0x01 and
    // 0x02 add up to 0xCB, which gives 0x34.
    const uint8_t bytes[6] = {address, payload[0], payload[1], payload[2], payload[3], parvox_i2c_checksum(payload, 4)};
    for (uint32_t attempt = 0; attempt < PARVOX_I2C_COMBINED_WRITE_ATTEMPTS; ++attempt) {
        if (!_parvox_take(hw, lock)) {
            return PARVOX_ERR_SWFW_SYNC;
        }
        int status = _parvox_start(hw, l);
        if (status == PARVOX_SUCCESS) {
            // All six bytes go out after one start. No repeated start is needed because the
            // direction never changes.
            status = _parvox_send_bytes(hw, l, bytes, 6);
        }
        if (status == PARVOX_SUCCESS) {
            status = _parvox_stop(hw, l);
        }
        if (status == PARVOX_SUCCESS) {
            _parvox_give(hw, lock);
            return PARVOX_SUCCESS;
        }
        // Clears the bus while the semaphore is still held, then releases it, so the next attempt
        // or another user starts from an idle bus. A write that failed only at its stop is sent
        // again in full.
        parvox_i2c_bus_clear(hw);
        _parvox_give(hw, lock);
        parvox_debug(attempt + 1 < PARVOX_I2C_COMBINED_WRITE_ATTEMPTS
                         ? "%s: I2C byte write combined error - Retrying.\n"
                         : "%s: I2C byte write combined error.\n",
                     __func__);
    }
    return PARVOX_ERR_I2C;
}
