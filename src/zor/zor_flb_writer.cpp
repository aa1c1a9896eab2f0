// Writing FLB entries: headers, whole entries, checksums, versions, the loader flag, the
// first device entry, and the NVM and PHY NVM wrappers.
#include <cstring>

#include "zor_bytes.h"
#include "zor_flb.h"

namespace {

// The header of an entry this library edits must lie inside the bytes available.
bool _ZorHeaderFits(const uint8_t* entry, uint32_t available) {
    if (entry == nullptr || available < ZOR_FLB_DEVICE_TABLE || !_ZorHasTag(entry, "FLB3")) {
        return false;
    }
    uint32_t header = _ZorGet32(entry + ZOR_FLB_HEADER_LENGTH);
    return header >= ZOR_FLB_DEVICE_TABLE && header <= available;
}

ZOR_STATUS _ZorWrapImage(const ZOR_4PART_DEVICE_ID* id, uint16_t variant, const uint8_t* prefix, uint32_t prefixLength,
                         const uint8_t* image, uint32_t imageLength, uint8_t* out, uint32_t* outSize,
                         ZOR_IMAGE_TYPE type, const char* name) {
    if (id == nullptr || image == nullptr || imageLength == 0 || out == nullptr || outSize == nullptr ||
        (prefix == nullptr && prefixLength != 0) || prefixLength > *outSize) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (prefixLength != 0) {
        memmove(out, prefix, prefixLength);
    }
    uint8_t* entry = out + prefixLength;
    uint32_t room = *outSize - prefixLength;
    if (room >= ZorFlbHeaderLength(1)) {
        // The variant goes into the only device entry, which the header writer leaves alone.
        _ZorPut16(entry + ZOR_FLB_DEVICE_TABLE + ZOR_FLB_DEV_VARIANT, variant);
    }
    ZOR_STATUS status = _ZorWriteFlbEntry(entry, &room, type, name, id, 1, image, imageLength);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    _ZorSetFlbEntryChecksum(entry, room);
    *outSize = prefixLength + room;
    return ZOR_SUCCESS;
}

}  // namespace

