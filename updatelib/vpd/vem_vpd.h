// The adapter's PCI VPD in the update library: the library's trace and field lookups wired to
// the update library, the device record's loaded VPD, the check after an update that the VPD
// fields the EEPROM map overwrites hold the image's values, and the load of the VPD that the
// dual-bank adapters keep as a TLV in their PFA.
//
// Single-threaded.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "devices/vem_device.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "zor_vpd.h"

// ---- Statuses --------------------------------------------------------------------------------
constexpr VEM_STATUS VEM_VPD_FIELD_ABSENT = 111;      // a VPD field not found or not created
constexpr VEM_STATUS VEM_VPD_IMAGE_UNREADABLE = 113;  // the image's VPD could not be searched
constexpr VEM_STATUS VEM_VPD_FIELD_DIFFERS = 115;
constexpr VEM_STATUS VEM_VPD_TLV_NOT_FOUND = 160;

// Answers of the PFA load.
constexpr uint32_t VEM_VPD_PFA_NONE = 0;
constexpr uint32_t VEM_VPD_PFA_LOADED = 1;
constexpr uint32_t VEM_VPD_PFA_FAILED = 2;

// VPD states of the device record (EepromModule.VpdStatus).
constexpr uint32_t VEM_VPD_STATE_NONE = 0;
constexpr uint32_t VEM_VPD_STATE_VALID = 1;
constexpr uint32_t VEM_VPD_STATE_INVALID = 2;

// The PFA's VPD module, as the family's operation (slot 84) describes it.
struct VEM_PFA_VPD_MODULE_DESCRIPTOR {
    uint16_t TlvType;
    uint16_t MaxWords;
};
// What both dual-bank families give.
constexpr uint16_t VEM_PFA_VPD_TLV_TYPE = 0x2F;
constexpr uint16_t VEM_PFA_VPD_MAX_WORDS = 512;
// The dual-bank families' operation of slot 84: {0x2F, 512}; 101 without a descriptor.
VEM_STATUS _VemDualBankPfaGetVpdModuleDescriptor(VEM_DEVICE* device, void* descriptor);
// The shadow-RAM word that points at the PFA on the dual-bank adapters.
constexpr uint32_t VEM_VPD_PFA_POINTER_WORD = 0x40;

// ---- The library in the update library ---------------------------------------------------------
// Sends the VPD library's lines to the trace with the prefix "VPD: " (at most 1024 characters).
void _VemVpdDebugPrint(const char* format, va_list arguments);
// Entry `index` of a loaded VPD's parsed field table, as the XML report shows it: its type,
// keyword, value (types 1, 4, 5) and the RV checksum byte; 7 past the last entry.
struct VEM_XML_VPD_FIELD;
VEM_STATUS _VemVpdReadXmlField(void* vpd, uint32_t index, VEM_XML_VPD_FIELD* field);
// Installs the trace and the VPD readers the device records, the inventory and the
// preservation rules use (idempotent; the VPD entry points call it themselves).
void VemInstallVpdLibrary();
// The used length in bytes of a loaded VPD (a VPD_BUFFER); 0 for NULL.
uint32_t _VemVpdGetSize(const void* vpd);
// A keyword field's text of a loaded VPD, read-only section first: 0, 7 when absent.
VEM_STATUS _VemVpdFindFieldText(void* vpd, const char* keyword, char* value, uint32_t size);
// The size in bytes of the VPD that the words hold: 0 or the library's status.
VEM_STATUS _VemVpdSizeFromWords(const uint16_t* words, uint32_t count, uint32_t* bytes);

// The device record's VPD buffer, made on first use (owned by the record; freed with it).
VPD_BUFFER* _VemGetDeviceVpd(VEM_DEVICE* device);
void _VemFreeDeviceVpd(VEM_DEVICE* device);

// ---- Verification against the EEPROM map --------------------------------------------------------
// The field of the section (4 read-only, 5 read-write) and keyword on the adapter and in the
// image: 0 equal, 111 absent on either side, 113 other image failure, 8 other adapter
// failure, 115 different.
VEM_STATUS _VemVerifyVpdField(VPD_BUFFER* adapterVpd, VPD_BUFFER* imageVpd, uint32_t section, const char* keyword);
// The OVERWRITE section's VPD fields of the map against the image's VPD.
VEM_STATUS _VemVerifyVpd(VEM_DEVICE* device, const VEM_LIST* map, VEM_IMAGE_HANDLE* image);

// ---- The VPD in the PFA ---------------------------------------------------------------------------
// The TLV of the type in the adapter's PFA: the word offset of its type word and its length.
// 0, 160 (no such TLV, or no PFA), 8 (a read failed).
VEM_STATUS _VemVpdFindPfaTlv(KOR_ADAPTER_HANDLE adapter, uint16_t type, uint32_t* offset, uint16_t* length);
// 0 no VPD, 1 loaded into `vpd`, 2 failure (traced).
uint32_t _VemLoadVpdFromPfa(VEM_DEVICE* device, VPD_BUFFER* vpd);
// Loads the PFA's VPD into the device record and sets its VPD state: 0, 101, or the family
// version read's failure.
VEM_STATUS _VemInventoryVpdFromPfa(VEM_DEVICE* device);
