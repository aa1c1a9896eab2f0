// gqab and gqac: the installer and NVM initialiser, the hardware semaphore with its one
// forced clear, the SW/FW synchronisation on it, the chunked shadow-RAM read and write, the
// checksum and the commit to flash, the iNVM word map of the flash-less parts, the LED
// default, the configuration-done wait, the hardware initialisation and the PLL workaround.
#include "gemlo_gqab.h"

#include "gemlo_gqm.h"
#include "gemlo_invm.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

// The pause between two polls of the semaphore register. The number of polls comes from the
// caller, so the total wait is their product.
constexpr uint32_t kSemaphoreDelayUs = 50;
constexpr uint32_t kSrwrDelayUs = 5;
constexpr uint32_t kFluDoneDelayUs = 5;

// Fixed values of the NVM words the flash-less parts map when the iNVM has none.
struct GemloInvmDefault {
    // The NVM word address, compared with the requested one. The value beside it is used only if
    // the iNVM holds no record for that word.
    uint16_t word;
    uint16_t value;
};
constexpr GemloInvmDefault kInvmDefaults[] = {
    {0x0004, 0xFFFF}, {0x000F, 0x7243}, {0x0013, 0x00C1}, {0x001C, 0x0184}, {0x001F, 0x200C},
};
// These four words are answered from the ids already stored in the hw structure and are not looked
// up in the iNVM.
constexpr uint16_t kNvmSubsystemDevice = 0x000B;
constexpr uint16_t kNvmSubsystemVendor = 0x000C;
constexpr uint16_t kNvmDeviceId = 0x000D;
constexpr uint16_t kNvmVendorId = 0x000E;
// Words 0 to 2, two address bytes in each. They have no default, so a missing record fails the
// read.
constexpr uint16_t kNvmMacWords = 3;

// The LED words used when the NVM gives no usable one; the medium picks between them.
constexpr uint16_t kLedDefaultSerdes = 0x0118;
constexpr uint16_t kLedDefault = 0x0819;

// The PLL workaround.
constexpr uint32_t kPllRounds = 5;
constexpr uint32_t kPhyPageSelect = 22;
constexpr uint16_t kPhyPllPage = 0xFC;
constexpr uint32_t kPhyPllFrequency = 14;
// Compared with the low byte of the PLL register: this value means that the PLL did not take its
// configuration.
constexpr uint16_t kPllUnconfigured = 0xFF;
constexpr uint32_t kCtrlExtPllBits = 0x00140000;  // bits 18 and 20
constexpr uint32_t kAutoloadIntegrity = 0x0010;
constexpr uint32_t kAutoloadLow = 0xA0;
constexpr uint32_t kPciPmControl = 0x44;
// The power state field of the PCI power management register: both bits set is D3, both clear is
// D0.
constexpr uint16_t kPciPmStateMask = 0x0003;

// Passed as a table because the polling function prints any number of such lines. Each must have
// exactly one %s, which receives the caller's name.
const char* const kSemaphoreStuck[] = {"%s: Driver can't access device - SMBI bit is set.\n"};

// Returns at the first poll that finds SMBI clear. With zero polls it returns false without
// reading the register.
bool _gemlo_smbi_free_within(gemlo_hw* hw, uint32_t polls) {
    for (uint32_t i = 0; i < polls; i++) {
        if ((gemlo_read_reg(hw, GEMLO_SWSM) & GEMLO_SWSM_SMBI) == 0) {
            return true;
        }
        gemlo_delay_us(kSemaphoreDelayUs);
    }
    return false;
}

// The array is taken by reference, so its length is fixed by the type and a shorter buffer does
// not compile. The status is always success, which is why callers discard it.
int32_t _gemlo_read_invm_dwords(gemlo_hw* hw, uint32_t (&dwords)[GEMLO_INVM_DWORDS]) {
    for (uint32_t i = 0; i < GEMLO_INVM_DWORDS; i++) {
        dwords[i] = gemlo_read_reg(hw, GEMLO_INVM_DATA + 4 * i);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Stands in for both checksum operations on parts without flash, so callers can use them without
// checking the NVM type.
int32_t _gemlo_null_nvm_update(gemlo_hw*) { return GEMLO_STATUS_SUCCESS; }

}  // namespace

// The gqm installer runs first and the NVM entry is replaced after it; in the other order the gqm
// function would overwrite this one.
void gemlo_init_function_pointers_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqab");
    gemlo_init_function_pointers_gqm(hw);
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqab;
}

