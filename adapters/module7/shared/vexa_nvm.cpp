// NVM admin commands and the flat NVM access of the 100-gigabit shared code. Everything the
// firmware answers (pointer, size and length words, TLV lengths, header lengths) is outside
// input: each is checked against the area it claims to describe before it is used.
#include "vexa_nvm.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {

// Wraps the NVM admin commands and builds on them in layers: flat reads split at sector borders,
// shadow-RAM words, reads relative to a flash bank, and then version records, TLVs and checksums.
// vexa_init_nvm has to run first, because it stores the shadow-RAM size and the bank layout in
// hw->flash, which the range checks and bank reads depend on. Functions ending in _locked and the
// bank reads take the NVM lock themselves, while the _aq ones do not. The last part serves
// register requests, which are checked against a fixed list of offsets before any register is
// touched.
constexpr uint32_t VEXA_NVM_ACCESS_FEATURES_SIZE = 16;
constexpr uint32_t VEXA_NVM_ACCESS_FEATURE_REGS = 2;
constexpr uint32_t VEXA_NVM_ACCESS_FEATURE_MODULE = 14;
constexpr uint32_t VEXA_NVM_ACCESS_FEATURE_FLAGS = 15;
// Both window sizes count 32-bit registers, so the windows span 64 and 4096 bytes.
constexpr uint32_t VEXA_NVM_ACCESS_CSR_DESC_DWORDS = 16;
constexpr uint32_t VEXA_NVM_ACCESS_CSR_DATA_DWORDS = 1024;
// Single registers a request may name. Two of them, VEXA_CSR_ENABLE and VEXA_REG_RESET_STATE, can
// be read but are refused by vexa_nvm_access_write.
constexpr uint32_t VEXA_NVM_ACCESS_REGS[] = {
    VEXA_REG_FLASH_ACCESS, VEXA_CSR_CTRL,       VEXA_CSR_ENABLE,     VEXA_REG_FW_MODE, 0x9DE74,
    VEXA_REG_PF_ID,        VEXA_REG_NVM_STATUS, VEXA_REG_NVM_ACCESS, 0xB611C,          VEXA_REG_FW_STATE,
    VEXA_REG_RESET_STATE,
};

// The offset has 24 bits, split over a 16-bit field and one byte: 0x012345 becomes 0x2345 and
// 0x01. Higher bits would be lost silently, so the read and update commands check the offset
// before they come here.
void _vexa_put_nvm_params(vexa_aq_desc* desc, uint16_t module, uint32_t offset, uint16_t length, uint8_t flags) {
    vexa_desc_put16(desc, 16, (uint16_t)offset);
    vexa_desc_put8(desc, 18, (uint8_t)(offset >> 16));
    vexa_desc_put8(desc, 19, flags);
    vexa_desc_put16(desc, 20, module);
    vexa_desc_put16(desc, 22, length);
}

// The start of a module's bank for the selection, or 0 when it cannot be told.
uint32_t _vexa_bank_start(vexa_hw* hw, uint32_t module_ptr_word, uint32_t bank, const vexa_bank_module** module) {
    // On an unknown pointer word the caller's module pointer is not set, so the caller has to test
    // the returned start for 0 before using it.
    const vexa_bank_module* m = nullptr;
    switch (module_ptr_word) {
    case VEXA_SR_NVM_PTR_WORD: m = &hw->flash.nvm; break;
    case VEXA_SR_OROM_PTR_WORD: m = &hw->flash.orom; break;
    case VEXA_SR_NETLIST_PTR_WORD: m = &hw->flash.netlist; break;
    default: vexa_trace(hw, "Unexpected value for flash module: 0x%04x\n", module_ptr_word); return 0;
    }
    *module = m;
    bool second = false;
    // vexa_init_nvm stores 1 or 2 here from the control word. Any other value gives no way to tell
    // the two banks apart.
    if (m->active_bank != 1 && m->active_bank != 2) {
        vexa_trace(hw, "Unexpected value for active flash bank: %u\n", m->active_bank);
        return 0;
    }
    // The banks lie back to back. With a first bank at 0x100000, a bank size of 0x80000 and bank 1
    // active, the inactive bank starts at 0x180000.
    if (bank == VEXA_ACTIVE_FLASH_BANK) {
        second = m->active_bank == 2;
    } else if (bank == VEXA_INACTIVE_FLASH_BANK) {
        second = m->active_bank == 1;
    } else {
        vexa_trace(hw, "Unexpected value for flash bank selection: %u\n", bank);
        return 0;
    }
    return m->first_bank_offset + (second ? m->bank_size : 0);
}

// Reads one little-endian 32-bit value at a byte offset inside the bank; value keeps its old
// content when the read fails.
int _vexa_read_module_u32(vexa_hw* hw, uint32_t bank, uint32_t ptr_word, uint32_t offset, uint32_t* value) {
    uint8_t bytes[4] = {};
    const int status = vexa_read_flash_module(hw, bank, ptr_word, offset, bytes, sizeof bytes);
    if (status == VEXA_SUCCESS) {
        *value = vexa_le32(bytes);
    }
    return status;
}

// Binary search for the flash size by one-byte reads. Lower is an offset taken as readable, upper
// one taken as beyond the end; when they are neighbours, upper is the size. For a flash of 8388608
// bytes the search ends with 8388607 readable and 8388608 refused. The caller holds the NVM lock
// for the whole search.
int _vexa_probe_flash_size(vexa_hw* hw) {
    uint32_t lower = 0;
    uint32_t upper = VEXA_FLASH_SIZE_LIMIT;
    while (upper - lower > 1) {
        const uint32_t middle = lower + (upper - lower) / 2;
        uint8_t byte = 0;
        // The read asks for the flash itself and not shadow RAM, since the flash is what is being
        // measured.
        const int status = vexa_aq_read_nvm(hw, VEXA_NVM_MODULE_FLAT, middle, 1, &byte, true, false);
        if (status == VEXA_SUCCESS) {
            lower = middle;
            vexa_trace(hw, "%s: New lower bound of %u bytes\n", "vexa_discover_flash_size", lower);
        } else if (status == VEXA_ERR_AQ_ERROR && hw->adminq.last_fw_status == VEXA_AQ_RC_ERANGE) {
            // Only a range error from the firmware says that the offset lies past the end. Any
            // other failure says nothing about the size and ends the search, leaving flash_size as
            // it was.
            upper = middle;
            vexa_trace(hw, "%s: New upper bound of %u bytes\n", "vexa_discover_flash_size", upper);
        } else {
            vexa_trace(hw, "NVM init error: failed to discover flash size.\n");
            return status;
        }
    }
    vexa_trace(hw, "Predicted flash size is %u bytes\n", upper);
    hw->flash.flash_size = upper;
    return VEXA_SUCCESS;
}

}  // namespace

// ---- Command builders --------------------------------------------------------------------------

