// The per-family operation table of a device record: 92 operation slots through which the
// update library reaches the family-specific steps of inventory, update, validation and
// identification, the wrappers that are the library's only way into the table, and the fill
// that installs the generic defaults and then the overrides of the device's family.
//
// A slot left empty (NULL) means that the family has no such step: its wrapper answers the
// slot's fixed empty result (mostly 100, not supported) and the caller goes on.
// Single-threaded; the table lives and dies with its device record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/vem_images.h"
#include "kor_adapter.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;
struct VEM_PHY_VERSION;
struct VEM_CONFIG_DEVICE;

// Progress display handed to the access layer's long transfers (one percentage).
typedef void (*VEM_PROGRESS_CALLBACK)(uint32_t percent);

// Version types of the ETrack id read (slot 41).
constexpr uint32_t VEM_RUNNING_VERSION_TYPE = 0;
constexpr uint32_t VEM_PENDING_VERSION_TYPE = 1;

// MAC address kinds of slot 37.
constexpr uint32_t VEM_MAC_ADDRESS_LAN = 0;
constexpr uint32_t VEM_MAC_ADDRESS_SAN = 1;
constexpr uint32_t VEM_MAC_ADDRESS_ALTERNATE = 6;

// The slots in order: number, name, result type, parameter list. The field of a slot is
// VemFunc<name>. D is the device record, F a function record (the table is then the one of
// the function's Device).
#define VEM_KFO_SLOT_LIST(X)                                                                                          \
    X(0, InitializeAdapterDeviceSpecific, VEM_STATUS, (VEM_DEVICE * device))                                          \
    X(1, CreateNvmImage, VEM_STATUS, (VEM_DEVICE * device, VEM_LIST * nvmMapRecords, VEM_IMAGE_HANDLE * image))       \
    X(2, InventoryFlash, VEM_STATUS, (VEM_DEVICE * device, VEM_LIST * nvmMapRecords))                                 \
    X(3, InventoryEeprom, VEM_STATUS, (VEM_DEVICE * device, VEM_LIST * nvmMapRecords))                                \
    X(4, InventoryEepromPostUpdate, VEM_STATUS, (VEM_DEVICE * device))                                                \
    X(5, InventoryOrom, VEM_STATUS, (VEM_DEVICE * device))                                                            \
    X(6, InventoryDeviceOrom, VEM_STATUS, (VEM_DEVICE * device))                                                      \
    X(7, InventoryOromPostUpdate, VEM_STATUS, (VEM_DEVICE * device))                                                  \
    X(8, InventoryNetlist, VEM_STATUS, (VEM_DEVICE * device))                                                         \
    X(9, InventoryNetlistPostUpdate, VEM_STATUS, (VEM_DEVICE * device))                                               \
    X(10, InventoryPhyNvm, VEM_STATUS, (VEM_FUNCTION * function))                                                     \
    X(11, InventoryIdeeprom, VEM_STATUS, (VEM_DEVICE * device))                                                       \
    X(12, InventoryVpdPostUpdate, VEM_STATUS, (VEM_DEVICE * device))                                                  \
    X(13, UpdateSequence, VEM_STATUS,                                                                                 \
      (VEM_DEVICE * device, VEM_FUNCTION * function, uint32_t * moduleMask, uint8_t * failed))                        \
    X(14, UpdateNvmImage, VEM_STATUS, (VEM_DEVICE * device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image))  \
    X(15, GetNvmVersion, VEM_STATUS, (VEM_DEVICE * device))                                                           \
    X(16, GetNvmVersionFromImage, VEM_STATUS, (VEM_DEVICE * device))                                                  \
    X(17, VerifyNvm, VEM_STATUS, (VEM_DEVICE * device, VEM_LIST * nvmMapRecords))                                     \
    X(18, GetVpdOffset, VEM_STATUS, (VEM_DEVICE * device, uint32_t selector, uint32_t * wordOffset))                  \
    X(19, GetVpdOffsetFromBuffer, VEM_STATUS, (VEM_DEVICE * device, VEM_IMAGE_HANDLE * image, uint32_t * wordOffset)) \
    X(20, CheckNumberOfPhys, uint32_t, (VEM_FUNCTION * function))                                                     \
    X(21, IsRoModuleSupported, bool, (VEM_DEVICE * device))                                                           \
    X(22, ReadPhyRegister, VEM_STATUS, (VEM_FUNCTION * function, uint32_t page, uint32_t reg, uint16_t * value))      \
    X(23, IsDebugModeEnabled, bool, (VEM_DEVICE * device))                                                            \
    X(24, UpdateFlash, VEM_STATUS, (VEM_DEVICE * device))                                                             \
    X(25, UpdateOrom, VEM_STATUS, (VEM_DEVICE * device))                                                              \
    X(26, UpdateNetlist, VEM_STATUS, (VEM_DEVICE * device))                                                           \
    X(27, UpdatePhyNvm, VEM_STATUS, (VEM_FUNCTION * function))                                                        \
    X(28, ActivateDevice, VEM_STATUS, (VEM_DEVICE * device))                                                          \
    X(29, OromPostUpdateActions, VEM_STATUS,                                                                          \
      (VEM_DEVICE * device, void* flashVersions, const uint8_t* image, uint32_t imageSize, void* comboInformation))   \
    X(30, IsSecureModeRequired, bool, (VEM_DEVICE * device))                                                          \
    X(31, RestoreDevice, VEM_STATUS, (VEM_DEVICE * device, VEM_FUNCTION * function, const char* backupFolder))        \
    X(32, ValidateBaseDriverVersion, VEM_STATUS, (VEM_DEVICE * device, KOR_MAC_TYPE macType))                         \
    X(33, CheckVpdIntegrity, VEM_STATUS, (VEM_DEVICE * device, VEM_IMAGE_HANDLE * image))                             \
    X(34, GetOromLimit, VEM_STATUS, (uint32_t * limit))                                                               \
    X(35, ValidateDeviceUpdateReadiness, VEM_STATUS, (VEM_DEVICE * device))                                           \
    X(36, ReadPbaFromDevice, VEM_STATUS, (VEM_DEVICE * device))                                                       \
    X(37, ReadMacAddress, VEM_STATUS, (VEM_FUNCTION * function, uint32_t kind, uint8_t * address))                    \
    X(38, ReadMacAddressFromSecureArea, VEM_STATUS, (VEM_FUNCTION * function))                                        \
    X(39, GetOromOffset, VEM_STATUS, (VEM_DEVICE * device, VEM_IMAGE_HANDLE * image, uint32_t * byteOffset))          \
    X(40, GetOromImageCombi, VEM_STATUS, (VEM_DEVICE * device, uint32_t * combo))                                     \
    X(41, ReadETrackId, VEM_STATUS, (VEM_DEVICE * device, uint32_t versionType))                                      \
    X(42, GetETrackIdFromBuffer, VEM_STATUS, (VEM_IMAGE_HANDLE * image, uint32_t * eTrackId))                         \
    X(43, ReadETrackIdFromSecureArea, VEM_STATUS, (VEM_DEVICE * device))                                              \
    X(44, ValidateManufacturingData, VEM_STATUS,                                                                      \
      (VEM_DEVICE * device, VEM_LIST * nvmMapRecords, VEM_IMAGE_HANDLE * image, void* arguments))                     \
    X(45, GetRollbackRequiredReset, VEM_STATUS, (VEM_DEVICE * device, uint32_t * resetFlags))                         \
    X(46, IsResetSupported, bool, (VEM_FUNCTION * function, uint32_t resetKinds))                                     \
    X(47, Reserved47, VEM_STATUS, (VEM_DEVICE * device))                                                              \
    X(48, ValidateImageForUpdate, VEM_STATUS, (VEM_DEVICE * device, VEM_IMAGE_HANDLE * image, uint32_t flags))        \
    X(49, ValidateImageSignature, VEM_STATUS, (VEM_DEVICE * device))                                                  \
    X(50, ValidateOromSignature, VEM_STATUS, (VEM_DEVICE * device))                                                   \
    X(51, ValidateNetlistSignature, VEM_STATUS, (VEM_DEVICE * device))                                                \
    X(52, IsFlashSupported, VEM_STATUS, (VEM_DEVICE * device, bool* supported))                                       \
    X(53, IsOromSupported, VEM_STATUS, (VEM_DEVICE * device, bool* supported))                                        \
    X(54, IsOromEnabled, VEM_STATUS, (VEM_DEVICE * device, bool* enabled))                                            \
    X(55, IsPhyNvmSupported, bool, (VEM_FUNCTION * function))                                                         \
    X(56, IsUtilityImageRequired, bool, (VEM_FUNCTION * function))                                                    \
    X(57, IsNetlistSupported, bool, (VEM_DEVICE * device))                                                            \
    X(58, IsIdeepromSupported, bool, (VEM_DEVICE * device))                                                           \
    X(59, ReadNetlistVersion, VEM_STATUS, (VEM_DEVICE * device))                                                      \
    X(60, CheckPhyAccessPossibility, VEM_STATUS, (VEM_DEVICE * device))                                               \
    X(61, ReadGfidModule, VEM_STATUS, (VEM_DEVICE * device, VEM_IMAGE_HANDLE * image, uint16_t * gfid))               \
    X(62, DoesGfidMatch, VEM_STATUS, (VEM_DEVICE * device, const VEM_CONFIG_DEVICE* section))                         \
    X(63, ReadMinSrev, VEM_STATUS, (VEM_DEVICE * device, uint32_t moduleId, uint8_t * fromNvm, uint32_t * value))     \
    X(64, ReadModuleSecRev, VEM_STATUS, (VEM_DEVICE * device, uint32_t moduleId, uint32_t * value))                   \
    X(65, ReadModuleSecRevFromNvmImage, VEM_STATUS, (VEM_DEVICE * device, uint32_t moduleId, uint32_t * value))       \
    X(66, GetMaskForExtendedSecurityModule, uint64_t, (VEM_DEVICE * device, uint32_t moduleIndex))                    \
    X(67, IsRollbackSupported, bool, (VEM_DEVICE * device))                                                           \
    X(68, BackupNetlist, VEM_STATUS, (VEM_DEVICE * device, const char* fileName, void* argument))                     \
    X(69, CheckImageFwApiVersion, VEM_STATUS, (VEM_DEVICE * device, uint32_t * result))                               \
    X(70, PrepareModuleUpdate, VEM_STATUS, (VEM_DEVICE * device))                                                     \
    X(71, CompleteModuleUpdate, VEM_STATUS, (VEM_DEVICE * device))                                                    \
    X(72, IsOptInSupported, bool, (VEM_DEVICE * device))                                                              \
    X(73, SetUpdateActionForLimitedPhy, VEM_STATUS, (VEM_FUNCTION * function))                                        \
    X(74, GetNParStatus, VEM_STATUS, (VEM_FUNCTION * function, bool* enabled))                                        \
    X(75, ReadEeprom16, VEM_STATUS, (VEM_DEVICE * device, uint32_t wordOffset, uint16_t * value))                     \
    X(76, ReadEepromBuffer16, VEM_STATUS,                                                                             \
      (VEM_DEVICE * device, uint32_t wordOffset, uint32_t count, uint16_t * words, void* argument1, void* argument2)) \
    X(77, ReadFlash16, VEM_STATUS, (VEM_DEVICE * device, uint32_t byteOffset, uint16_t * value))                      \
    X(78, WriteEeprom16, VEM_STATUS, (VEM_DEVICE * device, uint32_t wordOffset, uint16_t value))                      \
    X(79, IsModuleUpdateSupported, bool, (VEM_DEVICE * device, uint32_t moduleBit))                                   \
    X(80, FormatPhyNvmVersion, char*,                                                                                 \
      (VEM_FUNCTION * function, const VEM_PHY_VERSION* version, char* text, uint32_t size))                           \
    X(81, GetNvmModuleDescriptor, VEM_STATUS, (VEM_DEVICE * device, uint32_t moduleId, void* descriptor))             \
    X(82, GetNvmControlWord1Offset, VEM_STATUS, (VEM_DEVICE * device, uint32_t * offset))                             \
    X(83, ReadNvmVersionFromNvmBank, VEM_STATUS, (VEM_DEVICE * device, uint32_t bank, VEM_PHY_VERSION * version))     \
    X(84, PfaGetVpdModuleDescriptor, VEM_STATUS, (VEM_DEVICE * device, void* descriptor))                             \
    X(85, GetPfIndex, VEM_STATUS, (VEM_DEVICE * device, uint32_t * index))                                            \
    X(86, ReadPhyNvmVersion, VEM_STATUS, (VEM_FUNCTION * function, VEM_PHY_VERSION * version))                        \
    X(87, IsSamePhy, VEM_STATUS, (VEM_FUNCTION * function, VEM_FUNCTION * previous, bool* needsNewPhy))               \
    X(88, GetCssHeaderSize, VEM_STATUS, (VEM_DEVICE * device, uint32_t * sizeInWords))                                \
    X(89, GetPendingUpdateCapabilities, VEM_STATUS, (VEM_DEVICE * device))                                            \
    X(90, RevokeSigRoTFuses, VEM_STATUS, (VEM_DEVICE * device))                                                       \
    X(91, RevokeOemRotKeys, VEM_STATUS, (VEM_DEVICE * device))

