// The NVM (flash) module of the dual-bank devices, which keep every firmware module twice and
// write an update into the free bank: the device's NVM image as the update library builds it
// on first use, the image checks before an update, the write into the free bank and the
// choices around it (write flags, preservation level).
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "images/pldm_package.h"
#include "kor_update_package.h"
#include "textfiles/vem_nvm_settings.h"
#include "devices/vem_device.h"

// Statuses of these operations besides the exit codes.
constexpr VEM_STATUS VEM_DUAL_BANK_LOM_CARRIES_OROM = 107;  // a LAN-on-motherboard image holds an option ROM
constexpr VEM_STATUS VEM_DUAL_BANK_IMAGE_UNREADABLE = 113;  // the combined image or package cannot be read
constexpr VEM_STATUS VEM_DUAL_BANK_AUTH_REFUSED = 121;      // the adapter refused the image's authentication
// _VemGetNvmImage: the device names neither an EEPROM nor an NVM image file.
constexpr VEM_STATUS VEM_NO_NVM_IMAGE_CONFIGURED = 113;

// Write flags handed to the adapter (KOR_UPDATE_FLAGS).
constexpr uint32_t VEM_UPDATE_FLAG_NO_OROM = 0x4;
constexpr uint32_t VEM_UPDATE_FLAG_NO_NETLIST = 0x800;
constexpr uint32_t VEM_UPDATE_FLAG_NO_ACTIVATION = 0x8000;
constexpr uint32_t VEM_UPDATE_FLAG_NO_RESET = 0x20000;
constexpr uint32_t VEM_UPDATE_FLAG_REPLACE_PENDING = 0x40000;

// Preservation levels (PRESERVATION of the configuration).
constexpr uint32_t VEM_PRESERVATION_FULL = 0;
constexpr uint32_t VEM_PRESERVATION_SELECTIVE = 1;
constexpr uint32_t VEM_PRESERVATION_MANUFACTURING = 2;
constexpr uint32_t VEM_PRESERVATION_NONE = 3;

// The device's NVM image, a copy of the handle the device record keeps (copies share the
// buffer; the device record owns it). On first use it is built: from the EEPROM image file
// when one is configured, else from the NVM image file through the family's CreateNvmImage
// with the EEPROM map's records (a recovery answer of 24 keeps the image and is returned).
// 101 for null arguments, 113 when neither image file is configured. The families with one NVM
// bank keep the package's image in the record instead once their inventory has read it
// (_VemGenGetPackageNvmImage); their image with the adapter's settings comes from
// _VemGenBuildDeviceNvmImage.
VEM_STATUS _VemGetNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// The device's EEPROM map file read into the list (initialized first; empty when the device
// names none), as _VemGetNvmImage reads it. 0 or the map reader's status; the caller frees
// the list with _VemFreeNvmMapList.
VEM_STATUS _VemReadDeviceNvmMap(const VEM_DEVICE* device, VEM_LIST* map);

// The 100-gigabit MAC types whose firmware packages take the NVM settings file (0x70001,
// 0x70002).
bool _VemDoubleBankMacTypeTakesNvmSettings(KOR_MAC_TYPE macType);

// Reads the NVM image file into the handle unless it holds an image, applies the NVM settings
// file (100-gigabit MAC types 0x70001 and 0x70002) and checks it for the update.
VEM_STATUS _VemDoubleBankDeviceCreateNvmImage(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image);
VEM_STATUS _VemDoubleBankDeviceCreateNvmImageWithoutModification(VEM_DEVICE* device, VEM_LIST* nvmMapRecords,
                                                                 VEM_IMAGE_HANDLE* image);
// Rewrites the firmware package for the device's NVM settings file (its changes become
// package-data TLVs of type 16); 0 with the image unchanged when the device has none. 113 an
// image without a readable package, 43 a change the device's PFA cannot take (or a header
// past 1 KB), the settings file's statuses, 101, 103.
VEM_STATUS _VemDoubleBankDeviceModifyNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// An image whose shadow RAM marks the adapter as LAN-on-motherboard must carry no option ROM:
// 0; 107 when it does; 113 without a shadow-RAM module; 101 for a missing image.
VEM_STATUS _VemDoubleBankDeviceValidateImageForUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t flags);

