// Feature-configuration preservation of the 40-gigabit family: the configuration-metadata
// flash module (module 12) names, per feature id (FCID), the shadow-RAM words and masks of the
// feature. The device's values of every feature its metadata declares valid are merged into
// the image wherever the image's metadata describes the same FCID and word. Both modules are
// outside input: no byte beyond either is read.
#include <cstring>

#include "kor_os.h"
#include "families/selk/vem_selk_anvm.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

constexpr uint32_t VEM_ANVM_AREA_POINTER = 0x4D;
constexpr uint32_t VEM_ANVM_POINTER_A = 0x49;
constexpr uint32_t VEM_ANVM_POINTER_B = 0x4E;
constexpr uint32_t VEM_METADATA_MODULE = 12;
constexpr uint32_t VEM_SUPER_FEATURE_RECORD = 12;
constexpr uint32_t VEM_FEATURE_RECORD = 14;
constexpr uint32_t VEM_FEATURE_WIDE = 0x8;
constexpr uint32_t VEM_FCID_ENTRY = 4;

bool _VemInside(uint64_t first, uint64_t count, uint32_t length) { return first + count <= length; }

uint16_t _VemU16(const uint8_t* bytes, uint64_t at) { return (uint16_t)(bytes[at] | (bytes[at + 1] << 8)); }

uint32_t _VemU32(const uint8_t* bytes, uint64_t at) {
    return (uint32_t)_VemU16(bytes, at) | ((uint32_t)_VemU16(bytes, at + 2) << 16);
}

bool _VemPointerValid(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t word, uint32_t* value) {
    const VEM_STATUS status = image != nullptr ? _VemReadNvmPointerFromBuffer(device, image, word, true, value)
                                               : _VemReadNvmPointer(device, word, true, value);
    return status == VEM_STATUS_SUCCESS;
}