// Starts from the gqm parameters and replaces the operations that differ. The gqm status is
// returned last, so the replacements are in place even if it reports an error.
int32_t gemlo_init_nvm_params_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqab");
    const int32_t status = gemlo_init_nvm_params_gqm(hw);
    gemlo_nvm_ops& ops = hw->nvm.ops;
    ops.acquire = gemlo_acquire_nvm_gqab;
    ops.release = gemlo_release_nvm_gqab;
    ops.valid_led_default = gemlo_valid_led_default_gqab;
    // The choice is made once, here. With flash, access goes through the shadow RAM; without it,
    // reads come from the iNVM map, writes are refused and the checksum operations do nothing.
    if (gemlo_get_flash_presence_gqab(hw)) {
        hw->nvm.type = GEMLO_NVM_FLASH_HW;
        ops.read = gemlo_read_nvm_srrd_gqab;
        ops.write = gemlo_write_nvm_srwr_gqab;
        ops.validate = gemlo_validate_nvm_checksum_gqab;
        ops.update = gemlo_update_nvm_checksum_gqab;
    } else {
        hw->nvm.type = GEMLO_NVM_INVM;
        ops.read = gemlo_read_invm_gqab;
        ops.write = gemlo_write_nvm_invm_gqab;
        ops.validate = _gemlo_null_nvm_update;
        ops.update = _gemlo_null_nvm_update;
    }
    return status;
}

// Reads the register at each call and keeps no result. Both the choice of NVM operations and the
// PLL workaround depend on it.
bool gemlo_get_flash_presence_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_flash_presence_gqab");
    return (gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_FLASH_DETECTED_GQAB) != 0;
}

// Takes the semaphore in two stages, first waiting for SMBI to be free and then claiming SWESMBI.
// clear_once points to a flag that permits one forced release; it is used up here, so a second
// stuck semaphore fails at once after its polls. On success the caller holds the semaphore and
// must give it back.
int32_t gemlo_get_hw_semaphore_polled(gemlo_hw* hw, uint32_t polls, uint8_t* clear_once, const char* const* stuck_lines,
                                      uint32_t stuck_count, const char* caller) {
    if (!_gemlo_smbi_free_within(hw, polls)) {
        // Another agent's SMBI that never clears: forced free once per MAC set-up.
        bool freed = false;
        if (*clear_once != 0) {
            *clear_once = 0;
            // The forced release is followed by a full new round of polling, as another agent may
            // take the semaphore in between.
            gemlo_put_hw_semaphore_generic(hw);
            freed = _gemlo_smbi_free_within(hw, polls);
        }
        if (!freed) {
            for (uint32_t i = 0; i < stuck_count; i++) {
                gemlo_debug(stuck_lines[i], caller);
            }
            return GEMLO_STATUS_NVM_ERROR;
        }
    }
    for (uint32_t i = 0; i < polls; i++) {
        const uint32_t swsm = gemlo_read_reg(hw, GEMLO_SWSM);
        // Setting the bit is only a request. It is granted if the bit reads back as set, hence the
        // second read just below.
        gemlo_write_reg(hw, GEMLO_SWSM, swsm | GEMLO_SWSM_SWESMBI);
        if ((gemlo_read_reg(hw, GEMLO_SWSM) & GEMLO_SWSM_SWESMBI) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(kSemaphoreDelayUs);
    }
    // Gives up the first stage as well, so that a failed attempt does not leave other agents
    // locked out.
    gemlo_put_hw_semaphore_generic(hw);
    gemlo_debug("%s: Driver can't access the NVM\n", caller);
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_get_hw_semaphore_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_hw_semaphore_gqab");
    // One more poll than there are NVM words, so there is at least one even if word_size is zero.
    // With 64 words that is 65 polls, or 3250 microseconds, for each waiting loop.
    return gemlo_get_hw_semaphore_polled(hw, (uint32_t)hw->nvm.word_size + 1, &hw->dev_spec.gqm.clear_semaphore_once,
                                         kSemaphoreStuck, 1, "gemlo_get_hw_semaphore_gqab");
}

int32_t gemlo_acquire_swfw_sync_gqab(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_acquire_swfw_sync_gqab");
    // The shared routine does the work. What is specific to this generation is the semaphore
    // function passed in, and the release below must use the same one.
    return gemlo_acquire_swfw_sync_tries(hw, mask, GEMLO_SWFW_ACQUIRE_ATTEMPTS, "gemlo_acquire_swfw_sync_gqab",
                                         gemlo_get_hw_semaphore_gqab);
}

// The release retries the semaphore a bounded number of times and says when it gave up.
void gemlo_release_swfw_sync_gqab(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_release_swfw_sync_gqab");
    (void)gemlo_release_swfw_sync_bounded(hw, mask, "gemlo_release_swfw_sync_gqab", gemlo_get_hw_semaphore_gqab);
}

// Installed as the NVM acquire operation. Code that holds this lock must use the bare register
// transfers, because the installed flash read and write take it themselves.
int32_t gemlo_acquire_nvm_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_nvm_gqab");
    return gemlo_acquire_swfw_sync_gqab(hw, GEMLO_SWFW_NVM_SM);
}

