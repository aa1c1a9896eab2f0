// Resolution of a rule's location formula on the device and in an image, pointer words and
// their units, the NVM bounds, and the read of a device region into a handle of its own.
#include <cstring>

#include "families/vem_family_update_facts.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "preserve/vem_preserve.h"
#include "kor_adapter.h"

namespace {

bool _VemPointerCountsBlocks(KOR_MAC_TYPE macType) {
    const VEM_FAMILY_UPDATE_FACTS* family = VemGetMacTypeFamilyUpdateFacts(macType);
    return family != nullptr && family->PointersCountBlocks;
}

KOR_MAC_TYPE _VemSourceMacType(const VEM_NVM_SOURCE* device) {
    return (device != nullptr && device->Ops != nullptr) ? device->Ops->GetMacType(device->Context) : 0;
}

// The readers one resolution uses: a pointer word (validated or not), a raw word and the
// three bytes of a 24-bit flash address.
struct VEM_LOCATION_READER {
    VEM_STATUS (*Pointer)(const void* self, uint32_t word, bool validate, uint32_t* value);
    VEM_STATUS (*Bytes24)(const void* self, uint32_t byte, uint32_t* value);
    const void* Self;
    uint64_t SizeBytes;
};

// The formula of the location, then its bounds. The result is written before the check.
VEM_STATUS _VemResolve(const VEM_LOCATION_READER& reader, const VEM_NVM_LOCATION& location, VEM_NVM_OFFSET* out) {
    uint64_t result = 0;
    uint32_t kind = VEM_OFFSET_WORD;
    uint32_t p = 0;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    auto pointer = [&](uint64_t word, bool validate, uint32_t* value) -> VEM_STATUS {
        if (word > 0xFFFFFFFFull) {
            return VEM_STATUS_OUT_OF_RANGE;
        }
        return reader.Pointer(reader.Self, (uint32_t)word, validate, value);
    };
    switch (location.Type) {
    case VEM_LOCATION_DIRECT: result = location.Offset1; break;
    case VEM_LOCATION_POINTER:
    case VEM_LOCATION_POINTER2:
    case VEM_LOCATION_POINTER3:
    case VEM_LOCATION_MODULE:
    case VEM_LOCATION_MODULE_M3:
    case VEM_LOCATION_MODULE_PLUS: {
        status = pointer(location.Offset1, true, &p);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        const uint64_t a = (uint64_t)p + location.Offset2;
        if (location.Type == VEM_LOCATION_POINTER) {
            result = a;
            break;
        }
        if (location.Type >= VEM_LOCATION_MODULE) {
            uint32_t low = 0;
            uint32_t high = 0;
            status = pointer(a, false, &low);
            if (status == VEM_STATUS_SUCCESS) {
                status = pointer(a + 1, false, &high);
            }
            if (status != VEM_STATUS_SUCCESS) {
                return status;
            }
            result = (uint64_t)low + high;
            if (location.Type == VEM_LOCATION_MODULE_M3) {
                result = result >= 3 ? result - 3 : 0xFFFFFFFFFFull;  // below the NVM: out of range
            } else if (location.Type == VEM_LOCATION_MODULE_PLUS) {
                result += location.Offset3;
            }
            break;
        }
        status = pointer(a, true, &p);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        const uint64_t b = a + p + location.Offset3;
        if (location.Type == VEM_LOCATION_POINTER2) {
            result = b;
            break;
        }
        status = pointer(b, true, &p);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        result = b + p + location.Offset4;
        break;
    }
    case VEM_LOCATION_FLASH_BYTE:
        kind = VEM_OFFSET_BYTE;
        result = location.Offset1;
        break;
    case VEM_LOCATION_FLASH_24: {
        kind = VEM_OFFSET_BYTE;
        uint32_t value = 0;
        status = reader.Bytes24(reader.Self, location.Offset1, &value);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        result = (uint64_t)value + location.Offset2;
        break;
    }
    default:
        VEM_TRACE_FAILURE("VEM_NVM_LOCATION.Type error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    out->Type = kind;
    out->Offset = (uint32_t)result;
    if (result > 0xFFFFFFFFull) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    const uint64_t bytes = kind == VEM_OFFSET_WORD ? result * 2 : result;
    if (bytes > reader.SizeBytes) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    return VEM_STATUS_SUCCESS;
}

struct VEM_IMAGE_READER_SELF {
    const VEM_NVM_SOURCE* Device;
    const VEM_IMAGE_HANDLE* Image;
};

VEM_STATUS _VemImagePointer(const void* self, uint32_t word, bool validate, uint32_t* value) {
    const auto* s = static_cast<const VEM_IMAGE_READER_SELF*>(self);
    const VEM_STATUS status = _VemReadNvmPointerFromBuffer(s->Device, s->Image, word, validate, value);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmPointerFromBuffer error", status);
    }
    return status;
}

VEM_STATUS _VemImageBytes24(const void* self, uint32_t byte, uint32_t* value) {
    const auto* s = static_cast<const VEM_IMAGE_READER_SELF*>(self);
    const VEM_STATUS status = _VemGetImageValue24(s->Image, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, byte}, value);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue24 error", status);
    }
    return status;
}

