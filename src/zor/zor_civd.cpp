// CIVD records in option ROMs and FLB files.
#include "zor_civd.h"

#include <cstring>

#include "zor_bytes.h"
#include "zor_flb.h"

namespace {

// Copies a checked record and terminates its text.
ZOR_STATUS _ZorCopyCivd(const uint8_t* record, uint8_t civd[ZOR_CIVD_SIZE]) {
    ZOR_STATUS status = _ZorValidateCivd(record);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (record[ZOR_CIVD_TEXT_LENGTH] > ZOR_CIVD_TEXT_MAX) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    memcpy(civd, record, ZOR_CIVD_SIZE);
    civd[ZOR_CIVD_TEXT + civd[ZOR_CIVD_TEXT_LENGTH]] = 0;
    return ZOR_SUCCESS;
}

}  // namespace

uint32_t ZorGetCivdVersion(const uint8_t civd[ZOR_CIVD_SIZE]) {
    return civd == nullptr ? 0 : _ZorGet32(civd + ZOR_CIVD_VERSION);
}

ZOR_STATUS _ZorFindCivd(const uint8_t* buffer, uint32_t length, uint32_t* offset) {
    if (buffer == nullptr || offset == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    for (uint64_t at = 0; at + ZOR_CIVD_SIZE <= length; at += ZOR_CIVD_ALIGNMENT) {
        if (_ZorHasTag(buffer + at, "$CIV")) {
            *offset = (uint32_t)at;
            return ZOR_SUCCESS;
        }
    }
    return _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

ZOR_STATUS _ZorValidateCivd(const uint8_t record[ZOR_CIVD_SIZE]) {
    if (record == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    return _ZorIsChecksumValid(record, ZOR_CIVD_SIZE) ? ZOR_SUCCESS : _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

ZOR_STATUS ZorGetCivdFromOpRom(const uint8_t* oprom, uint32_t length, uint8_t civd[ZOR_CIVD_SIZE]) {
    if (oprom == nullptr || length == 0 || civd == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t offset = 0;
    ZOR_STATUS status = _ZorFindCivd(oprom, length, &offset);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorCopyCivd(oprom + offset, civd);
}

ZOR_STATUS _ZorPlaceCivd(uint8_t* buffer, uint32_t room, uint32_t* used, const uint8_t civd[ZOR_CIVD_SIZE]) {
    if (buffer == nullptr || room == 0 || used == nullptr || civd == nullptr || *used > room ||
        room - *used < ZOR_CIVD_SIZE) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t offset = 0;
    if (_ZorFindCivd(buffer, room, &offset) == ZOR_SUCCESS) {
        if (offset < *used) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        memcpy(buffer + offset, civd, ZOR_CIVD_SIZE);
        *used = offset + ZOR_CIVD_SIZE;
        return ZOR_SUCCESS;
    }
    memcpy(buffer + *used, civd, ZOR_CIVD_SIZE);
    *used += ZOR_CIVD_SIZE;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetCivdFromFlb(const uint8_t* flb, uint32_t length, uint8_t civd[ZOR_CIVD_SIZE]) {
    if (flb == nullptr || length == 0 || civd == nullptr || _ZorGetFlbEntryKind(flb, length) != ZOR_FLB_KIND_FLB3 ||
        _ZorIsFlbCompressedEntry(flb, length)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        uint32_t size = _ZorGetFlbEntrySize(entry, available);
        if (size == 0) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        uint32_t payloadSize = _ZorGetFlbEntryPayloadSize(entry, available);
        if (_ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_CIVD && payloadSize != 0) {
            if (payloadSize < ZOR_CIVD_SIZE) {
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            return _ZorCopyCivd(_ZorGetFlbEntryPayload(entry, available), civd);
        }
        position += size;
    }
    return _ZorError(ZOR_UNSUPPORTED_FEATURE);
}
