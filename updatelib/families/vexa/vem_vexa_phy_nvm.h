// The 100-gigabit family's PHY NVM and ID EEPROM operations: the PHY firmware carried in the
// NVM image as a topology device image and programmed by the adapter firmware, and the ID
// EEPROM beside the PHY.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// ---- 100-gigabit PHY NVM ------------------------------------------------------------------------
bool _VemVexaIsPhyNvmSupported(VEM_FUNCTION* function);                                           // slot 55
uint32_t _VemVexaCheckNumberOfPhys(VEM_FUNCTION* function);                                       // slot 20
bool _VemVexaIsUtilityImageRequired(VEM_FUNCTION* function);                                      // slot 56
VEM_STATUS _VemVexaIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy);  // slot 87
VEM_STATUS _VemVexaReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version);           // slot 86
// "%04X.%04X.%04X.%04X" of the first four parts (slot 80); the buffer.
char* _VemVexaFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size);
VEM_STATUS _VemVexaInventoryPhyNvm(VEM_FUNCTION* function);  // slot 10
VEM_STATUS _VemVexaUpdatePhyNvm(VEM_FUNCTION* function);     // slot 27
// Slot 27 of a PHY programmed by the tool from its own image files (part 0x2F): the generic
// write, but not after an NVM update or its activation that failed in this run (the PHY is
// then skipped as another module failed, result 6).
VEM_STATUS _VemVexaUpdateUtilityPhyNvm(VEM_FUNCTION* function);
// The PHY firmware for the adapter's external PHY out of the device's NVM image (a flash
// image handle of its bytes). 0; 113 when the image carries none for the PHY's part; 109
// when the module runs past the image; 110 with the size read so far when its size word is
// unset; other failures of the NVM image.
VEM_STATUS _VemVexaCreatePhyImage(VEM_FUNCTION* function, VEM_IMAGE_HANDLE* image);
// Readers of a topology device image at a word offset of an image handle.
VEM_STATUS _VemGetPhyPartNumberFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset, uint8_t* partNumber);
VEM_STATUS _VemGetPhyModuleSizeFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset, uint32_t* words);
VEM_STATUS _VemVexaGetPhyVersioningTypeFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset,
                                                 uint32_t* versioning);
VEM_STATUS _VemVexaReadPhyNvmVersionFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordOffset,
                                              VEM_PHY_VERSION* version);

// The shadow-RAM pointers of the external topology device images.
constexpr uint32_t VEM_VEXA_TOPOLOGY_IMAGE_POINTERS[] = {0x68, 0x69, 0x6A, 0x6B};

// ---- 100-gigabit ID EEPROM --------------------------------------------------------------------
bool _VemVexaIsIdeepromSupported(VEM_DEVICE* device);      // slot 58
VEM_STATUS _VemVexaInventoryIdeeprom(VEM_DEVICE* device);  // slot 11
VEM_STATUS _VemVexaReadIdeepromVersion(VEM_DEVICE* device, VEM_PHY_VERSION* version);
VEM_STATUS _VemVexaReadIdeepromVersionFromImage(const VEM_IMAGE_HANDLE* image, VEM_PHY_VERSION* version);
// Compares the image's bytes with the ID EEPROM: 0 equal, 115 at the first difference, 8
// when the EEPROM cannot be read, 101, 103.
VEM_STATUS _VemVexaVerifyIdeeprom(VEM_DEVICE* device, const uint8_t* image, uint32_t length);

// Where the identifier of an ID EEPROM lies (bytes), on the device and in an image file.
constexpr uint32_t VEM_VEXA_IDEEPROM_ID_OFFSET = 0x20;