int vexa_aq_read_nvm(vexa_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                     bool read_shadow_ram) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // The descriptor holds 24 offset bits, so a larger offset is refused before a descriptor is
    // built.
    if (offset > VEXA_NVM_MAX_OFFSET) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_READ);
    uint8_t flags = last ? VEXA_NVM_LAST_CMD : 0;
    // The flash-only flag applies to the flat module alone; for any other module read_shadow_ram
    // has no effect.
    if (!read_shadow_ram && module == VEXA_NVM_MODULE_FLAT) {
        flags |= VEXA_NVM_FLASH_ONLY;
    }
    _vexa_put_nvm_params(&desc, module, offset, length, flags);
    return vexa_osdep_send_aq_cmd(hw, &desc, data, length, nullptr);
}

int vexa_aq_erase_nvm(vexa_hw* hw, uint16_t module) {
    vexa_trace(hw, "Entering %s\n", __func__);
    uint8_t word[2] = {};
    // The shadow-RAM word after the module's own pointer word holds the size sent as the erase
    // length: module 0x42 reads byte 0x86, which is word 0x43. If this read fails, nothing is
    // erased.
    int status = vexa_aq_read_nvm(hw, VEXA_NVM_MODULE_FLAT, 2u * module + 2u, 2, word, true, true);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_ERASE);
    _vexa_put_nvm_params(&desc, module, 0, vexa_le16(word), 0);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_update_nvm(vexa_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                       uint8_t command_flags) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // Same 24-bit limit as for reads, written as a mask over the top byte.
    if ((offset & 0xFF000000u) != 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_UPDATE);
    _vexa_put_nvm_params(&desc, module, offset, length, (uint8_t)(command_flags | (last ? VEXA_NVM_LAST_CMD : 0)));
    // RD marks the buffer as data going to the firmware; the read command leaves it clear.
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, data, length, nullptr);
}

int vexa_aq_read_nvm_cfg(vexa_hw* hw, uint8_t command_flags, uint16_t field_id, void* data, uint16_t size,
                         uint16_t* element_count) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_CFG_READ);
    vexa_desc_put8(&desc, 16, command_flags);
    vexa_desc_put16(&desc, 20, field_id);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, data, size, nullptr);
    // The firmware returns the number of elements in the descriptor, not in the buffer. Pass null
    // when the count is not wanted.
    if (status == VEXA_SUCCESS && element_count != nullptr) {
        *element_count = vexa_desc_get16(&desc, 18);
    }
    return status;
}

int vexa_aq_write_nvm_cfg(vexa_hw* hw, uint8_t command_flags, void* data, uint16_t size, uint16_t element_count) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_CFG_WRITE);
    vexa_desc_put8(&desc, 16, command_flags);
    // The element count uses the same descriptor bytes in which vexa_aq_read_nvm_cfg gets its
    // count back.
    vexa_desc_put16(&desc, 18, element_count);
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, data, size, nullptr);
}

int vexa_aq_nvm_verify_checksum(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_CHECKSUM);
    vexa_desc_put8(&desc, 16, VEXA_CHECKSUM_VERIFY);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The command can succeed while the checksum is bad: the verdict is the word in the answer,
    // which must equal the target value.
    return vexa_desc_get16(&desc, 18) == VEXA_SR_CHECKSUM_TARGET ? VEXA_SUCCESS : VEXA_ERR_NVM_CHECKSUM;
}

int vexa_aq_nvm_recalc_checksum(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_CHECKSUM);
    vexa_desc_put8(&desc, 16, VEXA_CHECKSUM_RECALC);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_nvm_write_activate(vexa_hw* hw, uint16_t activation_flags, uint8_t* response_flags) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_ACTIVATE);
    // The flags go in high byte first, unlike the 16-bit fields of the other commands: 0x0102 puts
    // 0x01 in byte 18 and 0x02 in byte 19. The answer comes back in byte 19.
    vexa_desc_put8(&desc, 18, (uint8_t)(activation_flags >> 8));
    vexa_desc_put8(&desc, 19, (uint8_t)activation_flags);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS && response_flags != nullptr) {
        *response_flags = vexa_desc_get8(&desc, 19);
    }
    return status;
}

namespace {
// Sends a command without parameters. The caller passes its own name, because __func__ in here
// would trace the helper.
int _vexa_send_plain(vexa_hw* hw, uint16_t opcode, const char* name) {
    vexa_trace(hw, "Entering %s\n", name);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}
}  // namespace

int vexa_nvm_save_factory_settings(vexa_hw* hw) { return _vexa_send_plain(hw, VEXA_AQC_NVM_SAVE_FACTORY, __func__); }

int vexa_aq_nvm_update_empr(vexa_hw* hw) { return _vexa_send_plain(hw, VEXA_AQC_NVM_UPDATE_EMPR, __func__); }

int vexa_nvm_set_pkg_data(vexa_hw* hw, bool last, void* data, uint16_t size) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // An empty package is allowed with a null pointer; only a size without data is refused.
    if (size != 0 && data == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_PKG_DATA);
    vexa_desc_put8(&desc, 19, last ? 1 : 0);
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, data, size, nullptr);
}

int vexa_nvm_pass_component_tbl(vexa_hw* hw, void* data, uint16_t size, uint8_t transfer_flag,
                                uint8_t* component_response, uint8_t* response_code) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // Both answer pointers are required, because both are written without a further test once the
    // command succeeds.
    if (data == nullptr || component_response == nullptr || response_code == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_PASS_COMP_TBL);
    vexa_desc_put8(&desc, 19, transfer_flag);
    desc.flags |= VEXA_AQ_FLAG_RD;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, data, size, nullptr);
    if (status == VEXA_SUCCESS) {
        *component_response = vexa_desc_get8(&desc, 16);
        *response_code = vexa_desc_get8(&desc, 17);
    }
    return status;
}

int vexa_aq_nvm_sanitize(vexa_hw* hw, uint8_t operation, uint8_t* status_byte) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_SANITIZE);
    vexa_desc_put8(&desc, 16, operation);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    // This byte tells how the operation went, apart from whether the command was accepted;
    // vexa_nvm_sanitize decodes it.
    if (status == VEXA_SUCCESS && status_byte != nullptr) {
        *status_byte = vexa_desc_get8(&desc, 17);
    }
    return status;
}

int vexa_get_distribution_point_url(vexa_hw* hw, uint8_t slot, void* data, uint16_t size, uint16_t* length) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // The length pointer is required: it is how the caller learns how much of the buffer was
    // filled.
    if (data == nullptr || size == 0 || length == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_DISTRIBUTION_URL);
    vexa_desc_put8(&desc, 16, slot);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, data, size, nullptr);
    if (status == VEXA_SUCCESS) {
        // The firmware's length is outside input: never more than the caller's buffer.
        *length = desc.datalen <= size ? desc.datalen : size;
    }
    return status;
}

