// The chipset-hub flash controller: the cycle protocol, byte, word and dword reads and writes of
// the platform flash, the erase of one NVM bank and the detection of the valid bank.
#include "gemlo_gqy.h"

#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

bool newer_layout(const gemlo_hw* hw) { return hw->mac.type >= GEMLO_MAC_GQHS; }

uint16_t read_status(gemlo_hw* hw) { return gemlo_read_flash_reg16(hw->adapter, hw->flash_base, GEMLO_FLSTS); }

// The newer layout reaches status and control only as one dword: a status write writes the
// control half as 0, and the reverse.
void write_status(gemlo_hw* hw, uint16_t value) {
    if (newer_layout(hw)) {
        gemlo_write_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLSTS, value);
    } else {
        gemlo_write_flash_reg16(hw->adapter, hw->flash_base, GEMLO_FLSTS, value);
    }
}

uint16_t read_control(gemlo_hw* hw) {
    if (newer_layout(hw)) {
        return (uint16_t)(gemlo_read_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLSTS) >> 16);
    }
    return gemlo_read_flash_reg16(hw->adapter, hw->flash_base, GEMLO_FLCTL);
}

void write_control(gemlo_hw* hw, uint16_t value) {
    if (newer_layout(hw)) {
        gemlo_write_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLSTS, (uint32_t)value << 16);
    } else {
        gemlo_write_flash_reg16(hw->adapter, hw->flash_base, GEMLO_FLCTL, value);
    }
}

// A failed cycle that shows done or error is worth another attempt; one that shows neither
// timed out.
bool retryable(gemlo_hw* hw) { return (read_status(hw) & (GEMLO_FLSTS_DONE | GEMLO_FLSTS_ERROR)) != 0; }

const char* const kTimeout = "%s: Timeout error - flash cycle did not complete.\n";

// One cycle of `kind` with `count` bytes at the linear address; `data` is written before a write
// cycle and read back after a read cycle. Up to eleven attempts.
int32_t flash_transfer(gemlo_hw* hw, const char* name, uint32_t address, uint16_t kind, uint32_t count,
                       uint32_t* data) {
    int32_t status = GEMLO_STATUS_NVM_ERROR;
    for (uint32_t attempt = 0; attempt < GEMLO_FLASH_CYCLE_ATTEMPTS; attempt++) {
        gemlo_delay_us(1);
        status = gemlo_flash_cycle_init_gqy(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        uint16_t control = read_control(hw);
        control = (uint16_t)((control & ~(GEMLO_FLCTL_CYCLE_MASK | GEMLO_FLCTL_COUNT_MASK)) | kind |
                             (((count - 1) << GEMLO_FLCTL_COUNT_SHIFT) & GEMLO_FLCTL_COUNT_MASK));
        if (count == 4 || !newer_layout(hw)) {
            write_control(hw, control);
        } else {
            // One- and two-byte cycles go through the 16-bit register at 0x06 on every layout.
            gemlo_write_flash_reg16(hw->adapter, hw->flash_base, GEMLO_FLCTL, control);
        }
        gemlo_write_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLADDR, address);
        if (kind == GEMLO_FLCTL_CYCLE_WRITE) {
            gemlo_write_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLDATA, *data);
        }
        status = gemlo_flash_cycle_gqy(hw, GEMLO_FLASH_CYCLE_POLLS);
        if (status == GEMLO_STATUS_SUCCESS) {
            if (kind == GEMLO_FLCTL_CYCLE_READ) {
                *data = gemlo_read_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLDATA);
            }
            return GEMLO_STATUS_SUCCESS;
        }
        if (!retryable(hw)) {
            gemlo_debug(kTimeout, name);
            return status;
        }
    }
    return status;
}

}  // namespace

