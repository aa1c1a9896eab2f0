// FLB images by type index for the device's identity, their versions and CIVD, and the
// option-ROM signature check.
#include <cstring>

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_flb.h"
#include "zor.h"

namespace {

constexpr uint32_t kVemCivdBytes = 74;
constexpr uint32_t kVemCivdTerminatorWord = 72;
constexpr uint16_t kVemAny = 0xFFFF;

// The image-type table: code, index, whether its version is collected.
struct VemFlbImageType {
    uint32_t Code;
    uint32_t Index;
    bool Collected;
};
constexpr VemFlbImageType kVemFlbImageTypes[] = {
    {0, 0, false},        {1, 1, false},        {2, 2, false},        {3, 3, true},        {4, 4, false},
    {8, 5, true},         {8, 5, true},         {16, 6, true},        {32, 7, true},       {64, 8, true},
    {128, 9, true},       {256, 10, true},      {512, 11, true},      {1024, 12, true},    {4096, 13, true},
    {8192, 14, true},     {16384, 15, false},   {16385, 16, false},   {16386, 17, false},  {32768, 18, true},
    {65536, 19, true},    {131072, 20, true},   {262144, 21, false},  {524288, 22, false}, {1048576, 23, true},
    {2097152, 24, false}, {2097153, 25, false}, {4194304, 26, false}, {8388608, 27, true}, {16777216, 28, false},
};

const VemFlbImageType* _VemFlbRow(uint32_t code) {
    for (const VemFlbImageType& row : kVemFlbImageTypes) {
        if (row.Code == code) {
            return &row;
        }
    }
    return nullptr;
}

// A field of the image at `offset`; 0 when it lies beyond the buffer.
uint32_t _VemFlbField(const uint8_t* flb, uint32_t length, uint64_t at, uint32_t width) {
    if (at + width > length) {
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        value |= (uint32_t)flb[at + i] << (8 * i);
    }
    return value;
}

uint32_t _VemFlbIndexAt(const uint8_t* flb, uint32_t length, uint32_t offset) {
    return _VemGetFlb3ImageIndex(_VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_TYPE_CODE, 4));
}

// The offset of the image after the one at `offset`; false when the walk must end there.
bool _VemFlbNext(const uint8_t* flb, uint32_t length, uint32_t offset, uint32_t* next) {
    const uint64_t header = _VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_HEADER_LENGTH, 4);
    const uint64_t data = _VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_DATA_LENGTH, 4);
    const uint64_t step = header + data;
    if (step == 0 || offset + header > length || offset + step > 0xFFFFFFFFull) {
        return false;
    }
    *next = (uint32_t)(offset + step);
    return true;
}

}  // namespace

uint32_t _VemGetFlb3ImageIndex(uint32_t typeCode) {
    const VemFlbImageType* row = _VemFlbRow(typeCode);
    return row != nullptr ? row->Index : 0;
}