void gemlo_release_nvm_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_nvm_gqab");
    gemlo_release_swfw_sync_gqab(hw, GEMLO_SWFW_NVM_SM);
}

// Splits a long transfer into chunks and takes the NVM lock afresh for each, so other agents can
// get in between; a request longer than one chunk is therefore not atomic. The transfer function
// must not take the lock itself. With a chunk of 512, for example, 1200 words would go as 512, 512
// and 176. Zero words return success without touching the lock.
int32_t gemlo_chunked_nvm_access(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data,
                                 int32_t (*transfer)(gemlo_hw*, uint16_t, uint16_t, uint16_t*)) {
    int32_t status = GEMLO_STATUS_SUCCESS;
    for (uint32_t done = 0; done < words; done += GEMLO_SR_CHUNK_WORDS) {
        const uint32_t left = words - done;
        const uint16_t count = (uint16_t)(left > GEMLO_SR_CHUNK_WORDS ? GEMLO_SR_CHUNK_WORDS : left);
        // Whatever error the acquire gives, the caller sees the one busy code. Chunks already
        // moved stay moved.
        if (hw->nvm.ops.acquire(hw) != GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_I2C_SYNC_BUSY;  // 13: the NVM lock was not granted
        }
        status = transfer(hw, (uint16_t)(offset + done), count, data + done);
        // Released before the status is examined, so a failed transfer does not keep the lock.
        hw->nvm.ops.release(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            break;
        }
    }
    return status;
}

int32_t gemlo_read_nvm_srrd_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_srrd_gqab");
    return gemlo_chunked_nvm_access(hw, offset, words, data, gemlo_read_nvm_eerd);
}

// Changes the shadow RAM only. The words reach the flash when gemlo_update_nvm_checksum_gqab runs
// afterwards.
int32_t gemlo_write_nvm_srwr_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_srwr_gqab");
    return gemlo_chunked_nvm_access(hw, offset, words, data, gemlo_write_nvm_srwr);
}