int vexa_program_spdm_cert_slot(vexa_hw* hw, uint8_t slot, uint16_t first, uint16_t second, void* data, uint16_t size) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (slot > 3 || data == nullptr || size == 0) {
        return VEXA_ERR_PARAM;
    }
    // Either both values are zero, or first lies below second: 0 and 500 pass, while 500 and 500
    // or 500 and 0 are refused.
    if ((second != 0 && first >= second) || (second == 0 && first != 0)) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_PROGRAM_SPDM_CERT);
    vexa_desc_put8(&desc, 16, slot);
    vexa_desc_put8(&desc, 17, 0);
    vexa_desc_put16(&desc, 18, first);
    vexa_desc_put16(&desc, 20, second);
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, data, size, nullptr);
}

// ---- The NVM lock --------------------------------------------------------------------------------

int vexa_acquire_nvm(vexa_hw* hw, uint16_t access) {
    // In blank mode no lock is taken, and vexa_release_nvm skips its part by the same test. The
    // mode must therefore not change between an acquire and its release; vexa_init_nvm settles it
    // before its first lock.
    if (hw->flash.blank_nvm_mode) {
        return VEXA_SUCCESS;
    }
    // Platform type 4 gets its own timeout for waiting on the lock.
    const uint32_t timeout = hw->platform_type == 4 ? VEXA_NVM_LOCK_TIMEOUT_SLOW_MS : VEXA_NVM_LOCK_TIMEOUT_MS;
    return vexa_acquire_res(hw, VEXA_RES_NVM, access, timeout);
}

void vexa_release_nvm(vexa_hw* hw) {
    if (hw->flash.blank_nvm_mode) {
        return;
    }
    vexa_release_res(hw, VEXA_RES_NVM);
}

// ---- Flat reads and shadow-RAM words --------------------------------------------------------------

int vexa_read_flat_nvm(vexa_hw* hw, uint32_t offset, uint32_t* length, void* data, bool read_shadow_ram) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (length == nullptr || data == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Length goes in as the bytes wanted and comes out as the bytes read, so after a failure the
    // caller can tell how much of the buffer is filled. A wanted length of 0 sends no command and
    // succeeds.
    const uint32_t wanted = *length;
    *length = 0;
    // The shadow-RAM size is kept in words, hence the doubling. The sum is made in 64 bits so that
    // a large offset cannot wrap past the check. Flash reads are not checked against a size here.
    if (read_shadow_ram && (uint64_t)offset + wanted > 2ull * hw->flash.sr_words) {
        vexa_trace(hw, "NVM error: requested data is beyond Shadow RAM limit\n");
        return VEXA_ERR_PARAM;
    }
    uint8_t* bytes = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    int status = VEXA_SUCCESS;
    // No single command crosses a sector border. If sectors are 4096 bytes, 200 bytes at offset
    // 4000 become 96 bytes at 4000 and 104 bytes at 4096.
    while (done < wanted) {
        const uint32_t at = offset + done;
        const uint32_t to_border = VEXA_NVM_SECTOR_BYTES - (at % VEXA_NVM_SECTOR_BYTES);
        const uint32_t piece = to_border < wanted - done ? to_border : wanted - done;
        // Only the piece that completes the request carries the last-command flag.
        const bool last = done + piece == wanted;
        status = vexa_aq_read_nvm(hw, VEXA_NVM_MODULE_FLAT, at, (uint16_t)piece, bytes + done, last, read_shadow_ram);
        if (status != VEXA_SUCCESS) {
            // The pieces read so far stay in the buffer and are counted in the length.
            break;
        }
        done += piece;
    }
    *length = done;
    return status;
}

// Offset and count are in 16-bit words. The count is updated to the words really read, which after
// a failure can be fewer than asked, and those words are still converted.
int vexa_read_sr_buf_aq(vexa_hw* hw, uint32_t word_offset, uint32_t* words, uint16_t* data) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (words == nullptr || data == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Checked here in words before the doubling below, and again in bytes by the flat read.
    if ((uint64_t)word_offset + *words > hw->flash.sr_words) {
        vexa_trace(hw, "NVM error: requested data is beyond Shadow RAM limit\n");
        *words = 0;
        return VEXA_ERR_PARAM;
    }
    uint32_t bytes = 2u * *words;
    const int status = vexa_read_flat_nvm(hw, 2u * word_offset, &bytes, data, true);
    *words = bytes / 2;
    // The firmware sends little-endian words; turn the ones read into host order.
    for (uint32_t i = 0; i < *words; ++i) {
        data[i] = vexa_le16(reinterpret_cast<const uint8_t*>(&data[i]));
    }
    return status;
}