// An allocated array of `count` items of `size` bytes, or NULL for none.
VEM_STATUS _VemAllocateItems(uint32_t count, uint32_t size, void** items) {
    *items = nullptr;
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    *items = KOR_ALLOCATE((uint64_t)count * size);
    if (*items == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    return VEM_STATUS_SUCCESS;
}

// The entries of a module: counted, then parsed into a new array.
VEM_STATUS _VemParseEntries(const uint8_t* module, uint32_t length, VEM_METADATA_FEATURE** entries, uint32_t* count) {
    *entries = nullptr;
    *count = 0;
    uint32_t needed = 0;
    VEM_STATUS status = _VemParseNvmMetadataFeatures(module, length, nullptr, &needed);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    void* items = nullptr;
    status = _VemAllocateItems(needed, sizeof(VEM_METADATA_FEATURE), &items);
    if (status != VEM_STATUS_SUCCESS || needed == 0) {
        return status;
    }
    *entries = static_cast<VEM_METADATA_FEATURE*>(items);
    *count = needed;
    return _VemParseNvmMetadataFeatures(module, length, *entries, count);
}

// A flash module of the device read whole into a new buffer. 0, 8 or 103.
VEM_STATUS _VemReadDeviceModule(const VEM_NVM_SOURCE* device, uint32_t module, uint8_t** buffer, uint32_t* size) {
    *buffer = nullptr;
    *size = 0;
    if (device->Ops->GetFlashModuleSize == nullptr || device->Ops->ReadFlashModule == nullptr) {
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    uint32_t bytes = 0;
    KOR_STATUS read = device->Ops->GetFlashModuleSize(device->Context, module, &bytes);
    if (read != KOR_SUCCESS || bytes == 0) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSize error", read);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    auto* data = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
    if (data == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    read = device->Ops->ReadFlashModule(device->Context, module, 0, data, bytes);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlashModule error", read);
        KOR_FREE(data);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    *buffer = data;
    *size = bytes;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemImageModule(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, uint8_t** start, uint32_t* size) {
    if (device->Ops->GetModuleFromComboImage == nullptr) {
        return VEM_PRESERVE_IMAGE_KIND;
    }
    const KOR_STATUS found = device->Ops->GetModuleFromComboImage(device->Context, VEM_METADATA_MODULE, image->Payload,
                                                                  _VemGetImageByteSize(image), start, size);
    if (found != KOR_SUCCESS || *start == nullptr) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_PRESERVE_IMAGE_KIND;
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

bool _VemCheckAnvmPreserveConditions(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image) {
    uint32_t deviceArea = 0;
    uint32_t imageArea = 0;
    uint32_t unused = 0;
    if (!_VemPointerValid(device, nullptr, VEM_ANVM_AREA_POINTER, &deviceArea) ||
        !_VemPointerValid(device, image, VEM_ANVM_AREA_POINTER, &imageArea)) {
        VEM_TRACE_FAILURE("Feature configuration area pointer not set", VEM_PRESERVE_NOT_USED);
        return false;
    }
    if (!_VemPointerValid(device, nullptr, VEM_ANVM_POINTER_A, &unused) &&
        !_VemPointerValid(device, nullptr, VEM_ANVM_POINTER_B, &unused)) {
        return false;
    }
    if (!_VemPointerValid(device, image, VEM_ANVM_POINTER_A, &unused) &&
        !_VemPointerValid(device, image, VEM_ANVM_POINTER_B, &unused)) {
        return false;
    }
    uint8_t first[2] = {};
    if (_VemReadDeviceFlash(device, deviceArea * 2, first, 2) != VEM_STATUS_SUCCESS || (first[0] | first[1]) == 0) {
        return false;
    }
    uint8_t* module = nullptr;
    uint32_t size = 0;
    if (_VemImageModule(device, image, &module, &size) != VEM_STATUS_SUCCESS || size < 2 || _VemU16(module, 0) == 0) {
        return false;
    }
    return true;
}

VEM_STATUS _VemGetValidMetadataFcids(const uint8_t* module, uint32_t length, uint16_t* fcids, uint32_t* count) {
    const uint32_t capacity = fcids != nullptr ? *count : 0;
    *count = 0;
    if (module == nullptr || !_VemInside(2, 2, length)) {
        VemDebugTrace("VEM_METADATA_SUPER_FEATURE_OFFSET offset error\n");
        return VEM_STATUS_OUT_OF_RANGE;
    }
    const uint64_t header = 2ull * _VemU16(module, 2);
    if (!_VemInside(header, 2, length)) {
        VemDebugTrace("Super-Feature Header Array offset error\n");
        return VEM_STATUS_OUT_OF_RANGE;
    }
    const uint32_t records = _VemU16(module, header);
    if (!_VemInside(header + 2, (uint64_t)records * VEM_SUPER_FEATURE_RECORD, length)) {
        VemDebugTrace("Super-Feature record offset error\n");
        return VEM_STATUS_OUT_OF_RANGE;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    uint32_t collected = 0;
    for (uint32_t r = 0; r < records; ++r) {
        const uint64_t base = header + 2 + (uint64_t)r * VEM_SUPER_FEATURE_RECORD;
        const uint32_t fcidCount = _VemU16(module, base + 8);
        const uint64_t block = 2ull * _VemU16(module, base + 10);
        if (!_VemInside(block + 4, 2, length)) {
            VemDebugTrace("Metadata offset error\n");
            *count = collected;
            return VEM_STATUS_OUT_OF_RANGE;
        }
        const uint64_t array = 2ull * _VemU16(module, block + 4);
        for (uint32_t j = 0; j < fcidCount; ++j) {
            const uint64_t entry = array + (uint64_t)j * VEM_FCID_ENTRY;
            if (!_VemInside(entry, VEM_FCID_ENTRY, length)) {
                VemDebugTrace("Features Data Array offset error\n");
                result = VEM_STATUS_OUT_OF_RANGE;
                break;
            }
            if (fcids != nullptr) {
                if (collected >= capacity) {
                    VemDebugTrace("FcidArray out of range error\n");
                    result = VEM_STATUS_OUT_OF_RANGE;
                    break;
                }
                fcids[collected] = _VemU16(module, entry);
            }
            ++collected;
        }
    }
    *count = collected;
    return result;
}

VEM_STATUS _VemParseNvmMetadataFeatures(const uint8_t* module, uint32_t length, VEM_METADATA_FEATURE* entries,
                                        uint32_t* count) {
    const uint32_t capacity = entries != nullptr ? *count : 0;
    *count = 0;
    if (module == nullptr || !_VemInside(8, 2, length)) {
        VemDebugTrace("Features Header Array offset error\n");
        return VEM_STATUS_OUT_OF_RANGE;
    }
    const uint32_t features = _VemU16(module, 8);
    uint32_t collected = 0;
    for (uint32_t k = 0; k < features; ++k) {
        const uint64_t record = 10 + (uint64_t)k * VEM_FEATURE_RECORD;
        if (!_VemInside(record, VEM_FEATURE_RECORD, length)) {
            VemDebugTrace("Feature record offset error\n");
            *count = collected;
            return VEM_STATUS_OUT_OF_RANGE;
        }
        const uint16_t fcid = _VemU16(module, record);
        const uint16_t flags = _VemU16(module, record + 4);
        const uint32_t n = _VemU16(module, record + 8);
        const uint64_t array = 2ull * _VemU16(module, record + 12);
        if (entries == nullptr) {
            collected += n;
            continue;
        }
        const uint32_t width = (flags & VEM_FEATURE_WIDE) != 0 ? 12 : 6;
        for (uint32_t e = 0; e < n; ++e) {
            const uint64_t at = array + (uint64_t)e * width;
            if (collected >= capacity || !_VemInside(at, width, length)) {
                VemDebugTrace("Feature entry offset error\n");
                *count = collected;
                return VEM_STATUS_OUT_OF_RANGE;
            }
            VEM_METADATA_FEATURE& entry = entries[collected++];
            entry.Fcid = fcid;
            entry.Flags = flags;
            entry.Offset = _VemU32(module, at);
            entry.Mask = width == 12 ? _VemU32(module, at + 4) : _VemU16(module, at + 4);
        }
    }
    *count = collected;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemAlignFcidConfig(uint16_t fcid, const VEM_METADATA_FEATURE* imageEntries, uint32_t imageCount,
                               const VEM_METADATA_FEATURE* deviceEntries, uint32_t deviceCount,
                               const VEM_IMAGE_HANDLE* deviceShadowRam, VEM_IMAGE_HANDLE* image) {
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    for (uint32_t i = 0; i < imageCount; ++i) {
        const VEM_METADATA_FEATURE& e = imageEntries[i];
        if (e.Fcid != fcid) {
            continue;
        }
        for (uint32_t j = 0; j < deviceCount; ++j) {
            const VEM_METADATA_FEATURE& a = deviceEntries[j];
            if (a.Fcid != fcid || a.Offset != e.Offset) {
                continue;
            }
            const uint32_t words = (e.Flags & VEM_FEATURE_WIDE) != 0 ? 2 : 1;
            for (uint32_t w = 0; w < words; ++w) {
                const uint16_t mask = (uint16_t)(w == 0 ? e.Mask & 0xFFFF : e.Mask >> 16);
                uint16_t fresh = 0;
                uint16_t old = 0;
                status = e.Offset + w < e.Offset ? VEM_STATUS_OUT_OF_RANGE
                                                 : _VemGetImageValue16(deviceShadowRam, e.Offset + w, &fresh);
                if (status == VEM_STATUS_SUCCESS) {
                    status = _VemGetImageValue16(image, e.Offset + w, &old);
                }
                if (status == VEM_STATUS_SUCCESS) {
                    status = _VemSetImageValue16(image, e.Offset + w, (uint16_t)((fresh & mask) | (old & ~mask)));
                }
                if (status != VEM_STATUS_SUCCESS) {
                    VEM_TRACE_FAILURE("Feature word access error", status);
                }
            }
        }
    }
    return status;
}

VEM_STATUS _VemPreserveAnvmConfig(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                  VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemCheckAnvmPreserveConditions(device, image)) {
        return VEM_STATUS_SUCCESS;
    }
    uint8_t* deviceModule = nullptr;
    uint32_t deviceModuleSize = 0;
    uint16_t* fcids = nullptr;
    uint32_t fcidCount = 0;
    VEM_METADATA_FEATURE* deviceEntries = nullptr;
    uint32_t deviceEntryCount = 0;
    VEM_METADATA_FEATURE* imageEntries = nullptr;
    uint32_t imageEntryCount = 0;
    uint8_t* shadowRam = nullptr;
    uint32_t shadowRamSize = 0;
    VEM_STATUS status = _VemReadDeviceModule(device, VEM_METADATA_MODULE, &deviceModule, &deviceModuleSize);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetValidMetadataFcids(deviceModule, deviceModuleSize, nullptr, &fcidCount);
    }
    if (status == VEM_STATUS_SUCCESS) {
        void* items = nullptr;
        status = _VemAllocateItems(fcidCount, sizeof(uint16_t), &items);
        fcids = static_cast<uint16_t*>(items);
        if (status == VEM_STATUS_SUCCESS && fcids != nullptr) {
            status = _VemGetValidMetadataFcids(deviceModule, deviceModuleSize, fcids, &fcidCount);
        }
    }
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemParseEntries(deviceModule, deviceModuleSize, &deviceEntries, &deviceEntryCount);
    }
    if (status == VEM_STATUS_SUCCESS) {
        uint8_t* module = nullptr;
        uint32_t size = 0;
        status = _VemImageModule(device, image, &module, &size);
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemParseEntries(module, size, &imageEntries, &imageEntryCount);
        }
    }
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemReadDeviceModule(device, KOR_FLASH_MODULE_SHADOW_RAM_ID, &shadowRam, &shadowRamSize);
    }
    if (status == VEM_STATUS_SUCCESS) {
        VEM_IMAGE_HANDLE deviceWords = {};
        deviceWords.ImageType = VEM_IMAGE_SR_MODULE;
        deviceWords.Buffer = shadowRam;
        deviceWords.BufferSize = shadowRamSize;
        deviceWords.Payload = shadowRam;
        deviceWords.PayloadSize = shadowRamSize;
        for (uint32_t i = 0; i < fcidCount; ++i) {
            status = _VemAlignFcidConfig(fcids[i], imageEntries, imageEntryCount, deviceEntries, deviceEntryCount,
                                         &deviceWords, image);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemPreserveFcidConfig error", status);
                break;
            }
        }
    }
    if (status == VEM_STATUS_SUCCESS && _VemIsParameterMode(imageRecord, deviceRecord)) {
        imageRecord->Type = VEM_LOCATION_DIRECT;
        imageRecord->Offset1 = imageEntryCount != 0 ? imageEntries[0].Offset : 0;
        imageRecord->Size = imageEntryCount;
        deviceRecord->Type = VEM_LOCATION_DIRECT;
        deviceRecord->Offset1 = deviceEntryCount != 0 ? deviceEntries[0].Offset : 0;
        deviceRecord->Size = deviceEntryCount;
    }
    KOR_FREE(deviceModule);
    KOR_FREE(fcids);
    KOR_FREE(deviceEntries);
    KOR_FREE(imageEntries);
    KOR_FREE(shadowRam);
    return status;
}
