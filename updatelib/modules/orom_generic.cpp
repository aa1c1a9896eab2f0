// The generic option-ROM operations of the per-family table: the update decision with its
// decision lines, the option-ROM inventory and the inventory of the flash's components.
#include <cstring>

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "zor.h"

namespace {

// The signature check's answer for an image of a lower security revision.
constexpr VEM_STATUS kVemOromLowerSecurityRevision = 25;
constexpr uint32_t kVemLimitedFlashAccess = 2;

uint64_t _VemOromDecide(const char* line, uint32_t state, uint32_t reason) {
    VemDebugTrace("%s", line);
    return VemOromDecision(state, reason);
}

bool _VemOromIsWalkSkipped(uint32_t type) {
    return type == ZOR_IMAGE_ISCSI_SETUP || type == ZOR_IMAGE_40G_INTERFACE || type == ZOR_IMAGE_SHARED_10G ||
           type == ZOR_IMAGE_SHARED_1G;
}

// The components whose broken checksum on the device asks for the update by itself (the CLP
// images and OCD); the others' show in the binary comparison.
bool _VemOromIsChecksumDecisive(uint32_t type) {
    return type == ZOR_IMAGE_CLP || type == ZOR_IMAGE_OCD || type == ZOR_IMAGE_CLP_LOADER;
}

// -1, 0 or 1 as the new version is older, equal or newer, byte by byte from the first.
int _VemOromCompareVersions(uint32_t image, uint32_t device) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t a = (uint8_t)(image >> (8 * i));
        const uint8_t b = (uint8_t)(device >> (8 * i));
        if (a != b) {
            return a > b ? 1 : -1;
        }
    }
    return 0;
}

