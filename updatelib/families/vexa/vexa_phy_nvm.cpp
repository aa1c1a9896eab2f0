// The 100-gigabit family's PHY NVM operations: the external PHY's firmware travels in the
// NVM image as a topology device image and the adapter firmware programs it after the NVM
// update; the PHY's version comes from the firmware's PHY capabilities.
#include <cstdio>
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_phy_operations.h"
#include "families/vexa/vem_vexa_phy_nvm.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_phy_nvm.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_action.h"

namespace {

constexpr uint8_t kPartRask = 0x31;
constexpr uint8_t kPartTwoPhysA = 0x32;
constexpr uint8_t kPartTwoPhysB = 0x3B;
constexpr uint8_t kPartUtilityImage = 0x2F;
constexpr uint32_t kPhyFwVersionBytes = 8;
// Word offsets in a topology device image, and the byte offsets of its version.
constexpr uint32_t kImageSizeLowWord = 0;
constexpr uint32_t kImageSizeHighWord = 1;
constexpr uint32_t kImagePartWord = 6;
constexpr uint32_t kImageVersionByte = 4;
constexpr uint32_t kImageVersioningByte = 12;
constexpr uint8_t kImageVersioningBit = 0x04;
constexpr VEM_STATUS kPointerNotSet = 110;

uint8_t _VemVexaPhyPart(const VEM_FUNCTION* function) {
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    const KorAdapter* adapter = handle != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    return adapter != nullptr ? adapter->ExternalPhyNodePartNumber : 0;
}

VEM_STATUS _VemVexaImageByte(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset, uint32_t byte, uint8_t* value) {
    uint16_t word = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, wordOffset + byte / 2, &word);
    if (status == VEM_SUCCESS) {
        *value = (uint8_t)((byte & 1) != 0 ? word >> 8 : word & 0xFF);
    }
    return status;
}

}  // namespace

bool _VemVexaIsPhyNvmSupported(VEM_FUNCTION* function) {
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    return handle != nullptr && KorGetPhyType(handle) != 0 && KorIsPhyFwUpdatePossible(handle);
}

uint32_t _VemVexaCheckNumberOfPhys(VEM_FUNCTION* function) {
    if (!_VemVexaIsPhyNvmSupported(function)) {
        return 0;
    }
    switch (_VemVexaPhyPart(function)) {
    case kPartRask:
    case kPartTwoPhysA:
    case kPartTwoPhysB: return 2;
    case kPartUtilityImage: return 3;
    default: return 1;
    }
}

bool _VemVexaIsUtilityImageRequired(VEM_FUNCTION* function) { return _VemVexaPhyPart(function) == kPartUtilityImage; }

VEM_STATUS _VemVexaIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy) {
    (void)previous;
    if (needsNewPhy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // Each port of such a board has a PHY of its own.
    *needsNewPhy = _VemVexaCheckNumberOfPhys(function) == 3;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version) {
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    if (handle == nullptr || version == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint8_t b[kPhyFwVersionBytes] = {};
    const KOR_STATUS status = KorGetPhyFwVersion(handle, b, kPhyFwVersionBytes);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetPhyFwVersion error", status);
        return VEM_DEVICE_ERROR;
    }
    VEM_PHY_VERSION read = {};
    if (_VemGetPhyType(function) == VEM_PHY_TYPE_CHAIN) {
        read = {{b[3], b[2], b[1], b[0], b[4]}};
    } else {
        read = {{(uint32_t)(b[2] | b[3] << 8), (uint32_t)(b[0] | b[1] << 8), (uint32_t)(b[6] | b[7] << 8),
                 (uint32_t)(b[4] | b[5] << 8), 0}};
    }
    *version = read;
    return VEM_SUCCESS;
}

char* _VemVexaFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size) {
    if (function != nullptr && version != nullptr && text != nullptr && size != 0) {
        snprintf(text, size, "%04X.%04X.%04X.%04X", version->Parts[0], version->Parts[1], version->Parts[2],
                 version->Parts[3]);
    }
    return text;
}

VEM_STATUS _VemGetPhyPartNumberFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset, uint8_t* partNumber) {
    if (image == nullptr || partNumber == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t word = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, wordOffset + kImagePartWord, &word);
    if (status == VEM_SUCCESS) {
        *partNumber = (uint8_t)(word >> 8);
    }
    return status;
}

