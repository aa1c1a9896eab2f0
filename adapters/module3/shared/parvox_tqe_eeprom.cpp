// The shadow RAM of Tqe and the embedded generations, which the manageability firmware owns:
// word reads and writes as host-interface commands, the commit to flash, the checksum with
// its pointer walk, and the EEPROM parameters.
#include "parvox_eeprom.h"
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

constexpr uint32_t kSyncRead = PARVOX_SWFW_EEPROM | PARVOX_SWFW_SW_MNG;  // 0x401
constexpr uint32_t kSyncWrite = PARVOX_SWFW_EEPROM;
constexpr uint32_t kBlockBytes = 16;
constexpr uint32_t kDataRegister = PARVOX_HI_BUFFER + 12;  // the read data, two words a register
constexpr uint16_t kMaxReadWords = 512;
constexpr uint32_t kEepromControl = 0x10010;  // read at its fixed offset, not through the map
constexpr uint32_t kSizeShift = 11;
constexpr uint32_t kSizeMask = 0xF;
constexpr uint32_t kSemaphoreDelay = 10;
constexpr uint32_t kChecksumSpanWords = 0x42;  // words 0x00-0x41 are summed
constexpr uint32_t kSectionChunkWords = 256;

// A command block of four 32-bit registers, bytes in register order.
struct Block {
    uint32_t words[kBlockBytes / 4] = {};
    void set(uint32_t index, uint8_t value) {
        const uint32_t shift = 8 * (index % 4);
        words[index / 4] = (words[index / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
    }
    uint8_t get(uint32_t index) const { return (uint8_t)(words[index / 4] >> (8 * (index % 4))); }
    void setBigEndian(uint32_t first, uint32_t count, uint32_t value) {
        for (uint32_t i = 0; i < count; i++) {
            set(first + i, (uint8_t)(value >> (8 * (count - 1 - i))));
        }
    }
};

Block ReadCommand(uint16_t offset, uint16_t words) {
    Block block;
    block.set(0, PARVOX_HI_CMD_READ_SHADOW_RAM);
    block.set(2, 6);
    block.set(3, PARVOX_HI_FIXED_CHECKSUM);
    block.setBigEndian(4, 4, (uint32_t)offset * 2);
    block.setBigEndian(8, 2, (uint32_t)words * 2);
    return block;
}

// Reads `count` words (at most 512) into `data`; the caller holds the read mask.
int ReadChunk(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    Block block = ReadCommand(offset, count);
    const int status = parvox_hic_unlocked(hw, block.words, kBlockBytes, PARVOX_HI_COMMAND_TIMEOUT_MS);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; i += 2) {
        const uint32_t value = parvox_read_reg(hw, kDataRegister + 2 * i);
        data[i] = (uint16_t)value;
        if (i + 1 < count) {
            data[i + 1] = (uint16_t)(value >> 16);
        }
    }
    return PARVOX_SUCCESS;
}

int ReadDevice(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    return parvox_read_ee_hostif_buffer_Tqe(hw, offset, count, data);
}

}  // namespace

int parvox_read_ee_hostif_Tqe(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    parvox_trace_entry(__func__);
    int status = hw->mac.ops.acquire_swfw_sync(hw, kSyncRead);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = ReadChunk(hw, offset, 1, data);
    hw->mac.ops.release_swfw_sync(hw, kSyncRead);
    return status;
}

int parvox_read_ee_hostif_buffer_Tqe(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    int status = hw->mac.ops.acquire_swfw_sync(hw, kSyncRead);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read buffer - semaphore failed\n", __func__);
        return status;
    }
    uint32_t done = 0;
    while (done < count) {
        const uint16_t chunk = (uint16_t)(count - done < kMaxReadWords ? count - done : kMaxReadWords);
        status = ReadChunk(hw, (uint16_t)(offset + done), chunk, data + done);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Host interface command failed\n", __func__);
            break;
        }
        done += chunk;
    }
    hw->mac.ops.release_swfw_sync(hw, kSyncRead);
    return status;
}