// Reads a single word without taking the lock; vexa_validate_sr_checksum uses it while it holds
// the lock for a longer sequence.
int vexa_read_sr_word_aq(vexa_hw* hw, uint32_t word_offset, uint16_t* word) {
    if (word == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint32_t count = 1;
    return vexa_read_sr_buf_aq(hw, word_offset, &count, word);
}

// Takes and releases the lock around one word. Several calls in a row are not one unit, since the
// lock is free between them.
int vexa_read_sr_word_locked(vexa_hw* hw, uint32_t word_offset, uint16_t* word) {
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = vexa_read_sr_word_aq(hw, word_offset, word);
    vexa_release_nvm(hw);
    return status;
}

int vexa_read_sr_buf_locked(vexa_hw* hw, uint32_t word_offset, uint32_t* words, uint16_t* data) {
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The release below runs on failure too, so the lock is not kept when the read goes wrong.
    status = vexa_read_sr_buf_aq(hw, word_offset, words, data);
    vexa_release_nvm(hw);
    return status;
}

int vexa_write_sr_aq(vexa_hw* hw, uint32_t word_offset, uint32_t count, const void* data, bool last) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // The order of these checks matters: the range and the count are settled before the sector
    // test, which subtracts 1 from the count and would wrap for an empty write at word 0.
    if ((uint64_t)word_offset + count > hw->flash.sr_words) {
        vexa_trace(hw, "NVM error: offset beyond SR lmt.\n");
        return VEXA_ERR_PARAM;
    }
    if (count > VEXA_SR_SECTOR_WORDS) {
        vexa_trace(hw, "NVM error: tried to access %d words, limit is %d.\n", (int)count, (int)VEXA_SR_SECTOR_WORDS);
        return VEXA_ERR_PARAM;
    }
    if (count == 0 || data == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // First and last word must share a sector. If a sector has 2048 words, 11 words at 2040 end at
    // 2050 and are refused, because they touch sectors 0 and 1.
    if (word_offset / VEXA_SR_SECTOR_WORDS != (word_offset + count - 1) / VEXA_SR_SECTOR_WORDS) {
        vexa_trace(hw, "NVM error: cannot spread over two sectors.\n");
        return VEXA_ERR_PARAM;
    }
    // The update command counts bytes, so offset and count are doubled. A count of at most one
    // sector has been ensured above.
    return vexa_aq_update_nvm(hw, VEXA_NVM_MODULE_FLAT, 2u * word_offset, (uint16_t)(2u * count),
                              const_cast<void*>(data), last, 0);
}

// Writes one word without the last-command flag; vexa_update_sr_checksum is the shadow-RAM write
// that sets it.
int __vexa_write_sr_word(vexa_hw* hw, uint32_t word_offset, uint16_t word) {
    uint8_t bytes[2];
    vexa_put_le16(bytes, word);
    return vexa_write_sr_aq(hw, word_offset, 1, bytes, false);
}

int __vexa_write_sr_buf(vexa_hw* hw, uint32_t word_offset, uint32_t count, const uint16_t* words) {
    // The limit is tested before the allocation, so the copy is never larger than one sector.
    if (words == nullptr || count == 0 || count > VEXA_SR_SECTOR_WORDS) {
        return VEXA_ERR_PARAM;
    }
    uint8_t* copy = static_cast<uint8_t*>(vexa_heap_alloc(hw, 2u * count));
    if (copy == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    // The firmware takes little-endian bytes, while the caller's words are in host order and
    // const, so the conversion goes into a copy.
    for (uint32_t i = 0; i < count; ++i) {
        vexa_put_le16(copy + 2 * i, words[i]);
    }
    const int status = vexa_write_sr_aq(hw, word_offset, count, copy, false);
    vexa_heap_free(hw, copy);
    return status;
}

// ---- Bank reads ---------------------------------------------------------------------------------

int vexa_read_flash_module(vexa_hw* hw, uint32_t bank, uint32_t module_ptr_word, uint32_t offset, void* data,
                           uint32_t length) {
    vexa_trace(hw, "Entering %s\n", __func__);
    const vexa_bank_module* module = nullptr;
    const uint32_t start = _vexa_bank_start(hw, module_ptr_word, bank, &module);
    // A start of 0 stands for failure, in which case module may still be null; it must not be used
    // before this test.
    if (start == 0) {
        vexa_trace(hw, "Unable to calculate flash bank offset for module 0x%04x\n", module_ptr_word);
        return VEXA_ERR_PARAM;
    }
    // Offsets inside a bank come from the flash's own words: a read may not leave the bank.
    if ((uint64_t)offset + length > module->bank_size) {
        vexa_trace(hw, "NVM error: read of %u bytes at %u leaves the bank of module 0x%04x\n", length, offset,
                   module_ptr_word);
        return VEXA_ERR_INVAL_SIZE;
    }
    // The lock covers this one read. Functions that combine several bank reads, such as the
    // version readers, let go of it in between.
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The count of bytes read stays local, so after a failure the caller sees only the status, not
    // how much of the data was filled.
    uint32_t read = length;
    status = vexa_read_flat_nvm(hw, start + offset, &read, data, false);
    vexa_release_nvm(hw);
    return status;
}

// Returns the length in words of the header at the start of the NVM bank. The image words follow
// it, so vexa_read_nvm_module_word needs this length before it can address anything.
int vexa_read_nvm_header_length(vexa_hw* hw, uint32_t bank, uint32_t* words) {
    uint8_t bytes[4] = {};
    const int status = vexa_read_flash_module(hw, bank, VEXA_SR_NVM_PTR_WORD, 4, bytes, sizeof bytes);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The stored 32-bit value counts double words and leaves out 8 further words: a value of 100
    // gives 208 words. The 64-bit sum keeps a huge stored value from wrapping into a small length.
    const uint64_t length = 2ull * (((uint32_t)vexa_le16(bytes + 2) << 16) | vexa_le16(bytes)) + 8;
    // The length is in words and the bank size in bytes, hence the halving.
    if (length > hw->flash.nvm.bank_size / 2) {
        vexa_trace(hw, "NVM error: header length of %llu words does not fit the NVM bank\n",
                   (unsigned long long)length);
        return VEXA_ERR_INVAL_SIZE;
    }
    *words = (uint32_t)length;
    return VEXA_SUCCESS;
}

int vexa_read_nvm_module_word(vexa_hw* hw, uint32_t bank, uint32_t word_offset, uint16_t* word) {
    uint32_t header = 0;
    int status = vexa_read_nvm_header_length(hw, bank, &header);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The image starts at the next multiple of 32 words after the header: a header of 208 words
    // puts word 0 at word 224, byte 448 of the bank. The header length is read again on every
    // call.
    const uint32_t start = (header + 31u) & ~31u;
    uint8_t bytes[2] = {};
    status = vexa_read_flash_module(hw, bank, VEXA_SR_NVM_PTR_WORD, 2u * (start + word_offset), bytes, 2);
    if (status == VEXA_SUCCESS) {
        *word = vexa_le16(bytes);
    }
    return status;
}

int vexa_read_nvm_bank_info(vexa_hw* hw, uint32_t bank, vexa_nvm_info* info) {
    uint16_t word = 0;
    int status = vexa_read_nvm_module_word(hw, bank, VEXA_SR_DEV_STARTER_WORD, &word);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read DEV starter version.\n");
        return status;
    }
    // The major number is the top four bits and the minor the low byte; bits 11:8 are ignored.
    // 0x4012 gives major 4 and minor 0x12.
    info->dev_starter_major = (uint8_t)(word >> 12);
    info->dev_starter_minor = (uint8_t)(word & 0xFF);
    status = vexa_read_nvm_module_word(hw, bank, VEXA_SR_ETRACK_LO_WORD, &word);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read EETRACK lo.\n");
        return status;
    }
    // The 32-bit id is stored as two words, low half first. It reaches info only after both halves
    // were read, although the starter version is already set by then.
    uint32_t etrack = word;
    status = vexa_read_nvm_module_word(hw, bank, VEXA_SR_ETRACK_HI_WORD, &word);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read EETRACK hi.\n");
        return status;
    }
    info->eetrack = etrack | ((uint32_t)word << 16);
    uint32_t srev = 0;
    // A missing security revision does not fail the call: it is traced, and info->srev keeps the
    // value it had.
    if (_vexa_read_module_u32(hw, bank, VEXA_SR_NVM_PTR_WORD, 40, &srev) != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read NVM security revision.\n");
    } else {
        info->srev = srev;
    }
    return VEXA_SUCCESS;
}