VEM_STATUS _VemGetPhyModuleSizeFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset, uint32_t* words) {
    if (image == nullptr || words == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemGetImageValue16(image, wordOffset + kImageSizeLowWord, &low);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, wordOffset + kImageSizeHighWord, &high);
    }
    if (status == VEM_SUCCESS) {
        *words = (uint32_t)high << 16 | low;
    }
    return status;
}

VEM_STATUS _VemVexaGetPhyVersioningTypeFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset,
                                                 uint32_t* versioning) {
    if (image == nullptr || versioning == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t flags = 0;
    const VEM_STATUS status = _VemVexaImageByte(image, wordOffset, kImageVersioningByte, &flags);
    if (status == VEM_SUCCESS) {
        *versioning = (flags & kImageVersioningBit) != 0 ? 1 : 0;
    }
    return status;
}

VEM_STATUS _VemVexaReadPhyNvmVersionFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset,
                                              VEM_PHY_VERSION* version) {
    if (image == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t v[4] = {};
    for (uint32_t i = 0; i < 4; i++) {
        const VEM_STATUS status = _VemGetImageValue16(image, wordOffset + kImageVersionByte / 2 + i, &v[i]);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
    }
    uint32_t versioning = 0;
    const VEM_STATUS status = _VemVexaGetPhyVersioningTypeFromImage(image, wordOffset, &versioning);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVexaGetPhyVersioningTypeFromImage error", status);
        return status;
    }
    // Versioning type 1 keeps the order of the words; type 0 swaps each pair.
    *version =
        versioning == 1 ? VEM_PHY_VERSION{{v[0], v[1], v[2], v[3], 0}} : VEM_PHY_VERSION{{v[1], v[0], v[3], v[2], 0}};
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaCreatePhyImage(VEM_FUNCTION* function, VEM_IMAGE_HANDLE* image) {
    if (function == nullptr || function->Device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_IMAGE_HANDLE nvm = {};  // shares the device record's buffer: never released here
    VEM_STATUS status = _VemGetNvmImage(function->Device, &nvm);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmImage error", status);
        return status;
    }
    const uint8_t wanted = _VemVexaPhyPart(function);
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    bool found = false;
    uint32_t at = 0;
    for (uint32_t pointer : VEM_VEXA_TOPOLOGY_IMAGE_POINTERS) {
        VEM_NVM_LOCATION location = {};
        location.Type = VEM_NVM_LOCATION_POINTER;
        location.Offset1 = pointer;
        VEM_NVM_OFFSET offset = {};
        status = _VemGetNvmLocationFromBuffer(&source, &nvm, &offset, location);
        if (status == kPointerNotSet) {
            continue;  // no image behind this pointer; the next one may hold it
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
            return status;
        }
        const uint32_t wordOffset = offset.Type == VEM_OFFSET_WORD ? offset.Offset : offset.Offset / 2;
        uint8_t part = 0;
        status = _VemGetPhyPartNumberFromImage(&nvm, wordOffset, &part);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetPhyPartNumberFromImage error", status);
            return status;
        }
        if (part == wanted) {
            found = true;
            at = wordOffset;
            break;
        }
    }
    if (!found) {
        VemDebugTrace("PHY FW for 0x%02X PHY not found in NVM image.\n", wanted);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    uint32_t words = 0;
    status = _VemGetPhyModuleSizeFromImage(&nvm, at, &words);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPhyModuleSizeFromImage error", status);
        return status;
    }
    // The module must lie inside the image: its last word is read before anything is copied.
    uint16_t word = 0;
    if (words == 0 || _VemGetImageValue16(&nvm, at + words - 1, &word) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("PHY module outside the NVM image", VEM_STATUS_OUT_OF_RANGE);
        return VEM_STATUS_OUT_OF_RANGE;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(words * 2));
    if (buffer == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    for (uint32_t i = 0; i < words; i++) {
        status = _VemGetImageValue16(&nvm, at + i, &word);
        if (status != VEM_SUCCESS) {
            KOR_FREE(buffer);
            return status;
        }
        buffer[2 * i] = (uint8_t)(word & 0xFF);
        buffer[2 * i + 1] = (uint8_t)(word >> 8);
    }
    image->ImageType = VEM_IMAGE_FLASH;
    image->Buffer = buffer;
    image->BufferSize = words * 2;
    image->Payload = buffer;
    image->PayloadSize = words * 2;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaInventoryPhyNvm(VEM_FUNCTION* function) {
    if (!_VemIsPhyNvmSupported(function)) {
        VemDebugTrace("PHY NVM is not supported for this function.\n");
        return VEM_SUCCESS;
    }
    VEM_PHY* phy = function->Phy;
    if (phy == nullptr) {
        return VEM_INVENTORY_ERROR;
    }
    VEM_DEVICE* device = function->Device;
    VEM_IMAGE_HANDLE image = {};
    char text[64] = {};
    VEM_STATUS status = _VemReadPhyNvmVersion(function, &phy->DeviceVersion);
    do {
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadPhyNvmVersion error", status);
            break;
        }
        VemDebugTrace("PHY NVM %s version: %s\n", "Adapter",
                      _VemGetPhyNvmVersionString(function, &phy->DeviceVersion, text, sizeof(text)));
        if (device != nullptr && device->NvmModule.ImagePath[0] != '\0') {
            snprintf(phy->ImagePath, sizeof(phy->ImagePath), "%s", device->NvmModule.ImagePath);
            status = _VemVexaCreatePhyImage(function, &image);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemVexaCreatePhyImage error", status);
                VemSetStateAndReason(&phy->ModuleState,
                                     VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_PREPARE_FAILED));
                break;
            }
            status = _VemVexaReadPhyNvmVersionFromImage(&image, 0, &phy->Version);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemVexaReadPhyNvmVersionFromImage error", status);
                break;
            }
            VemDebugTrace("PHY NVM %s version: %s\n", "Image",
                          _VemGetPhyNvmVersionString(function, &phy->Version, text, sizeof(text)));
        }
        phy->PreviousVersion = phy->DeviceVersion;
        uint64_t action = _VemDetermineModuleUpdateAction(phy, device != nullptr && device->PhyModule.Skip != 0);
        if ((uint32_t)action == VEM_MODULE_SAME_VERSION) {
            action = VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
        }
        VemSetStateAndReason(&phy->ModuleState, action);
    } while (false);
    _VemUpdateDevicePhyState(function);
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemVexaUpdatePhyNvm(VEM_FUNCTION* function) {
    if (function == nullptr || _VemGetPhyAdapterHandle(function) == nullptr || function->Device == nullptr ||
        function->Phy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_DEVICE* device = function->Device;
    VEM_MODULE_STATE& phy = function->Phy->ModuleState;
    VEM_MODULE_STATE& summary = device->PhyModule.ModuleState;
    // The firmware programs the PHY from the NVM it runs: only after an NVM update and its
    // activation both succeeded in this run.
    if (!_VemIsModuleUpdated(device, VEM_MODULE_MASK_NVM) || !_VemIsModuleUpdated(device, VEM_MODULE_MASK_ACTIVATION)) {
        phy = {VEM_MODULE_SKIP_LOGGED, VEM_SKIP_MODULE_FAILED, VEM_UPDATE_ERROR};
        summary = phy;
        return VEM_UPDATE_ERROR;
    }
    phy.State = VEM_MODULE_IN_PROGRESS;
    const KOR_STATUS status = KorProgramTopologyDeviceNvm(_VemGetPhyAdapterHandle(function));
    const VEM_STATUS result = status == KOR_SUCCESS ? VEM_SUCCESS : VEM_UPDATE_ERROR;
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorProgramTopologyDeviceNvm error", status);
    }
    phy.State = VEM_MODULE_DONE;
    phy.Result = result;
    summary.State = VEM_MODULE_DONE;
    summary.Result = result;
    return result;
}

VEM_STATUS _VemVexaUpdateUtilityPhyNvm(VEM_FUNCTION* function) {
    if (function == nullptr || function->Device == nullptr || function->Phy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_DEVICE* device = function->Device;
    // The PHY is reached through the adapter firmware: when this run wrote the NVM, the PHY
    // waits for that write and its activation, and stays as it is when either failed.
    const bool nvmWritten = device->NvmModule.ModuleState.State == VEM_MODULE_DONE;
    if (nvmWritten && (!_VemIsModuleUpdated(device, VEM_MODULE_MASK_NVM) ||
                       !_VemIsModuleUpdated(device, VEM_MODULE_MASK_ACTIVATION))) {
        function->Phy->ModuleState = {VEM_MODULE_SKIP_LOGGED, VEM_SKIP_MODULE_FAILED, VEM_UPDATE_ERROR};
        device->PhyModule.ModuleState = function->Phy->ModuleState;
        return VEM_UPDATE_ERROR;
    }
    return _VemGenUpdatePhyNvm(function);
}