int32_t gemlo_flash_cycle_init_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_flash_cycle_init_gqy");
    uint16_t status = read_status(hw);
    if ((status & GEMLO_FLSTS_DESCRIPTOR_VALID) == 0) {
        gemlo_debug("%s: Flash descriptor invalid.  SW Sequencing must be used.\n", "gemlo_flash_cycle_init_gqy");
        return GEMLO_STATUS_NVM_ERROR;
    }
    status |= GEMLO_FLSTS_ERROR | GEMLO_FLSTS_ACCESS_ERROR;
    write_status(hw, status);
    if ((status & GEMLO_FLSTS_IN_PROGRESS) == 0) {
        write_status(hw, (uint16_t)(status | GEMLO_FLSTS_DONE));
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint32_t wait = 0; wait < GEMLO_FLASH_CYCLE_POLLS; wait++) {
        status = read_status(hw);
        if ((status & GEMLO_FLSTS_IN_PROGRESS) == 0) {
            write_status(hw, (uint16_t)(status | GEMLO_FLSTS_DONE));
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(1);
    }
    gemlo_debug("%s: Flash controller busy, cannot get access\n", "gemlo_flash_cycle_init_gqy");
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_flash_cycle_gqy(gemlo_hw* hw, uint32_t timeout) {
    gemlo_trace_entry("gemlo_flash_cycle_gqy");
    write_control(hw, (uint16_t)(read_control(hw) | GEMLO_FLCTL_GO));
    uint16_t status = 0;
    for (uint32_t poll = 0; poll <= timeout; poll++) {
        status = read_status(hw);
        if ((status & GEMLO_FLSTS_DONE) != 0) {
            break;
        }
        gemlo_delay_us(1);
    }
    const bool done = (status & GEMLO_FLSTS_DONE) != 0 && (status & GEMLO_FLSTS_ERROR) == 0;
    return done ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_read_flash_data_gqy(gemlo_hw* hw, uint32_t offset, uint8_t size, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_flash_data_gqy");
    if ((size != 1 && size != 2) || offset > GEMLO_FLASH_MAX_OFFSET || data == nullptr) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    uint32_t value = 0;
    const int32_t status = flash_transfer(hw, "gemlo_read_flash_data_gqy", hw->nvm.flash_base_addr + offset,
                                          GEMLO_FLCTL_CYCLE_READ, size, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        *data = size == 1 ? (uint16_t)(value & 0xFF) : (uint16_t)(value & 0xFFFF);
    }
    return status;
}

int32_t gemlo_read_flash_data32_gqy(gemlo_hw* hw, uint32_t offset, uint32_t* data) {
    gemlo_trace_entry("gemlo_read_flash_data32_gqy");
    if (!newer_layout(hw) || offset > GEMLO_FLASH_MAX_OFFSET || data == nullptr) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    return flash_transfer(hw, "gemlo_read_flash_data32_gqy", hw->nvm.flash_base_addr + offset, GEMLO_FLCTL_CYCLE_READ,
                          4, data);
}

int32_t gemlo_read_flash_word_gqy(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_flash_word_gqy");
    if (data == nullptr) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    return gemlo_read_flash_data_gqy(hw, offset * 2, 2, data);
}

int32_t gemlo_read_flash_byte_gqy(gemlo_hw* hw, uint32_t offset, uint8_t* data) {
    gemlo_trace_entry("gemlo_read_flash_byte_gqy");
    if (data == nullptr || newer_layout(hw)) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    uint16_t word = 0;
    const int32_t status = gemlo_read_flash_data_gqy(hw, offset, 1, &word);
    if (status == GEMLO_STATUS_SUCCESS) {
        *data = (uint8_t)word;
    }
    return status;
}

int32_t gemlo_read_flash_dword_gqy(gemlo_hw* hw, uint32_t offset, uint32_t* data) {
    gemlo_trace_entry("gemlo_read_flash_dword_gqy");
    if (data == nullptr) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    return gemlo_read_flash_data32_gqy(hw, offset * 2, data);
}

int32_t gemlo_write_flash_data_gqy(gemlo_hw* hw, uint32_t offset, uint8_t size, uint16_t data) {
    gemlo_trace_entry("gemlo_write_flash_data_gqy");
    const bool size_ok = newer_layout(hw) ? size == 4 : size == 1 || size == 2;
    if (!size_ok || offset > GEMLO_FLASH_MAX_OFFSET) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    uint32_t value = size == 1 ? (uint32_t)(data & 0xFF) : (uint32_t)data;
    return flash_transfer(hw, "gemlo_write_flash_data_gqy", hw->nvm.flash_base_addr + offset, GEMLO_FLCTL_CYCLE_WRITE,
                          size, &value);
}

int32_t gemlo_write_flash_data32_gqy(gemlo_hw* hw, uint32_t offset, uint32_t data) {
    gemlo_trace_entry("gemlo_write_flash_data32_gqy");
    if (newer_layout(hw) && offset > GEMLO_FLASH_MAX_OFFSET) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    return flash_transfer(hw, "gemlo_write_flash_data32_gqy",
                          hw->nvm.flash_base_addr + (offset & GEMLO_FLASH_MAX_OFFSET), GEMLO_FLCTL_CYCLE_WRITE, 4,
                          &data);
}

int32_t gemlo_write_flash_byte_gqy(gemlo_hw* hw, uint32_t offset, uint8_t data) {
    gemlo_trace_entry("gemlo_write_flash_byte_gqy");
    return gemlo_write_flash_data_gqy(hw, offset, 1, data);
}

int32_t gemlo_write_flash_word_gqy(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_flash_word_gqy");
    return gemlo_write_flash_data_gqy(hw, offset * 2, 2, data);
}

int32_t gemlo_retry_write_flash_byte_gqy(gemlo_hw* hw, uint32_t offset, uint8_t byte) {
    gemlo_trace_entry("gemlo_retry_write_flash_byte_gqy");
    if (gemlo_write_flash_byte_gqy(hw, offset, byte) == GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint32_t retry = 0; retry < GEMLO_FLASH_WRITE_RETRIES; retry++) {
        gemlo_debug("%s: Retrying Byte %2.2X at offset %u\n", "gemlo_retry_write_flash_byte_gqy", byte, offset);
        gemlo_delay_us(100);
        if (gemlo_write_flash_byte_gqy(hw, offset, byte) == GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_SUCCESS;
        }
    }
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_retry_write_flash_dword_gqy(gemlo_hw* hw, uint32_t offset, uint32_t dword) {
    gemlo_trace_entry("gemlo_retry_write_flash_dword_gqy");
    const uint32_t byte_offset = offset * 2;
    if (gemlo_write_flash_data32_gqy(hw, byte_offset, dword) == GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint32_t retry = 0; retry < GEMLO_FLASH_WRITE_RETRIES; retry++) {
        gemlo_debug("%s: Retrying Byte %8.8X at offset %u\n", "gemlo_retry_write_flash_dword_gqy", dword, byte_offset);
        gemlo_delay_us(100);
        if (gemlo_write_flash_data32_gqy(hw, byte_offset, dword) == GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_SUCCESS;
        }
    }
    return GEMLO_STATUS_NVM_ERROR;
}

// An erase whose blocks would number 0 erases nothing: that is an error, since the commit that
// follows would program flash that was never erased. A block larger than the bank, or one the
// bank does not start on, would also erase the other bank, which holds the image in force: that
// is refused before any cycle.
int32_t gemlo_erase_flash_bank_gqy(gemlo_hw* hw, uint32_t bank) {
    gemlo_trace_entry("gemlo_erase_flash_bank_gqy");
    const uint32_t block_size_code = (read_status(hw) & GEMLO_FLSTS_BLOCK_SIZE_MASK) >> GEMLO_FLSTS_BLOCK_SIZE_SHIFT;
    const uint32_t bank_bytes = hw->nvm.flash_bank_size * 2;
    const uint32_t start = hw->nvm.flash_base_addr + (bank != 0 ? bank_bytes : 0);
    static constexpr uint32_t kBlockBytes[] = {256, 4 * 1024, 8 * 1024, 64 * 1024};
    const uint32_t block_bytes = kBlockBytes[block_size_code & 3];
    const uint32_t blocks = block_size_code == 0 ? bank_bytes / block_bytes : 1;
    if (blocks == 0) {
        gemlo_debug("%s: Bank of %u words has no block to erase\n", "gemlo_erase_flash_bank_gqy",
                    hw->nvm.flash_bank_size);
        return GEMLO_STATUS_NVM_ERROR;
    }
    if (block_bytes > bank_bytes || start % block_bytes != 0) {
        gemlo_debug("%s: Erase block of %u bytes does not fit bank %u\n", "gemlo_erase_flash_bank_gqy", block_bytes,
                    bank);
        return GEMLO_STATUS_NVM_ERROR;
    }
    uint32_t failures = 0;
    for (uint32_t block = 0; block < blocks; block++) {
        const uint32_t address = start + block * block_bytes;
        for (;;) {
            int32_t status = gemlo_flash_cycle_init_gqy(hw);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
            write_control(hw, (uint16_t)((read_control(hw) & ~GEMLO_FLCTL_CYCLE_MASK) | GEMLO_FLCTL_CYCLE_ERASE));
            gemlo_write_flash_reg32(hw->adapter, hw->flash_base, GEMLO_FLADDR, address);
            status = gemlo_flash_cycle_gqy(hw, GEMLO_FLASH_CYCLE_POLLS);
            if (status == GEMLO_STATUS_SUCCESS) {
                break;
            }
            if (!retryable(hw) || ++failures >= GEMLO_FLASH_ERASE_ATTEMPTS) {
                return status;
            }
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_valid_nvm_bank_detect_gqy(gemlo_hw* hw, uint32_t* bank) {
    gemlo_trace_entry("gemlo_valid_nvm_bank_detect_gqy");
    const char* const name = "gemlo_valid_nvm_bank_detect_gqy";
    if (bank == nullptr) {
        return GEMLO_STATUS_NVM_ERROR;
    }
    const gemlo_mac_type type = hw->mac.type;
    if (type == GEMLO_MAC_GQY || type == GEMLO_MAC_GQZ) {
        const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
        if ((eecd & GEMLO_EECD_BANK_KNOWN_GQY) == GEMLO_EECD_BANK_KNOWN_GQY) {
            *bank = (eecd & GEMLO_EECD_BANK_GQY) != 0 ? 1 : 0;
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_debug("%s: Unable to determine valid NVM bank via EEC - reading flash signature\n", name);
    }
    if (newer_layout(hw)) {
        for (uint32_t candidate = 0; candidate < 2; candidate++) {
            uint32_t dword = 0;
            const int32_t status =
                gemlo_read_flash_dword_gqy(hw, candidate * hw->nvm.flash_bank_size + GEMLO_GQY_NVM_SIGNATURE_WORD, &dword);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
            if ((dword & GEMLO_GQY_NVM_SIGNATURE_MASK) == GEMLO_GQY_NVM_SIGNATURE_VALID) {
                *bank = candidate;
                return GEMLO_STATUS_SUCCESS;
            }
        }
    } else {
        for (uint32_t candidate = 0; candidate < 2; candidate++) {
            uint8_t byte = 0;
            const int32_t status = gemlo_read_flash_byte_gqy(
                hw, candidate * hw->nvm.flash_bank_size * 2 + GEMLO_GQY_NVM_SIGNATURE_BYTE, &byte);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
            if ((byte & (GEMLO_GQY_NVM_SIGNATURE_MASK >> 8)) == (GEMLO_GQY_NVM_SIGNATURE_VALID >> 8)) {
                *bank = candidate;
                return GEMLO_STATUS_SUCCESS;
            }
        }
    }
    gemlo_debug("%s: ERROR: No valid NVM bank present\n", name);
    return GEMLO_STATUS_NVM_ERROR;
}