// One firmware answer on a component offered for the update.
struct VEM_COMPONENT_ANSWER {
    uint8_t Response;  // ComponentResponse
    uint8_t Code;      // ComponentResponseCode
};
// Judges the firmware's answers for the NVM, option ROM and netlist: 0 the update may go on;
// 25 a refused security revision, 23 a bad image, 31 an answer not valid, the same image
// without -f, an older one without downgrade or REPLACES; 101 otherwise.
VEM_STATUS _VemDoubleBankDeviceCheckNvmUpdateAcceptability(VEM_DEVICE* device, const VEM_COMPONENT_ANSWER answers[3]);
// Offers the device's NVM image to the firmware before it is written (a package with its
// package data and component table): 0; 25 a lower security revision; 23 a bad image or an
// unreadable package; 31 or 101 answers refused; 6 another failure; 8, 101, 103.
VEM_STATUS _VemDoubleBankDevicePrepareNvmUpdate(VEM_DEVICE* device);

// The flags of the write into the free bank (never activation or reset: those come later).
uint32_t _VemDoubleBankDeviceGetUpdateFlags(VEM_DEVICE* device);
// The preservation level the update runs with: manufacturing defaults in recovery mode,
// selective with -rd or on firmware of major version 1 (MAC types 0x70001, 0x70002).
VEM_STATUS _VemDoubleBankDeviceUpdatePreservationLevel(VEM_DEVICE* device);
// At full preservation after the write: unless the firmware takes the package whole, the
// package's version text into the PFA (TLV 0x127) and, when the write carried the option ROM
// (no 0x4 in `flags`), its versions; then the EEPROM map's records applied to the PFA.
VEM_STATUS _VemDoubleBankDeviceUpdatePfa(VEM_DEVICE* device, uint32_t flags, VEM_IMAGE_HANDLE* image);
// The package's version text into PFA TLV 0x127: 104 unreadable, 102 longer than 32 bytes.
VEM_STATUS _VemPldmUpdateComponentVersionString(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image);
// The PFA's option-ROM words (combo version, boot capabilities, PXE version) brought in line
// with the option ROM that the NVM image carried: 8 without an adapter, 6 when the adapter's
// versions cannot be read, 104 when the option ROM's images cannot be listed, else the
// family's post-update actions.
VEM_STATUS _VemDoubleBankDeviceUpdateOromVersions(VEM_DEVICE* device);
// Writes the NVM image into the free bank (slot UpdateNvmImage).
VEM_STATUS _VemDoubleBankDeviceUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress,
                                              VEM_IMAGE_HANDLE image);
// The NVM module step of an update (slot UpdateFlash): state, result and activation state.
VEM_STATUS _VemDoubleBankDeviceUpdateFlash(VEM_DEVICE* device);

// ---- Activation and the reset it leaves --------------------------------------------------
// The device's firmware runs in recovery mode (as found, or as the device was opened).
bool _VemDoubleBankDeviceInRecoveryMode(const VEM_DEVICE* device);
// The firmware did not start the new modules by an EMP reset: they wait for a reset.
constexpr VEM_STATUS VEM_DOUBLE_BANK_NO_EMPR = 127;
// The activation began and did not settle: it was cut off (state 4), or a step after the
// switch failed (state 5 with that failure as result), so the reset that starts the new
// modules is not known.
bool _VemDoubleBankDeviceActivationUnsettled(const VEM_DEVICE* device);

// Slot 28: switches the device to the modules written into its free banks (activation state
// 4, then 5 with the EMP reset's answer as result), then records the pending updates and the
// reset still needed. 0; on failure its status (24 in recovery mode, 25 kept).
VEM_STATUS _VemDoubleBankDeviceActivateDevice(VEM_DEVICE* device);
// The activation flags: the preservation level's bit and the modules to switch to.
uint32_t _VemDoubleBankDeviceGetActivationFlags(VEM_DEVICE* device);
// Sends the activation command with those flags: 0; 6 refused; 8 no adapter; 101.
VEM_STATUS _VemDoubleBankDeviceActivateNvmModules(VEM_DEVICE* device);
// Starts the new firmware by an EMP reset where allowed: 0 done; 127 not done (not asked or
// refused by the firmware); 6 the reset failed; 8; 101.
VEM_STATUS _VemDoubleBankDeviceRequestEmpr(VEM_DEVICE* device);
// Rewrites the required-action bits 0x01-0x40 from the reset the adapter asks for: 0x20 power
// cycle, 0x08 reboot, 0 nothing. 0; 6 an unknown level or a failed read; 8; 101.
VEM_STATUS _VemDoubleBankDeviceSetResetLevel(VEM_DEVICE* device, bool emprDone, bool dpllUpgrade, bool dpllPowerCycle);
// Whether the device's NVM image carries a DPLL configuration (the external topology device
// image it points at): 0 with the answer (false without an image or pointer), a read's
// failure, 8 without an adapter, 101.
VEM_STATUS _VemDoubleBankDeviceHasDpllConfiguration(VEM_DEVICE* device, bool* supported);

