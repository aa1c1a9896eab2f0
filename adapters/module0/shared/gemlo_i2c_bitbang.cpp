// The bit-banged I2C bus of the gqm class. Every primitive works on a copy of the I2C
// parameter register that it updates; each write is followed by a flush. The byte operations
// hold the bus's SW/FW resource for the whole transfer, so firmware and the other functions
// stay off the bus meanwhile.
#include "gemlo_i2c_bitbang.h"

#include "gemlo_gqm.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

void write_params(gemlo_hw* hw, uint32_t value) {
    gemlo_write_reg(hw, GEMLO_I2CPARAMS, value);
    gemlo_write_flush(hw);
}

uint32_t read_params(gemlo_hw* hw) { return gemlo_read_reg(hw, GEMLO_I2CPARAMS); }

}  // namespace

void gemlo_raise_i2c_clk(gemlo_hw* hw, uint32_t* i2cctl) {
    gemlo_trace_entry("gemlo_raise_i2c_clk");
    *i2cctl &= ~GEMLO_I2CPARAMS_CLK_OE_N;
    *i2cctl |= GEMLO_I2CPARAMS_CLK_OUT;
    write_params(hw, *i2cctl);
    gemlo_delay_us(1);
}

void gemlo_lower_i2c_clk(gemlo_hw* hw, uint32_t* i2cctl) {
    gemlo_trace_entry("gemlo_lower_i2c_clk");
    *i2cctl &= ~(GEMLO_I2CPARAMS_CLK_OUT | GEMLO_I2CPARAMS_CLK_OE_N);
    write_params(hw, *i2cctl);
    gemlo_delay_us(1);
}

bool gemlo_get_i2c_data(const uint32_t* i2cctl) { return (*i2cctl & GEMLO_I2CPARAMS_DATA_IN) != 0; }