// The slot types are VEM_KFO_<name>.
#define VEM_KFO_DECLARE_TYPE(number, name, result, parameters) typedef result(*VEM_KFO_##name) parameters;
VEM_KFO_SLOT_LIST(VEM_KFO_DECLARE_TYPE)
#undef VEM_KFO_DECLARE_TYPE

struct VEM_KFO_FUNCTIONS {
#define VEM_KFO_DECLARE_FIELD(number, name, result, parameters) VEM_KFO_##name VemFunc##name;
    VEM_KFO_SLOT_LIST(VEM_KFO_DECLARE_FIELD)
#undef VEM_KFO_DECLARE_FIELD
};
constexpr uint32_t VEM_KFO_SLOT_COUNT = 92;
static_assert(sizeof(VEM_KFO_FUNCTIONS) == VEM_KFO_SLOT_COUNT * sizeof(void*), "92 pointer-sized slots");
#define VEM_KFO_CHECK_POSITION(number, name, result, parameters)                          \
    static_assert(offsetof(VEM_KFO_FUNCTIONS, VemFunc##name) == (number) * sizeof(void*), \
                  "slot " #number " stands at its position");
VEM_KFO_SLOT_LIST(VEM_KFO_CHECK_POSITION)
#undef VEM_KFO_CHECK_POSITION

// The position of every slot: VEM_KFO_SLOT_<name>.
enum VEM_KFO_SLOT : uint32_t {
#define VEM_KFO_DECLARE_POSITION(number, name, result, parameters) VEM_KFO_SLOT_##name = (number),
    VEM_KFO_SLOT_LIST(VEM_KFO_DECLARE_POSITION)
#undef VEM_KFO_DECLARE_POSITION
};

// The slot at a position (0..91) as an untyped pointer, NULL past the end or for no table.
// For tests and diagnostics; callers go through the wrappers.
void* _VemGetKfoSlot(const VEM_KFO_FUNCTIONS* table, uint32_t slot);

// ---- Fill --------------------------------------------------------------------------------
// Generic defaults, then the overrides of the table the family registered for the module id
// that claims the current function's location (adapters/kfo_family_table.h; a location no
// module claims takes module id 0's table).
// flags: bit 0x1 firmware in recovery mode, 0x200 debug_allow_update. 0, the defaults' or the
// family fill's failure (8 without the adapter or MAC type the family needs), 101 for no
// device, 102 for a module id without a table.
VEM_STATUS _VemInitializeKfoFunctions(VEM_DEVICE* device, uint32_t flags);
// Installs the generic defaults into their slots (other slots keep what they hold, so a
// refill starts again from the defaults): 0, or 101 for no device.
VEM_STATUS _VemGenInitializeKfoFunctions(VEM_DEVICE* device);

// The generic defaults the fill installs.
VEM_STATUS _VemGenInventoryEepromPostUpdate(VEM_DEVICE* device);
VEM_STATUS _VemGenIsFlashSupported(VEM_DEVICE* device, bool* supported);
VEM_STATUS _VemGenReadEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t* value);
VEM_STATUS _VemGenReadEepromBuffer16(VEM_DEVICE* device, uint32_t wordOffset, uint32_t count, uint16_t* words,
                                     void* argument1, void* argument2);
VEM_STATUS _VemGenReadFlash16(VEM_DEVICE* device, uint32_t byteOffset, uint16_t* value);
VEM_STATUS _VemGenWriteEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t value);
// New-PHY flag := the PCI device ids of the two functions' adapter nodes differ. 0, 101.
VEM_STATUS _VemGenIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy);

