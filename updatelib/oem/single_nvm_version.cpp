// The single NVM version: a 32-bit product version some generations keep behind NVM pointer
// word 0x1B (high half at pointer + 2, low half at pointer + 3), read from the device and from
// the NVM image the device is to take. The discovery report shows it in place of the ETrack id.
#include <cstring>

#include "brun.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "preserve/vem_preserve.h"
#include "vem_oem.h"

namespace {

// Offsets in 16-bit words, added to the resolved pointer by both readers, so the device and the
// image are read with the same layout.
constexpr uint32_t kHighWord = 2;  // words after the pointer
constexpr uint32_t kLowWord = 3;

// Support is decided from the MAC type alone, so neither reader touches the NVM on an adapter
// without the trait.
bool _VemHasSingleNvmVersion(KOR_ADAPTER_HANDLE adapter) {
    return KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_SINGLE_NVM_VERSION);
}

// The "not supported" trace with the adapter's location; false when the location cannot be had.
bool _VemTraceUnsupported(KOR_ADAPTER_HANDLE adapter, const char* format) {
    // The format has to take four integers in the order segment, bus, device, function, as both
    // callers' texts do.
    KOR_DEVICE_LOCATION location = {};
    if (KorGetAdapterLocation(adapter, &location) != KOR_SUCCESS) {
        return false;
    }
    VemDebugTrace(format, location.Segment, location.Bus, KorLocationDevice(location), KorLocationFunction(location));
    return true;
}

}  // namespace

// Reads the version from the adapter's own NVM. *version is written only after both halves were
// read; on every other way out it keeps the caller's value, so callers should set it first, as the
// discovery report does with 0.
VEM_STATUS _VemReadProductVersionFromDevice(KOR_ADAPTER_HANDLE adapter, uint32_t* version) {
    if (adapter == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemHasSingleNvmVersion(adapter)) {
        return _VemTraceUnsupported(adapter, "Single NVM version is not supported in [%02d:%03d:%02d:%02d] device.\n")
                   ? VEM_STATUS_NOT_AVAILABLE
                   : VEM_STATUS_SUCCESS;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
    uint32_t pointer = 0;
    uint16_t high = 0;
    uint16_t low = 0;
    // The pointer has to be resolved first, since both halves are read relative to it. With
    // pointer 0x100 the words 0x102 and 0x103 are read, and the values 0x2005 and 0x0013 combine
    // to 0x20050013. The first failure stops the chain, and all three end in VEM_DEVICE_ERROR.
    if (_VemReadNvmPointer(&source, VEM_SINGLE_NVM_VERSION_POINTER_WORD, true, &pointer) != VEM_STATUS_SUCCESS ||
        KorReadEeprom16(adapter, pointer + kHighWord, &high) != KOR_SUCCESS ||
        KorReadEeprom16(adapter, pointer + kLowWord, &low) != KOR_SUCCESS) {
        return VEM_DEVICE_ERROR;
    }
    *version = (uint32_t)high << 16 | low;
    return VEM_STATUS_SUCCESS;
}

// The counterpart for an opened image: the adapter still supplies the trait and the NVM source,
// while the words come from the image. Unlike the device reader, it passes on the status of the
// step that failed.
VEM_STATUS _VemReadProductVersionFromBuffer(KOR_ADAPTER_HANDLE adapter, const VEM_IMAGE_HANDLE* image,
                                            uint32_t* version) {
    if (adapter == nullptr || image == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemHasSingleNvmVersion(adapter)) {
        return _VemTraceUnsupported(adapter,
                                    "Single NVM version is not supported in image for [%02d:%03d:%02d:%02d] device.\n")
                   ? VEM_STATUS_NOT_AVAILABLE
                   : VEM_STATUS_SUCCESS;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
    uint32_t pointer = 0;
    VEM_STATUS status =
        _VemReadNvmPointerFromBuffer(&source, image, VEM_SINGLE_NVM_VERSION_POINTER_WORD, true, &pointer);
    uint16_t high = 0;
    uint16_t low = 0;
    // Each step runs only if the one before succeeded, so an unresolved pointer is not used as an
    // offset and *version is not built from a single half.
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, pointer + kHighWord, &high);
    }
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, pointer + kLowWord, &low);
    }
    if (status == VEM_STATUS_SUCCESS) {
        *version = (uint32_t)high << 16 | low;
    }
    return status;
}

// Reads both versions, of which the image's matters more: a device read that fails is only traced,
// while an image that cannot be opened fails the call. Both outputs should be set to 0 beforehand,
// since several paths leave them untouched.
VEM_STATUS _VemReadProductVersion(VEM_DEVICE* device, uint32_t* deviceVersion, uint32_t* imageVersion) {
    if (device == nullptr || deviceVersion == nullptr || imageVersion == nullptr ||
        device->CurrentFunction == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // A devlink function returns success without reading anything. The report's versions then stay
    // 0, and it shows ETrack ids.
    if (device->CurrentFunction->UsesDevlink != 0) {
        return VEM_STATUS_SUCCESS;
    }
    KOR_ADAPTER_HANDLE adapter =
        device->CurrentFunction->Node != nullptr ? BrunGetAdapterHandle(device->CurrentFunction->Node) : nullptr;
    if (adapter == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    VEM_STATUS status = _VemReadProductVersionFromDevice(adapter, deviceVersion);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadProductVersionFromDevice error", status);
    }
    VEM_IMAGE_HANDLE image;
    // Cleared first because the handle is released even when _VemCreateImage fails, and the
    // release should not see stack garbage.
    memset(&image, 0, sizeof(image));
    status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, &image);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
        _VemReleaseImageHandle(&image);
        return status;
    }
    // A failed read is traced but does not fail the call. The image version keeps the caller's
    // value, and a 0 there makes the report fall back to the ETrack ids.
    const VEM_STATUS read = _VemReadProductVersionFromBuffer(adapter, &image, imageVersion);
    if (read != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadProductVersionFromBuffer error", read);
    }
    _VemReleaseImageHandle(&image);
    return VEM_STATUS_SUCCESS;
}

// The version's nibbles read as decimal digits: 0x20050013 is 20.5.13; the build is its low
// nibble plus ten times bits 4 to 15 taken as one number.
void _VemSingleNvmVersionParts(uint32_t version, uint32_t* major, uint32_t* minor, uint32_t* build) {
    *major = (version >> 28) * 10 + ((version >> 24) & 0xF);
    *minor = ((version >> 20) & 0xF) * 10 + ((version >> 16) & 0xF);
    *build = ((version >> 4) & 0xFFF) * 10 + (version & 0xF);
}