int vexa_read_orom_bank_info(vexa_hw* hw, uint32_t bank, vexa_orom_info* info) {
    const uint32_t bank_size = hw->flash.orom.bank_size;
    int status = VEXA_ERR_NVM;
    bool found = false;
    // The block is looked for only at multiples of VEXA_CIVD_STEP, and the loop bound keeps each
    // signature read inside the bank. Every step is an admin read with its own lock.
    for (uint32_t at = 0; at + 4 <= bank_size; at += VEXA_CIVD_STEP) {
        uint8_t signature[4] = {};
        status = vexa_read_flash_module(hw, bank, VEXA_SR_OROM_PTR_WORD, at, signature, 4);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Unable to read Option ROM data\n");
            break;
        }
        if (memcmp(signature, "$CIV", 4) != 0) {
            continue;
        }
        vexa_trace(hw, "Found CIVD section at offset %u\n", at);
        found = true;
        uint8_t civd[VEXA_CIVD_BYTES] = {};
        status = vexa_read_flash_module(hw, bank, VEXA_SR_OROM_PTR_WORD, at, civd, sizeof civd);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Unable to read CIVD data\n");
            break;
        }
        // The bytes of a good block add up to 0 modulo 256. A bad sum ends the search; later
        // positions are not tried.
        uint8_t sum = 0;
        for (uint8_t b : civd) {
            sum = (uint8_t)(sum + b);
        }
        if (sum != 0) {
            vexa_trace(hw, "Found CIVD data with invalid checksum of %u\n", sum);
            status = VEXA_ERR_NVM;
            break;
        }
        // The version sits unaligned at byte 5 and packs three numbers: 0x01002A03 is major 1,
        // build 42 and patch 3.
        const uint32_t combo = vexa_le32(civd + 5);
        info->major = (uint8_t)(combo >> 24);
        info->build = (uint16_t)(combo >> 8);
        info->patch = (uint8_t)combo;
        status = VEXA_SUCCESS;
        break;
    }
    if (!found && status == VEXA_ERR_NVM) {
        vexa_trace(hw, "Unable to locate CIVD data within the Option ROM\n");
    }
    if (status == VEXA_SUCCESS) {
        uint32_t header = 0;
        // The header length comes from the NVM bank of the same selection, not from the Option ROM
        // bank.
        status = vexa_read_nvm_header_length(hw, bank, &header);
        // Without this test the subtraction below would wrap for a header larger than the bank.
        if (status == VEXA_SUCCESS && header > bank_size / 2) {
            vexa_trace(hw, "Unexpected Option ROM Size of %u\n", bank_size);
            status = VEXA_ERR_CFG;
        } else if (status == VEXA_SUCCESS) {
            uint32_t srev = 0;
            // Here the header lies at the end of the bank, and the revision is at byte 40 of it.
            // For a bank of 524288 bytes and a header of 208 words that is byte 523912. Unlike in
            // the NVM reader, a failure here fails the whole call.
            status = _vexa_read_module_u32(hw, bank, VEXA_SR_OROM_PTR_WORD, 2u * (bank_size / 2 - header) + 40, &srev);
            if (status != VEXA_SUCCESS) {
                vexa_trace(hw, "Failed to read Option ROM security revision.\n");
            } else {
                info->srev = srev;
            }
        }
    }
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to locate valid Option ROM CIVD data\n");
    }
    return status;
}

int vexa_read_netlist_bank_info(vexa_hw* hw, uint32_t bank, vexa_netlist_info* info) {
    uint8_t head[8] = {};
    int status = vexa_read_flash_module(hw, bank, VEXA_SR_NETLIST_PTR_WORD, 0, head, sizeof head);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint16_t id = vexa_le16(head);
    // The module id comes first, so a bank without a netlist is turned away before its other words
    // are given any meaning.
    if (id != VEXA_NETLIST_MODULE_ID) {
        vexa_trace(hw, "Expected netlist module_id ID of 0x%04x, but got 0x%04x\n", VEXA_NETLIST_MODULE_ID, id);
        return VEXA_ERR_NVM;
    }
    const uint16_t module_words = vexa_le16(head + 4);
    if (module_words < VEXA_NETLIST_MIN_WORDS) {
        vexa_trace(hw, "Netlist Link Topology module too small. Expected at least %u words, but got %u words.\n",
                   VEXA_NETLIST_MIN_WORDS, module_words);
        return VEXA_ERR_NVM;
    }
    const uint32_t n = vexa_le16(head + 6) & 0x3FF;
    // The id block follows a table of n 4-byte entries, so its place depends on n: 5 entries put
    // it at byte 32. The 10-bit mask bounds n at 1023, and the bank read checks the resulting
    // range.
    const uint32_t block_at = 4 * n + 12;
    uint8_t* block = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_NETLIST_ID_BLOCK_BYTES));
    if (block == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    status = vexa_read_flash_module(hw, bank, VEXA_SR_NETLIST_PTR_WORD, block_at, block, VEXA_NETLIST_ID_BLOCK_BYTES);
    // The record is filled only from a complete block; on failure it stays as it was. The block is
    // freed either way.
    if (status == VEXA_SUCCESS) {
        info->major = vexa_le32(block + 4);
        info->minor = vexa_le32(block + 8);
        info->type = vexa_le32(block + 12);
        info->rev = vexa_le32(block + 16);
        info->hash = vexa_le32(block + 48);
        info->cust_ver = vexa_le16(block + 94);
    }
    vexa_heap_free(hw, block);
    return status;
}

int vexa_read_inactive_nvm_info(vexa_hw* hw, vexa_nvm_info* info) {
    return vexa_read_nvm_bank_info(hw, VEXA_INACTIVE_FLASH_BANK, info);
}
int vexa_read_inactive_orom_info(vexa_hw* hw, vexa_orom_info* info) {
    return vexa_read_orom_bank_info(hw, VEXA_INACTIVE_FLASH_BANK, info);
}
int vexa_read_active_netlist_info(vexa_hw* hw, vexa_netlist_info* info) {
    return vexa_read_netlist_bank_info(hw, VEXA_ACTIVE_FLASH_BANK, info);
}
int vexa_read_inactive_netlist_info(vexa_hw* hw, vexa_netlist_info* info) {
    return vexa_read_netlist_bank_info(hw, VEXA_INACTIVE_FLASH_BANK, info);
}

// ---- Pointers, PFA and part number --------------------------------------------------------------

int vexa_read_sr_pointer(vexa_hw* hw, uint32_t word_offset, uint32_t* bytes) {
    uint16_t value = 0;
    const int status = vexa_read_sr_word_locked(hw, word_offset, &value);
    if (status == VEXA_SUCCESS) {
        *bytes = (value & 0x8000) ? (uint32_t)(value & 0x7FFF) * 4096u : (uint32_t)value * 2u;
    }
    return status;
}