// ---- Wrappers -------------------------------------------------------------------------------
// Each takes the slot's arguments and returns the slot's result, or the empty result noted.
// Device wrappers answer their empty result for a NULL device too (unless noted), function
// wrappers for a NULL function or a function without a device.
VEM_STATUS _VemInitializeAdapterDeviceSpecific(VEM_DEVICE* device);                                   // 100
VEM_STATUS _VemCreateNvmImage(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image);  // 100
// Step lines "Flash" inventory started / finished or failed (shown when slot 52 says flash is
// supported); 25 counts as finished. 100 when empty.
VEM_STATUS _VemInventoryFlash(VEM_DEVICE* device, VEM_LIST* nvmMapRecords);
// EEPROM module state cleared first; step lines "EEPROM" (shown for a physical EEPROM or a
// shadow RAM). 100 when empty.
VEM_STATUS _VemInventoryEeprom(VEM_DEVICE* device, VEM_LIST* nvmMapRecords);
VEM_STATUS _VemInventoryEepromPostUpdate(VEM_DEVICE* device);  // 100
// Runs only when slot 53 says option ROM is supported; else option-ROM state 0 and 100.
// Step lines "OROM"; 25 counts as finished.
VEM_STATUS _VemInventoryOrom(VEM_DEVICE* device);
VEM_STATUS _VemInventoryDeviceOrom(VEM_DEVICE* device);      // 100, also without option ROM
VEM_STATUS _VemInventoryOromPostUpdate(VEM_DEVICE* device);  // 100
// Netlist state 0 and 100 when empty; step lines "Netlist" (shown when slot 57 says so).
VEM_STATUS _VemInventoryNetlist(VEM_DEVICE* device);
VEM_STATUS _VemInventoryNetlistPostUpdate(VEM_DEVICE* device);  // 100
// Reads a PHY once: a function whose PHY is the record its device last inventoried
// successfully in this walk gives 100 without a read. Empty: the function's PHY state 0 and
// 100; 101 for no function.
VEM_STATUS _VemInventoryPhyNvm(VEM_FUNCTION* function);
// Forgets the PHY record the device last inventoried (the start of a walk over its functions).
void _VemResetPhyNvmInventoryMemory(VEM_DEVICE* device);
// Runs only when slot 58 says ID EEPROM is supported; else ID EEPROM state 0 and 100.
VEM_STATUS _VemInventoryIdeeprom(VEM_DEVICE* device);
VEM_STATUS _VemInventoryVpdPostUpdate(VEM_DEVICE* device);  // 100
VEM_STATUS _VemUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* moduleMask,
                              uint8_t* failed);  // 100