int32_t gemlo_set_i2c_data(gemlo_hw* hw, uint32_t* i2cctl, bool data) {
    gemlo_trace_entry("gemlo_set_i2c_data");
    if (data) {
        *i2cctl |= GEMLO_I2CPARAMS_DATA_OUT;
    } else {
        *i2cctl &= ~GEMLO_I2CPARAMS_DATA_OUT;
    }
    *i2cctl &= ~GEMLO_I2CPARAMS_DATA_OE_N;
    *i2cctl |= GEMLO_I2CPARAMS_CLK_OE_N;
    write_params(hw, *i2cctl);
    gemlo_delay_us(3);
    *i2cctl = read_params(hw);
    if (gemlo_get_i2c_data(i2cctl) != data) {
        gemlo_debug("%s: Error - I2C data was not set to %X.\n", "gemlo_set_i2c_data", data ? 1u : 0u);
        return GEMLO_STATUS_I2C_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_i2c_start(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_i2c_start");
    uint32_t i2cctl = read_params(hw);
    (void)gemlo_set_i2c_data(hw, &i2cctl, true);
    gemlo_raise_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(5);
    (void)gemlo_set_i2c_data(hw, &i2cctl, false);
    gemlo_delay_us(4);
    gemlo_lower_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(5);
}

void gemlo_i2c_stop(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_i2c_stop");
    uint32_t i2cctl = read_params(hw);
    (void)gemlo_set_i2c_data(hw, &i2cctl, false);
    gemlo_raise_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(4);
    (void)gemlo_set_i2c_data(hw, &i2cctl, true);
    gemlo_delay_us(5);
}

int32_t gemlo_clock_out_i2c_bit(gemlo_hw* hw, bool bit) {
    gemlo_trace_entry("gemlo_clock_out_i2c_bit");
    uint32_t i2cctl = read_params(hw);
    if (gemlo_set_i2c_data(hw, &i2cctl, bit) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: I2C data was not set to %X\n", "gemlo_clock_out_i2c_bit", bit ? 1u : 0u);
        return GEMLO_STATUS_I2C_ERROR;
    }
    gemlo_raise_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(4);
    gemlo_lower_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(5);
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_clock_in_i2c_bit(gemlo_hw* hw, bool* bit) {
    gemlo_trace_entry("gemlo_clock_in_i2c_bit");
    uint32_t i2cctl = read_params(hw);
    gemlo_raise_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(4);
    i2cctl = read_params(hw);
    *bit = gemlo_get_i2c_data(&i2cctl);
    gemlo_lower_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(5);
}

int32_t gemlo_clock_out_i2c_byte(gemlo_hw* hw, uint8_t data) {
    gemlo_trace_entry("gemlo_clock_out_i2c_byte");
    int32_t status = GEMLO_STATUS_SUCCESS;
    for (int i = 7; i >= 0 && status == GEMLO_STATUS_SUCCESS; i--) {
        status = gemlo_clock_out_i2c_bit(hw, ((data >> i) & 1u) != 0);
    }
    // Release the data line so the slave can drive the acknowledge.
    write_params(hw, read_params(hw) | GEMLO_I2CPARAMS_DATA_OE_N);
    return status;
}

void gemlo_clock_in_i2c_byte(gemlo_hw* hw, uint8_t* data) {
    gemlo_trace_entry("gemlo_clock_in_i2c_byte");
    uint8_t value = 0;
    for (int i = 7; i >= 0; i--) {
        bool bit = false;
        gemlo_clock_in_i2c_bit(hw, &bit);
        value = (uint8_t)(value | (bit ? 1u << i : 0u));
    }
    *data = value;
}

int32_t gemlo_get_i2c_ack(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_i2c_ack");
    uint32_t i2cctl = read_params(hw);
    gemlo_raise_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(4);
    // A slave may hold the clock low a while before it shows the acknowledge.
    bool released = false;
    for (uint32_t poll = 0; poll < GEMLO_I2C_CLOCK_STRETCH_POLLS; poll++) {
        gemlo_delay_us(1);
        i2cctl = read_params(hw);
        if ((i2cctl & GEMLO_I2CPARAMS_CLK_IN) != 0) {
            released = true;
            break;
        }
    }
    if (!released) {
        return GEMLO_STATUS_I2C_ERROR;
    }
    int32_t status = GEMLO_STATUS_SUCCESS;
    if ((i2cctl & GEMLO_I2CPARAMS_DATA_IN) != 0) {
        gemlo_debug("%s: I2C ack was not received.\n", "gemlo_get_i2c_ack");
        status = GEMLO_STATUS_I2C_ERROR;
    }
    gemlo_lower_i2c_clk(hw, &i2cctl);
    gemlo_delay_us(5);
    return status;
}

void gemlo_i2c_bus_clear(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_i2c_bus_clear");
    uint32_t i2cctl = read_params(hw);
    gemlo_i2c_start(hw);
    (void)gemlo_set_i2c_data(hw, &i2cctl, true);
    for (uint32_t i = 0; i < GEMLO_I2C_BUS_CLEAR_CLOCKS; i++) {
        gemlo_raise_i2c_clk(hw, &i2cctl);
        gemlo_delay_us(4);
        gemlo_lower_i2c_clk(hw, &i2cctl);
        gemlo_delay_us(5);
    }
    gemlo_i2c_start(hw);
    gemlo_i2c_stop(hw);
}

namespace {

// One read transfer on a held bus: the offset written, then a repeated start and the byte.
int32_t read_transfer(gemlo_hw* hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t* data) {
    gemlo_i2c_start(hw);
    int32_t status = gemlo_clock_out_i2c_byte(hw, dev_addr);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_get_i2c_ack(hw);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_clock_out_i2c_byte(hw, byte_offset);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_get_i2c_ack(hw);
    if (status != GEMLO_STATUS_SUCCESS)
        return status;
    gemlo_i2c_start(hw);
    status = gemlo_clock_out_i2c_byte(hw, (uint8_t)(dev_addr | 1u));
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_get_i2c_ack(hw);
    if (status != GEMLO_STATUS_SUCCESS)
        return status;
    gemlo_clock_in_i2c_byte(hw, data);
    status = gemlo_clock_out_i2c_bit(hw, true);  // no acknowledge: the last byte
    if (status != GEMLO_STATUS_SUCCESS)
        return status;
    gemlo_i2c_stop(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t write_transfer(gemlo_hw* hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
    gemlo_i2c_start(hw);
    int32_t status = gemlo_clock_out_i2c_byte(hw, dev_addr);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_get_i2c_ack(hw);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_clock_out_i2c_byte(hw, byte_offset);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_get_i2c_ack(hw);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_clock_out_i2c_byte(hw, data);
    if (status == GEMLO_STATUS_SUCCESS)
        status = gemlo_get_i2c_ack(hw);
    if (status != GEMLO_STATUS_SUCCESS)
        return status;
    gemlo_i2c_stop(hw);
    return GEMLO_STATUS_SUCCESS;
}

}  // namespace

int32_t gemlo_read_i2c_byte_generic(gemlo_hw* hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t* data) {
    const char* name = "gemlo_read_i2c_byte_generic";
    gemlo_trace_entry(name);
    int32_t status = GEMLO_STATUS_SUCCESS;
    for (uint32_t attempt = 1; attempt <= GEMLO_I2C_READ_ATTEMPTS; attempt++) {
        if (hw->mac.ops.acquire_swfw_sync == nullptr ||
            hw->mac.ops.acquire_swfw_sync(hw, GEMLO_SWFW_PHY0_SM) != GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_I2C_SYNC_BUSY;
        }
        status = read_transfer(hw, byte_offset, dev_addr, data);
        if (hw->mac.ops.release_swfw_sync != nullptr) {
            hw->mac.ops.release_swfw_sync(hw, GEMLO_SWFW_PHY0_SM);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(GEMLO_I2C_RETRY_DELAY_MS);
        // The resource is released before the clear, as before every retry.
        gemlo_i2c_bus_clear(hw);
        if (attempt < GEMLO_I2C_READ_ATTEMPTS) {
            gemlo_debug("%s: I2C byte read error - Retrying.\n", name);
        }
    }
    gemlo_debug("%s: I2C byte read error.\n", name);
    return status;
}

int32_t gemlo_write_i2c_byte_generic(gemlo_hw* hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
    const char* name = "gemlo_write_i2c_byte_generic";
    gemlo_trace_entry(name);
    if (hw->mac.ops.acquire_swfw_sync == nullptr ||
        hw->mac.ops.acquire_swfw_sync(hw, GEMLO_SWFW_PHY0_SM) != GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_I2C_SYNC_BUSY;
    }
    const int32_t status = write_transfer(hw, byte_offset, dev_addr, data);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_i2c_bus_clear(hw);
        gemlo_debug("%s: I2C byte write error.\n", name);
    }
    if (hw->mac.ops.release_swfw_sync != nullptr) {
        hw->mac.ops.release_swfw_sync(hw, GEMLO_SWFW_PHY0_SM);
    }
    return status;
}

void gemlo_set_i2c_bb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_i2c_bb");
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) | GEMLO_CTRL_EXT_I2C_ENABLE);
    gemlo_write_flush(hw);
    write_params(hw, read_params(hw) | GEMLO_I2CPARAMS_BB_EN | GEMLO_I2CPARAMS_DATA_OE_N | GEMLO_I2CPARAMS_CLK_OE_N);
}
