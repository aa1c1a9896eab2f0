// The host-interface transport of the 10-gigabit generations from Tqd on.
#include "parvox_host_interface.h"

#include "parvox_generations.h"
#include "parvox_osdep.h"

namespace {

// Byte 0 is the lowest byte of word 0 whatever the host's byte order: index 5 is word 1 shifted
// right by 8. SetByte uses the same numbering, so the two can be mixed on one buffer.
uint8_t ByteOf(const uint32_t* buffer, uint32_t index) { return (uint8_t)(buffer[index / 4] >> (8 * (index % 4))); }

void SetByte(uint32_t* buffer, uint32_t index, uint8_t value) {
    const uint32_t shift = 8 * (index % 4);
    buffer[index / 4] = (buffer[index / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
}

// Shared by both command functions, so the locked one refuses a bad length before it asks for the
// sync bit. A length that is not a multiple of 4 passes here and is refused in
// parvox_hic_unlocked.
bool LengthOutOfRange(uint32_t length) { return length == 0 || length > PARVOX_HI_MAX_BLOCK_BYTES; }

}  // namespace

// The result brings the 8-bit sum of the bytes to zero: 0xDD and 0x05 add up to 0xE2 and give
// 0x1E. A null pointer counts as no bytes.
uint8_t parvox_calculate_checksum(const uint8_t* bytes, uint32_t count) {
    uint8_t sum = 0;
    for (uint32_t i = 0; bytes != nullptr && i < count; i++) {
        sum = (uint8_t)(sum + bytes[i]);
    }
    return (uint8_t)(0 - sum);
}

int parvox_get_hi_status(parvox_hw* hw, uint8_t* status) {
    parvox_trace_entry(__func__);
    // The status is byte 2 of the first window word, hence the shift by 16. It is stored for the
    // caller even when it means failure.
    const uint8_t value = (uint8_t)(parvox_read_reg(hw, PARVOX_HI_BUFFER) >> 16);
    if (status != nullptr) {
        *status = value;
    }
    if (value == PARVOX_HI_STATUS_SUCCESS) {
        return PARVOX_SUCCESS;
    }
    parvox_debug("%s: Host interface error=%x.\n", __func__, value);
    return PARVOX_ERR_HOST_INTERFACE_COMMAND;
}

int parvox_hic_unlocked(parvox_hw* hw, uint32_t* buffer, uint32_t length, uint32_t timeout_ms) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || LengthOutOfRange(length)) {
        parvox_debug("%s: Buffer length failure buffersize=%d.\n", __func__, (int)length);
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    // This bit goes out before the enable check, so it stays set even when the command is then
    // refused.
    parvox_write_reg(hw, PARVOX_FWSTS, parvox_read_reg(hw, PARVOX_FWSTS) | PARVOX_FWSTS_HOST_COMMAND);
    uint32_t hicr = parvox_read_reg(hw, PARVOX_HICR);
    if ((hicr & PARVOX_HICR_EN) == 0) {
        parvox_debug("%s: PARVOX_HOST_EN bit disabled.\n", __func__);
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    if (length % 4 != 0) {
        parvox_debug("%s: Buffer length failure, not aligned to dword", __func__);
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < length / 4; i++) {
        parvox_write_reg(hw, PARVOX_HI_BUFFER + 4 * i, buffer[i]);
    }
    // The command bit is set only after the whole buffer is in the window, since it is what hands
    // the command to the firmware.
    parvox_write_reg(hw, PARVOX_HICR, hicr | PARVOX_HICR_C);
    // The restarted firmware neither clears the command bit nor sets a status: handing the
    // command over is all the transport can tell, the caller proves the restart.
    if (ByteOf(buffer, 0) == PARVOX_HI_CMD_ACTIVATE_FIRMWARE) {
        return PARVOX_SUCCESS;
    }
    // One poll per millisecond. A timeout of 0 skips the polling altogether.
    for (uint32_t waited = 0; waited < timeout_ms; waited++) {
        hicr = parvox_read_reg(hw, PARVOX_HICR);
        if ((hicr & PARVOX_HICR_C) == 0) {
            break;
        }
        parvox_delay_ms(1);
    }
    hicr = parvox_read_reg(hw, PARVOX_HICR);
    // With a timeout of 0 a command bit that is still set is accepted, but status valid is
    // required in either case.
    if ((timeout_ms != 0 && (hicr & PARVOX_HICR_C) != 0) || (hicr & PARVOX_HICR_SV) == 0) {
        parvox_debug("%s: Command has failed with no status valid.\n\n", __func__);
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    return PARVOX_SUCCESS;
}

int parvox_host_interface_command(parvox_hw* hw, uint32_t* buffer, uint32_t length, uint32_t timeout_ms,
                                  bool return_data) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || LengthOutOfRange(length)) {
        parvox_debug("%s: Buffer length failure buffersize=%d.\n", __func__, (int)length);
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    // Without an acquire slot the command is refused with the sync error rather than sent
    // unprotected.
    int status = hw->mac.ops.acquire_swfw_sync != nullptr ? hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_SW_MNG)
                                                          : PARVOX_ERR_SWFW_SYNC;
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = parvox_hic_unlocked(hw, buffer, length, timeout_ms);
    // No reply follows an activation: the window holds what the old firmware left.
    if (status == PARVOX_SUCCESS && return_data && ByteOf(buffer, 0) != PARVOX_HI_CMD_ACTIVATE_FIRMWARE) {
        // The command byte is kept aside because the next line overwrites it with the first reply
        // word, and the header size depends on it.
        const uint8_t command = ByteOf(buffer, 0);
        buffer[0] = parvox_read_reg(hw, PARVOX_HI_BUFFER);
        uint32_t header = PARVOX_HI_HEADER_BYTES;
        uint32_t reply = ByteOf(buffer, 1);
        if (command == PARVOX_HI_CMD_READ_FLASH || command == PARVOX_HI_CMD_READ_SHADOW_RAM) {
            header = PARVOX_HI_LONG_HEADER_BYTES;
            for (uint32_t i = 1; i < header / 4 && i < length / 4; i++) {
                buffer[i] = parvox_read_reg(hw, PARVOX_HI_BUFFER + 4 * i);
            }
            // The long replies keep three more length bits at the top of byte 2, which become bits
            // 8 to 10: byte 1 of 0x00 with byte 2 of 0x80 means 0x400, or 1024 bytes.
            reply |= (uint32_t)(ByteOf(buffer, 2) & 0xE0) << 3;
        }
        // Testing length against the header first keeps the unsigned subtraction from wrapping. An
        // empty reply passes at any length, as nothing more is copied.
        if (reply != 0 && (length < header || reply > length - header)) {
            parvox_debug("%s: Buffer not large enough for reply message.\n", __func__);
            status = PARVOX_ERR_HOST_INTERFACE_COMMAND;
        } else {
            // The byte count is rounded up to whole words, so 5 bytes take 2 reads. This stays
            // inside the buffer because the transport has accepted only lengths that are multiples
            // of 4.
            for (uint32_t i = 0; i < (reply + 3) / 4; i++) {
                const uint32_t word = header / 4 + i;
                buffer[word] = parvox_read_reg(hw, PARVOX_HI_BUFFER + 4 * word);
            }
        }
    }
    // Reached on success and failure alike once the sync bit has been granted; a return added
    // above this line would keep the bit held.
    hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_SW_MNG);
    return status;
}

