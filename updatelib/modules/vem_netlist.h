// The netlist module (flash module 13) of the dual-bank adapters: its identifier block read
// from the adapter (flash or PHY identity NVM) or from a netlist image, the map-version test,
// the configuration check of NETLIST IMAGE / TYPE / VERSION, the update-availability answer,
// the post-update inventory and the backup of the adapter's module; and the dual-bank
// operations of the operation table (inventory, signature check, write, byte-for-byte
// verification, the device identifier, the module header of the running bank).
//
// Parsers of image bytes (_VemGetNetlistIdentifierFromImage, _VemParseNetlistIdBlock,
// _VemReadNetlistVersionFromBuffer with an image) do no device I/O. Single-threaded.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "images/vem_images.h"
#include "log/vem_result_codes.h"
#include "modules/vem_nvm_location.h"  // VEM_FLASH_MODULE_NETLIST

// Sources of the adapter's netlist.
constexpr uint32_t VEM_NETLIST_SOURCE_FLASH = 0;
constexpr uint32_t VEM_NETLIST_SOURCE_PHY_ID_NVM = 1;

// The identifier block: 96 bytes (48 words) at byte 8 + 4 x N of the netlist, N in bits 0-9 of
// the 16-bit word at byte 2.
constexpr uint32_t VEM_NETLIST_ID_BLOCK_BYTES = 96;
constexpr uint32_t VEM_NETLIST_ID_BLOCK_WORDS = VEM_NETLIST_ID_BLOCK_BYTES / 2;
constexpr uint16_t VEM_NETLIST_ID_BLOCK_POSITION_MASK = 0x3FF;
// The 4-byte module header (a TLV header whose first word is the netlist's type) that a
// netlist image file may begin with and that the module in flash always begins with.
constexpr uint16_t VEM_NETLIST_MODULE_HEADER_TYPE = 0x011B;
constexpr uint32_t VEM_NETLIST_MODULE_HEADER_BYTES = 4;
// Map versions above this one carry an identifier block.
constexpr uint8_t VEM_NETLIST_MAP_VERSION_WITHOUT_ID = 1;

// ---- Reading the adapter ----------------------------------------------------------------------
// Byte offsets; source 0 the flash, 1 the PHY identity NVM (one byte at a time). 101 for a
// missing device or output, a device without adapter handle or another source; 8 when the
// adapter read fails.
VEM_STATUS _VemReadNetlist8(VEM_DEVICE* device, uint32_t source, uint32_t offset, uint8_t* value);
VEM_STATUS _VemReadNetlist16(VEM_DEVICE* device, uint32_t source, uint32_t offset, uint16_t* value);
VEM_STATUS _VemReadNetlistBuffer(VEM_DEVICE* device, uint32_t source, uint32_t offset, uint8_t* buffer,
                                 uint32_t length);
// The 96 bytes of the identifier block of the netlist at `moduleOffset`.
VEM_STATUS _VemReadNetlistIdBlock(VEM_DEVICE* device, uint32_t source, uint32_t moduleOffset, uint8_t* block);
// The identifier of the netlist at `moduleOffset`: the map version, then the block (map
// version above 1) or only the customer version (older maps).
VEM_STATUS _VemReadNetlistIdentifier(VEM_DEVICE* device, uint32_t source, uint32_t moduleOffset,
                                     VEM_DEVICE_NETLIST_ID* id);

// ---- Reading an image ------------------------------------------------------------------------
// Sets *contained when the first 16-bit word is the module header's type; without an image
// the first two bytes of the device's NETLIST IMAGE file are read. The caller clears the flag.
VEM_STATUS _VemIsTlvContainedInNetlistImage(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, bool* contained);
// `count` words of the identifier block (from word 2 x N + 4). 101 for missing arguments or
// count 0; the accessor's 109 when the block lies past the image.
VEM_STATUS _VemGetNetlistIdBlockFromImage(const VEM_IMAGE_HANDLE* image, uint16_t* words, uint32_t count);
VEM_STATUS _VemGetNetlistIdentifierFromImage(const VEM_IMAGE_HANDLE* image, VEM_DEVICE_NETLIST_ID* id);
// Major, Minor, Revision, CustVersion, Type and Iana from a 96-byte block. 101.
VEM_STATUS _VemParseNetlistIdBlock(const uint8_t* block, VEM_DEVICE_NETLIST_ID* id);
// The image's identifier into the device's image netlist identifier. An image that begins with
// the module header is moved past it (the handle's payload starts 4 bytes, or 2 words, later).
// 101 for an image without data, or one that holds no more than the header.
VEM_STATUS _VemReadNetlistVersionFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// True for an identifier whose map version carries a version (above 1).
bool _VemDoesNetlistMapSupportVersion(const VEM_DEVICE_NETLIST_ID* id);

// ---- Operations the dual-bank families install ---------------------------------------------------
// Slot 9: re-reads the adapter's identifier (slot 59); 3 when it fails.
VEM_STATUS _VemInventoryDeviceNetlistPostUpdate(VEM_DEVICE* device);
// Slot 68: the adapter's netlist module (its running bank, the whole bank) into the file.
// 8 without adapter handle or on a read failure, 22 for a module under 5 bytes or a failed
// write, 103 without memory.
VEM_STATUS _VemBackupDeviceNetlist(VEM_DEVICE* device, const char* fileName, void* argument);

// Slot 8: the netlist module state from the device's and the image's identifiers and, when the
// versions say so, a byte comparison with the bank concerned.
VEM_STATUS _VemDoubleBankDeviceInventoryNetlist(VEM_DEVICE* device);
// Slot 26: writes the netlist image (with the running bank's module header in front when the
// file has none) into the free bank, then verifies it there (unless -sv).
VEM_STATUS _VemDoubleBankDeviceUpdateNetlist(VEM_DEVICE* device);
// Slot 51: asks the firmware whether the image may replace the running netlist. 0; 25 lower
// security revision (or an unknown signature state on a device with a netlist minimum); 23
// another refusal; 8 without adapter handle; 101 without a netlist image path.
VEM_STATUS _VemDoubleBankDeviceValidateNetlistSignature(VEM_DEVICE* device);
// Slot 59: the identifier of the pending bank (when a netlist waits for activation) or of the
// running bank into the device's netlist identifier.
VEM_STATUS _VemDoubleBankDeviceReadNetlistVersion(VEM_DEVICE* device);
// Slot 57: always true.
bool _VemDoubleBankDeviceIsNetlistSupported(VEM_DEVICE* device);
// Compares the image with the free bank (pendingBank true) or the running bank: 0 equal, 115
// different (sizes or bytes), 101 missing image, 8 on a read failure.
VEM_STATUS _VemDoubleBankDeviceVerifyNetlist(VEM_DEVICE* device, const uint8_t* image, uint32_t length,
                                             bool pendingBank);
// The 4 module-header bytes of the running bank. 101, 8.
VEM_STATUS _VemDoubleBankDeviceCopyNetlistHeaderFromActiveBank(VEM_DEVICE* device, uint8_t* header);
// Byte offsets of the running and the free bank of the netlist module on the adapter (either
// output may be NULL). 101, 8.
VEM_STATUS _VemGetNetlistBankOffsets(VEM_DEVICE* device, uint32_t* running, uint32_t* free);