// Under debug_save_image the image is first saved to "lumora_nvm.bin". 100.
VEM_STATUS _VemUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// With -debug_save_image, the image about to be written saved to the debugging file (the
// slot's wrapper above does it before slot 14; a family's own write of a built image, too).
void _VemSaveImageToBeWritten(const VEM_IMAGE_HANDLE& image);
VEM_STATUS _VemGetNvmVersion(VEM_DEVICE* device);                                                          // 100
VEM_STATUS _VemGetNvmVersionFromImage(VEM_DEVICE* device);                                                 // 100
VEM_STATUS _VemVerifyNvm(VEM_DEVICE* device, VEM_LIST* nvmMapRecords);                                     // 100
VEM_STATUS _VemGetVpdOffset(VEM_DEVICE* device, uint32_t selector, uint32_t* wordOffset);                  // 100
VEM_STATUS _VemGetVpdOffsetFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset);  // 100
uint32_t _VemCheckNumberOfPhys(VEM_FUNCTION* function);                                                    // 0
bool _VemIsRoModuleSupported(VEM_DEVICE* device);                                                          // false
VEM_STATUS _VemReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value);      // 100
bool _VemIsDebugModeEnabled(VEM_DEVICE* device);                                                           // false
VEM_STATUS _VemUpdateFlash(VEM_DEVICE* device);                                                            // 100
VEM_STATUS _VemUpdateOrom(VEM_DEVICE* device);                                                             // 100
VEM_STATUS _VemUpdateNetlist(VEM_DEVICE* device);                                                          // 100
VEM_STATUS _VemUpdatePhyNvm(VEM_FUNCTION* function);                                                       // 100
VEM_STATUS _VemActivateDevice(VEM_DEVICE* device);                                                         // 100
VEM_STATUS _VemOromPostUpdateActions(VEM_DEVICE* device, void* flashVersions, const uint8_t* image, uint32_t imageSize,
                                     void* comboInformation);                                        // 100
