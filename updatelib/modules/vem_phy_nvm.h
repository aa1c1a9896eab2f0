// The PHY NVM module: the kind of a function's external PHY and its identity, the PHY image
// read from its file, the comparison of the PHY NVM with an image, the write of a PHY image,
// the version text, and the device's PHY NVM summary state. The family operations (PHY
// inventory, update, version reads) call these; the PHY records live in the device's list.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// PHY NVM types, which select version formats and support rules.
constexpr uint32_t VEM_PHY_TYPE_REGISTERS = 0;  // read through PHY registers; the family formats it
constexpr uint32_t VEM_PHY_TYPE_ADAPTER = 1;    // read by the adapter; "%u.%u.%u"
constexpr uint32_t VEM_PHY_TYPE_RASK = 2;       // "%04X.%04X.%04X.%04X"
constexpr uint32_t VEM_PHY_TYPE_CHAIN = 3;      // block-chain images; "%d.%d.%d.%d"
constexpr uint32_t VEM_PHY_TYPE_UNKNOWN = 4;    // "N/A"

// Statuses of the module besides the exit codes.
constexpr VEM_STATUS VEM_PHY_IDENTIFIER_UNAVAILABLE = 26;
constexpr VEM_STATUS VEM_PHY_NVM_DIFFERS = 115;
constexpr VEM_STATUS VEM_PHY_NOT_PRESENT = 123;
// A PHY image file must be larger than this.
constexpr uint32_t VEM_PHY_IMAGE_MIN_SIZE = 256;

// The open adapter of the function's node, or NULL.
KOR_ADAPTER_HANDLE _VemGetPhyAdapterHandle(const VEM_FUNCTION* function);
// The PHY NVM type of the function (0-4); 4 when its device information cannot be read.
uint32_t _VemGetPhyType(VEM_FUNCTION* function);
// The version text by the PHY type: "N/A" for all-zero parts. The buffer, untouched for
// missing arguments or size 0 (then also for a type-0 PHY whose family formats nothing).
char* _VemGetPhyNvmVersionString(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size);
// The PHY's identifier. 0; 26 for a PHY in the limited states 6 and 7; 8 without an adapter
// or when it cannot be read; 123 when the PHY is absent.
VEM_STATUS _VemGetPhyIdentifier(VEM_FUNCTION* function, uint32_t* identifier);
// Reads the PHY image (or with `utility` the utility image) of the function's PHY record into
// the handle: type 1 for a PHY EEPROM, 3 for a PHY flash, 0 otherwise. 0; 8 without an
// adapter; 23 for an unreadable file or one of 256 bytes or less; 101, 103.
VEM_STATUS _VemCreatePhyImage(VEM_FUNCTION* function, VEM_IMAGE_HANDLE* image, bool utility);
// Compares the PHY NVM with the image: 0 equal (or a PHY that needs the utility image, which
// cannot be read back), 115 different, 8 adapter failure or an image larger than the PHY
// NVM, 101 for an image type that is neither EEPROM nor flash, 103.
VEM_STATUS _VemVerifyPhyNvm(VEM_FUNCTION* function, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// Writes the image into the PHY EEPROM (type 1) or PHY flash (type 3); other types write
// nothing. 0, or 6 on any failure.
VEM_STATUS _VemWritePhyImage(KOR_ADAPTER_HANDLE adapter, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// Copies the PHY record's state and reason into the device's PHY NVM summary when the PHY
// state is 2, 6 or 7, or while the summary is still 0.
void _VemUpdateDevicePhyState(VEM_FUNCTION* function);

// ---- The configuration's PHY entries ------------------------------------------------------
struct VEM_CONFIG_PHY;
struct VEM_CONFIG_DEVICE;
// Whether the entry fits the function's PHY: with an IMAGE for PHY types 0 and 1, always for
// type 3 on MAC type 0x70001, else only without an IMAGE. False for missing arguments.
bool _VemIsPhyImageEntrySupported(VEM_FUNCTION* function, const VEM_CONFIG_PHY* entry);
// The PHY family id (word 0x1A of the NVM image the device names; 0xFFFF without one). 0, or
// the failure of reading the image.
VEM_STATUS _VemGetPhyFamilyIdFromNvmImage(VEM_FUNCTION* function, uint16_t* family);
// The version of a block-chain PHY image (type 3) from its last block's bytes 288..291 into the
// PHY record's image version. 0; 101; 102 for another PHY type; 106 without or with a short
// image; 110 for a chain that does not move forward; 109 for one that leaves the image.
VEM_STATUS _VemPhy2FUpdatePhyNvmVersionFromImage(VEM_FUNCTION* function);
// The same walk over image bytes: 0 and the four version bytes, or 106, 109, 110.
VEM_STATUS _VemPhy2FReadPhyNvmVersionFromBuffer(const uint8_t* image, uint32_t size, uint8_t version[4]);