VEM_STATUS _VemGet4PartDeviceId(const VEM_DEVICE* device, ZOR_4PART_DEVICE_ID* id, uint16_t* revision) {
    if (device == nullptr || id == nullptr || device->CurrentFunction == nullptr ||
        device->CurrentFunction->Node == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    KOR_VENDOR_INFORMATION info = {};
    if (KorGetVendorInformationFromKorDevice(&device->CurrentFunction->Node->Device, &info) != KOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    *id = {info.VendorId, info.DeviceId, info.SubsystemVendorId, info.SubsystemId};
    if (revision != nullptr) {
        *revision = info.Revision;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter != nullptr && KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_SUBSYSTEM_ID_REGISTER) &&
        KorLocationFunction(_VemGetFunctionLocation(device->CurrentFunction)) != 0) {
        uint32_t value = 0;
        if (KorReadMacRegister32(adapter, ZOR_REG_40G_SUBSYSTEM_ID, &value) != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadMacRegister32 error", VEM_OROM_DEVICE_ERROR);
            return VEM_OROM_DEVICE_ERROR;
        }
        id->SubsystemDeviceId = (uint16_t)value;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateFlb3ImageSignature(const uint8_t* flb, uint32_t length, uint32_t offset) {
    if (flb == nullptr || offset >= length || length - offset < 4) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return memcmp(flb + offset, "FLB3", 4) == 0 ? VEM_SUCCESS : VEM_FLB_NOT_FOUND;
}

VEM_STATUS _VemValidateFlb3SupportedDevices(const uint8_t* flb, uint32_t length, uint32_t index, uint32_t offset,
                                            const ZOR_4PART_DEVICE_ID* id, uint16_t revision, uint8_t ignoreRevision) {
    if (index == VEM_FLB_INDEX_COMBO || index == VEM_FLB_INDEX_CIVD) {
        return VEM_SUCCESS;
    }
    if (flb == nullptr || id == nullptr || offset >= length) {
        return VEM_FLB_NOT_FOUND;
    }
    const uint32_t header = _VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_HEADER_LENGTH, 4);
    if (header < VEM_FLB_DEVICE_LIST || (uint64_t)offset + header > length ||
        (header - VEM_FLB_DEVICE_LIST) % VEM_FLB_DEVICE_ENTRY != 0) {
        return VEM_FLB_NOT_FOUND;
    }
    const uint32_t entries = (header - VEM_FLB_DEVICE_LIST) / VEM_FLB_DEVICE_ENTRY;
    if (entries == 0) {
        return VEM_SUCCESS;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t at = (uint64_t)offset + VEM_FLB_DEVICE_LIST + (uint64_t)i * VEM_FLB_DEVICE_ENTRY;
        const uint16_t vendor = (uint16_t)_VemFlbField(flb, length, at, 2);
        const uint16_t deviceId = (uint16_t)_VemFlbField(flb, length, at + 2, 2);
        const uint16_t subVendor = (uint16_t)_VemFlbField(flb, length, at + 4, 2);
        const uint16_t subDevice = (uint16_t)_VemFlbField(flb, length, at + 6, 2);
        const uint16_t entryRevision = (uint16_t)_VemFlbField(flb, length, at + 8, 2);
        if (deviceId != id->DeviceId || (vendor != kVemAny && vendor != id->VendorId) ||
            (subDevice != kVemAny && subDevice != id->SubsystemDeviceId) ||
            (subVendor != kVemAny && subVendor != id->SubsystemVendorId)) {
            continue;
        }
        if (entryRevision == revision || entryRevision == kVemAny || revision == kVemAny || ignoreRevision == 1) {
            return VEM_SUCCESS;
        }
    }
    return VEM_FLB_NOT_FOUND;
}

VEM_STATUS VemGetFlb3ImageBuffer(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t index,
                                 uint8_t ignoreRevision, uint8_t* destination, uint32_t* dataLength) {
    if (flb == nullptr || dataLength == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t offset = 0;
    while (offset < length) {
        const VEM_STATUS signature = _VemValidateFlb3ImageSignature(flb, length, offset);
        if (signature == VEM_STATUS_BAD_PARAMETER) {
            VEM_TRACE_FAILURE("_VemValidateFlb3ImageSignature error", VEM_FLB_BAD_FILE);
            return VEM_FLB_BAD_FILE;
        }
        if (signature == VEM_SUCCESS && _VemFlbIndexAt(flb, length, offset) == index) {
            ZOR_4PART_DEVICE_ID id = {};
            uint16_t revision = 0;
            if (_VemGet4PartDeviceId(device, &id, &revision) != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemGet4PartDeviceId error", VEM_FLB_BAD_FILE);
                return VEM_FLB_BAD_FILE;
            }
            if (_VemValidateFlb3SupportedDevices(flb, length, index, offset, &id, revision, ignoreRevision) ==
                VEM_SUCCESS) {
                const uint32_t header = _VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_HEADER_LENGTH, 4);
                const uint32_t data = _VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_DATA_LENGTH, 4);
                // The data must lie inside the buffer before anything is copied.
                if ((uint64_t)offset + header + data > length) {
                    return VEM_FLB_BAD_FILE;
                }
                *dataLength = data;
                if (destination != nullptr) {
                    memcpy(destination, flb + offset + header, data);
                }
                return VEM_SUCCESS;
            }
        }
        if (!_VemFlbNext(flb, length, offset, &offset)) {
            break;
        }
    }
    return VEM_FLB_NOT_FOUND;
}

VEM_STATUS _VemCheckFlb3CivdChecksum(const uint8_t* civd) {
    if (civd == nullptr) {
        return VEM_FLB_BAD_FILE;
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < kVemCivdBytes; ++i) {
        sum = (uint8_t)(sum + civd[i]);
    }
    return sum == 0 ? VEM_SUCCESS : VEM_FLB_BAD_FILE;
}

namespace {

void _VemSetFlbProblem(VEM_FLB_PROBLEM* problem, const char* reason, uint32_t offset) {
    if (problem != nullptr && problem->Reason == nullptr) {
        problem->Reason = reason;
        problem->Offset = offset;
    }
}

// Why a CIVD image's data cannot be used; nullptr when it can.
const char* _VemFlb3CivdDataProblem(const uint8_t* civd, uint32_t size) {
    if (size < kVemCivdBytes) {
        return "the CIVD image is shorter than its 74-byte record";
    }
    if (_VemCheckFlb3CivdChecksum(civd) != VEM_SUCCESS) {
        return "the CIVD record's 74 bytes do not sum to 0";
    }
    if (civd[9] >= 32) {
        return "the CIVD record's text length is above 31";
    }
    if ((civd[kVemCivdTerminatorWord] | civd[kVemCivdTerminatorWord + 1]) != 0) {
        return "the CIVD record's word at byte 72 is not 0";
    }
    return nullptr;
}

VEM_STATUS _VemFlb3CivdVersion(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, VEM_FLB_VERSION* version,
                               VEM_FLB_PROBLEM* problem) {
    if (version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t at = _VemFindFlb3Image(flb, length, VEM_FLB_INDEX_CIVD);
    uint32_t size = 0;
    if (VemGetFlb3ImageBuffer(device, flb, length, VEM_FLB_INDEX_CIVD, 1, nullptr, &size) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemGetFlb3ImageBuffer error", VEM_FLB_BAD_FILE);
        _VemSetFlbProblem(problem, "the CIVD image cannot be read", at);
        return VEM_FLB_BAD_FILE;
    }
    // A CIVD image shorter than its record cannot be checked.
    uint8_t* civd = (uint8_t*)KOR_ALLOCATE(size < kVemCivdBytes ? kVemCivdBytes : size);
    if (civd == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(civd, 0, size < kVemCivdBytes ? kVemCivdBytes : size);
    VEM_STATUS status = VemGetFlb3ImageBuffer(device, flb, length, VEM_FLB_INDEX_CIVD, 1, civd, &size);
    const char* bad = status == VEM_SUCCESS ? _VemFlb3CivdDataProblem(civd, size) : "the CIVD image cannot be read";
    if (bad == nullptr) {
        const uint32_t value =
            (uint32_t)civd[5] | (uint32_t)civd[6] << 8 | (uint32_t)civd[7] << 16 | (uint32_t)civd[8] << 24;
        version->Major = (uint16_t)(value >> 24);
        version->Minor = (uint16_t)(value >> 8);
        version->Build = (uint16_t)(value & 0xFF);
        status = VEM_SUCCESS;
    } else {
        VemDebugTrace("FLB CIVD image at 0x%X refused: %s\n", at, bad);
        _VemSetFlbProblem(problem, bad, at);
        status = VEM_FLB_BAD_FILE;
    }
    KOR_FREE(civd);
    return status;
}

}  // namespace

VEM_STATUS _VemGetFlb3CivdImageVersion(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length,
                                       VEM_FLB_VERSION* version) {
    return _VemFlb3CivdVersion(device, flb, length, version, nullptr);
}

VEM_STATUS VemGetFlb3ComponentsVersions(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length,
                                        VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES]) {
    return _VemGetFlb3ComponentsVersionsWithProblem(device, flb, length, table, nullptr);
}

VEM_STATUS _VemGetFlb3ComponentsVersionsWithProblem(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length,
                                                    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES],
                                                    VEM_FLB_PROBLEM* problem) {
    if (flb == nullptr || table == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(table, 0, sizeof(VEM_FLB_VERSION) * VEM_FLB_VERSION_ENTRIES);
    uint32_t offset = 0;
    VEM_STATUS result = VEM_SUCCESS;
    while (offset < length) {
        if (_VemValidateFlb3ImageSignature(flb, length, offset) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemValidateFlb3ImageSignature error", VEM_FLB_BAD_FILE);
            _VemSetFlbProblem(problem, "an image does not begin with \"FLB3\"", offset);
            return VEM_FLB_BAD_FILE;
        }
        const VemFlbImageType* row = _VemFlbRow(_VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_TYPE_CODE, 4));
        if (row != nullptr && row->Collected && row->Index < VEM_FLB_VERSION_ENTRIES) {
            ZOR_4PART_DEVICE_ID id = {};
            uint16_t revision = 0;
            VEM_STATUS status = _VemGet4PartDeviceId(device, &id, &revision);
            if (status != VEM_SUCCESS) {
                _VemSetFlbProblem(problem, "the device's identity cannot be read", offset);
                return status;
            }
            status = _VemValidateFlb3SupportedDevices(flb, length, row->Index, offset, &id, revision, 1);
            if (status == VEM_SUCCESS) {
                VEM_FLB_VERSION& v = table[row->Index];
                if (row->Index == VEM_FLB_INDEX_CIVD) {
                    status = _VemFlb3CivdVersion(device, flb, length, &v, problem);
                } else {
                    v.Major = (uint16_t)_VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_VERSION_MAJOR, 1);
                    v.Minor = (uint16_t)_VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_VERSION_MINOR, 1);
                    v.Build = (uint16_t)_VemFlbField(flb, length, (uint64_t)offset + VEM_FLB_VERSION_BUILD, 2);
                    if (row->Index == VEM_FLB_INDEX_CLP_LOADER) {
                        table[VEM_FLB_INDEX_CLP] = v;
                    }
                }
            }
            // A failure of any collected image is the answer, not only the last one's.
            if (status != VEM_SUCCESS && result == VEM_SUCCESS) {
                result = status;
            }
        }
        if (!_VemFlbNext(flb, length, offset, &offset)) {
            break;
        }
    }
    return result;
}

