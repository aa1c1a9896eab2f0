// The 40-gigabit family's NVM operations of the update library that are its own.
#include "families/selk/vem_selk_operations.h"
#include "config/vem_config.h"
#include "log/vem_log.h"

namespace {
constexpr uint32_t VEM_SELK_ETRACK_LOW_WORD = 0x2D;
constexpr uint32_t VEM_SELK_ETRACK_HIGH_WORD = 0x2E;
constexpr uint16_t VEM_SELK_ETRACK_MARK = 0x8;  // top four bits of the high half
}  // namespace

VEM_STATUS _VemSelkGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId) {
    if (image == nullptr || eTrackId == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemGetImageValue16(image, VEM_SELK_ETRACK_LOW_WORD, &low);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, VEM_SELK_ETRACK_HIGH_WORD, &high);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    if ((high >> 12) != VEM_SELK_ETRACK_MARK) {
        return VEM_CONFIG_BAD_ETRACK;
    }
    *eTrackId = (uint32_t)high << 16 | low;
    return VEM_SUCCESS;
}