ZOR_STATUS _ZorWriteFlbEntryHeader(uint8_t* entry, uint32_t* room, const char* name, uint32_t payloadLength,
                                   uint32_t typeBits, uint32_t subKind, const uint8_t version[4],
                                   const ZOR_4PART_DEVICE_ID* ids, uint32_t count) {
    if (entry == nullptr || room == nullptr || (ids == nullptr && count != 0) || count > 0xFFFF) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t header = ZorFlbHeaderLength(count);
    if (*room < header) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memcpy(entry, "FLB3", 4);
    _ZorPut32(entry + ZOR_FLB_HEADER_LENGTH, header);
    entry[ZOR_FLB_CHECKSUM] = 0;
    _ZorPut32(entry + ZOR_FLB_PAYLOAD_LENGTH, payloadLength);
    _ZorPut16(entry + ZOR_FLB_VENDOR, KOR_MAKER_VENDOR_ID);
    memset(entry + ZOR_FLB_NAME, 0, ZOR_FLB_NAME_SIZE);
    if (name != nullptr) {
        size_t length = strnlen(name, ZOR_FLB_NAME_SIZE - 1);
        memcpy(entry + ZOR_FLB_NAME, name, length);
    }
    if (version != nullptr) {
        memcpy(entry + ZOR_FLB_VERSION, version, 4);
    } else {
        memset(entry + ZOR_FLB_VERSION, 0, 4);
    }
    _ZorPut32(entry + ZOR_FLB_TYPE_BITS, typeBits);
    _ZorPut32(entry + ZOR_FLB_SUB_KIND, subKind);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* d = entry + ZOR_FLB_DEVICE_TABLE + i * ZOR_FLB_DEVICE_ENTRY_SIZE;
        _ZorPut16(d + ZOR_FLB_DEV_VENDOR, ids[i].VendorId);
        _ZorPut16(d + ZOR_FLB_DEV_DEVICE, ids[i].DeviceId);
        _ZorPut16(d + ZOR_FLB_DEV_SUBVENDOR, ids[i].SubsystemVendorId);
        _ZorPut16(d + ZOR_FLB_DEV_SUBDEVICE, ids[i].SubsystemDeviceId);
        _ZorPut16(d + 10, 0);
    }
    // The terminator entry.
    memset(entry + ZOR_FLB_DEVICE_TABLE + count * ZOR_FLB_DEVICE_ENTRY_SIZE, 0, ZOR_FLB_DEVICE_ENTRY_SIZE);
    *room = header;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWriteFlbEntry(uint8_t* entry, uint32_t* room, ZOR_IMAGE_TYPE type, const char* name,
                             const ZOR_4PART_DEVICE_ID* ids, uint32_t count, const uint8_t* payload,
                             uint32_t payloadLength) {
    if (entry == nullptr || room == nullptr || (payload == nullptr && payloadLength != 0)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (payloadLength > *room) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t header = *room - payloadLength;
    static constexpr uint8_t kNoVersion[4] = {0, 0, 0, 0};
    ZOR_STATUS status = _ZorWriteFlbEntryHeader(entry, &header, name, payloadLength, _ZorFlbBitsFromImageType(type), 0,
                                                kNoVersion, ids, count);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (payloadLength != 0) {
        memmove(entry + header, payload, payloadLength);
    }
    *room = header + payloadLength;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorSetFlbEntryChecksum(uint8_t* entry, uint32_t available) {
    if (!_ZorHeaderFits(entry, available)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    _ZorFixImageChecksum(entry, _ZorGet32(entry + ZOR_FLB_HEADER_LENGTH), ZOR_FLB_CHECKSUM);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorSetFlbEntryVersion(uint8_t* entry, uint32_t available, uint8_t major, uint8_t minor, uint8_t build) {
    if (!_ZorHeaderFits(entry, available)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    entry[ZOR_FLB_VERSION] = major;
    entry[ZOR_FLB_VERSION + 1] = minor;
    entry[ZOR_FLB_VERSION + 2] = build;
    return _ZorSetFlbEntryChecksum(entry, available);
}

ZOR_STATUS _ZorSetFlbLoaderFlag(uint8_t flag, uint8_t* entry, uint32_t available) {
    if (flag == ZOR_FLB_NO_LOADER_FLAG || !_ZorHeaderFits(entry, available)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    entry[ZOR_FLB_LOADER_FLAG] = flag;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorSetFlbEntryIds(uint8_t* entry, uint32_t available, const ZOR_4PART_DEVICE_ID* id) {
    if (id == nullptr || !_ZorHeaderFits(entry, available) ||
        _ZorGet32(entry + ZOR_FLB_HEADER_LENGTH) < ZOR_FLB_DEVICE_TABLE + ZOR_FLB_DEVICE_ENTRY_SIZE) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint8_t* d = entry + ZOR_FLB_DEVICE_TABLE;
    _ZorPut16(d + ZOR_FLB_DEV_VENDOR, id->VendorId);
    _ZorPut16(d + ZOR_FLB_DEV_DEVICE, id->DeviceId);
    _ZorPut16(d + ZOR_FLB_DEV_SUBVENDOR, id->SubsystemVendorId);
    _ZorPut16(d + ZOR_FLB_DEV_SUBDEVICE, id->SubsystemDeviceId);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWrapNvmInFlb(const ZOR_4PART_DEVICE_ID* id, uint16_t variant, const uint8_t* prefix,
                            uint32_t prefixLength, const uint8_t* image, uint32_t imageLength, uint8_t* out,
                            uint32_t* outSize) {
    return _ZorWrapImage(id, variant, prefix, prefixLength, image, imageLength, out, outSize, ZOR_IMAGE_NVM,
                         "Nvm Image");
}

ZOR_STATUS _ZorWrapPhyNvmInFlb(const ZOR_4PART_DEVICE_ID* id, uint16_t variant, const uint8_t* prefix,
                               uint32_t prefixLength, const uint8_t* image, uint32_t imageLength, uint8_t* out,
                               uint32_t* outSize) {
    return _ZorWrapImage(id, variant, prefix, prefixLength, image, imageLength, out, outSize, ZOR_IMAGE_PHY_NVM,
                         "Phy Nvm Image");
}