VEM_STATUS _VemDevicePointer(const void* self, uint32_t word, bool validate, uint32_t* value) {
    const VEM_STATUS status = _VemReadNvmPointer(static_cast<const VEM_NVM_SOURCE*>(self), word, validate, value);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmPointer error", status);
    }
    return status;
}

VEM_STATUS _VemDeviceBytes24(const void* self, uint32_t byte, uint32_t* value) {
    uint8_t bytes[3] = {};
    if (byte > 0xFFFFFFFCu ||
        _VemReadDeviceFlash(static_cast<const VEM_NVM_SOURCE*>(self), byte, bytes, 3) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlash8 error", VEM_PRESERVE_READ_FAILED);
        return VEM_PRESERVE_READ_FAILED;
    }
    *value = ((uint32_t)bytes[0] << 16) | ((uint32_t)bytes[1] << 8) | bytes[2];
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemValidateNvmPointer(KOR_MAC_TYPE macType, uint32_t* pointer) {
    if (pointer == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t raw = *pointer;
    uint32_t v = raw & 0x7FFF;
    *pointer = v;
    if (v == 0 || v == 0x7FFF) {
        VemDebugTrace("Invalid pointer\n");
        return VEM_PRESERVE_NOT_USED;
    }
    if ((raw & 0x8000) != 0 && _VemPointerCountsBlocks(macType)) {
        v = (v << 12) >> 1;
        *pointer = v;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemReadNvmPointer(const VEM_NVM_SOURCE* device, uint32_t word, bool validate, uint32_t* value) {
    if (device == nullptr || device->Ops == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // An EEPROM word, or beyond the EEPROM two flash bytes.
    uint16_t raw = 0;
    if (_VemReadDeviceWord(device, word, &raw) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadDeviceWord error", VEM_PRESERVE_READ_FAILED);
        return VEM_PRESERVE_READ_FAILED;
    }
    *value = raw;
    if (validate) {
        const VEM_STATUS status = _VemValidateNvmPointer(_VemSourceMacType(device), value);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemValidateNvmPointer error", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemReadNvmPointerFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t word,
                                        bool validate, uint32_t* value) {
    if (image == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t raw = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, word, &raw);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    *value = raw;
    if (validate) {
        return _VemValidateNvmPointer(_VemSourceMacType(device), value);
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetDeviceNvmSize(const VEM_NVM_SOURCE* device, uint32_t* bytes) {
    if (device == nullptr || device->Ops == nullptr || bytes == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t type = 0;
    uint32_t words = 0;
    const KOR_STATUS info = device->Ops->GetEepromInfo(device->Context, &type, &words);
    if (info != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetEepromSize error", info);
        return VEM_PRESERVE_READ_FAILED;
    }
    if (type == VEM_EEPROM_TYPE_SHADOW_RAM || type == VEM_EEPROM_TYPE_NONE) {
        const KOR_STATUS flash = device->Ops->GetFlashSize(device->Context, bytes);
        if (flash != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetFlashSize error", flash);
            return VEM_PRESERVE_READ_FAILED;
        }
        return VEM_STATUS_SUCCESS;
    }
    *bytes = words > 0x7FFFFFFFu ? 0xFFFFFFFEu : words * 2;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetNvmLocation(const VEM_NVM_SOURCE* device, VEM_NVM_OFFSET* offset, const VEM_NVM_LOCATION& location) {
    if (device == nullptr || device->Ops == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t size = 0;
    const VEM_STATUS status = _VemGetDeviceNvmSize(device, &size);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    const VEM_LOCATION_READER reader = {_VemDevicePointer, _VemDeviceBytes24, device, size};
    return _VemResolve(reader, location, offset);
}

VEM_STATUS _VemGetNvmLocationFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                        VEM_NVM_OFFSET* offset, const VEM_NVM_LOCATION& location) {
    if (image == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t type = image->ImageType;
    if (type != VEM_IMAGE_EEPROM && type != VEM_IMAGE_SR_MODULE && type != VEM_IMAGE_FLASH &&
        type != VEM_IMAGE_SR_BANKS) {
        return VEM_PRESERVE_IMAGE_KIND;
    }
    const VEM_IMAGE_READER_SELF self = {device, image};
    const VEM_LOCATION_READER reader = {_VemImagePointer, _VemImageBytes24, &self, _VemGetImageByteSize(image)};
    return _VemResolve(reader, location, offset);
}

VEM_STATUS _VemReadNvmBuffer(const VEM_NVM_SOURCE* device, VEM_NVM_OFFSET offset, uint32_t size,
                             VEM_IMAGE_HANDLE* region) {
    if (device == nullptr || device->Ops == nullptr || region == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(region, 0, sizeof(*region));
    uint32_t type = 0;
    uint32_t words = 0;
    const KOR_STATUS info = device->Ops->GetEepromInfo(device->Context, &type, &words);
    if (info != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetEepromSize error", info);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    uint32_t nvmBytes = 0;
    if (_VemGetDeviceNvmSize(device, &nvmBytes) != VEM_STATUS_SUCCESS) {
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    uint64_t firstByte = 0;
    uint64_t byteCount = 0;
    if (type != VEM_EEPROM_TYPE_NONE) {
        if (offset.Type != VEM_OFFSET_WORD) {
            VEM_TRACE_FAILURE("Offset.Type error", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        firstByte = 2ull * offset.Offset;
        byteCount = 2ull * size;
    } else if (offset.Type == VEM_OFFSET_BYTE) {
        firstByte = offset.Offset;
        byteCount = size;
    } else if (offset.Type == VEM_OFFSET_WORD) {
        firstByte = 2ull * offset.Offset;
        byteCount = 2ull * size;
    } else {
        VEM_TRACE_FAILURE("Offset.Type error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    // A region that runs past the device's NVM is refused before anything is read.
    if (firstByte + byteCount > nvmBytes) {
        VEM_TRACE_FAILURE("Region exceeds the NVM", VEM_STATUS_OUT_OF_RANGE);
        return VEM_STATUS_OUT_OF_RANGE;
    }
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE((uint32_t)byteCount));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    if (type != VEM_EEPROM_TYPE_NONE && words > offset.Offset) {
        const KOR_STATUS read =
            device->Ops->ReadEepromBuffer16(device->Context, offset.Offset, size, reinterpret_cast<uint16_t*>(buffer));
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEepromBuffer16 error", read);
            KOR_FREE(buffer);
            return VEM_PRESERVE_DEVICE_ERROR;
        }
        region->ImageType = VEM_IMAGE_EEPROM;
        region->PayloadSize = size;
    } else {
        if (_VemReadDeviceFlash(device, (uint32_t)firstByte, buffer, (uint32_t)byteCount) != VEM_STATUS_SUCCESS) {
            KOR_FREE(buffer);
            return VEM_PRESERVE_DEVICE_ERROR;
        }
        region->ImageType = VEM_IMAGE_FLASH;
        region->PayloadSize = (uint32_t)byteCount;
    }
    region->Buffer = buffer;
    region->BufferSize = (uint32_t)byteCount;
    region->Payload = buffer;
    return VEM_STATUS_SUCCESS;
}

void _VemFreeImageData(VEM_IMAGE_HANDLE* region) {
    if (region != nullptr) {
        KOR_FREE(region->Buffer);
        memset(region, 0, sizeof(*region));
    }
}
