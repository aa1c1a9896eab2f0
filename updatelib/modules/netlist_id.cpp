// The netlist identifier: read from the adapter's flash or PHY identity NVM, or parsed from a
// netlist image. All multi-byte values of the module and its identifier block are
// little-endian; the version parts are packed decimal.
#include <cstring>

#include "devices/vem_device.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_netlist.h"

namespace {

// Byte offsets inside the netlist (after the module header) and inside the identifier block.
constexpr uint32_t kNetlistPositionWordByte = 2;  // bits 0-9: N
constexpr uint32_t kNetlistMapVersionByte = 5;
constexpr uint32_t kNetlistOldCustVersionLowByte = 2;  // the adapter's words A and B of an old map
constexpr uint32_t kNetlistOldCustVersionHighByte = 6;
constexpr uint32_t kNetlistOldCustVersionLowWord = 2;  // the same words in an image, as word indices
constexpr uint32_t kNetlistOldCustVersionHighWord = 6;
constexpr uint32_t kNetlistPositionWord = 1;  // N in a word image
constexpr uint32_t kNetlistBlockFirstByte = 8;
constexpr uint32_t kNetlistBlockStride = 4;  // bytes per unit of N
constexpr uint32_t kBlockMajorWord = 2;
constexpr uint32_t kBlockMinorWord = 4;
constexpr uint32_t kBlockTypeWord = 6;
constexpr uint32_t kBlockRevisionByte = 16;
constexpr uint32_t kBlockIanaByte = 90;
constexpr uint32_t kBlockCustVersionByte = 94;

uint16_t _NetlistGet16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t _NetlistGet32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Four packed-decimal digits, most significant nibble first; a nibble above 9 still counts
// its value.
uint32_t _NetlistBcd(uint16_t word) {
    return 1000u * ((word >> 12) & 0xF) + 100u * ((word >> 8) & 0xF) + 10u * ((word >> 4) & 0xF) + (word & 0xF);
}
// A two-word packed-decimal value: BCD(high) x 10000 + BCD(low).
uint32_t _NetlistBcdPair(const uint8_t* block, uint32_t lowWord) {
    return _NetlistBcd(_NetlistGet16(block + 2 * (lowWord + 1))) * 10000u +
           _NetlistBcd(_NetlistGet16(block + 2 * lowWord));
}
// The customer version of a map without an identifier block.
uint16_t _NetlistOldCustVersion(uint16_t a, uint16_t b) { return (uint16_t)((a >> 12) | (b << 4)); }

// The adapter handle of a reader, or NULL after 101 is chosen.
KOR_ADAPTER_HANDLE _NetlistHandle(VEM_DEVICE* device, uint32_t source) {
    if (device == nullptr || source > VEM_NETLIST_SOURCE_PHY_ID_NVM) {
        return nullptr;
    }
    return _VemGetDeviceAdapterHandle(device);
}

}  // namespace