int parvox_write_ee_hostif_data_Tqe(parvox_hw* hw, uint16_t offset, uint16_t data) {
    parvox_trace_entry(__func__);
    Block block;
    block.set(0, PARVOX_HI_CMD_WRITE_SHADOW_RAM);
    block.set(2, 0x0A);
    block.set(3, PARVOX_HI_FIXED_CHECKSUM);
    block.setBigEndian(4, 4, (uint32_t)offset * 2);
    block.setBigEndian(8, 2, 2);
    block.set(12, (uint8_t)data);
    block.set(13, (uint8_t)(data >> 8));
    const int status = parvox_host_interface_command(hw, block.words, kBlockBytes, PARVOX_HI_COMMAND_TIMEOUT_MS, true);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: for offset %04x failed with status %d\n", __func__, offset, status);
        return status;
    }
    if (block.get(2) != PARVOX_HI_STATUS_SUCCESS) {
        parvox_debug("%s: for offset %04x host interface return status %02x\n", __func__, offset, block.get(2));
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    return PARVOX_SUCCESS;
}

int parvox_write_ee_hostif_Tqe(parvox_hw* hw, uint16_t offset, uint16_t data) {
    parvox_trace_entry(__func__);
    if (hw->mac.ops.acquire_swfw_sync(hw, kSyncWrite) != PARVOX_SUCCESS) {
        parvox_debug("%s: write ee hostif failed to get semaphore", __func__);
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int status = parvox_write_ee_hostif_data_Tqe(hw, offset, data);
    hw->mac.ops.release_swfw_sync(hw, kSyncWrite);
    return status;
}

int parvox_write_ee_hostif_buffer_Tqe(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    parvox_trace_entry(__func__);
    int status = hw->mac.ops.acquire_swfw_sync(hw, kSyncWrite);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM write buffer - semaphore failed\n", __func__);
        return status;
    }
    for (uint32_t i = 0; i < count; i++) {
        status = parvox_write_ee_hostif_data_Tqe(hw, (uint16_t)(offset + i), data[i]);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Eeprom buffered write failed\n", __func__);
            break;
        }
    }
    hw->mac.ops.release_swfw_sync(hw, kSyncWrite);
    return status;
}

int parvox_checksum_ptr_tqe(parvox_hw* hw, uint16_t pointer, uint16_t size, uint16_t* checksum, const uint16_t* image,
                            uint32_t image_words) {
    uint16_t chunk[kSectionChunkWords];
    const uint16_t* section = nullptr;
    if (image == nullptr) {
        // Fewer words when the section starts near the end of the shadow RAM.
        const uint32_t left = hw->eeprom.word_size > pointer ? hw->eeprom.word_size - pointer : 0;
        const uint16_t words = (uint16_t)(left < kSectionChunkWords ? left : kSectionChunkWords);
        if (words == 0 || ReadDevice(hw, pointer, words, chunk) != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to read EEPROM image\n", __func__);
            return PARVOX_ERR_EEPROM;
        }
        section = chunk;
    } else {
        if (pointer >= image_words) {
            return PARVOX_ERR_PARAM;
        }
        section = image + pointer;
    }
    uint32_t first = 0;
    uint32_t last = 0;  // inclusive
    if (size != 0) {
        last = (uint32_t)size - 1;
    } else {
        const uint16_t length = section[0];
        if (length == 0 || length == 0xFFFF || (uint32_t)pointer + length >= hw->eeprom.word_size) {
            return PARVOX_SUCCESS;
        }
        first = 1;
        last = length;
    }
    if (image != nullptr && (uint32_t)pointer + last >= image_words) {
        return PARVOX_ERR_PARAM;
    }
    uint32_t base = 0;  // the section index chunk[0] holds
    for (uint32_t i = first; i <= last; i++) {
        if (image != nullptr) {
            *checksum = (uint16_t)(*checksum + image[pointer + i]);
            continue;
        }
        if (i - base >= kSectionChunkWords) {
            base += kSectionChunkWords;
            const uint32_t remaining = last + 1 - base;
            const uint16_t words = (uint16_t)(remaining < kSectionChunkWords ? remaining : kSectionChunkWords);
            if (ReadDevice(hw, (uint16_t)(pointer + base), words, chunk) != PARVOX_SUCCESS) {
                parvox_debug("%s: Failed to read EEPROM image\n", __func__);
                return PARVOX_ERR_EEPROM;
            }
        }
        *checksum = (uint16_t)(*checksum + chunk[i - base]);
    }
    return PARVOX_SUCCESS;
}