// Writes words one at a time and waits for each to finish. It takes no lock: the caller must hold
// the NVM lock, as the chunked writer and the checksum writer do.
int32_t gemlo_write_nvm_srwr(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_srwr");
    // The offset is tested first, so the subtraction cannot go below zero, and no sum of offset
    // and length is formed that could overflow. With 64 words, offset 60 accepts 4 words and
    // rejects 5.
    if (data == nullptr || offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset || words == 0) {
        gemlo_debug("%s: nvm parameter(s) out of bounds\n", "gemlo_write_nvm_srwr");
        return GEMLO_STATUS_NVM_ERROR;
    }
    for (uint32_t i = 0; i < words; i++) {
        // Address, data and start bit travel in a single register write, so the hardware never
        // sees a half-formed request.
        const uint32_t request = ((uint32_t)(offset + i) << GEMLO_NVM_RW_ADDR_SHIFT) |
                                 ((uint32_t)data[i] << GEMLO_NVM_RW_DATA_SHIFT) | GEMLO_NVM_RW_START;
        gemlo_write_reg(hw, GEMLO_SRWR, request);
        bool done = false;
        for (uint32_t poll = 0; poll < GEMLO_SRWR_ATTEMPTS; poll++) {
            if ((gemlo_read_reg(hw, GEMLO_SRWR) & GEMLO_NVM_RW_DONE) != 0) {
                done = true;
                break;
            }
            gemlo_delay_us(kSrwrDelayUs);
        }
        if (!done) {
            gemlo_debug("%s: Shadow RAM write EEWR timed out\n", "gemlo_write_nvm_srwr");
            // A timeout ends the request, and the words written before it remain in the shadow
            // RAM.
            return GEMLO_STATUS_NVM_ERROR;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

namespace {
// Searches records that were already read, so several lookups can share one pass over the
// registers. It logs under the name of the public single-word function.
int32_t _gemlo_invm_word(const uint32_t (&dwords)[GEMLO_INVM_DWORDS], uint8_t address, uint16_t* data) {
    if (gemlo_invm_find_word(dwords, address, data) == GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Read INVM Word 0x%02x = %x", "gemlo_read_invm_word_gqab", address, *data);
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_debug("%s: Requested word 0x%02x not found in OTP\n", "gemlo_read_invm_word_gqab", address);
    return GEMLO_STATUS_INVM_NOT_FOUND;
}
}  // namespace

// Reads the whole iNVM to find one word; gemlo_read_invm_gqab avoids repeating that for longer
// requests.
int32_t gemlo_read_invm_word_gqab(gemlo_hw* hw, uint8_t address, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_invm_word_gqab");
    uint32_t dwords[GEMLO_INVM_DWORDS];
    (void)_gemlo_read_invm_dwords(hw, dwords);
    return _gemlo_invm_word(dwords, address, data);
}

// The records are read once for the whole request.
int32_t gemlo_read_invm_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_invm_gqab");
    uint32_t dwords[GEMLO_INVM_DWORDS];
    (void)_gemlo_read_invm_dwords(hw, dwords);
    // Each word is tried against three sources in turn: the address words, the table of defaults,
    // then the stored ids. Reading 3 words from offset 2 takes word 2 from its record, gives
    // 0xFFFF for the unmapped word 3, and takes word 4 from its record or else from the table.
    for (uint32_t i = 0; i < words; i++) {
        const uint32_t word = (uint32_t)offset + i;
        uint16_t* out = &data[i];
        if (word < kNvmMacWords) {
            // A missing address word ends the whole request, because there is no sensible
            // substitute for it. Output slots before it are already filled.
            if (_gemlo_invm_word(dwords, (uint8_t)word, out) != GEMLO_STATUS_SUCCESS) {
                gemlo_debug("%s: MAC Addr not found in iNVM\n", "gemlo_read_invm_gqab");
                return GEMLO_STATUS_INVM_NOT_FOUND;
            }
            continue;
        }
        bool mapped = false;
        for (const GemloInvmDefault& d : kInvmDefaults) {
            if (d.word == word) {
                // The table holds no word above 0x1F, so the cast to eight bits loses nothing.
                if (_gemlo_invm_word(dwords, (uint8_t)word, out) != GEMLO_STATUS_SUCCESS) {
                    *out = d.value;
                }
                mapped = true;
            }
        }
        if (mapped) {
            continue;
        }
        switch (word) {
        case kNvmSubsystemDevice: *out = hw->subsystem_device_id; break;
        case kNvmSubsystemVendor: *out = hw->subsystem_vendor_id; break;
        case kNvmDeviceId: *out = hw->device_id; break;
        case kNvmVendorId: *out = hw->vendor_id; break;
        // An unmapped word is not an error: the caller gets 0xFFFF, the look of an unprogrammed
        // word, and the request carries on.
        default:
            gemlo_debug("%s: NVM word 0x%02x is not mapped.\n", "gemlo_read_invm_gqab", word);
            *out = 0xFFFF;
            break;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

// Fills the write slot for parts without flash. The parameters are unnamed because nothing is
// written, and the distinct status tells the caller so.
int32_t gemlo_write_nvm_invm_gqab(gemlo_hw*, uint16_t, uint16_t, uint16_t*) {
    gemlo_trace_entry("gemlo_write_nvm_invm_gqab");
    gemlo_debug("%s: The NVM is one-time programmable; no word written.\n", "gemlo_write_nvm_invm_gqab");
    return GEMLO_STATUS_NVM_NOT_WRITABLE;
}

int32_t gemlo_read_invm_version(gemlo_hw* hw, gemlo_nvm_version_info* info) {
    gemlo_trace_entry("gemlo_read_invm_version");
    uint32_t dwords[GEMLO_INVM_DWORDS];
    (void)_gemlo_read_invm_dwords(hw, dwords);
    // Seeded with the caller's present values, so any field the decoder leaves alone comes back
    // unchanged.
    gemlo_invm_version version = {info->invm_major, info->invm_minor, info->invm_image_type};
    const int32_t status = gemlo_invm_decode_version(dwords, &version);
    info->invm_major = version.major;
    info->invm_minor = version.minor;
    info->invm_image_type = version.image_type;
    return status;
}

// Holds the NVM lock over the whole check, so the words summed cannot change under it through
// another holder of that lock.
int32_t gemlo_validate_nvm_checksum_eerd(gemlo_hw* hw) {
    if (hw->nvm.ops.acquire(hw) != GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_I2C_SYNC_BUSY;
    }
    // Under the lock already held: the bare EERD read for the duration.
    int32_t (*const read)(gemlo_hw*, uint16_t, uint16_t, uint16_t*) = hw->nvm.ops.read;
    // The installed read takes the NVM lock for each chunk and would ask for it again while it is
    // held here.
    hw->nvm.ops.read = gemlo_read_nvm_eerd;
    const int32_t status = gemlo_validate_nvm_checksum_generic(hw);
    // Put back before the lock is released and whatever the result, or later reads would run
    // without the lock.
    hw->nvm.ops.read = read;
    hw->nvm.ops.release(hw);
    return status;
}

// Recomputes the checksum and stores it in the shadow RAM; the flash commit is left to the caller.
// The name is used only for log lines.
int32_t gemlo_write_nvm_checksum_srwr(gemlo_hw* hw, const char* name) {
    uint16_t word = 0;
    // A trial read: if the NVM cannot be read at all, the function ends before it asks for the
    // lock.
    int32_t status = gemlo_read_nvm_eerd(hw, 0, 1, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: EEPROM read failed\n", name);
        return status;
    }
    if (hw->nvm.ops.acquire(hw) != GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_I2C_SYNC_BUSY;
    }
    uint16_t sum = 0;
    // The checksum word itself is left out of the sum, since it is the one being replaced.
    for (uint16_t i = 0; i < GEMLO_NVM_CHECKSUM_REG; i++) {
        status = gemlo_read_nvm_eerd(hw, i, 1, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            hw->nvm.ops.release(hw);
            gemlo_debug("%s: NVM Read Error while updating checksum.\n", name);
            return status;
        }
        sum = (uint16_t)(sum + word);
    }
    // Chosen so that all words together add up to GEMLO_NVM_SUM, modulo 65536. If that target were
    // 0xBABA and the words summed to 0xC000, the checksum would be 0xFABA.
    uint16_t checksum = (uint16_t)(GEMLO_NVM_SUM - sum);
    // The bare write is used because the lock is already held.
    status = gemlo_write_nvm_srwr(hw, GEMLO_NVM_CHECKSUM_REG, 1, &checksum);
    hw->nvm.ops.release(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Write Error while updating checksum.\n", name);
    }
    return status;
}

int32_t gemlo_validate_nvm_checksum_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_gqab");
    return gemlo_validate_nvm_checksum_eerd(hw);
}

int32_t gemlo_update_nvm_checksum_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqab");
    // The checksum must be in the shadow RAM before the commit, and the commit is skipped if
    // writing it failed.
    const int32_t status = gemlo_write_nvm_checksum_srwr(hw, "gemlo_update_nvm_checksum_gqab");
    return status != GEMLO_STATUS_SUCCESS ? status : gemlo_update_flash_gqab(hw);
}

int32_t gemlo_pool_flash_update_done_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_pool_flash_update_done_gqab");
    for (uint32_t i = 0; i < GEMLO_FLUDONE_ATTEMPTS_GQAB; i++) {
        if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_FLUDONE_GQAB) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(kFluDoneDelayUs);
    }
    return GEMLO_STATUS_NVM_ERROR;
}

// Commits the shadow RAM to flash and confirms that it took effect. The wait function is a
// parameter, so the same sequence serves callers that poll for completion differently.
int32_t gemlo_commit_shadow_ram(gemlo_hw* hw, int32_t (*wait_done)(gemlo_hw*), const char* caller) {
    // An earlier commit must have ended before a new one is started.
    if (wait_done(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Flash update time out\n", caller);
        return GEMLO_STATUS_NVM_ERROR;
    }
    // A commit writes the sector that is not valid and then makes it the valid one: a commit
    // that ends with the same valid sector did not reach the flash (a failed write, a firmware
    // that did not take it), although its done bit says it ended.
    const uint32_t before = gemlo_read_reg(hw, GEMLO_EECD);
    gemlo_write_reg(hw, GEMLO_EECD, before | GEMLO_EECD_FLUPD_GQAB);
    if (wait_done(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Flash update time out\n", caller);
        return GEMLO_STATUS_NVM_ERROR;
    }
    // The exclusive-or leaves the sector bit set only if it changed: 1 before and 0 after passes,
    // as does 0 then 1, while equal values fail.
    if (((gemlo_read_reg(hw, GEMLO_EECD) ^ before) & GEMLO_EECD_SEC1VAL_GQAB) == 0) {
        gemlo_debug("%s: Flash update ended without a new valid sector\n", caller);
        return GEMLO_STATUS_NVM_ERROR;
    }
    gemlo_debug("%s: Flash update complete\n", caller);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_update_flash_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_flash_gqab");
    return gemlo_commit_shadow_ram(hw, gemlo_pool_flash_update_done_gqab, "gemlo_update_flash_gqab");
}

// Always returns success: a failed read, 0x0000 and 0xFFFF all lead to the default for the medium,
// so the caller always has a word to use.
int32_t gemlo_valid_led_default_gqab(gemlo_hw* hw, uint16_t* data) {
    gemlo_trace_entry("gemlo_valid_led_default_gqab");
    const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_LED_WORD, 1, data);
    if (status == GEMLO_STATUS_SUCCESS && *data != 0x0000 && *data != 0xFFFF) {
        return GEMLO_STATUS_SUCCESS;
    }
    *data = hw->phy.media_type == GEMLO_MEDIA_SERDES ? kLedDefaultSerdes : kLedDefault;
    return GEMLO_STATUS_SUCCESS;
}

// Polls once per millisecond. Running out of polls is logged but still returns success, so a
// configuration cycle that never completes does not stop the initialisation.
int32_t gemlo_get_cfg_done_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cfg_done_gqab");
    for (uint32_t i = 0; i < GEMLO_CFG_DONE_POLLS; i++) {
        if ((gemlo_read_reg(hw, GEMLO_EEMNGCTL) & GEMLO_NVM_DONE_PORT_0) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: MNG configuration cycle has not completed.\n", "gemlo_get_cfg_done_gqab");
    return GEMLO_STATUS_SUCCESS;
}

// Runs the steps peculiar to these parts and hands over to the base initialisation. A failed PLL
// workaround ends it early, whereas a failed LED set-up is only logged.
int32_t gemlo_init_hw_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqab");
    if (hw->mac.type >= GEMLO_MAC_GQAB && !gemlo_get_flash_presence_gqab(hw)) {
        const int32_t status = gemlo_pll_workaround_gqab(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    // Installed before the base initialisation, so a wait for configuration made from there uses
    // this version.
    hw->phy.ops.get_cfg_done = gemlo_get_cfg_done_gqab;
    if (hw->mac.ops.id_led_init != nullptr && hw->mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", "gemlo_init_hw_gqab");
    }
    return gemlo_init_hw_base(hw);
}

// Checks whether the PHY's PLL has its configuration and, if not, resets the PHY and forces a new
// load by cycling the power state, up to five times. The PHY lock is held throughout and the MDIO
// configuration is restored on both outcomes.
int32_t gemlo_pll_workaround_gqab(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_pll_workaround_gqab");
    // A missing acquire operation counts as success; the release at the end has a matching null
    // test.
    int32_t status = hw->phy.ops.acquire != nullptr ? hw->phy.ops.acquire(hw) : GEMLO_STATUS_SUCCESS;
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Saved because the loop writes zero to the register and must put this value back in each
    // round.
    const uint32_t wuc = gemlo_read_reg(hw, GEMLO_WUC);
    const uint32_t mdicnfg = gemlo_read_reg(hw, GEMLO_MDICNFG);
    gemlo_write_reg(hw, GEMLO_MDICNFG, mdicnfg & ~GEMLO_MDICNFG_EXT_MDIO);

    uint16_t word = 0;
    if (gemlo_read_invm_word_gqab(hw, (uint8_t)GEMLO_INVM_AUTOLOAD_WORD, &word) != GEMLO_STATUS_SUCCESS) {
        word = GEMLO_INVM_AUTOLOAD_DEFAULT;
    }
    // The autoload word goes in the upper half with bit 4 set. A word of 0x2020 becomes 0x2030 and
    // gives 0x203000A0.
    const uint32_t override_value = (((uint32_t)word | kAutoloadIntegrity) << 16) | kAutoloadLow;

    // Failure is assumed until a round finds the PLL configured, so using up all rounds returns
    // this error.
    status = GEMLO_STATUS_PHY_ERROR;
    for (uint32_t round = 0; round < kPllRounds; round++) {
        uint16_t value = 0;
        (void)gemlo_write_phy_reg_mdic(hw, kPhyPageSelect, kPhyPllPage);
        gemlo_delay_us(20);
        (void)gemlo_read_phy_reg_mdic(hw, kPhyPllFrequency, &value);
        gemlo_delay_us(20);
        (void)gemlo_write_phy_reg_mdic(hw, kPhyPageSelect, 0);
        // Only the low byte counts: 0x12FF is unconfigured, 0x1234 is configured. The test comes
        // before the reset steps, so a PLL that is already configured costs a single round and no
        // reset.
        if ((value & 0xFF) != kPllUnconfigured) {
            status = GEMLO_STATUS_SUCCESS;
            break;
        }
        // Reset the PHY and put the function through D3 with the PLL forced to load again.
        gemlo_write_reg(hw, GEMLO_CTRL, gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_PHY_RST);
        gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) | kCtrlExtPllBits);
        gemlo_write_reg(hw, GEMLO_WUC, 0);
        // Must be in place before the power cycle below, as the return from D3 is what makes the
        // part load again.
        gemlo_write_reg(hw, GEMLO_AUTOLOAD_OVERRIDE, override_value);
        uint16_t pm = 0;
        gemlo_read_pci_config_word(hw, kPciPmControl, &pm);
        // Only the two state bits change. A register value of 0x2008 is written as 0x200B for D3
        // and as 0x2008 again for D0.
        uint16_t d3 = (uint16_t)(pm | kPciPmStateMask);
        gemlo_write_pci_config_word(hw, kPciPmControl, &d3);
        gemlo_delay_ms(1);
        uint16_t d0 = (uint16_t)(pm & ~kPciPmStateMask);
        gemlo_write_pci_config_word(hw, kPciPmControl, &d0);
        // Takes the forced bit out again: the same word of 0x2020 now gives 0x202000A0.
        gemlo_write_reg(hw, GEMLO_AUTOLOAD_OVERRIDE, ((uint32_t)word << 16) | kAutoloadLow);
        gemlo_write_reg(hw, GEMLO_WUC, wuc);
    }
    // Reached from success and from failure alike, so the MDIO routing changed at the start does
    // not outlast the function.
    gemlo_write_reg(hw, GEMLO_MDICNFG, mdicnfg);
    if (hw->phy.ops.release != nullptr) {
        hw->phy.ops.release(hw);
    }
    return status;
}