// The component walk: the first component that decides ends it with state 2.
uint64_t _VemOromWalkComponents(VEM_DEVICE* device) {
    uint32_t state = VEM_MODULE_NONE;
    uint32_t reason = 0;
    bool olderSeen = false;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* c = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (c == nullptr || _VemOromIsWalkSkipped(c->Type)) {
            continue;
        }
        // A component goes to the device when the configuration or the new image names it.
        const bool inNew = (c->Flags & VEM_OROM_COMPONENT_IN_IMAGE) != 0 || c->ImageVersion != 0;
        const bool onDevice = (c->Flags & VEM_OROM_COMPONENT_ON_DEVICE) != 0;
        if (c->ChecksumState == VEM_OROM_CHECKSUM_INVALID && _VemOromIsChecksumDecisive(c->Type)) {
            return _VemOromDecide("Do OROM update - checksum component invalid.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
        }
        if (inNew && !onDevice) {
            return _VemOromDecide("Do OROM update - new OROM component added.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
        }
        if (onDevice && !inNew) {
            return _VemOromDecide("Do OROM update - OROM component removed.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
        }
        const int order = _VemOromCompareVersions(c->ImageVersion, c->DeviceVersion);
        if (order > 0) {
            return _VemOromDecide("Do OROM update - OROM component upgrade.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
        }
        if (order < 0) {
            if (device->OromModule.Downgrade != 0) {
                return _VemOromDecide("Do OROM update - OROM component downgrade.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
            }
            olderSeen = true;
            state = VEM_MODULE_SKIPPED;
            reason = VEM_SKIP_OLDER_VERSION;
            continue;
        }
        if (!olderSeen) {
            state = VEM_MODULE_SAME_VERSION;
        }
    }
    return VemOromDecision(state, reason);
}

}  // namespace

uint64_t _VemGenCheckOromUpdateRequired(VEM_DEVICE* device, bool inventoryCall) {
    if (device == nullptr || device->OromModule.ImagePath[0] == '\0') {
        return VemOromDecision(VEM_MODULE_NONE, 0);
    }
    if ((inventoryCall && (VemOptionFlags & VEM_OPTION_KEEP_OROM) != 0) || device->OromModule.Skip != 0) {
        return _VemOromDecide("Skip OROM update - update skipped.\n", VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED);
    }
    if (_VemIsUpdatePending(device) != 0 && device->ForceUpdate == 0) {
        return _VemOromDecide("Skip OROM update - another update is already pending.\n", VEM_MODULE_SKIPPED,
                              VEM_SKIP_PENDING_REBOOT);
    }
    uint64_t decision = _VemDetermineOromUpdateAction(device);
    if ((uint32_t)decision == VEM_MODULE_NONE) {
        decision = _VemOromWalkComponents(device);
        if ((uint32_t)decision != VEM_MODULE_SAME_VERSION) {
            return decision;
        }
        const uint32_t deviceCivd =
            device->OromModule.PendingUpdate != 0 ? device->OromModule.PendingCivd : device->OromModule.Civd;
        if (device->OromModule.ImageCivd != 0 && device->OromModule.ImageCivd != deviceCivd) {
            return _VemOromDecide("Do OROM update - CIVD incremented.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
        }
    }
    if ((uint32_t)decision != VEM_MODULE_SAME_VERSION) {
        return decision;
    }
    if (inventoryCall && (VemOptionFlags & VEM_OPTION_SKIP_BINARY_COMPARE) != 0) {
        return _VemOromDecide("Do OROM update - force command line parameter.\n", VEM_MODULE_UPDATE_REQUIRED, 0);
    }
    if (inventoryCall && (VemOptionFlags & VEM_OPTION_SKIP_VERIFICATION) != 0) {
        return _VemOromDecide("Skip OROM update - 'skip verification' command line parameter.\n", VEM_MODULE_SKIPPED,
                              VEM_SKIP_SAME_VERSION);
    }
    if (device->ForcedBaseDriverMode == kVemLimitedFlashAccess) {
        return _VemOromDecide("Skip OROM update - skip verification because flash access is suboptimal.\n",
                              VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
    }
    return VemOromDecision(VEM_MODULE_SAME_VERSION, 0);
}

namespace {

// State 1: the option ROM built from the FLB file is compared with the flash.
VEM_STATUS _VemOromVerifyAgainstFlb(VEM_DEVICE* device, uint64_t* decision) {
    uint32_t flbSize = 0;
    VEM_STATUS status =
        _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, nullptr, &flbSize);
    if (status != VEM_SUCCESS || flbSize == 0) {
        *decision = VemOromDecision(VEM_MODULE_SKIPPED, (uint32_t)(*decision >> 32));
        return status != VEM_SUCCESS ? status : VEM_STATUS_FILE_ERROR;
    }
    uint8_t* flb = (uint8_t*)KOR_ALLOCATE(flbSize);
    uint8_t* image = (uint8_t*)KOR_ALLOCATE(VEM_OROM_BUFFER_SIZE);
    if (flb == nullptr || image == nullptr) {
        KOR_FREE(flb);
        KOR_FREE(image);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, flb, &flbSize);
    uint32_t imageSize = VEM_OROM_BUFFER_SIZE;
    if (status == VEM_SUCCESS) {
        status = _VemCreateOromImage(device, flb, flbSize, image, &imageSize);
    }
    if (status != VEM_SUCCESS) {
        *decision = VemOromDecision(VEM_MODULE_SKIPPED, (uint32_t)(*decision >> 32));
    } else {
        if ((VemOptionFlags & VEM_OPTION_DEBUG_SAVE_IMAGE) != 0) {
            _VemSaveImage("preupdate_lumora_orom.NIC", image, imageSize);
        }
        if ((uint32_t)*decision == VEM_MODULE_SAME_VERSION) {
            if (_VemVerifyOrom(device, image, imageSize, nullptr) != VEM_SUCCESS) {
                VemLogMessage(VEM_LOG_INFO, "\tOROM update is required.\n");
                *decision = VemOromDecision(VEM_MODULE_UPDATE_REQUIRED, 0);
            } else {
                VemLogMessage(VEM_LOG_INFO, "\tOROM is up to date.\n");
                *decision = VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
            }
        }
    }
    KOR_FREE(flb);
    KOR_FREE(image);
    return status;
}

}  // namespace

VEM_STATUS _VemGenInventoryOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint8_t supported = 0;
    if (ZorGetFlashSupportInformation(adapter, &supported) != ZOR_SUCCESS || supported == 0) {
        VemLogMessage(VEM_LOG_INFO, "\tOROM is disabled or not supported on this adapter.\n");
        return VEM_SUCCESS;
    }
    uint32_t area = 0;
    const ZOR_STATUS areaStatus = ZorGetMaximumOpRomSize(adapter, &area);
    if (areaStatus != ZOR_SUCCESS) {
        if (areaStatus == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED)) {
            VemLogMessage(VEM_LOG_INFO, "\tNo Option ROM.\n");
        }
        return VEM_SUCCESS;
    }
    VEM_STATUS status = _VemInventoryDeviceOrom(device);
    if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
        device->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
        return VEM_SUCCESS;
    }
    uint64_t decision = _VemGenCheckOromUpdateRequired(device, true);
    const uint32_t state = (uint32_t)decision;
    status = VEM_SUCCESS;
    const bool saving =
        (VemOptionFlags & VEM_OPTION_DEBUG_SAVE_IMAGE) != 0 && state != VEM_MODULE_NONE && state != VEM_MODULE_SKIPPED;
    if (state == VEM_MODULE_SAME_VERSION || saving) {
        status = _VemOromVerifyAgainstFlb(device, &decision);
    }
    if (status == VEM_SUCCESS && (uint32_t)decision == VEM_MODULE_UPDATE_REQUIRED) {
        const VEM_STATUS signature = _VemValidateOromSignature(device);
        if (signature == kVemOromLowerSecurityRevision) {
            VemLogMessage(VEM_LOG_INFO, "Orom for update has lower security revision.\n");
            decision = VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED);
        } else if (signature != VEM_SUCCESS && signature != VEM_STATUS_NOT_SUPPORTED) {
            decision = VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED);
            status = signature;
        }
    }
    if (status == VEM_SUCCESS && (VemOptionFlags & VEM_OPTION_OEM_H) != 0 &&
        (uint32_t)decision == VEM_MODULE_UPDATE_REQUIRED &&
        (device->EepromModule.ImagePath[0] != '\0' || device->NvmModule.ImagePath[0] != '\0')) {
        decision = VemOromDecision(VEM_MODULE_NONE, 0);
    }
    VemSetStateAndReason(&device->OromModule.ModuleState, decision);
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr;
         item = VemListGetNextItem(item)) {
        VEM_OROM_COMPONENT* c = (VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (c != nullptr) {
            c->PreviousVersion = c->DeviceVersion;
        }
    }
    return status;
}

