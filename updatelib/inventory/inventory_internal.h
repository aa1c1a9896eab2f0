// What the inventory's files share and nobody outside them needs.
#pragma once

#include <cstdint>

#include "messages/vem_messages.h"
#include "core/vem_exit_code.h"
#include "devices/vem_device.h"

// Longest branding string read, terminator excluded.
constexpr uint32_t VEM_INVENTORY_BRANDING_LENGTH = 1023;
// "[SS:BBB:DD:FF]" with its terminator, with room for wide numbers.
constexpr uint32_t VEM_INVENTORY_LOCATION_SIZE = 32;

// The location text "[%02d:%03d:%02d:%02d]" (segment, bus, device, function) of a function.
void _VemInventoryFormatLocation(const VEM_FUNCTION* function, char* text, uint32_t size);
// The adapter's branding string of the function's location into a buffer of
// VEM_INVENTORY_BRANDING_LENGTH + 1 bytes; "" and the access layer's status on failure.
uint32_t _VemInventoryReadBranding(const VEM_FUNCTION* function, char* branding);

// True when the adapter keeps its EEPROM words in a physical EEPROM or a shadow RAM (or the
// function is reached over devlink).
bool _VemInventoryHasEepromOrShadowRam(const VEM_DEVICE* device);
// True when the configuration names the image the device's NVM is compared with: the EEPROM
// image for a physical EEPROM, else the NVM image.
bool _VemInventoryIsEepromImageAvailable(const VEM_DEVICE* device);

// A step's answer that counts as a failure: anything but 0 and 100 (no such step).
inline bool _VemInventoryStepFailed(VEM_STATUS status) {
    return status != VEM_STATUS_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED;
}

// The PHY NVM version text: the family's own text when it formats one, "N/A" when every part
// is 0, else the four first parts in decimal.
const char* _VemInventoryPhyVersionText(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text,
                                        uint32_t size);
// Room of a version text.
constexpr uint32_t VEM_INVENTORY_VERSION_TEXT_SIZE = 64;
// The size of the device's loaded VPD; 0 without one or without the VPD library.
uint32_t _VemInventoryVpdSize(const VEM_DEVICE* device);
