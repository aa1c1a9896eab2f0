// Building an FLB file from an option ROM: a combo-rules entry allowing exactly the combo
// found, one entry per component, and the CIVD and signature entries when the option ROM
// carries them.
#include <cstring>

#include "kor_os.h"
#include "zor_builders.h"
#include "zor_bytes.h"
#include "zor_civd.h"
#include "zor_flb.h"

namespace {

constexpr uint32_t kZorComboRulesPayload = 2 * ZOR_COMBO_RECORD_SIZE;
constexpr uint32_t kZorComboRulesFlags = 3;

// Writes one entry at the output's end; *used grows by its length.
struct ZOR_FLB_OUTPUT {
    uint8_t* Flb;
    uint32_t Room;
    uint32_t Used;
    uint32_t LoaderFlag;
};

ZOR_STATUS _ZorAppendEntry(ZOR_FLB_OUTPUT* output, ZOR_IMAGE_TYPE type, const char* name,
                           const ZOR_4PART_DEVICE_ID* ids, uint32_t count, const uint8_t* payload,
                           uint32_t payloadLength, uint8_t** entry) {
    uint32_t room = output->Room - output->Used;
    *entry = output->Flb + output->Used;
    ZOR_STATUS status = _ZorWriteFlbEntry(*entry, &room, type, name, ids, count, payload, payloadLength);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (output->LoaderFlag == 1) {
        _ZorSetFlbLoaderFlag(1, *entry, room);
    }
    output->Used += room;
    return ZOR_SUCCESS;
}

uint32_t _ZorEntryRoom(const ZOR_FLB_OUTPUT* output, const uint8_t* entry) {
    return (uint32_t)(output->Flb + output->Used - entry);
}

}  // namespace