int parvox_calc_checksum_Tqe(parvox_hw* hw, const uint16_t* image, uint32_t image_words) {
    parvox_trace_entry(__func__);
    if (hw->eeprom.ops.init_params != nullptr) {
        hw->eeprom.ops.init_params(hw);
    }
    uint16_t head[kChecksumSpanWords];
    const uint16_t* words = image;
    if (image != nullptr) {
        if (image_words < kChecksumSpanWords) {
            return PARVOX_ERR_PARAM;
        }
    } else {
        const int status = ReadDevice(hw, 0, kChecksumSpanWords, head);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to read EEPROM image\n", __func__);
            return status;
        }
        words = head;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < kChecksumSpanWords; i++) {
        if (i != PARVOX_EEPROM_CHECKSUM) {
            sum = (uint16_t)(sum + words[i]);
        }
    }
    for (uint32_t p = 0x02; p <= PARVOX_EEPROM_POINTER_LAST; p++) {
        if (p == 0x04 || p == 0x05) {
            continue;
        }
        const uint16_t pointer = words[p];
        if (pointer == 0 || pointer == 0xFFFF || pointer >= hw->eeprom.word_size) {
            continue;
        }
        const uint16_t size = p == 0x06 ? 0x24 : (p == 0x07 || p == 0x08) ? 8 : 0;
        const int status = parvox_checksum_ptr_tqe(hw, pointer, size, &sum, image, image_words);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return (uint16_t)(PARVOX_EEPROM_SUM - sum);
}

int parvox_calc_eeprom_checksum_Tqe(parvox_hw* hw) { return parvox_calc_checksum_Tqe(hw, nullptr, 0); }

int parvox_validate_eeprom_checksum_Tqe(parvox_hw* hw, uint16_t* checksum) {
    parvox_trace_entry(__func__);
    uint16_t word = 0;
    int status = hw->eeprom.ops.read(hw, 0, &word);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    const int computed = hw->eeprom.ops.calc_checksum(hw);
    if (computed < 0) {
        return computed;
    }
    uint16_t stored = 0;
    status = parvox_read_ee_hostif_Tqe(hw, PARVOX_EEPROM_CHECKSUM, &stored);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (checksum != nullptr) {
        *checksum = (uint16_t)computed;
    }
    if (stored != (uint16_t)computed) {
        parvox_debug("%s: Invalid EEPROM checksum\n", __func__);
        return PARVOX_ERR_EEPROM_CHECKSUM;
    }
    return PARVOX_SUCCESS;
}

int parvox_update_flash_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    Block block;
    block.set(0, PARVOX_HI_CMD_COMMIT_SHADOW_RAM);
    block.set(3, PARVOX_HI_FIXED_CHECKSUM);
    return parvox_host_interface_command(hw, block.words, PARVOX_HI_HEADER_BYTES, PARVOX_HI_COMMAND_TIMEOUT_MS, false);
}

int parvox_update_eeprom_checksum_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint16_t word = 0;
    int status = parvox_read_ee_hostif_Tqe(hw, 0, &word);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: EEPROM read failed\n", __func__);
        return status;
    }
    const int computed = parvox_calc_eeprom_checksum_Tqe(hw);
    if (computed < 0) {
        return computed;
    }
    status = parvox_write_ee_hostif_Tqe(hw, PARVOX_EEPROM_CHECKSUM, (uint16_t)computed);
    return status == PARVOX_SUCCESS ? parvox_update_flash_Tqe(hw) : status;
}

int parvox_init_eeprom_params_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->eeprom.type == 0) {
        hw->eeprom.type = PARVOX_EEPROM_FLASH;
        hw->eeprom.semaphore_delay = kSemaphoreDelay;
        const uint32_t n = (parvox_read_reg(hw, kEepromControl) >> kSizeShift) & kSizeMask;
        hw->eeprom.word_size = 1u << (n + 6);
        parvox_debug("%s: Eeprom params: type = %d, size = %d\n", __func__, (int)hw->eeprom.type,
                     (int)hw->eeprom.word_size);
    }
    return PARVOX_SUCCESS;
}
