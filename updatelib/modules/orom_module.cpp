// The option ROM of the device's flash and of images: reading the area, verification,
// component records, the image built from an FLB file and the CIVD update decision.
#include <cstring>

#include "core/vem_options.h"
#include "families/vem_family_update_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "zor.h"

namespace {

bool _VemOromIsSkippedType(uint32_t type) {
    return type == ZOR_IMAGE_ISCSI_SETUP || type == ZOR_IMAGE_40G_INTERFACE || type == ZOR_IMAGE_SHARED_10G ||
           type == ZOR_IMAGE_SHARED_1G;
}

VEM_OROM_COMPONENT* _VemOromFindComponent(VEM_DEVICE* device, uint32_t type) {
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr;
         item = VemListGetNextItem(item)) {
        VEM_OROM_COMPONENT* component = (VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (component != nullptr && component->Type == type) {
            return component;
        }
    }
    return nullptr;
}

uint32_t _VemOromVersionWord(const uint8_t version[4]) {
    return (uint32_t)version[0] | (uint32_t)version[1] << 8 | (uint32_t)version[2] << 16 | (uint32_t)version[3] << 24;
}

}  // namespace

VEM_STATUS _VemReadOromImage(KOR_ADAPTER_HANDLE adapter, uint8_t** buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *buffer = nullptr;
    uint32_t area = 0;
    if (ZorGetMaximumOpRomSize(adapter, &area) != ZOR_SUCCESS || area == 0) {
        return VEM_OROM_DEVICE_ERROR;
    }
    uint8_t* bytes = (uint8_t*)KOR_ALLOCATE(area);
    if (bytes == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = VEM_SUCCESS;
    if (KorReadFlashModule(adapter, KOR_FLASH_MODULE_OPTION_ROM, 0, bytes, area) != KOR_SUCCESS) {
        uint32_t start = 0;
        uint32_t flashSize = 0;
        if (ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS) {
            status = VEM_OROM_AREA_UNREADABLE;
        } else if (KorGetFlashSize(adapter, &flashSize) != KOR_SUCCESS || flashSize == 0) {
            status = VEM_OROM_DEVICE_ERROR;
        }
        // Bytes past the flash the access layer reports cannot be reached: the area is
        // unreadable, never filled with what a buffer happened to hold. Aligned dwords are read
        // a dword at a time (one flash transaction instead of four) where the family reads
        // dwords, the rest a byte at a time.
        bool dwords = start % 4 == 0;
        for (uint32_t i = 0; status == VEM_SUCCESS && i < area;) {
            const uint64_t at = (uint64_t)start + i;
            if (dwords && i + 4 <= area && at + 4 <= flashSize) {
                uint32_t value = 0;
                const KOR_STATUS read = KorReadFlash32(adapter, (uint32_t)at, &value);
                if (read == KOR_SUCCESS) {
                    for (uint32_t b = 0; b < 4; ++b) {
                        bytes[i + b] = (uint8_t)(value >> (8 * b));
                    }
                    i += 4;
                    continue;
                }
                if (read != KOR_NOT_IMPLEMENTED) {
                    status = VEM_OROM_AREA_UNREADABLE;
                    break;
                }
                dwords = false;
            }
            if (at >= flashSize || KorReadFlash8(adapter, (uint32_t)at, &bytes[i]) != KOR_SUCCESS) {
                status = VEM_OROM_AREA_UNREADABLE;
            }
            ++i;
        }
    }
    if (status != VEM_SUCCESS) {
        KOR_FREE(bytes);
        return status;
    }
    *buffer = bytes;
    *size = area;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVerifyOrom(VEM_DEVICE* device, const uint8_t* image, uint32_t imageSize,
                          VEM_PROGRESS_CALLBACK progress) {
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    _VemLogModuleStep(VEM_LOG_INFO, "OROM", "verification", "started", true);
    if (image == nullptr) {
        VemDebugTrace("Invalid parameters\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t area = 0;
    if (ZorGetMaximumOpRomSize(adapter, &area) != ZOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    if (area < imageSize) {
        VemLogMessage(VEM_LOG_ERROR, "OROM and buffer image size verification error (Device=%d, Buffer=%d).\n",
                      (int)area, (int)imageSize);
        return VEM_OROM_DIFFERENT;
    }
    uint8_t* flash = nullptr;
    uint32_t flashBytes = 0;
    VEM_STATUS status = _VemReadOromImage(adapter, &flash, &flashBytes);
    if (status != VEM_SUCCESS) {
        return status == VEM_STATUS_NO_MEMORY ? status : VEM_OROM_DEVICE_ERROR;
    }
    for (uint32_t i = 0; i < imageSize; ++i) {
        if (flash[i] != image[i]) {
            VemLogMessage(VEM_LOG_INFO,
                          "Difference found at offset 0x%X [Device=0x%X, Buffer=0x%X] - update required.\n", i,
                          flash[i], image[i]);
            status = VEM_OROM_DIFFERENT;
            break;
        }
    }
    KOR_FREE(flash);
    if (status == VEM_SUCCESS && progress != nullptr) {
        progress(100);
    }
    _VemLogModuleStep(VEM_LOG_INFO, "OROM", "verification", "finished", true);
    return status;
}

VEM_STATUS _VemInventoryOromImage(VEM_DEVICE* device, uint32_t source, const uint8_t* oprom, uint32_t size,
                                  uint32_t type, const uint8_t version[4]) {
    if (device == nullptr || source > VEM_OROM_SOURCE_IMAGE || oprom == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t valid = 0;
    if (ZorValidateChecksumForOprom(oprom, size, type, &valid) != ZOR_SUCCESS) {
        return VEM_OROM_INVENTORY_ERROR;
    }
    const uint32_t recorded = type == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : type;
    const uint32_t flag = source == VEM_OROM_SOURCE_DEVICE ? VEM_OROM_COMPONENT_ON_DEVICE : VEM_OROM_COMPONENT_IN_IMAGE;
    const VEM_STATUS status = _VemOromRecordComponent(device, recorded, flag, _VemOromVersionWord(version));
    if (status == VEM_SUCCESS && source == VEM_OROM_SOURCE_DEVICE) {
        // The device's copy keeps what its checksum said, for the report and the update decision.
        VEM_OROM_COMPONENT* component = _VemOromFindComponent(device, recorded);
        if (component != nullptr) {
            component->ChecksumState = valid != 0 ? VEM_OROM_CHECKSUM_VALID : VEM_OROM_CHECKSUM_INVALID;
        }
    }
    return status;
}

VEM_STATUS _VemOromRecordComponent(VEM_DEVICE* device, uint32_t type, uint32_t flag, uint32_t version) {
    const bool onDevice = flag == VEM_OROM_COMPONENT_ON_DEVICE;
    VEM_OROM_COMPONENT* component = _VemOromFindComponent(device, type);
    if (component != nullptr) {
        component->Flags |= flag;
        (onDevice ? component->DeviceVersion : component->ImageVersion) = version;
        if (onDevice) {
            component->ChecksumState = VEM_OROM_CHECKSUM_NONE_RECORDED;
        }
        return VEM_SUCCESS;
    }
    VEM_OROM_COMPONENT added = {};
    added.Type = type;
    added.Flags = flag;
    (onDevice ? added.DeviceVersion : added.ImageVersion) = version;
    if (VemListAddItemData(&device->OromModule.Components, &added, sizeof(added)) != VEM_SUCCESS) {
        return VEM_OROM_INVENTORY_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadOromVersions(VEM_DEVICE* device, uint32_t source, const uint8_t* oprom, uint32_t size) {
    if (device == nullptr || oprom == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    ZOR_OROM_VERSIONS versions;
    const ZOR_STATUS read = ZorGetVersionsFromOprom(oprom, size, &versions);
    if (read != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorGetVersionsFromOprom error", read);
        return VEM_STATUS_NO_MEMORY;
    }
    for (uint32_t type = 0; type < ZOR_IMAGE_TYPE_COUNT; ++type) {
        if (_VemOromIsSkippedType(type)) {
            continue;
        }
        const uint32_t index = _ZorTranslateImageTypeToVersionIndex(type);
        if (!_ZorIsOromVersionPresent(&versions, index)) {
            continue;
        }
        const VEM_STATUS status = _VemInventoryOromImage(device, source, oprom, size, type, versions.Entry[index]);
        if (status != VEM_SUCCESS) {
            VemDebugTrace("_VemInventoryOromImage error for type %u [0x%X]\n", type, status);
            return status;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemCreateOromImage(VEM_DEVICE* device, const uint8_t* flb, uint32_t flbSize, uint8_t* out, uint32_t* size) {
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (device == nullptr || flb == nullptr || out == nullptr || size == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    ZOR_4PART_DEVICE_ID id = {};
    if (ZorGet4PartDeviceId(adapter, &id) != ZOR_SUCCESS) {
        return VEM_OROM_BUILD_ERROR;
    }
    // The combo: every component the configuration named (those with an image version).
    ZOR_COMBO_LIST combo = {};
    uint32_t count = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* component = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (component != nullptr && component->ImageVersion != 0 && count < ZOR_COMBO_MAX_TYPES) {
            combo[count++] = component->Type == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : component->Type;
        }
    }
    if (!ZorIsImageComboAllowed(ZorPackDeviceId(id), flb, flbSize, combo)) {
        VemLogMessage(VEM_LOG_ERROR, "Unsupported OROM Combo Image.\n");
        return VEM_OROM_BUILD_ERROR;
    }
    const ZOR_STATUS built =
        ZorKorBuildOpromFromFlb(adapter, flb, flbSize, out, size, combo, 0, _ZorGetOromBuildVariant(adapter));
    if (built != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorKorBuildOpromFromFlb error", built);
        return VEM_OROM_BUILD_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS VemIsOromModulePresent(VEM_DEVICE* device, bool* present) {
    if (device == nullptr || present == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *present = false;
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    KOR_MODULE_ID module = 0;
    if (adapter == nullptr || !_KorFindModuleForLocation(_VemGetFunctionLocation(device->CurrentFunction), &module)) {
        VEM_TRACE_FAILURE("_KorFindModuleForLocation error", VEM_OROM_DEVICE_ERROR);
        return VEM_OROM_DEVICE_ERROR;
    }
    // The family says which configuration word holds the bit (the older word 3 for a module
    // without a record).
    const VEM_FAMILY_UPDATE_FACTS* family = VemGetFamilyUpdateFacts(module);
    constexpr uint32_t kOldWord = 3;
    uint16_t word = 0;
    if (KorReadEeprom16(adapter, family != nullptr ? family->OromLomWord : kOldWord, &word) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_OROM_DEVICE_ERROR);
        return VEM_OROM_DEVICE_ERROR;
    }
    const bool unsetMeansOrom = family != nullptr && family->UnsetLomWordMeansOrom;
    *present = (unsetMeansOrom && word == 0xFFFF) || (word & ZOR_LOM_BIT) == 0;
    return VEM_SUCCESS;
}

uint64_t _VemDetermineOromUpdateAction(VEM_DEVICE* device) {
    if (device == nullptr || device->OromModule.ImagePath[0] == '\0' || device->OromModule.Civd == 0) {
        return VemOromDecision(VEM_MODULE_NONE, 0);
    }
    if (_VemIsDebugModeEnabled(device) && _VemIsSecureModeRequired(device)) {
        return VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_NON_SECURE);
    }
    if (device->OromModule.Skip != 0) {
        return VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED);
    }
    const bool pending = device->OromModule.PendingUpdate != 0;
    const uint32_t civd = pending ? device->OromModule.PendingCivd : device->OromModule.Civd;
    if (civd != device->OromModule.ImageCivd || (VemOptionFlags & VEM_OPTION_SKIP_BINARY_COMPARE) != 0) {
        return VemOromDecision(VEM_MODULE_NONE, 0);
    }
    return pending ? VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION)
                   : VemOromDecision(VEM_MODULE_SAME_VERSION, 0);
}
