// FLB files as the update library looks into them: images by their type index for the
// device's four-part identity, the component versions and the CIVD an FLB carries, the
// option-ROM signature of an image or of the flash, and the FLB image readers the image-file
// reader uses.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "images/vem_images.h"
#include "zor_device_id.h"

constexpr VEM_STATUS VEM_FLB_BAD_FILE = 23;    // not an FLB file, or the identity failed
constexpr VEM_STATUS VEM_FLB_NOT_FOUND = 200;  // no image of the index lists the device
constexpr VEM_STATUS VEM_FLB_TOO_OLD = 201;

// Image-type indexes the update library uses for FLB images (and version-table slots).
constexpr uint32_t VEM_FLB_INDEX_PXE = 3;
constexpr uint32_t VEM_FLB_INDEX_EFI = 5;
constexpr uint32_t VEM_FLB_INDEX_ISCSI = 6;
constexpr uint32_t VEM_FLB_INDEX_CLP = 8;
constexpr uint32_t VEM_FLB_INDEX_COMBO = 10;
constexpr uint32_t VEM_FLB_INDEX_CIVD = 13;
constexpr uint32_t VEM_FLB_INDEX_CLP_LOADER = 18;
constexpr uint32_t VEM_FLB_INDEX_VPD_DATA = 27;
constexpr uint32_t VEM_FLB_VERSION_ENTRIES = 28;

// FLB image header fields (from the image's start, little-endian).
constexpr uint32_t VEM_FLB_HEADER_LENGTH = 4;
constexpr uint32_t VEM_FLB_DATA_LENGTH = 9;
constexpr uint32_t VEM_FLB_VERSION_MAJOR = 95;
constexpr uint32_t VEM_FLB_VERSION_MINOR = 96;
constexpr uint32_t VEM_FLB_VERSION_BUILD = 97;
constexpr uint32_t VEM_FLB_TYPE_CODE = 99;
constexpr uint32_t VEM_FLB_DEVICE_LIST = 139;
constexpr uint32_t VEM_FLB_DEVICE_ENTRY = 12;

struct VEM_FLB_VERSION {
    uint16_t Major;
    uint16_t Minor;
    uint16_t Build;
};
static_assert(sizeof(VEM_FLB_VERSION) * VEM_FLB_VERSION_ENTRIES == 168, "the version table is 168 bytes");

// The four-part id of the device's current function (and its revision); on a 40-gigabit
// function other than 0 the subsystem id comes from the MAC register that holds it.
// 0; 101 no device; 8 when the adapter cannot be asked.
VEM_STATUS _VemGet4PartDeviceId(const VEM_DEVICE* device, ZOR_4PART_DEVICE_ID* id, uint16_t* revision);
// The type index of an image-type code (0 for a code in no row).
uint32_t _VemGetFlb3ImageIndex(uint32_t typeCode);
// The data of the first image of the index that lists the device: its length, and a copy when
// a destination is given. 0; 200 none; 23 a bad FLB or no identity; 101 bad arguments.
VEM_STATUS VemGetFlb3ImageBuffer(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t index,
                                 uint8_t ignoreRevision, uint8_t* destination, uint32_t* dataLength);
// The CIVD image's version (major, minor, build): 0; 23; 103.
VEM_STATUS _VemGetFlb3CivdImageVersion(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length,
                                       VEM_FLB_VERSION* version);
// Every collected image's version for the device into the table (cleared first). 0; 23 not
// an FLB file; the first failure of any collected image (its device check or its CIVD).
VEM_STATUS VemGetFlb3ComponentsVersions(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length,
                                        VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES]);
// Why an FLB file's versions could not be read: a fixed text naming the fault and the offset
// of the image it was found in (Reason stays nullptr when nothing was wrong with the file).
struct VEM_FLB_PROBLEM {
    const char* Reason;
    uint32_t Offset;
};
// VemGetFlb3ComponentsVersions that also says why it failed, for the callers that tell the user.
VEM_STATUS _VemGetFlb3ComponentsVersionsWithProblem(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length,
                                                    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES],
                                                    VEM_FLB_PROBLEM* problem);
VEM_STATUS VemCheckFlb3ImageExistence(const uint8_t* flb, uint32_t length, uint32_t index);
// Offset of the first image of the index; a value not below the length when there is none.
uint32_t _VemFindFlb3Image(const uint8_t* flb, uint32_t length, uint32_t index);
VEM_STATUS _VemValidateFlb3SupportedDevices(const uint8_t* flb, uint32_t length, uint32_t index, uint32_t offset,
                                            const ZOR_4PART_DEVICE_ID* id, uint16_t revision, uint8_t ignoreRevision);
VEM_STATUS _VemValidateFlb3ImageSignature(const uint8_t* flb, uint32_t length, uint32_t offset);
VEM_STATUS _VemCheckFlb3CivdChecksum(const uint8_t* civd);
// flag := the option-ROM area (of the image when it holds data, else of the flash) begins
// with 55 AA. 107 when the family gives an offset of 0; 8 when the flash cannot be read.
VEM_STATUS VemCheckOromIdentifier(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, bool* flag);

// The image library's FLB readers for the image-file reader (NVM and PHY NVM images of the
// device's identity), installed with _VemSetFlbImageLibrary(&VemZorFlbImageLibrary).
extern const VEM_FLB_IMAGE_LIBRARY VemZorFlbImageLibrary;