// Walks the type-length-value list of the PFA, whose first word is its length. The returned offset
// is that of the type word, so the value starts two words later, and the length counts value words
// only. A failed read is reported as "does not exist", so callers cannot tell it from a missing
// entry.
int vexa_find_pfa_tlv(vexa_hw* hw, uint16_t* word_offset, uint16_t* length, uint16_t tlv_type) {
    if (word_offset == nullptr || length == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t pfa = 0;
    uint16_t pfa_length = 0;
    if (vexa_read_sr_word_locked(hw, VEXA_SR_PFA_PTR_WORD, &pfa) != VEXA_SUCCESS) {
        vexa_trace(hw, "Preserved Field Array pointer.\n");
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    if (vexa_read_sr_word_locked(hw, pfa, &pfa_length) != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read PFA length.\n");
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // Offsets in this area are 16-bit, so an area that would run past 0xFFFF is refused before the
    // walk.
    if ((int32_t)pfa + (int32_t)pfa_length - 1 > 0xFFFF) {
        vexa_trace(hw, "PFA starts at offset %u. PFA length of %u caused 16-bit arithmetic overflow.\n", pfa,
                   pfa_length);
        return VEXA_ERR_INVAL_SIZE;
    }
    const int32_t end = (int32_t)pfa + (int32_t)pfa_length - 1;
    // The first entry follows the length word. With a PFA length of 0 the end lies before this
    // point and the loop does not run.
    uint32_t next = (uint32_t)pfa + 1;
    while ((int32_t)next < end) {
        uint16_t type = 0;
        uint16_t tlv_length = 0;
        if (vexa_read_sr_word_locked(hw, next, &type) != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read TLV type.\n");
            return VEXA_ERR_DOES_NOT_EXIST;
        }
        if (vexa_read_sr_word_locked(hw, next + 1, &tlv_length) != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read TLV length.\n");
            return VEXA_ERR_DOES_NOT_EXIST;
        }
        if (type == tlv_type) {
            // Only the wanted entry must have a value; an empty entry of another type is stepped
            // over.
            if (tlv_length == 0) {
                return VEXA_ERR_INVAL_SIZE;
            }
            // The TLV's length word is outside input: its data must lie inside the PFA.
            if (next + 2 + tlv_length > (uint32_t)pfa + pfa_length) {
                return VEXA_ERR_INVAL_SIZE;
            }
            *word_offset = (uint16_t)next;
            *length = tlv_length;
            return VEXA_SUCCESS;
        }
        // The step covers the type and length words as well as the value, so it is at least 2 and
        // the walk always moves on: an entry at 0x101 with 3 value words is followed by one at
        // 0x106.
        const uint32_t advance = next + tlv_length + 2u;
        if (advance > 0xFFFF) {
            vexa_trace(hw,
                       "TLV of type %u and length 0x%04x caused 16-bit arithmetic overflow. The PFA starts at 0x%04x "
                       "and has length of 0x%04x\n",
                       type, tlv_length, pfa, pfa_length);
            return VEXA_ERR_INVAL_SIZE;
        }
        next = advance;
    }
    return VEXA_ERR_DOES_NOT_EXIST;
}

int vexa_read_pba_string(vexa_hw* hw, uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t tlv = 0;
    uint16_t tlv_length = 0;
    int status = vexa_find_pfa_tlv(hw, &tlv, &tlv_length, VEXA_PFA_TLV_PBA);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read PBA Block TLV.\n");
        return status;
    }
    uint16_t section = 0;
    status = vexa_read_sr_word_locked(hw, (uint32_t)tlv + 2, &section);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read PBA Section size.\n");
        return status;
    }
    // The first value word gives the section size in words, itself included. It must fit the TLV,
    // and refusing 0 keeps the section - 1 below from wrapping.
    if (section > tlv_length || section == 0) {
        vexa_trace(hw, "Invalid PBA Block TLV size.\n");
        return VEXA_ERR_INVAL_SIZE;
    }
    // Two characters per word plus the terminator: a section of 6 words holds 10 characters and
    // needs 11 bytes.
    if (size < 2u * (section - 1u) + 1u) {
        vexa_trace(hw, "Buffer too small for PBA data.\n");
        return VEXA_ERR_PARAM;
    }
    uint32_t at = 0;
    // A section of 1 has no text words, and the result is an empty string.
    for (uint32_t i = 0; i + 1 < section; ++i) {
        uint16_t word = 0;
        status = vexa_read_sr_word_locked(hw, (uint32_t)tlv + 3 + i, &word);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read PBA Block word %d.\n", (int)i);
            return status;
        }
        // Characters are packed high byte first: 0x4B31 yields "K1".
        buffer[at++] = (uint8_t)(word >> 8);
        buffer[at++] = (uint8_t)word;
    }
    buffer[at] = 0;
    return VEXA_SUCCESS;
}

// ---- NVM initialisation -------------------------------------------------------------------------

int vexa_discover_flash_size(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // One lock is held over the whole search, as the probe itself takes none.
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = _vexa_probe_flash_size(hw);
    vexa_release_nvm(hw);
    return status;
}

int vexa_init_nvm(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    // The register field is a power of two over 512 words: a field of 6 gives 32768 words, 64 KiB.
    // This comes first because every shadow-RAM read is checked against sr_words.
    hw->flash.sr_words = 512u << ((vexa_rd32(hw, VEXA_REG_NVM_STATUS) >> 5) & 0x7);
    if ((vexa_rd32(hw, VEXA_REG_NVM_ACCESS) & 0x40) == 0) {
        // The mode is recorded even though initialisation fails, so later lock calls skip the
        // lock.
        hw->flash.blank_nvm_mode = 1;
        vexa_trace(hw, "NVM init error: unsupported blank mode.\n");
        return VEXA_ERR_NVM_BLANK_MODE;
    }
    hw->flash.blank_nvm_mode = 0;
    int status = vexa_discover_flash_size(hw);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint16_t control = 0;
    status = vexa_read_sr_word_aq(hw, VEXA_SR_CONTROL_WORD, &control);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read the Shadow RAM control word\n");
        vexa_trace(hw, "Failed to determine active flash banks.\n");
        return status;
    }
    // Bits 7:6 must read 01 before the bank bits below them mean anything.
    if (((control >> 6) & 0x3) != 0x1) {
        vexa_trace(hw, "Shadow RAM control word is invalid\n");
        vexa_trace(hw, "Failed to determine active flash banks.\n");
        return VEXA_ERR_CFG;
    }
    // One bit per module picks its active bank, clear for the first and set for the second. A
    // control word of 0x68 makes bank 2 active for NVM and Option ROM and bank 1 for the netlist.
    hw->flash.nvm.active_bank = (control & 0x20) ? 2 : 1;
    hw->flash.orom.active_bank = (control & 0x08) ? 2 : 1;
    hw->flash.netlist.active_bank = (control & 0x10) ? 2 : 1;
    struct {
        uint32_t word;
        vexa_bank_module* module;
        const char* pointer_error;
        const char* size_error;
    } banks[] = {
        {VEXA_SR_NVM_PTR_WORD, &hw->flash.nvm, "Failed to read NVM bank pointer\n",
         "Failed to read NVM bank area size\n"},
        {VEXA_SR_OROM_PTR_WORD, &hw->flash.orom, "Failed to read OROM bank pointer\n",
         "Failed to read OROM bank area size\n"},
        {VEXA_SR_NETLIST_PTR_WORD, &hw->flash.netlist, "Failed to read Netlist bank pointer\n",
         "Failed to read Netlist bank area size\n"},
    };
    // A module's pointer word is followed by its size word. The loop has to finish before any bank
    // read, because start and bounds come from these two values.
    for (auto& bank : banks) {
        uint16_t pointer = 0;
        uint16_t size = 0;
        status = vexa_read_sr_word_aq(hw, bank.word, &pointer);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "%s", bank.pointer_error);
            vexa_trace(hw, "Failed to determine active flash banks.\n");
            return status;
        }
        status = vexa_read_sr_word_aq(hw, bank.word + 1, &size);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "%s", bank.size_error);
            vexa_trace(hw, "Failed to determine active flash banks.\n");
            return status;
        }
        bank.module->first_bank_offset = (pointer & 0x8000) ? (uint32_t)(pointer & 0x7FFF) * 4096u : pointer * 2u;
        // The size word counts 4096-byte sectors: 0x80 gives 524288 bytes.
        bank.module->bank_size = (uint32_t)size * 4096u;
    }
    // The NVM record is required, while a failure on the Option ROM or netlist record below is
    // only traced and initialisation still succeeds.
    status = vexa_read_nvm_bank_info(hw, VEXA_ACTIVE_FLASH_BANK, &hw->flash.nvm_info);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read NVM info.\n");
        return status;
    }
    if (vexa_read_orom_bank_info(hw, VEXA_ACTIVE_FLASH_BANK, &hw->flash.orom_info) != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read Option ROM info.\n");
    }
    if (vexa_read_netlist_bank_info(hw, VEXA_ACTIVE_FLASH_BANK, &hw->flash.netlist_info) != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read netlist info.\n");
    }
    return VEXA_SUCCESS;
}