uint32_t _VemFindFlb3Image(const uint8_t* flb, uint32_t length, uint32_t index) {
    uint32_t offset = 0;
    while (flb != nullptr && offset < length) {
        if (_VemFlbIndexAt(flb, length, offset) == index) {
            return offset;
        }
        if (!_VemFlbNext(flb, length, offset, &offset)) {
            break;
        }
    }
    return length;
}

VEM_STATUS VemCheckFlb3ImageExistence(const uint8_t* flb, uint32_t length, uint32_t index) {
    if (flb == nullptr || length == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemFindFlb3Image(flb, length, index) < length ? VEM_SUCCESS : VEM_FLB_NOT_FOUND;
}

VEM_STATUS VemCheckOromIdentifier(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, bool* flag) {
    if (device == nullptr || flag == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *flag = false;
    uint32_t offset = 0;
    const VEM_STATUS status = _VemGetOromOffset(device, const_cast<VEM_IMAGE_HANDLE*>(image), &offset);
    if (status != VEM_SUCCESS) {
        return status;
    }
    if (offset == 0) {
        return VEM_OROM_BUILD_ERROR;
    }
    uint8_t bytes[2] = {};
    if (image != nullptr && image->Payload != nullptr) {
        if ((uint64_t)offset + 2 > image->PayloadSize) {
            return VEM_SUCCESS;  // the image ends before the area: no signature there
        }
        memcpy(bytes, image->Payload + offset, 2);
    } else {
        const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
        if (KorReadFlash8(adapter, offset, &bytes[0]) != KOR_SUCCESS ||
            KorReadFlash8(adapter, offset + 1, &bytes[1]) != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlash8 error", VEM_OROM_DEVICE_ERROR);
            return VEM_OROM_DEVICE_ERROR;
        }
    }
    *flag = (bytes[0] | bytes[1] << 8) == 0xAA55;
    return VEM_SUCCESS;
}

namespace {

// The FLB readers for the image-file reader: the device's identity decides.
VEM_STATUS _VemFlbIdentity(const VEM_DEVICE* device, uint64_t* id) {
    ZOR_4PART_DEVICE_ID four = {};
    const VEM_STATUS status = _VemGet4PartDeviceId(device, &four, nullptr);
    if (status == VEM_SUCCESS) {
        *id = ZorPackDeviceId(four);
    }
    return status;
}
constexpr int16_t kVemAnyVariant = -1;

VEM_STATUS _VemZorNvmSize(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t* size) {
    uint64_t id = 0;
    const VEM_STATUS status = _VemFlbIdentity(device, &id);
    if (status == VEM_SUCCESS) {
        *size = ZorGetNvmImageSize(id, kVemAnyVariant, flb, length);
    }
    return status;
}
VEM_STATUS _VemZorNvmRead(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint8_t* buffer,
                          uint32_t size) {
    uint64_t id = 0;
    VEM_STATUS status = _VemFlbIdentity(device, &id);
    if (status == VEM_SUCCESS && ZorReadNvmFromFlb(id, kVemAnyVariant, flb, length, buffer, size) != ZOR_SUCCESS) {
        status = VEM_STATUS_IMAGE_NOT_FOUND;
    }
    return status;
}
VEM_STATUS _VemZorPhySize(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t phyIndex,
                          uint32_t* size) {
    uint64_t id = 0;
    const VEM_STATUS status = _VemFlbIdentity(device, &id);
    if (status == VEM_SUCCESS) {
        uint16_t phy = (uint16_t)phyIndex;
        *size = ZorGetPhyNvmImageSize(id, kVemAnyVariant, &phy, flb, length);
    }
    return status;
}
VEM_STATUS _VemZorPhyRead(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t phyIndex,
                          uint8_t* buffer, uint32_t size) {
    uint64_t id = 0;
    VEM_STATUS status = _VemFlbIdentity(device, &id);
    uint16_t phy = (uint16_t)phyIndex;
    if (status == VEM_SUCCESS &&
        ZorReadPhyNvmFromFlb(id, kVemAnyVariant, &phy, flb, length, buffer, size) != ZOR_SUCCESS) {
        status = VEM_STATUS_IMAGE_NOT_FOUND;
    }
    return status;
}

}  // namespace

const VEM_FLB_IMAGE_LIBRARY VemZorFlbImageLibrary = {_VemZorNvmSize, _VemZorNvmRead, _VemZorPhySize, _VemZorPhyRead};
