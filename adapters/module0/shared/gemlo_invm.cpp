// The iNVM record walkers: the word lookup and the image-version decoding.
#include "gemlo_invm.h"

#include "gemlo_type.h"

namespace {

constexpr uint32_t kVersionFirstShift = 3;    // bits 3-12
constexpr uint32_t kVersionSecondShift = 13;  // bits 13-22
constexpr uint32_t kVersionMask = 0x3FF;
constexpr uint32_t kImageTypeShift = 23;  // bits 23-28
constexpr uint32_t kImageTypeMask = 0x3F;
constexpr uint32_t kRecordLowBits = 0x3;  // bits 0-1
constexpr uint32_t kBlockAreaTop = 62;    // the pair (62 - i, 63 - i) for i = 1..61

uint32_t _gemlo_invm_field(uint32_t dword, uint32_t shift, uint32_t mask) { return (dword >> shift) & mask; }

}  // namespace

int32_t gemlo_invm_find_word(const uint32_t (&dwords)[GEMLO_INVM_DWORDS], uint16_t address, uint16_t* value) {
    for (uint32_t i = 0; i < GEMLO_INVM_DWORDS; i++) {
        const uint32_t dword = dwords[i];
        const uint32_t kind = dword & GEMLO_INVM_RECORD_MASK;
        if (kind == GEMLO_INVM_RECORD_END) {
            break;
        }
        if (kind == GEMLO_INVM_RECORD_WORD) {
            if (_gemlo_invm_field(dword, GEMLO_INVM_WORD_ADDRESS_SHIFT, GEMLO_INVM_WORD_ADDRESS_MASK) == address) {
                *value = (uint16_t)(dword >> GEMLO_INVM_WORD_VALUE_SHIFT);
                return GEMLO_STATUS_SUCCESS;
            }
        } else if (kind == GEMLO_INVM_RECORD_ONE_DWORD) {
            i += 1;  // the data dword is no record
        } else if (kind == GEMLO_INVM_RECORD_EIGHT_DWORDS) {
            i += 8;
        }
    }
    return GEMLO_STATUS_INVM_NOT_FOUND;
}

int32_t gemlo_invm_decode_version(const uint32_t (&dwords)[GEMLO_INVM_DWORDS], gemlo_invm_version* version) {
    int32_t status = GEMLO_STATUS_INVM_NOT_FOUND;
    for (uint32_t i = 1; i < kBlockAreaTop; i++) {
        const uint32_t record = dwords[kBlockAreaTop - i];
        const uint32_t next = dwords[kBlockAreaTop + 1 - i];
        const uint32_t first = _gemlo_invm_field(record, kVersionFirstShift, kVersionMask);
        const uint32_t second = _gemlo_invm_field(record, kVersionSecondShift, kVersionMask);
        const bool low_clear = (record & kRecordLowBits) == 0;
        bool found = true;
        uint32_t value = 0;
        if (i == 1 && first == 0) {
            value = 0;
        } else if (i == 1 && second == 0) {
            value = first;
        } else if ((low_clear && first == 0) || (i > 1 && !low_clear)) {
            value = _gemlo_invm_field(next, kVersionSecondShift, kVersionMask);
        } else if (low_clear && second == 0) {
            value = first;
        } else {
            found = false;
        }
        if (found) {
            version->major = (uint8_t)((value >> 4) & 0x3F);
            version->minor = (uint8_t)(value & 0xF);
            status = GEMLO_STATUS_SUCCESS;
            break;
        }
    }
    for (uint32_t j = 1; j < kBlockAreaTop; j++) {
        const uint32_t record = dwords[kBlockAreaTop - j];
        const uint32_t next = dwords[kBlockAreaTop + 1 - j];
        const uint32_t type = _gemlo_invm_field(record, kImageTypeShift, kImageTypeMask);
        const bool low_clear = (record & kRecordLowBits) == 0;
        if (j == 1 && type == 0) {
            version->image_type = 0;
            return GEMLO_STATUS_SUCCESS;
        }
        if ((low_clear && type == 0) || (j > 1 && !low_clear)) {
            version->image_type = (uint8_t)_gemlo_invm_field(next, kImageTypeShift, kImageTypeMask);
            return GEMLO_STATUS_SUCCESS;
        }
    }
    return status;
}
