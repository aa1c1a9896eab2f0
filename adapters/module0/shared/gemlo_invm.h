// The integrated one-time-programmable NVM (iNVM) of gqab and gqac: its 64 record dwords,
// read as they are, the word lookup and the image-version decoding over them. The records
// are outside input (programmed in the factory, then only ever added to): the walkers here do
// no device I/O and never read past the 64 dwords whatever the records claim.
#pragma once

#include <cstdint>

// The iNVM data registers: dword i at GEMLO_INVM_DATA + 4 i.
constexpr uint32_t GEMLO_INVM_DATA = 0x12120;
constexpr uint32_t GEMLO_INVM_DWORDS = 64;

// Record kinds (bits 0-2 of a record dword).
constexpr uint32_t GEMLO_INVM_RECORD_MASK = 0x7;
constexpr uint32_t GEMLO_INVM_RECORD_END = 0;
constexpr uint32_t GEMLO_INVM_RECORD_WORD = 1;
constexpr uint32_t GEMLO_INVM_RECORD_ONE_DWORD = 2;     // followed by 1 data dword
constexpr uint32_t GEMLO_INVM_RECORD_EIGHT_DWORDS = 4;  // followed by 8 data dwords
constexpr uint32_t GEMLO_INVM_WORD_ADDRESS_SHIFT = 9;   // word records: bits 9-15 the word address
constexpr uint32_t GEMLO_INVM_WORD_ADDRESS_MASK = 0x7F;
constexpr uint32_t GEMLO_INVM_WORD_VALUE_SHIFT = 16;  // bits 16-31 its value

// A word record for `address` with `value`, as the factory programs it.
constexpr uint32_t gemlo_invm_word_record(uint16_t address, uint16_t value) {
    return (uint32_t)value << GEMLO_INVM_WORD_VALUE_SHIFT |
           ((uint32_t)address & GEMLO_INVM_WORD_ADDRESS_MASK) << GEMLO_INVM_WORD_ADDRESS_SHIFT | GEMLO_INVM_RECORD_WORD;
}

// The first word record for `address` among the used records (up to the end record or the
// last dword): 0 with the value, or -20 (not found).
int32_t gemlo_invm_find_word(const uint32_t (&dwords)[GEMLO_INVM_DWORDS], uint16_t address, uint16_t* value);

// The image version and type from the block area at the top (dwords 61 and below): the
// version's status is 0 when one was found (major and minor set) and -20 otherwise (both left
// alone); the image type is set when found, and the status is then 0 as well.
struct gemlo_invm_version {
    uint8_t major;
    uint8_t minor;
    uint8_t image_type;
};
int32_t gemlo_invm_decode_version(const uint32_t (&dwords)[GEMLO_INVM_DWORDS], gemlo_invm_version* version);