bool _VemIsSecureModeRequired(VEM_DEVICE* device);                                                   // false
VEM_STATUS _VemRestoreDevice(VEM_DEVICE* device, VEM_FUNCTION* function, const char* backupFolder);  // 100
// Slots 32 and 36 are reached through _VemValidateBaseDriverVersion and _VemReadPbaFromDevice
// of the device initialisation (devices/vem_device_init.h).
VEM_STATUS _VemCheckVpdIntegrity(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);           // 100
VEM_STATUS _VemGetOromLimit(VEM_DEVICE* device, uint32_t* limit);                        // 100
VEM_STATUS _VemValidateDeviceUpdateReadiness(VEM_DEVICE* device);                        // 0 (101 for no device)
VEM_STATUS _VemReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address);  // 100
VEM_STATUS _VemReadMacAddressFromSecureArea(VEM_FUNCTION* function);                     // 100
VEM_STATUS _VemGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* byteOffset);  // 0, offset 0
VEM_STATUS _VemGetOromImageCombi(VEM_DEVICE* device, uint32_t* combo);  // 100, also for no output
VEM_STATUS _VemReadETrackId(VEM_DEVICE* device, uint32_t versionType);  // 100
VEM_STATUS _VemGetETrackIdFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* eTrackId);  // 100
VEM_STATUS _VemReadETrackIdFromSecureArea(VEM_DEVICE* device);                                          // 100
VEM_STATUS _VemValidateManufacturingData(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image,
                                         void* arguments);                                           // 100