VEM_STATUS _VemGenInventoryOromCombo(VEM_DEVICE* device) {
    uint8_t* oprom = nullptr;
    uint32_t size = 0;
    VEM_STATUS status = _VemReadOromImage(_VemGetDeviceAdapterHandle(device), &oprom, &size);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint8_t civd[ZOR_CIVD_SIZE] = {};
    device->OromModule.Civd = ZorGetCivdFromOpRom(oprom, size, civd) == ZOR_SUCCESS ? ZorGetCivdVersion(civd) : 0;
    status = _VemReadOromVersions(device, VEM_OROM_SOURCE_DEVICE, oprom, size);
    KOR_FREE(oprom);
    return status;
}

VEM_STATUS _VemGenInventoryOromPostUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0 &&
        (device->NvmModule.ModuleState.Result != 0 || device->OromModule.ModuleState.Result != 0)) {
        return VEM_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint8_t supported = 0;
    uint32_t area = 0;
    if (ZorGetFlashSupportInformation(adapter, &supported) != ZOR_SUCCESS || supported == 0 ||
        ZorGetMaximumOpRomSize(adapter, &area) != ZOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    // What the flash held before the write no longer counts: the records are found again.
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr;
         item = VemListGetNextItem(item)) {
        VEM_OROM_COMPONENT* c = (VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (c != nullptr) {
            c->Flags &= ~(VEM_OROM_COMPONENT_ON_DEVICE | VEM_OROM_COMPONENT_IN_IMAGE);
        }
    }
    const VEM_STATUS status = _VemInventoryDeviceOrom(device);
    return status == VEM_SUCCESS || status == VEM_STATUS_NOT_SUPPORTED ? status : VEM_OROM_INVENTORY_ERROR;
}

VEM_STATUS _VemGenGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* byteOffset) {
    if (device == nullptr || byteOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    constexpr uint32_t kPointerWord = 5;
    constexpr VEM_STATUS kNvmReadFailed = 108;
    constexpr VEM_STATUS kLocationUnused = 110;
    uint16_t word = 0;
    if (image != nullptr) {
        if (_VemGetImageValue16(image, kPointerWord, &word) != VEM_SUCCESS) {
            return VEM_STATUS_BAD_PARAMETER;
        }
    } else if (KorReadEeprom16(_VemGetDeviceAdapterHandle(device), kPointerWord, &word) != KOR_SUCCESS) {
        return kNvmReadFailed;
    }
    const uint16_t pointer = word & 0x7FFF;
    if (pointer == 0 || pointer == 0x7FFF) {
        return kLocationUnused;
    }
    // Bit 15 counts 4 KB units; otherwise the pointer is a word offset.
    *byteOffset = (word & 0x8000) != 0 ? (uint32_t)pointer * 4096 : 2u * pointer;
    return VEM_SUCCESS;
}
