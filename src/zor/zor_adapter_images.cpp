// Queries of image files for an open adapter: the component versions an option ROM or FLB
// file offers it and the combos an FLB file allows it.
#include <cstring>

#include "zor_combos.h"
#include "zor_flb.h"
#include "zor_words.h"

namespace {

// Component types whose FLB version bytes are reported.
bool _ZorHasReportedVersion(ZOR_IMAGE_TYPE type) {
    switch (type) {
    case ZOR_IMAGE_PXE:
    case ZOR_IMAGE_CLP:
    case ZOR_IMAGE_ISCSI:
    case ZOR_IMAGE_ISCSI_SETUP:
    case ZOR_IMAGE_FCOE:
    case ZOR_IMAGE_UEFI32:
    case ZOR_IMAGE_UEFI_X64:
    case ZOR_IMAGE_UEFI_AARCH64:
    case ZOR_IMAGE_OCD:
    case ZOR_IMAGE_CLP_LOADER:
    case ZOR_IMAGE_40G_INTERFACE:
    case ZOR_IMAGE_UEFI_FCOE:
    case ZOR_IMAGE_FCODE: return true;
    default: return false;
    }
}

}  // namespace

ZOR_STATUS _ZorGetVersionsFromImage(KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t length,
                                    ZOR_OROM_VERSIONS* versions) {
    if (image == nullptr || length == 0 || versions == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorIsOpRomImage(image, length)) {
        return ZorGetVersionsFromOprom(image, length, versions);
    }
    if (_ZorIsFlbCompressedEntry(image, length)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    ZOR_4PART_DEVICE_ID id = {};
    ZOR_STATUS status = ZorGet4PartDeviceId(adapter, &id);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    id.VendorId = KOR_MAKER_VENDOR_ID;
    memset(versions, 0, sizeof(*versions));
    uint32_t position = 0;
    while (position < length && _ZorGetFlbEntryKind(image + position, length - position) == ZOR_FLB_KIND_FLB3) {
        const uint8_t* entry = image + position;
        uint32_t available = length - position;
        ZOR_IMAGE_TYPE type = _ZorGetFlbEntryType(entry, available);
        if (_ZorIsFlbComponentEntry(entry, available) && _ZorHasReportedVersion(type) &&
            _ZorDoesFlbEntryMatchDeviceAnyVariant(&id, entry, available)) {
            uint32_t index = _ZorTranslateImageTypeToVersionIndex(type);
            _ZorGetFlbEntryVersion(entry, available, versions->Entry[index]);
            versions->Entry[index][3] = 0;
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    _ZorMergeClpIscsiVersions(versions);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetAllowedImageTypesForAdapter(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t length,
                                              uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count) {
    ZOR_4PART_DEVICE_ID id = {};
    ZOR_STATUS status = ZorGet4PartDeviceId(adapter, &id);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return ZorGetAllowedImageTypesFromFlb(ZorPackDeviceId(id), flb, length, lists, count);
}