VEM_STATUS _VemGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* resetFlags);                   // 100
bool _VemIsResetSupported(VEM_FUNCTION* function, uint32_t resetKinds);                              // false
VEM_STATUS _VemValidateImageForUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t flags);  // 100
VEM_STATUS _VemValidateImageSignature(VEM_DEVICE* device);                                           // 100
VEM_STATUS _VemValidateOromSignature(VEM_DEVICE* device);                                            // 100
VEM_STATUS _VemValidateNetlistSignature(VEM_DEVICE* device);                                         // 100
// The operation's output flag; false for an empty slot or a failure (traced).
bool _VemIsFlashSupported(VEM_DEVICE* device);
bool _VemIsOromSupported(VEM_DEVICE* device);
// 0 with the flag true when the slot is empty; a failure is traced and returned.
VEM_STATUS _VemIsOromEnabled(VEM_DEVICE* device, bool* enabled);
bool _VemIsPhyNvmSupported(VEM_FUNCTION* function);       // false
bool _VemIsUtilityImageRequired(VEM_FUNCTION* function);  // false
bool _VemIsNetlistSupported(VEM_DEVICE* device);          // false
bool _VemIsIdeepromSupported(VEM_DEVICE* device);         // false (also for no device)
VEM_STATUS _VemReadNetlistVersion(VEM_DEVICE* device);    // 102
VEM_STATUS _VemReadGfidModule(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint16_t* gfid);  // 0
// 1 (match) when the slot is empty or the section names no NVM image.
VEM_STATUS _VemDoesGfidMatch(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* fromNvm, uint32_t* value);  // 100
VEM_STATUS _VemReadModuleSecRev(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value);               // 100
VEM_STATUS VemReadModuleSecRevFromNvmImage(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value);    // 100
// Stores the operation's mask and gives 0; 100 when empty (or no output).
VEM_STATUS _VemGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t moduleIndex, uint64_t* mask);
bool _VemIsRollbackSupported(VEM_DEVICE* device);  // false
// Runs the backup, then always makes the written file read-only for its owner and returns
// that result. 100 when empty.
VEM_STATUS _VemBackupNetlist(VEM_DEVICE* device, const char* fileName, void* argument);
VEM_STATUS _VemCheckImageFwApiVersion(VEM_DEVICE* device, uint32_t* result);            // 100
VEM_STATUS _VemPrepareModuleUpdate(VEM_DEVICE* device);                                 // 100
VEM_STATUS _VemCompleteModuleUpdate(VEM_DEVICE* device);                                // 100
bool _VemIsOptInSupported(VEM_DEVICE* device);                                          // false
VEM_STATUS _VemSetUpdateActionForLimitedPhy(VEM_FUNCTION* function);                    // 0
VEM_STATUS _VemGetNParStatus(VEM_FUNCTION* function, bool* enabled);                    // 0
VEM_STATUS _VemReadEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t* value);  // 100
VEM_STATUS _VemReadEepromBuffer16(VEM_DEVICE* device, uint32_t wordOffset, uint32_t count, uint16_t* words,
                                  void* argument1, void* argument2);                    // 100