int parvox_set_fw_drv_ver_generic(parvox_hw* hw, uint8_t first, uint8_t second, uint8_t third, uint8_t fourth,
                                  uint16_t /*length*/, const char* /*text*/) {
    parvox_trace_entry(__func__);
    uint32_t buffer[PARVOX_HI_DRIVER_VERSION_BYTES / 4] = {};
    SetByte(buffer, 0, PARVOX_HI_CMD_DRIVER_VERSION);
    SetByte(buffer, 1, 5);
    // The five bytes after the 4-byte header are the PCI function and the version parts, last part
    // first: a call with 1, 2, 3, 4 stores 4, 3, 2, 1 in bytes 5 to 8.
    SetByte(buffer, 4, (uint8_t)hw->bus.func);
    SetByte(buffer, 5, fourth);
    SetByte(buffer, 6, third);
    SetByte(buffer, 7, second);
    SetByte(buffer, 8, first);
    // Byte 3, the checksum's own place, is still zero here and adds nothing to the sum. Bytes 9 to
    // 11 are zero padding outside it.
    uint8_t bytes[9];
    for (uint32_t i = 0; i < sizeof(bytes); i++) {
        bytes[i] = ByteOf(buffer, i);
    }
    const uint8_t checksum = parvox_calculate_checksum(bytes, sizeof(bytes));
    int status = PARVOX_ERR_HOST_INTERFACE_COMMAND;
    for (uint32_t attempt = 0; attempt < PARVOX_HI_DRIVER_VERSION_TRIES; attempt++) {
        // A failed exchange may have left a reply in the buffer: each try sends the command anew.
        uint32_t block[PARVOX_HI_DRIVER_VERSION_BYTES / 4] = {buffer[0], buffer[1], buffer[2]};
        SetByte(block, 3, checksum);
        status = parvox_host_interface_command(hw, block, sizeof(block), PARVOX_HI_COMMAND_TIMEOUT_MS, true);
        if (status == PARVOX_SUCCESS) {
            // Only a failed exchange is tried again. Once a reply has arrived its status byte
            // decides, and a refusal by the firmware is final.
            return ByteOf(block, 2) == PARVOX_HI_STATUS_SUCCESS ? PARVOX_SUCCESS : PARVOX_ERR_HOST_INTERFACE_COMMAND;
        }
    }
    return status;
}
