// The 8-bit module CRCs that an image carries after some of its modules, recalculated once
// the device's words are merged in, and the VPD size the VPD library reports.
#include "kor_mac_type_facts.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

VEM_VPD_SIZE_FUNCTION g_vpdSize = nullptr;

// The stored CRC word with the new CRC in it: some generations keep it in the high byte, the
// families whose preservation rules say so in the low byte. 102 for other MAC types.
VEM_STATUS _VemPrepareCalculatedNvmCrc(KOR_MAC_TYPE macType, uint8_t crc, uint16_t old, uint16_t* word) {
    if (KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_MODULE_CRC_HIGH_BYTE)) {
        *word = (uint16_t)((crc << 8) | (old & 0x00FF));
        return VEM_STATUS_SUCCESS;
    }
    const VEM_FAMILY_PRESERVE_RULES* family = _VemGetFamilyPreserveRules(macType);
    if (family != nullptr && family->ModuleCrcInLowByte) {
        *word = (uint16_t)((old & 0xFF00) | crc);
        return VEM_STATUS_SUCCESS;
    }
    return VEM_STATUS_NOT_AVAILABLE;
}

uint8_t _VemCrc8Step(uint8_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x80) != 0 ? (uint8_t)((crc << 1) ^ 0x07) : (uint8_t)(crc << 1);
    }
    return crc;
}

}  // namespace

uint8_t _VemCrc8(const uint8_t* bytes, uint32_t count) {
    uint8_t crc = 0;
    for (uint32_t i = 0; bytes != nullptr && i < count; ++i) {
        crc = _VemCrc8Step(crc, bytes[i]);
    }
    return crc;
}

VEM_STATUS _VemCalculateNvmCrc(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const VEM_NVM_LOCATION* array,
                               uint32_t count) {
    if (array == nullptr || count == 0) {
        VemDebugTrace("No Module CRC array defined\n");
        return VEM_STATUS_SUCCESS;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VEM_NVM_LOCATION& descriptor = array[i];
        VEM_NVM_OFFSET offset = {};
        VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &offset, descriptor);
        if (status == VEM_PRESERVE_NOT_USED) {
            VemDebugTrace("Image NVM location (%d: 0x%04X 0x%04X 0x%04X) is not used. Skipping.\n", descriptor.Type,
                          descriptor.Offset1, descriptor.Offset2, descriptor.Offset3);
            continue;
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
            return status;
        }
        uint16_t length = 0;
        status = _VemGetImageValue16(image, offset.Offset, &length);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        uint8_t crc = 0;
        for (uint32_t k = 0; k < length; ++k) {
            uint16_t word = 0;
            if (_VemGetImageValue16(image, offset.Offset + k, &word) != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemGetImageValue16 error", VEM_STATUS_OUT_OF_RANGE);
                break;
            }
            crc = _VemCrc8Step(_VemCrc8Step(crc, (uint8_t)(word & 0xFF)), (uint8_t)(word >> 8));
        }
        const uint32_t at = offset.Offset + length;
        uint16_t old = 0;
        status = _VemGetImageValue16(image, at, &old);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        uint16_t fresh = 0;
        status = _VemPrepareCalculatedNvmCrc(_VemDeviceMacType(device), crc, old, &fresh);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPrepareCalculatedNvmCrc error", status);
            return status;
        }
        status = _VemSetImageValue16(image, at, fresh);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

void VemSetVpdSizeFunction(VEM_VPD_SIZE_FUNCTION function) { g_vpdSize = function; }

VEM_STATUS _VemGetVpdSizeFromWords(const uint16_t* words, uint32_t count, uint32_t* bytes) {
    if (words == nullptr || bytes == nullptr || count > VEM_VPD_MAX_WORDS) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (g_vpdSize == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    return g_vpdSize(words, count, bytes);
}