// ---- Firmware packages: the component table and the NVM settings file ---------------------
// The record the package exchange fills: the component-table entries of the NVM, option ROM
// and netlist, the firmware's answer pair per component, and the package data. The access
// layer reads the same layout.
typedef KOR_PASS_COMPONENT_TABLE VEM_PASS_COMPONENT_TABLE;

// True when the answer pair is one the firmware may give.
bool _VemDoubleBankDeviceIsComponentResponseValid(const VEM_COMPONENT_ANSWER& answer);
// The component-table entry of a component (6 NVM, 5 option ROM, 8 netlist) of the image's
// package: class 10, identifier, index 0, comparison stamp, string type 1, the version text's
// length and the text. Without an entry only its length (11 + text). 101 an unknown
// identifier or no package, 150 (VEM_STATUS_NOT_FOUND) a component the
// package lacks, 23 an unreadable field.
VEM_STATUS _VemDoubleBankDeviceSetPassComponentTable(const VEM_IMAGE_HANDLE* image, uint16_t identifier, uint8_t* entry,
                                                     uint16_t* entryLength);
// Builds the component's entry into its slot of the table (the table owns it). 103 besides
// the statuses above.
VEM_STATUS _VemDoubleBankDeviceCreatePassComponentTableEntry(const VEM_IMAGE_HANDLE* image, uint16_t identifier,
                                                             VEM_PASS_COMPONENT_TABLE* table);
// Frees the entries, the package data and the table itself.
void _VemDoubleBankDeviceFreePassComponentTable(VEM_PASS_COMPONENT_TABLE* table);
// Whether the image's package holds what the update will offer the firmware: its package
// data and the component of each entry (NVM, option ROM where the device takes one, netlist).
// A missing component is logged by name and gives 23; an image without a package passes.
VEM_STATUS _VemDoubleBankDeviceCheckPackageComponents(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image);

// Deserialises the package header (`length` bytes from its start) and the package data of its
// one device record. 113 on any package failure, 101 for null arguments.
VEM_STATUS _VemDeserializePldmPackageData(const uint8_t* header, uint32_t length, pldm_handle* handle,
                                          pldm_package_data* data);
// Appends the type-16 TLV of one settings record, checked against the TLV in the device's PFA
// (a masked record carries the device's current word with the mask's bits changed). 43 the
// TLV is absent or too short, 113, 101, 103, or the device read's status.
VEM_STATUS _VemAddPackageDataTlv(VEM_DEVICE* device, pldm_package_data* data, const VEM_NVM_SETTINGS_TLV* setting);
// Where the NVM, option-ROM and netlist images lie behind the end of the header. 101 when the
// package holds another component, 113 a component inside the header.
VEM_STATUS _VemGetModulesOffset(const pldm_handle* handle, uint32_t* nvmOffset, uint32_t* oromOffset,
                                uint32_t* netlistOffset);
// Places the three components at those distances behind the header as it is now.
VEM_STATUS _VemSetModulesOffset(pldm_handle* handle, uint32_t nvmOffset, uint32_t oromOffset, uint32_t netlistOffset);
// The header with the package data put into its record, serialised into a new buffer (the
// caller frees it). 43 a header longer than 1024 bytes, 113, 101, 103.
VEM_STATUS _VemGetSerializedPldmHeaderBuffer(pldm_handle* handle, const pldm_package_data* data, uint8_t** header,
                                             uint16_t* headerLength);
// Puts the header in front of the image's SPI header and payload and re-initialises the
// handle on the new buffer. 101, 103, 1 a part outside the old buffer.
VEM_STATUS _VemReplacePldmHeaderInNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, const uint8_t* header,
                                           uint16_t headerLength);