// ---- Checksum -------------------------------------------------------------------------------------

int vexa_calc_sr_checksum(vexa_hw* hw, uint16_t* checksum) {
    if (checksum == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t vpd = 0;
    uint16_t autoload = 0;
    // Both pointer words name areas that the sum leaves out. They are taken as plain word offsets.
    int status = vexa_read_sr_word_aq(hw, VEXA_SR_VPD_PTR_WORD, &vpd);
    if (status == VEXA_SUCCESS) {
        status = vexa_read_sr_word_aq(hw, VEXA_SR_ALT_AUTOLOAD_PTR_WORD, &autoload);
    }
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint16_t* block = static_cast<uint16_t*>(vexa_heap_alloc(hw, 2u * VEXA_SR_SECTOR_WORDS));
    if (block == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    uint16_t sum = 0;
    const uint32_t total = hw->flash.sr_words;
    // The sum goes through shadow RAM one sector at a time to keep the buffer small; the final
    // block may be shorter. A failed read ends both loops.
    for (uint32_t first = 0; first < total && status == VEXA_SUCCESS; first += VEXA_SR_SECTOR_WORDS) {
        uint32_t count = total - first < VEXA_SR_SECTOR_WORDS ? total - first : VEXA_SR_SECTOR_WORDS;
        status = vexa_read_sr_buf_aq(hw, first, &count, block);
        for (uint32_t i = 0; status == VEXA_SUCCESS && i < count; ++i) {
            const uint32_t word = first + i;
            // The checksum word cannot be part of its own sum, and the two pointed-to areas are
            // left out whole.
            if (word == VEXA_SR_CHECKSUM_WORD || (word >= vpd && word < (uint32_t)vpd + VEXA_SR_POINTER_AREA_WORDS) ||
                (word >= autoload && word < (uint32_t)autoload + VEXA_SR_POINTER_AREA_WORDS)) {
                continue;
            }
            sum = (uint16_t)(sum + block[i]);
        }
    }
    vexa_heap_free(hw, block);
    // The result is what brings the 16-bit sum up to the target, modulo 65536. It is written only
    // when every block was read.
    if (status == VEXA_SUCCESS) {
        *checksum = (uint16_t)(VEXA_SR_CHECKSUM_TARGET - sum);
    }
    return status;
}

// Call this after the other shadow-RAM writes, since the sum is taken over the words as they read
// at that moment. Its write carries the last-command flag. It takes no lock itself.
int vexa_update_sr_checksum(vexa_hw* hw) {
    uint16_t checksum = 0;
    int status = vexa_calc_sr_checksum(hw, &checksum);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t bytes[2];
    vexa_put_le16(bytes, checksum);
    return vexa_write_sr_aq(hw, VEXA_SR_CHECKSUM_WORD, 1, bytes, true);
}

int vexa_validate_sr_checksum(vexa_hw* hw, uint16_t* checksum) {
    // One lock covers both the sum and the stored word, so the two belong to the same state.
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint16_t computed = 0;
    uint16_t stored = 0;
    status = vexa_calc_sr_checksum(hw, &computed);
    if (status == VEXA_SUCCESS) {
        status = vexa_read_sr_word_aq(hw, VEXA_SR_CHECKSUM_WORD, &stored);
    }
    vexa_release_nvm(hw);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The computed value is handed out on a mismatch as well, so the caller can report it.
    if (checksum != nullptr) {
        *checksum = computed;
    }
    return computed == stored ? VEXA_SUCCESS : VEXA_ERR_NVM_CHECKSUM;
}

// ---- Minimum security revisions ----------------------------------------------------------------

int vexa_get_nvm_minsrevs(vexa_hw* hw, vexa_minsrev_info* minsrevs) {
    if (minsrevs == nullptr) {
        return VEXA_ERR_PARAM;
    }
    int status = vexa_acquire_nvm(hw, VEXA_RES_READ);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t area[VEXA_MINSREV_AREA_BYTES] = {};
    status = vexa_aq_read_nvm(hw, VEXA_NVM_MODULE_MINSREV, 0, sizeof area, area, true, false);
    vexa_release_nvm(hw);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The area has the validity bits at byte 2, the NVM revision at 4 and the Option ROM revision
    // at 8.
    const uint16_t validity = vexa_le16(area + 2);
    if (validity & VEXA_MINSREV_NVM_VALID) {
        minsrevs->nvm = vexa_le32(area + 4);
        // Bits are only added to the caller's validity, so it has to be cleared beforehand. With
        // neither revision valid the call succeeds and changes nothing.
        minsrevs->validity |= VEXA_MINSREV_NVM_VALID;
    }
    if (validity & VEXA_MINSREV_OROM_VALID) {
        minsrevs->orom = vexa_le32(area + 8);
        minsrevs->validity |= VEXA_MINSREV_OROM_VALID;
    }
    return VEXA_SUCCESS;
}

int vexa_update_nvm_minsrevs(vexa_hw* hw, const vexa_minsrev_info* minsrevs) {
    if (minsrevs == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if ((minsrevs->validity & (VEXA_MINSREV_NVM_VALID | VEXA_MINSREV_OROM_VALID)) == 0) {
        vexa_trace(hw, "At least one of NVM and OROM MinSrev must be valid");
        return VEXA_ERR_PARAM;
    }
    // The write lock is held from the read through the activation, because this is a
    // read-modify-write of one shared area.
    int status = vexa_acquire_nvm(hw, VEXA_RES_WRITE);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t area[VEXA_MINSREV_AREA_BYTES] = {};
    // The current area is read first so that a revision the caller did not mark valid, and the
    // bytes around it, go back unchanged.
    status = vexa_aq_read_nvm(hw, VEXA_NVM_MODULE_MINSREV, 0, sizeof area, area, true, false);
    if (status == VEXA_SUCCESS) {
        uint16_t validity = vexa_le16(area + 2);
        if (minsrevs->validity & VEXA_MINSREV_NVM_VALID) {
            vexa_put_le32(area + 4, minsrevs->nvm);
            validity |= VEXA_MINSREV_NVM_VALID;
        }
        if (minsrevs->validity & VEXA_MINSREV_OROM_VALID) {
            vexa_put_le32(area + 8, minsrevs->orom);
            validity |= VEXA_MINSREV_OROM_VALID;
        }
        vexa_put_le16(area + 2, validity);
        status = vexa_aq_update_nvm(hw, VEXA_NVM_MODULE_MINSREV, 0, sizeof area, area, false, VEXA_NVM_MINSREV_WRITE);
    }
    if (status == VEXA_SUCCESS) {
        // The written area is activated with no flags set, and only when the write succeeded.
        status = vexa_aq_nvm_write_activate(hw, 0, nullptr);
    }
    vexa_release_nvm(hw);
    return status;
}

int vexa_nvm_sanitize(vexa_hw* hw) {
    uint8_t result = 0;
    const int status = vexa_aq_nvm_sanitize(hw, 1, &result);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The result holds two pairs of bits, each a done bit below a success bit. At least one pair
    // must be done, and no done pair may lack success: 0x3 and 0xF pass, while 0x0, 0x1 and 0x7
    // fail.
    const bool done = (result & 0x1) != 0 || (result & 0x4) != 0;
    const bool ok = done && (result & 0x3) != 0x1 && ((result >> 2) & 0x3) != 0x1;
    return ok ? VEXA_SUCCESS : VEXA_ERR_AQ_ERROR;
}

// ---- Register access --------------------------------------------------------------------------

int vexa_nvm_access_check_reg(const vexa_nvm_access_request* request) {
    const uint32_t module = request->config & 0xFF;
    const uint32_t flags = (request->config >> 8) & 0xF;
    // A register request has module 0, flags 1 and exactly four data bytes; anything else is a
    // parameter error, unlike an unlisted offset, which is out of range.
    if (module != 0 || flags != 1 || request->data_size != 4) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t offset = request->offset;
    for (uint32_t allowed : VEXA_NVM_ACCESS_REGS) {
        if (offset == allowed) {
            return VEXA_SUCCESS;
        }
    }
    // Inside the two windows an offset must be 4-byte aligned: VEXA_CSR_DESC + 60 is the last one
    // accepted here, while + 62 and + 64 are not.
    if (offset >= VEXA_CSR_DESC && offset < VEXA_CSR_DESC + 4 * VEXA_NVM_ACCESS_CSR_DESC_DWORDS && offset % 4 == 0) {
        return VEXA_SUCCESS;
    }
    if (offset >= VEXA_CSR_DATA && offset < VEXA_CSR_DATA + 4 * VEXA_NVM_ACCESS_CSR_DATA_DWORDS && offset % 4 == 0) {
        return VEXA_SUCCESS;
    }
    return VEXA_ERR_OUT_OF_RANGE;
}

int vexa_nvm_access_features(const vexa_nvm_access_request* request, uint8_t* data) {
    if (request->data_size < VEXA_NVM_ACCESS_FEATURES_SIZE) {
        return VEXA_ERR_NO_MEMORY;
    }
    // The whole of data_size is cleared, not just the 16 bytes of the record, so data must really
    // be that long.
    memset(data, 0, request->data_size);
    data[0] = 0x00;
    data[1] = 0x05;
    vexa_put_le16(data + 2, (uint16_t)VEXA_NVM_ACCESS_FEATURES_SIZE);
    vexa_put_le32(data + 4, VEXA_NVM_ACCESS_FEATURE_REGS);
    return VEXA_SUCCESS;
}

int vexa_nvm_access_read(vexa_hw* hw, const vexa_nvm_access_request* request, uint8_t* data) {
    const int status = vexa_nvm_access_check_reg(request);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The check has fixed the size at four bytes, which is what data must hold.
    memset(data, 0, 4);
    vexa_trace(hw, "NVM access: reading register %08x\n", request->offset);
    vexa_put_le32(data, vexa_rd32(hw, request->offset));
    return VEXA_SUCCESS;
}

int vexa_nvm_access_write(vexa_hw* hw, const vexa_nvm_access_request* request, const uint8_t* data) {
    const int status = vexa_nvm_access_check_reg(request);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // These two registers pass the common check because they may be read; writes to them are
    // refused here.
    if (request->offset == VEXA_CSR_ENABLE || request->offset == VEXA_REG_RESET_STATE) {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    const uint32_t value = vexa_le32(data);
    vexa_trace(hw, "NVM access: writing register %08x with value %08x\n", request->offset, value);
    vexa_wr32(hw, request->offset, value);
    return VEXA_SUCCESS;
}

int vexa_handle_nvm_access(vexa_hw* hw, const vexa_nvm_access_request* request, uint8_t* data) {
    if (request == nullptr || data == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // The request word holds the module in bits 7:0, flags in 11:8, zeros in 15:12 and the device
    // id in 31:16. For device 0x1234 a register request is 0x12340100 and the feature query is
    // 0x12340F0E.
    if (((request->config >> 12) & 0xF) != 0 || (request->config >> 16) != hw->device_id) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t module = request->config & 0xFF;
    const uint32_t flags = (request->config >> 8) & 0xF;
    switch (request->command) {
    case VEXA_NVM_ACCESS_READ:
        // Only the exact combination is a feature query. The same module with another offset goes
        // on to the register read, whose check refuses any module other than 0.
        if (module == VEXA_NVM_ACCESS_FEATURE_MODULE && flags == VEXA_NVM_ACCESS_FEATURE_FLAGS &&
            request->offset == 0) {
            return vexa_nvm_access_features(request, data);
        }
        return vexa_nvm_access_read(hw, request, data);
    case VEXA_NVM_ACCESS_WRITE: return vexa_nvm_access_write(hw, request, data);
    default: return VEXA_ERR_PARAM;
    }
}
