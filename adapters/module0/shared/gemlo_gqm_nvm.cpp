// The gqm class's NVM: its parameters and operations, the software/firmware synchronisation
// that guards the NVM, PHY and reset accesses of the class, the LED default and the per-port
// checksum areas.
#include "gemlo_gqm.h"

#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_nvm_protected.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint16_t GEMLO_NVM_SPI_READ_WORDS = 0x8000;  // from this size on, reads go over SPI
constexpr uint16_t GEMLO_SPI_LARGE_PAGE_BYTES = 128;
constexpr uint16_t GEMLO_NVM_AREA_PORTS = 4;

bool is_gqm_class(gemlo_mac_type type) { return type >= GEMLO_MAC_GQM && type <= GEMLO_MAC_GQAJ; }

}  // namespace

uint16_t gemlo_nvm_area_start(uint16_t port) { return port == 0 ? 0 : (uint16_t)(0x40 + 0x40 * port); }

int32_t gemlo_init_nvm_params_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqm");
    gemlo_nvm_info& nvm = hw->nvm;
    gemlo_nvm_ops& ops = nvm.ops;
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    uint32_t size_ex = ((eecd & GEMLO_EECD_SIZE_EX_MASK) >> GEMLO_EECD_SIZE_EX_SHIFT) + GEMLO_NVM_SIZE_EX_OFFSET;
    if (size_ex > GEMLO_NVM_SIZE_EX_MAX) {
        size_ex = GEMLO_NVM_SIZE_EX_MAX;
    }
    nvm.word_size = (uint16_t)(1u << size_ex);

    ops.acquire = gemlo_acquire_nvm_gqm;
    ops.release = gemlo_release_nvm_gqm;
    ops.read = nvm.word_size < GEMLO_NVM_SPI_READ_WORDS ? gemlo_read_nvm_eerd : gemlo_read_nvm_spi;
    ops.write = gemlo_write_nvm_spi;
    ops.validate = gemlo_validate_nvm_checksum_generic;
    ops.update = gemlo_update_nvm_checksum_generic;
    ops.valid_led_default = gemlo_valid_led_default_gqm;

    if (!is_gqm_class(hw->mac.type)) {
        // gqab and gqac: their own initialiser replaces the type and these operations.
        nvm.type = GEMLO_NVM_FLASH_HW;
        return GEMLO_STATUS_SUCCESS;
    }

    nvm.type = GEMLO_NVM_EEPROM_SPI;
    nvm.clock_delay_us = 1;
    nvm.opcode_bits = 8;
    bool large = (eecd & GEMLO_EECD_ADDR_BITS) != 0;
    if (nvm.override == 1) {
        large = false;
    } else if (nvm.override == 2) {
        large = true;
    }
    nvm.page_size = large ? 32 : 8;
    nvm.address_bits = large ? 16 : 8;
    if (size_ex >= GEMLO_NVM_SIZE_EX_MAX) {
        nvm.page_size = GEMLO_SPI_LARGE_PAGE_BYTES;
    }

    switch (hw->mac.type) {
    case GEMLO_MAC_GQAI:
        ops.write = gemlo_write_nvm_gqai;
        ops.validate = gemlo_validate_nvm_checksum_gqai;
        ops.update = gemlo_update_nvm_checksum_gqai;
        ops.get_protected_blocks = gemlo_get_protected_blocks_gqai;
        break;
    case GEMLO_MAC_GQS:
        ops.validate = gemlo_validate_nvm_checksum_gqs;
        ops.update = gemlo_update_nvm_checksum_gqs;
        ops.get_protected_blocks = gemlo_get_protected_blocks_gqs;
        break;
    case GEMLO_MAC_GQAJ: ops.get_protected_blocks = gemlo_get_protected_blocks_gqs; break;
    case GEMLO_MAC_GQN: ops.get_protected_blocks = gemlo_get_protected_blocks_gqn; break;
    default: break;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_acquire_swfw_sync_tries(gemlo_hw* hw, uint16_t mask, uint32_t attempts, const char* caller,
                                      gemlo_hw_semaphore_fn semaphore) {
    if (semaphore == nullptr) {
        semaphore = gemlo_get_hw_semaphore_generic;
    }
    const uint32_t swmask = mask;
    const uint32_t fwmask = (uint32_t)mask << 16;
    for (uint32_t attempt = 0; attempt < attempts; attempt++) {
        if (semaphore(hw) != GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_SYNC_TIMEOUT;
        }
        const uint32_t swfw_sync = gemlo_read_reg(hw, GEMLO_SW_FW_SYNC);
        if ((swfw_sync & (swmask | fwmask)) == 0) {
            gemlo_write_reg(hw, GEMLO_SW_FW_SYNC, swfw_sync | swmask);
            gemlo_put_hw_semaphore_generic(hw);
            return GEMLO_STATUS_SUCCESS;
        }
        // Firmware or another driver holds it.
        gemlo_put_hw_semaphore_generic(hw);
        gemlo_delay_ms(GEMLO_SWFW_ACQUIRE_DELAY_MS);
    }
    gemlo_debug("%s: Driver can't access resource, SW_FW_SYNC timeout.\n", caller);
    return GEMLO_STATUS_SYNC_TIMEOUT;
}

// The semaphore is retried a bounded number of times: a semaphore that never comes leaves the
// resource marked as ours (reported), rather than hanging the caller or changing the register
// without the semaphore. Only the mask's software bits are cleared.
bool gemlo_release_swfw_sync_bounded(gemlo_hw* hw, uint16_t mask, const char* caller, gemlo_hw_semaphore_fn semaphore) {
    if (semaphore == nullptr) {
        semaphore = gemlo_get_hw_semaphore_generic;
    }
    for (uint32_t attempt = 0; attempt < GEMLO_SWFW_RELEASE_ATTEMPTS; attempt++) {
        if (semaphore(hw) == GEMLO_STATUS_SUCCESS) {
            const uint32_t swfw_sync = gemlo_read_reg(hw, GEMLO_SW_FW_SYNC);
            gemlo_write_reg(hw, GEMLO_SW_FW_SYNC, swfw_sync & ~(uint32_t)mask);
            gemlo_put_hw_semaphore_generic(hw);
            return true;
        }
    }
    gemlo_debug("%s: Driver can't release resource 0x%04x, semaphore not granted.\n", caller, (unsigned)mask);
    return false;
}

int32_t gemlo_acquire_swfw_sync_gqm(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_acquire_swfw_sync_gqm");
    return gemlo_acquire_swfw_sync_tries(hw, mask, GEMLO_SWFW_ACQUIRE_ATTEMPTS, "gemlo_acquire_swfw_sync_gqm");
}

void gemlo_release_swfw_sync_gqm(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_release_swfw_sync_gqm");
    gemlo_release_swfw_sync_bounded(hw, mask, "gemlo_release_swfw_sync_gqm");
}

int32_t gemlo_acquire_nvm_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_nvm_gqm");
    int32_t status = gemlo_acquire_swfw_sync_gqm(hw, GEMLO_SWFW_NVM_SM);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    if (hw->mac.type == GEMLO_MAC_GQAI && (eecd & GEMLO_EECD_GQAI_ACCESS_ERRORS) != 0) {
        gemlo_write_reg(hw, GEMLO_EECD, eecd | GEMLO_EECD_WRITE_ERROR_CLEAR);
        gemlo_debug("%s: Nvm bit banging access error detected and cleared.\n", "gemlo_acquire_nvm_gqm");
    } else if (hw->mac.type == GEMLO_MAC_GQS && (eecd & GEMLO_EECD_GQS_ACCESS_ERROR) != 0) {
        gemlo_write_reg(hw, GEMLO_EECD, eecd | GEMLO_EECD_GQS_ACCESS_ERROR);
        gemlo_debug("%s: Nvm bit banging access error detected and cleared.\n", "gemlo_acquire_nvm_gqm");
    }
    status = gemlo_acquire_nvm_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_release_swfw_sync_gqm(hw, GEMLO_SWFW_NVM_SM);
    }
    return status;
}