ZOR_STATUS _ZorGetOpRomLoaderFlag(const uint8_t* oprom, uint32_t length, uint32_t* flag) {
    if (oprom == nullptr || flag == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (!_ZorIsOpRomImage(oprom, length)) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    if (length < ZOR_HDR_KIND + 4 || !_ZorHasTag(oprom + ZOR_HDR_KIND, "$LDR")) {
        *flag = ZOR_FLB_NO_LOADER_FLAG;
        return ZOR_SUCCESS;
    }
    uint32_t span = 0;
    ZOR_STATUS status = _ZorGetImageSpan(oprom, length, &span);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint32_t nextSpan = 0;
    if (span == 0 || span >= length || _ZorGetImageSpan(oprom + span, length - span, &nextSpan) != ZOR_SUCCESS) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    *flag = _ZorGetPcirImageLength(oprom, length) == (uint64_t)span + nextSpan ? 1 : 0;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorFindSignature(const uint8_t* oprom, uint32_t length, uint32_t* offset) {
    if (oprom == nullptr || offset == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    for (uint64_t at = 0; at + 4 <= length; at += 2) {
        if (_ZorHasTag(oprom + at, "$CSS")) {
            *offset = (uint32_t)at;
            return ZOR_SUCCESS;
        }
    }
    return _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

ZOR_STATUS _ZorGetSignatureFromOprom(const uint8_t* oprom, uint32_t length, uint8_t* record) {
    if (record == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t offset = 0;
    ZOR_STATUS status = _ZorFindSignature(oprom, length, &offset);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if ((uint64_t)offset + ZOR_SIGNATURE_KIND + 4 > length) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    uint32_t size = _ZorGetSignatureLength(_ZorGet32(oprom + offset + ZOR_SIGNATURE_KIND));
    if (size == 0 || (uint64_t)offset + size > length) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    memset(record, 0, ZOR_SIGNATURE_MAX_SIZE);
    memcpy(record, oprom + offset, size);
    return ZOR_SUCCESS;
}

ZOR_STATUS ZorBuildFlbFromOpRomEx(const ZOR_4PART_DEVICE_ID* id, const uint8_t* oprom, uint32_t opromLength,
                                  uint8_t* flb, uint32_t* flbSize, uint8_t variant) {
    if (id == nullptr || oprom == nullptr || opromLength == 0 || flb == nullptr || flbSize == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZOR_FLB_OUTPUT output = {flb, *flbSize, 0, 0};
    ZOR_STATUS status = _ZorGetOpRomLoaderFlag(oprom, opromLength, &output.LoaderFlag);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    ZOR_OROM_COMPONENT table[ZOR_OROM_COMPONENT_CAPACITY];
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    status = _ZorParseOpRomChain(oprom, opromLength, table, &count);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (count == 0) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    ZOR_COMBO_LIST combo = {};
    for (uint32_t i = 0; i < count; ++i) {
        _ZorAddImageTypeToList(table[i].Type == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : table[i].Type, combo);
    }
    uint32_t mask = _ZorGetComboCapabilityMask(combo);

    // The combo-rules entry: one record for the device allowing exactly this combo.
    uint8_t rules[kZorComboRulesPayload] = {};
    _ZorPut16(rules + 0, id->VendorId);
    _ZorPut16(rules + 2, id->DeviceId);
    _ZorPut16(rules + 4, id->SubsystemVendorId);
    _ZorPut16(rules + 6, id->SubsystemDeviceId);
    _ZorPut32(rules + ZOR_COMBO_RECORD_MASK_A, mask);
    _ZorPut32(rules + ZOR_COMBO_RECORD_MASK_B, 0);
    _ZorPut32(rules + ZOR_COMBO_RECORD_FLAGS, kZorComboRulesFlags);
    uint8_t* entry = nullptr;
    status = _ZorAppendEntry(&output, ZOR_IMAGE_COMBO_RULES, ZorImageTypeNames[ZOR_IMAGE_COMBO_RULES], nullptr, 0,
                             rules, kZorComboRulesPayload, &entry);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    _ZorSetFlbEntryChecksum(entry, _ZorEntryRoom(&output, entry));

    for (uint32_t i = 0; i < count; ++i) {
        const ZOR_OROM_COMPONENT& component = table[i];
        status = _ZorAppendEntry(&output, component.Type, ZorImageTypeNames[component.Type], id, 1, component.Image,
                                 component.Size, &entry);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        uint32_t entryRoom = _ZorEntryRoom(&output, entry);
        uint32_t header = _ZorGet32(entry + ZOR_FLB_HEADER_LENGTH);
        // The copy's PCIR length is its own size: containers lose what they carried.
        _ZorSetImageLength(entry + header, component.Size, component.Size, component.Type);
        uint16_t v = component.Version;
        _ZorSetFlbEntryVersion(entry, entryRoom, (uint8_t)((v >> 12) & 0xF), (uint8_t)((v >> 8) & 0xF),
                               (uint8_t)(v & 0xFF));
    }

    uint8_t civd[ZOR_CIVD_SIZE];
    uint32_t civdOffset = 0;
    if (ZorGetCivdFromOpRom(oprom, opromLength, civd) == ZOR_SUCCESS &&
        _ZorFindCivd(oprom, opromLength, &civdOffset) == ZOR_SUCCESS) {
        // The record as the option ROM holds it, with its checksum intact.
        status =
            _ZorAppendEntry(&output, ZOR_IMAGE_CIVD, "civd.bin", nullptr, 0, oprom + civdOffset, ZOR_CIVD_SIZE, &entry);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        _ZorSetFlbEntryChecksum(entry, _ZorEntryRoom(&output, entry));
    }

    uint8_t* record = static_cast<uint8_t*>(KOR_ALLOCATE(ZOR_SIGNATURE_MAX_SIZE));
    if (record == nullptr) {
        return _ZorError(ZOR_RESOURCE_ALLOCATION_FAILURE);
    }
    if (_ZorGetSignatureFromOprom(oprom, opromLength, record) == ZOR_SUCCESS) {
        status = _ZorAppendEntry(&output, ZOR_IMAGE_SIGNED_NVM_HEAD, "signature.bin", nullptr, 0, record,
                                 ZOR_SIGNATURE_MAX_SIZE, &entry);
        if (status == ZOR_SUCCESS) {
            uint32_t entryRoom = _ZorEntryRoom(&output, entry);
            _ZorPut32(entry + ZOR_FLB_COMBO_MASK, mask & ZOR_SIGNATURE_COMBO_BITS);
            _ZorSetFlbEntryIds(entry, entryRoom, id);
            entry[ZOR_FLB_BUILD_VARIANT] = variant;
            _ZorSetFlbEntryChecksum(entry, entryRoom);
        }
    }
    KOR_FREE(record);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    *flbSize = output.Used;
    return ZOR_SUCCESS;
}

ZOR_STATUS ZorBuildFlbFromOpRom(const ZOR_4PART_DEVICE_ID* id, const uint8_t* oprom, uint32_t opromLength, uint8_t* flb,
                                uint32_t* flbSize) {
    return ZorBuildFlbFromOpRomEx(id, oprom, opromLength, flb, flbSize, 0);
}
