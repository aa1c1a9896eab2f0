// NVM access of the 40-gigabit adapter: NVM set-up, the firmware's NVM resource, shadow-RAM
// word and buffer reads on both paths (the SRCTL registers and admin command 0x0701), range
// writes, the software checksum, the part-number string and the NVM admin commands.
#pragma once

#include <cstdint>

#include "selk_type.h"

// Shadow RAM words read here.
constexpr uint16_t SELK_SR_PBA_FLAGS = 0x15;  // 0xFAFA when the part-number block is present
constexpr uint16_t SELK_SR_PBA_BLOCK_PTR = 0x16;
constexpr uint16_t SELK_SR_BOOT_CONFIG_PTR = 0x17;
constexpr uint16_t SELK_SR_NVM_VERSION = 0x18;
constexpr uint16_t SELK_SR_ETRACK_LO = 0x2D;
constexpr uint16_t SELK_SR_ETRACK_HI = 0x2E;
constexpr uint16_t SELK_SR_OEM_VERSION_HI = 0x83;  // from the boot-configuration pointer
constexpr uint16_t SELK_SR_OEM_VERSION_LO = 0x84;
constexpr uint16_t SELK_PBA_FLAG_PRESENT = 0xFAFA;
constexpr uint32_t SELK_SR_SECTOR_WORDS = 2048;  // 4 KB: no admin read crosses or exceeds it

// The NVM resource.
constexpr uint16_t SELK_NVM_RESOURCE_ID = 1;
constexpr uint32_t SELK_NVM_RESOURCE_NUMBER = 0;
constexpr uint16_t SELK_RESOURCE_READ = 1;
constexpr uint16_t SELK_RESOURCE_WRITE = 2;
constexpr uint32_t SELK_NVM_ACQUIRE_STEP_MS = 10;
constexpr uint64_t SELK_NVM_ACQUIRE_LIMIT_US = 18000000;  // 18 s

// SRCTL polls.
constexpr uint32_t SELK_SRCTL_POLLS = 100000;
constexpr uint32_t SELK_SRCTL_POLL_US = 5;

constexpr uint16_t SELK_AQC_NVM_READ = 0x0701;
constexpr uint16_t SELK_AQC_NVM_ERASE = 0x0702;
constexpr uint16_t SELK_AQC_NVM_UPDATE = 0x0703;
constexpr uint16_t SELK_AQC_NVM_CONFIG_READ = 0x0704;
constexpr uint16_t SELK_AQC_NVM_CONFIG_WRITE = 0x0705;
constexpr uint16_t SELK_AQC_NVM_UPDATE_IN_PROCESS = 0x0706;
constexpr uint16_t SELK_AQC_NVM_UPDATE_MIN_SREV = 0x0707;
constexpr uint16_t SELK_AQC_OEM_POST_UPDATE = 0x0720;
constexpr uint8_t SELK_NVM_LAST_COMMAND = 0x01;  // byte 16 bit 0
// Byte 16 of an update on MAC type 3: the preservation selectors 1 and 2.
constexpr uint8_t SELK_NVM_PRESERVE_SELECTOR_1 = 0x06;
constexpr uint8_t SELK_NVM_PRESERVE_SELECTOR_2 = 0x02;
constexpr uint8_t SELK_NVM_REARRANGE_MASK = 0x60;  // 0x20 to flat, 0x40 to structured
// Flags of the NVM configuration read: bit 0 the first element, bit 1 immediate fields.
constexpr uint16_t SELK_NVM_CONFIG_FIRST = 0x1;
constexpr uint16_t SELK_NVM_CONFIG_IMMEDIATE = 0x2;
constexpr uint16_t SELK_FW_RC_NOT_IMPLEMENTED = 3;  // the OEM post-update answer of older firmware
constexpr uint16_t SELK_FW_RC_PERMISSION = 1;       // a write to a read-only word
constexpr uint32_t SELK_NVM_MAX_BYTE_OFFSET = 0xFFFFFF;

selk_status selk_init_nvm(selk_hw* hw);

// 0x0008: timeout_out (optional) receives the hold time granted, or the owner's remaining
// time when the firmware answers 12 (busy, -63); an answer of 10 gives -67.
selk_status selk_aq_request_resource(selk_hw* hw, uint16_t resource, uint16_t access, uint32_t number,
                                     uint64_t* timeout_out, selk_asq_cmd_details* details);
