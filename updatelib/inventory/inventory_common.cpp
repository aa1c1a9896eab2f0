// Helpers the inventory walks and the text report share: the location text and branding
// string of a function and the EEPROM questions the walks ask.
#include <cstdio>

#include "inventory/inventory_internal.h"
#include "kor_names.h"
#include "kor_ops_logic.h"

// EEPROM type of KOR_EEPROM_INFO whose words live in a shadow RAM of the flash.
constexpr uint32_t VEM_INVENTORY_EEPROM_TYPE_SHADOW_RAM = 2;

void _VemInventoryFormatLocation(const VEM_FUNCTION* function, char* text, uint32_t size) {
    KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    snprintf(text, size, "[%02d:%03d:%02d:%02d]", (int)location.Segment, (int)location.Bus,
             (int)KorLocationDevice(location), (int)KorLocationFunction(location));
}

uint32_t _VemInventoryReadBranding(const VEM_FUNCTION* function, char* branding) {
    branding[0] = '\0';
    if (function == nullptr || function->Node == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t length = VEM_INVENTORY_BRANDING_LENGTH + 1;
    KOR_STATUS status = KorGetDeviceBrandingString(function->Node->Location, branding, &length);
    // A name cut to the buffer still names the adapter; anything else leaves no name.
    if (status != KOR_SUCCESS && length <= VEM_INVENTORY_BRANDING_LENGTH + 1) {
        branding[0] = '\0';
        return status;
    }
    branding[VEM_INVENTORY_BRANDING_LENGTH] = '\0';
    return status;
}

bool _VemInventoryHasEepromOrShadowRam(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    if (_VemIsPhysicalEepromSupported(device)) {
        return true;
    }
    if (_VemUsesDevlinkInterface(device)) {
        return true;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return false;
    }
    const KOR_EEPROM_INFO* information = KorGetEepromInfo(handle);
    return information != nullptr && information->Type == VEM_INVENTORY_EEPROM_TYPE_SHADOW_RAM;
}

bool _VemInventoryIsEepromImageAvailable(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    if (_VemIsPhysicalEepromSupported(device)) {
        return device->EepromModule.ImagePath[0] != '\0';
    }
    return device->NvmModule.ImagePath[0] != '\0';
}
