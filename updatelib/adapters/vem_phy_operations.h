// The per-family PHY NVM and ID EEPROM operations: the generic ones (a PHY read through its
// registers or by the adapter, a PHY image file written into the PHY's own NVM) and the
// 100-gigabit family's (the PHY firmware carried in the NVM image as a topology device image
// and programmed by the adapter firmware; the ID EEPROM beside the PHY).
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// ---- Generic PHY NVM operations --------------------------------------------------------------
VEM_STATUS _VemGenInventoryPhyNvm(VEM_FUNCTION* function);  // slot 10
VEM_STATUS _VemGenUpdatePhyNvm(VEM_FUNCTION* function);     // slot 27
// Writes the utility (helper) firmware the PHY needs before its image; the result is also the
// PHY record's. 0; 2 when the PHY needs one and none is configured; 102 when it needs none;
// 6 when the write fails; 101 without a function or PHY record.
VEM_STATUS _VemWritePhyUtilityFw(VEM_FUNCTION* function);
bool _VemGenIsPhyNvmSupported(VEM_FUNCTION* function);                                                    // slot 55
uint32_t _VemGenCheckNumberOfPhys(VEM_FUNCTION* function);                                                // slot 20
uint32_t _VemGenCheckNumberOfPhysOne(VEM_FUNCTION* function);                                             // slot 20: 1
VEM_STATUS _VemGenReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value);  // 22
VEM_STATUS _VemGenReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version);                    // 86
// "%u.%u.%u.%u.%u" of the five parts (slot 80); the buffer.
char* _VemGenFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size);

// The PHY version read through the registers of a type-0 PHY (device 30).
constexpr uint32_t VEM_GEN_PHY_VERSION_DEVICE = 30;
constexpr uint32_t VEM_GEN_PHY_VERSION_REGISTER_MAJOR = 0x20;
constexpr uint32_t VEM_GEN_PHY_VERSION_REGISTER_MINOR = 0xC885;
constexpr uint32_t VEM_GEN_PHY_VERSION_REGISTER_BUILD = 0xC88F;
// Wait before the PHY NVM is read back after a write (ms).
constexpr uint32_t VEM_GEN_PHY_VERIFY_DELAY_MS = 5000;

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
