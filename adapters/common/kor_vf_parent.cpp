// The parent physical function of a virtual-function location (kor_vf_parent.h).
#include "kor_vf_parent.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_pci.h"

namespace {

// A memory BAR's low four bits are its flags: bits 2:1 the type (0x4 a 64-bit BAR), bit 3
// prefetchable.
constexpr uint32_t kBarAddressMask = ~0xFu;
constexpr uint32_t kBarTypeMask = 0x6;
constexpr uint32_t kBarType64 = 0x4;

constexpr uint32_t kVfIndexBias = 8;

}  // namespace

uint32_t KorVirtualFunctionIndex(const KOR_DEVICE_LOCATION& location) {
    return ((uint32_t)(location.DeviceFunction >> 1) & 0x3F) - kVfIndexBias;
}

KOR_STATUS KorReadVirtualFunctionParent(const KOR_DEVICE_LOCATION& location, KOR_DEVICE* device,
                                        KOR_DEVICE_LOCATION* parentLocation, KOR_DEVICE* parent, uint32_t errorClass) {
    if (device == nullptr || parentLocation == nullptr || parent == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorIsVirtualFunctionLocation(location)) {
        return KOR_INVALID_PCI_SLOT;
    }
    memset(device, 0, sizeof(*device));
    memset(parent, 0, sizeof(*parent));
    *parentLocation = {};
    // The lookup alone leaves an empty location for a word that names nothing, and an empty
    // location names whatever function sits at bus 0, device 0.
    KOR_STATUS status = KorGetDeviceLocationFromPciExpressSlot(location.BaseDriverId, parentLocation);
    if (status == KOR_SUCCESS && (parentLocation->Bus != (uint8_t)location.BaseDriverId ||
                                  parentLocation->DeviceFunction != (uint8_t)(location.BaseDriverId >> 8))) {
        status = KOR_INVALID_PCI_SLOT;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(errorClass, "KorGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
        return status;
    }
    status = KorGetDeviceInformation(*parentLocation, parent);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(errorClass, "KorGetDeviceInformation for parent device failed 0x%08x\n", status);
    }
    return status;
}

uint64_t KorReadSriovBar(const KOR_DEVICE_LOCATION& parent, uint32_t offset) {
    uint32_t low = 0;
    if (_KorReadPciConfigDwordChecked(parent, offset / 4, &low) != KOR_SUCCESS) {
        return 0;
    }
    uint64_t address = low & kBarAddressMask;
    uint32_t high = 0;
    if ((low & kBarTypeMask) == kBarType64 && _KorReadPciConfigDwordChecked(parent, offset / 4 + 1, &high) == KOR_SUCCESS) {
        address |= (uint64_t)high << 32;
    }
    return address;
}