void gemlo_release_nvm_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_nvm_gqm");
    gemlo_release_nvm_generic(hw);
    gemlo_release_swfw_sync_gqm(hw, GEMLO_SWFW_NVM_SM);
}

int32_t gemlo_valid_led_default_gqm(gemlo_hw* hw, uint16_t* data) {
    gemlo_trace_entry("gemlo_valid_led_default_gqm");
    const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_LED_WORD, 1, data);
    if (status == GEMLO_STATUS_SUCCESS && *data != 0x0000 && *data != 0xFFFF) {
        return status;
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_valid_led_default_gqm");
    }
    *data = hw->phy.media_type == GEMLO_MEDIA_SERDES ? GEMLO_LED_DEFAULT_SERDES : GEMLO_LED_DEFAULT;
    return status;
}

int32_t gemlo_validate_nvm_checksum_with_offset(gemlo_hw* hw, uint16_t start) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_with_offset");
    uint16_t sum = 0;
    for (uint32_t i = start; i <= (uint32_t)start + GEMLO_NVM_CHECKSUM_REG; i++) {
        uint16_t word = 0;
        const int32_t status = hw->nvm.ops.read(hw, (uint16_t)i, 1, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_validate_nvm_checksum_with_offset");
            return status;
        }
        sum = (uint16_t)(sum + word);
    }
    if (sum != GEMLO_NVM_SUM) {
        gemlo_debug("%s: NVM Checksum Invalid\n", "gemlo_validate_nvm_checksum_with_offset");
        return GEMLO_STATUS_NVM_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_update_nvm_checksum_with_offset(gemlo_hw* hw, uint16_t start) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_with_offset");
    uint16_t sum = 0;
    for (uint32_t i = start; i < (uint32_t)start + GEMLO_NVM_CHECKSUM_REG; i++) {
        uint16_t word = 0;
        const int32_t status = hw->nvm.ops.read(hw, (uint16_t)i, 1, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error while updating checksum.\n", "gemlo_update_nvm_checksum_with_offset");
            return status;
        }
        sum = (uint16_t)(sum + word);
    }
    uint16_t checksum = (uint16_t)(GEMLO_NVM_SUM - sum);
    const int32_t status = hw->nvm.ops.write(hw, (uint16_t)(start + GEMLO_NVM_CHECKSUM_REG), 1, &checksum);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Write Error while updating checksum.\n", "gemlo_update_nvm_checksum_with_offset");
    }
    return status;
}