VEM_STATUS _VemReadNetlist8(VEM_DEVICE* device, uint32_t source, uint32_t offset, uint8_t* value) {
    const KOR_ADAPTER_HANDLE handle = _NetlistHandle(device, source);
    if (handle == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (source == VEM_NETLIST_SOURCE_FLASH) {
        const KOR_STATUS status = KorReadFlash8(handle, offset, value);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlash8 error", status);
            return VEM_DEVICE_ERROR;
        }
        return VEM_SUCCESS;
    }
    const KOR_STATUS status = KorReadPhyIdNvm8(handle, offset, value);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadPhyIdNvm8 error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadNetlist16(VEM_DEVICE* device, uint32_t source, uint32_t offset, uint16_t* value) {
    const KOR_ADAPTER_HANDLE handle = _NetlistHandle(device, source);
    if (handle == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (source == VEM_NETLIST_SOURCE_FLASH) {
        const KOR_STATUS status = KorReadFlash16(handle, offset, value);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlash16 error", status);
            return VEM_DEVICE_ERROR;
        }
        return VEM_SUCCESS;
    }
    uint8_t low = 0;
    uint8_t high = 0;
    KOR_STATUS status = KorReadPhyIdNvm8(handle, offset, &low);
    if (status == KOR_SUCCESS) {
        status = KorReadPhyIdNvm8(handle, offset + 1, &high);
    }
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadPhyIdNvm8 error", status);
        return VEM_DEVICE_ERROR;
    }
    *value = (uint16_t)(low | (high << 8));
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadNetlistBuffer(VEM_DEVICE* device, uint32_t source, uint32_t offset, uint8_t* buffer,
                                 uint32_t length) {
    const KOR_ADAPTER_HANDLE handle = _NetlistHandle(device, source);
    if (handle == nullptr || buffer == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (source == VEM_NETLIST_SOURCE_FLASH) {
        const KOR_STATUS status = KorReadFlashBuffer(handle, offset, buffer, length);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlashBuffer error", status);
            return VEM_DEVICE_ERROR;
        }
        return VEM_SUCCESS;
    }
    for (uint32_t i = 0; i < length; i++) {
        const KOR_STATUS status = KorReadPhyIdNvm8(handle, offset + i, &buffer[i]);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadPhyIdNvm8 error", status);
            return VEM_DEVICE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadNetlistIdBlock(VEM_DEVICE* device, uint32_t source, uint32_t moduleOffset, uint8_t* block) {
    if (block == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t position = 0;
    VEM_STATUS status = _VemReadNetlist16(device, source, moduleOffset + kNetlistPositionWordByte, &position);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlist16 error", status);
        return status;
    }
    const uint32_t n = position & VEM_NETLIST_ID_BLOCK_POSITION_MASK;
    status = _VemReadNetlistBuffer(device, source, moduleOffset + kNetlistBlockFirstByte + kNetlistBlockStride * n,
                                   block, VEM_NETLIST_ID_BLOCK_BYTES);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlistBuffer error", status);
    }
    return status;
}

VEM_STATUS _VemReadNetlistIdentifier(VEM_DEVICE* device, uint32_t source, uint32_t moduleOffset,
                                     VEM_DEVICE_NETLIST_ID* id) {
    if (id == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // Built apart and stored whole, so that no part of an earlier identifier survives.
    VEM_DEVICE_NETLIST_ID read = {};
    uint8_t mapVersion = 0;
    VEM_STATUS status = _VemReadNetlist8(device, source, moduleOffset + kNetlistMapVersionByte, &mapVersion);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlist8 error", status);
        return status;
    }
    read.MapVersion = mapVersion;
    if (_VemDoesNetlistMapSupportVersion(&read)) {
        uint8_t block[VEM_NETLIST_ID_BLOCK_BYTES] = {};
        status = _VemReadNetlistIdBlock(device, source, moduleOffset, block);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNetlistIdBlock error", status);
            return status;
        }
        _VemParseNetlistIdBlock(block, &read);
        *id = read;
        return VEM_SUCCESS;
    }
    uint16_t a = 0;
    uint16_t b = 0;
    status = _VemReadNetlist16(device, source, moduleOffset + kNetlistOldCustVersionLowByte, &a);
    if (status == VEM_SUCCESS) {
        status = _VemReadNetlist16(device, source, moduleOffset + kNetlistOldCustVersionHighByte, &b);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlist16 error", status);
        return status;
    }
    read.CustVersion = _NetlistOldCustVersion(a, b);
    *id = read;
    return VEM_SUCCESS;
}

VEM_STATUS _VemIsTlvContainedInNetlistImage(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, bool* contained) {
    if (contained == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t first = 0;
    if (image != nullptr) {
        const VEM_STATUS status = _VemGetImageValue16(image, 0, &first);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
    } else {
        if (device == nullptr) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        uint8_t bytes[2] = {};
        uint32_t size = sizeof(bytes);
        const VEM_STATUS status = _VemReadImageFromBin(device->NetlistModule.ImagePath, bytes, &size);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadImageFromBin error", status);
            return status;
        }
        if (size < sizeof(bytes)) {
            return VEM_SUCCESS;  // too short to begin with a header
        }
        first = _NetlistGet16(bytes);
    }
    if (first == VEM_NETLIST_MODULE_HEADER_TYPE) {
        *contained = true;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetNetlistIdBlockFromImage(const VEM_IMAGE_HANDLE* image, uint16_t* words, uint32_t count) {
    if (image == nullptr || words == nullptr || count == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t position = 0;
    VEM_STATUS status = _VemGetImageValue16(image, kNetlistPositionWord, &position);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    const uint32_t n = position & VEM_NETLIST_ID_BLOCK_POSITION_MASK;
    status = _VemGetImageBuffer16(image, 2 * n + kNetlistBlockFirstByte / 2, count, words);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageBuffer16 error", status);
    }
    return status;
}

VEM_STATUS _VemGetNetlistIdentifierFromImage(const VEM_IMAGE_HANDLE* image, VEM_DEVICE_NETLIST_ID* id) {
    if (image == nullptr || id == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_DEVICE_NETLIST_ID read = {};
    uint8_t mapVersion = 0;
    VEM_STATUS status = _VemGetImageValue8(image, {VEM_OFFSET_BYTE, kNetlistMapVersionByte}, &mapVersion);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue8 error", status);
        return status;
    }
    read.MapVersion = mapVersion;
    if (_VemDoesNetlistMapSupportVersion(&read)) {
        uint16_t words[VEM_NETLIST_ID_BLOCK_WORDS] = {};
        status = _VemGetNetlistIdBlockFromImage(image, words, VEM_NETLIST_ID_BLOCK_WORDS);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNetlistIdBlockFromImage error", status);
            return status;
        }
        uint8_t block[VEM_NETLIST_ID_BLOCK_BYTES];
        for (uint32_t i = 0; i < VEM_NETLIST_ID_BLOCK_WORDS; i++) {
            block[2 * i] = (uint8_t)(words[i] & 0xFF);
            block[2 * i + 1] = (uint8_t)(words[i] >> 8);
        }
        _VemParseNetlistIdBlock(block, &read);
        *id = read;
        return VEM_SUCCESS;
    }
    uint16_t a = 0;
    uint16_t b = 0;
    status = _VemGetImageValue16(image, kNetlistOldCustVersionLowWord, &a);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, kNetlistOldCustVersionHighWord, &b);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    read.CustVersion = _NetlistOldCustVersion(a, b);
    *id = read;
    return VEM_SUCCESS;
}

VEM_STATUS _VemParseNetlistIdBlock(const uint8_t* block, VEM_DEVICE_NETLIST_ID* id) {
    if (block == nullptr || id == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    id->Major = _NetlistBcdPair(block, kBlockMajorWord);
    id->Minor = _NetlistBcdPair(block, kBlockMinorWord);
    id->Type = _NetlistBcdPair(block, kBlockTypeWord);
    id->Revision = _NetlistGet32(block + kBlockRevisionByte);
    id->Iana = _NetlistGet32(block + kBlockIanaByte);
    id->CustVersion = _NetlistGet16(block + kBlockCustVersionByte);
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadNetlistVersionFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr || image->PayloadSize == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool contained = false;
    VEM_STATUS status = _VemIsTlvContainedInNetlistImage(device, image, &contained);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemIsTlvContainedInNetlistImage error", status);
        return status;
    }
    if (contained) {
        const bool words = image->ImageType == VEM_IMAGE_ID_EEPROM || image->ImageType == VEM_IMAGE_EEPROM ||
                           image->ImageType == VEM_IMAGE_WORDS;
        const uint32_t shrink = words ? VEM_NETLIST_MODULE_HEADER_BYTES / 2 : VEM_NETLIST_MODULE_HEADER_BYTES;
        // A file that is nothing but the header holds no netlist.
        if (image->PayloadSize <= shrink) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        image->Payload += VEM_NETLIST_MODULE_HEADER_BYTES;
        image->PayloadSize -= shrink;
    }
    VEM_DEVICE_NETLIST_ID id = {};
    status = _VemGetNetlistIdentifierFromImage(image, &id);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNetlistIdentifierFromImage error", status);
        return status;
    }
    device->NetlistModule.ImageNetlistId = id;
    return VEM_SUCCESS;
}

bool _VemDoesNetlistMapSupportVersion(const VEM_DEVICE_NETLIST_ID* id) {
    return id != nullptr && id->MapVersion > VEM_NETLIST_MAP_VERSION_WITHOUT_ID;
}