selk_status selk_aq_release_resource(selk_hw* hw, uint16_t resource, uint32_t number, selk_asq_cmd_details* details);
selk_status selk_acquire_nvm(selk_hw* hw, uint16_t access);
// The same without the second request after a refusal, waiting at most wait_ms of device time
// for another owner.
selk_status selk_acquire_nvm_ex(selk_hw* hw, uint16_t access, uint32_t wait_ms);
void selk_release_nvm(selk_hw* hw);

// One word by the SRCTL registers, by admin command, or by the path capability bit 0 selects
// (no resource taken).
selk_status selk_read_nvm_word_srctl(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status selk_read_nvm_word_aq(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status __selk_read_nvm_word(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status selk_read_nvm_word(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status selk_read_nvm_word_nolock(selk_hw* hw, uint16_t offset, uint16_t* word);
// One admin read with range and sector checks (-1).
selk_status selk_read_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, void* data,
                             bool last_command);
// 0x0701: byte offset above 0xFFFFFF: -5.
selk_status selk_aq_read_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                             void* data, bool last_command, selk_asq_cmd_details* details);

// Buffer reads: `words` gives the count and receives the number actually read. The SRCTL path
// reads word by word; the admin path in chunks that end on sector boundaries, the chunk that
// completes the count carrying the last-command flag. The double-underscore form takes no
// resource; `selk_read_nvm_buffer` takes it for reading on the admin path.
selk_status selk_read_nvm_buffer_srctl(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data);
selk_status selk_read_nvm_buffer_aq(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data);
selk_status __selk_read_nvm_buffer(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data);
selk_status selk_read_nvm_buffer(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data);

// Range writes (the caller holds the resource for writing): range and sector checks (-1), then
// 0x0703 with preservation 0.
selk_status selk_write_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, const void* data,
                              bool last_command);
selk_status __selk_write_nvm_word(selk_hw* hw, uint32_t offset, const uint16_t* data);
selk_status __selk_write_nvm_buffer(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words,
                                    const uint16_t* data);

// Software checksum: 0xBABA minus the sum of every word but 0x3F and the two 512-word areas
// behind words 0x2F and 0x3E. Every read failure becomes -2.
selk_status selk_calc_nvm_checksum(selk_hw* hw, uint16_t* checksum);
selk_status selk_update_nvm_checksum(selk_hw* hw);
selk_status selk_validate_nvm_checksum(selk_hw* hw, uint16_t* checksum);

// Data of a module found through a pointer word.
selk_status selk_read_nvm_module_data(selk_hw* hw, uint8_t module_pointer_word, uint16_t module_offset,
                                      uint16_t data_offset, uint16_t words, uint16_t* data);

// ---- NVM admin commands -----------------------------------------------------------------------------
selk_status selk_aq_erase_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t length,
                              bool last_command, selk_asq_cmd_details* details);
// `preservation` 1 or 2 sets byte 16's selector on MAC type 3; any other value none.
selk_status selk_aq_update_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                               const void* data, bool last_command, uint8_t preservation,
                               selk_asq_cmd_details* details);
// `structure` AND 0x60 names the direction; 0 is refused (-5).
selk_status selk_aq_rearrange_nvm(selk_hw* hw, uint8_t structure, selk_asq_cmd_details* details);
selk_status selk_aq_read_nvm_config(selk_hw* hw, uint16_t flags, uint32_t field_id, void* data, uint16_t size,
                                    uint16_t* count, selk_asq_cmd_details* details);
selk_status selk_aq_write_nvm_config(selk_hw* hw, uint16_t flags, const void* data, uint16_t size, uint16_t count,
                                     selk_asq_cmd_details* details);
selk_status selk_aq_nvm_update_in_process(selk_hw* hw, bool starting, selk_asq_cmd_details* details);
selk_status selk_aq_nvm_progress(selk_hw* hw, uint8_t* progress, selk_asq_cmd_details* details);
selk_status selk_aq_update_min_srev(selk_hw* hw, uint8_t a, uint8_t b, uint32_t value, selk_asq_cmd_details* details);
// A failed command whose answer is 3 (older firmware) gives -60.
selk_status selk_aq_oem_post_update(selk_hw* hw, selk_asq_cmd_details* details);

// The part-number string, zero-terminated. A block length word of 0 is refused (-5): it would
// put the terminator before the buffer.
selk_status selk_read_pba_string(selk_hw* hw, uint8_t* text, uint32_t size);