namespace {
int32_t for_each_area(gemlo_hw* hw, int32_t (*action)(gemlo_hw*, uint16_t)) {
    for (uint16_t port = 0; port < GEMLO_NVM_AREA_PORTS; port++) {
        const int32_t status = action(hw, gemlo_nvm_area_start(port));
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}
}  // namespace

int32_t gemlo_validate_nvm_checksum_gqai(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_gqai");
    return for_each_area(hw, gemlo_validate_nvm_checksum_with_offset);
}

int32_t gemlo_update_nvm_checksum_gqai(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqai");
    return for_each_area(hw, gemlo_update_nvm_checksum_with_offset);
}

int32_t gemlo_validate_nvm_checksum_gqs(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_gqs");
    uint16_t compat = 0;
    const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_COMPAT_WORD, 1, &compat);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_validate_nvm_checksum_gqs");
        return status;
    }
    if ((compat & GEMLO_NVM_COMPAT_ALL_AREAS) == 0) {
        return gemlo_validate_nvm_checksum_with_offset(hw, 0);
    }
    return for_each_area(hw, gemlo_validate_nvm_checksum_with_offset);
}

int32_t gemlo_update_nvm_checksum_gqs(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqs");
    uint16_t compat = 0;
    int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_COMPAT_WORD, 1, &compat);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error while updating checksum compatibility bit.\n", "gemlo_update_nvm_checksum_gqs");
        return status;
    }
    if ((compat & GEMLO_NVM_COMPAT_ALL_AREAS) == 0) {
        compat |= GEMLO_NVM_COMPAT_ALL_AREAS;
        status = hw->nvm.ops.write(hw, GEMLO_NVM_COMPAT_WORD, 1, &compat);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Write Error while updating checksum compatibility bit.\n",
                        "gemlo_update_nvm_checksum_gqs");
            return status;
        }
    }
    return for_each_area(hw, gemlo_update_nvm_checksum_with_offset);
}