VEM_STATUS _VemReadFlash16(VEM_DEVICE* device, uint32_t byteOffset, uint16_t* value);   // 100
VEM_STATUS _VemWriteEeprom16(VEM_DEVICE* device, uint32_t wordOffset, uint16_t value);  // 100
bool _VemIsModuleUpdateSupported(VEM_DEVICE* device, uint32_t moduleBit);               // true
// The text the family formats into the buffer, or NULL (no text) when the slot is empty.
char* _VemFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size);
VEM_STATUS _VemGetNvmModuleDescriptor(VEM_DEVICE* device, uint32_t moduleId, void* descriptor);         // 100
VEM_STATUS _VemGetNvmControlWord1Offset(VEM_DEVICE* device, uint32_t* offset);                          // 100
VEM_STATUS _VemReadNvmVersionFromNvmBank(VEM_DEVICE* device, uint32_t bank, VEM_PHY_VERSION* version);  // 100
VEM_STATUS _VemPfaGetVpdModuleDescriptor(VEM_DEVICE* device, void* descriptor);                         // 100
VEM_STATUS _VemGetPfIndex(VEM_DEVICE* device, uint32_t* index);                                         // 100
VEM_STATUS _VemReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version);                     // 100
// Whether the function needs a PHY record of its own. Without a previous function, or while
// the device has no PHY record yet, the flag is set (a record is to be added) and slot 87 is
// not asked; else slot 87 decides (empty: 0 and the flag false, the PHY is shared). 101 for
// a missing function or flag.
VEM_STATUS _VemIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy);
VEM_STATUS _VemGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords);  // 100
VEM_STATUS _VemGetPendingUpdateCapabilities(VEM_DEVICE* device);             // 102
VEM_STATUS _VemRevokeSigRoTFuses(VEM_DEVICE* device);                        // 102 (101 for no device)
VEM_STATUS _VemRevokeOemRotKeys(VEM_DEVICE* device);                         // 102 (101 for no device)
