// The 40-gigabit family's update operations (MAC types 0x50001 and 0x50003): its preserve
// routines and the table that turns a preservation-module function code into one, the
// read-only words kept before every NVM write, the NVM write with its safe module
// configuration, the verification, the 0x50003 inventory and flash step, the update-sequence
// pair, and the checks and small device queries the family's filler installs.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "preserve/vem_preserve.h"

struct BRUN_ADAPTER_NODE;
struct VEM_DEVICE;
struct VEM_FUNCTION;

// ---- Preserve routines -----------------------------------------------------------------------
// The routines of the family, the function-code table and the feature-configuration
// parameters, as the preservation engine takes them.
extern const VEM_FAMILY_PRESERVE_ROUTINES VemSelkPreserveRoutines;
// Installs them in the engine (done by the family's filler).
void _VemSelkInstallPreserveRoutines();
// The routine of a preservation-module function code (1 to 16), or none.
void _VemSelkGetPreserveFunction(uint32_t code, VEM_NVM_PRESERVE_FUNCTION* routine);

VEM_STATUS _VemSelkPreserveUnlessOemD(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreserveCustom3(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreserveModuleOuiBytes(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                          VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreserveETrackId(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreservePhyCapability(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                         VEM_NVM_LOCATION*);
VEM_STATUS _VemQrnPreservePhyCapability(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreservePhyMapping(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreservePfAllocations(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                         VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreserveFeatureConfig(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                         VEM_NVM_LOCATION*);
VEM_STATUS _VemSelkPreservePortMacAddress(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                          VEM_NVM_LOCATION*);

// MAC address kinds of the device's NVM read by index: the port addresses (0..3) and the
// PF addresses (0..15).
constexpr uint32_t VEM_SELK_MAC_KIND_PORT = 3;
constexpr uint32_t VEM_SELK_MAC_KIND_PF = 4;
constexpr uint32_t VEM_SELK_PORTS = 4;
constexpr uint32_t VEM_SELK_PFS = 16;

// One PF-to-port entry (32 bits) of the device / of the image.
VEM_STATUS _VemSelkReadPfPortNumFromEeprom(const VEM_NVM_SOURCE* device, uint32_t pf, uint32_t* port);
VEM_STATUS _VemSelkReadPfPortNumFromBuffor(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t pf,
                                           uint32_t* port);
// Writes a port's MAC address into the image's port table: words 0 and 1 at the record's
// place + 2 x port, word 2 at the place of the record with Offset2 + 2, + 2 x port.
VEM_STATUS _VemSelkWritePortMacAddressToImage(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                              const VEM_NVM_LOCATION* record, uint32_t port, const uint8_t* mac);
// The feature-configuration area (word 0x49) of the image (given) or of the device (image
// NULL). 0 (no area: only Type set), 8, 101, or 109 when the area lies past the image.
VEM_STATUS _VemSelkGetFeatureConfigParameters(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                              VEM_NVM_LOCATION* record);

// ---- Read-only words -------------------------------------------------------------------------
// The adapter's read-only words put into the image before an NVM write: the selective set
// when the word at pointer 0x48 + 4 has bit 0x2000 and the security check is disabled, else
// the full set. 0, 101, 8 or the engine's status.
VEM_STATUS _VemSelkPreserveReadOnlyWords(KOR_ADAPTER_HANDLE adapter, VEM_IMAGE_HANDLE* image);
// The choice and the run over any device source, the security state given.
VEM_STATUS _VemSelkPreserveReadOnlyWordsFrom(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                             bool securityCheckDisabled);
VEM_STATUS _VemSelkPreserveSelectiveReadOnlyWords(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image);
VEM_STATUS _VemSelkPreserveFullReadOnlyWords(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image);

// ---- Update operations -----------------------------------------------------------------------
// Slot 14 of MAC type 0x50001: on a copy of the image, the adapter's read-only words, the safe
// module configuration, the generic write, then a 10-second wait. The caller's image is never
// changed. 0, 101, 103, 8 or the failing step's status.
VEM_STATUS _VemSelkUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// The same write of an image built for it alone: the read-only words go into that image (a
// shared one is made writable first), with no copy. 0, 101, 103, 8 or the failing step's status.
VEM_STATUS _VemSelkWriteBuiltNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE* image);
// Slot 24 of MAC type 0x50001: the generic NVM step, whose image built for the write is written
// by _VemSelkWriteBuiltNvmImage.
VEM_STATUS _VemSelkUpdateFlash(VEM_DEVICE* device);
// Only for device 0x158A: the PHY firmware (9) and configuration metadata (12) modules written
// back in place by the pointers of modules 9, 12 and 32 (0x83B4 marks the module), under the
// access layer's module-support override for this adapter, which is off again on every path.
// 0, 101, 8 (reads, or no known pointer layout: nothing is written), 103, 6 (a rewrite).
VEM_STATUS _VemSelkPrepareSafeModuleConfiguration(VEM_DEVICE* device);
// Slot 17: the shadow RAM (a difference ends the check: the module is due), then the flash.
VEM_STATUS _VemSelkVerifyNvm(VEM_DEVICE* device, VEM_LIST* map);
// Slot 2 of MAC type 0x50003: the generic inventory, which takes a missing map list.
VEM_STATUS _VemQrnInventoryNvm(VEM_DEVICE* device, VEM_LIST* map);
// Slot 24 of MAC type 0x50003: the generic flash step, where a readiness check that answers
// anything but 0 fails and the shadow RAM is always compared; a failed step's result is also
// the function's update result.
VEM_STATUS _VemQrnUpdateFlash(VEM_DEVICE* device);
// Slots 70 and 71 of MAC type 0x50001: the firmware's update-sequence bracket. Prepare: 0,
// 29 (lockdown, flag set), 6, 8. Complete: 0 (also when nothing was prepared), 6, 8.
VEM_STATUS _VemSelkPrepareUpdateSequence(VEM_DEVICE* device);
VEM_STATUS _VemSelkCompleteUpdateSequence(VEM_DEVICE* device);
bool _VemSelkIsRoModuleSupported(VEM_DEVICE* device);  // slot 21: true

// ---- Checks and device queries -----------------------------------------------------------------
// A version text of three or four whole parts ("1.3.21", "2.0.6.1"); a missing fourth part is
// 0. False for anything else: fewer or more parts, a sign, other characters, a part beyond 32
// bits.
bool _VemSelkParseVersion(const char* text, uint32_t parts[4], uint32_t* count);
// The driver's version text against the minimum's, part by part as whole numbers. 0 when the
// driver is new enough; 20 after the tool-log warning when it is older, or after the trace when
// either text is not a version.
VEM_STATUS _VemSelkCheckBaseDriverVersionText(const char* driver, const char* minimum);
// The minimum base-driver version of a MAC type, or NULL.
const char* _VemSelkMinimumBaseDriverVersion(KOR_MAC_TYPE macType);
VEM_STATUS _VemSelkValidateBaseDriverVersion(VEM_DEVICE* device, KOR_MAC_TYPE macType);  // slot 32
VEM_STATUS _VemSelkValidateDeviceUpdateReadiness(VEM_DEVICE* device);                    // slot 35
// Slot 69: flag := 1 when the image's firmware API (words at pointer 0x0B + 0x1E6, 0x1E7) is
// 1.9 or above. 0 (also without an image path), 110 when the pointer is not set, 101, 8.
VEM_STATUS _VemSelkCheckFwApiVersion(VEM_DEVICE* device, uint32_t* flag);
// Slot 60: 1 when the adapter's firmware API is 1.9 or above, else 0.
VEM_STATUS _VemSelkCheckPhyAccessPossibility(VEM_DEVICE* device);
// "FW:a.b API:c.d" -> c, d. False when the text does not have that form.
bool _VemSelkParseFirmwareApi(const char* text, uint16_t* major, uint16_t* minor);
VEM_STATUS _VemSelkSetUpdateActionForLimitedPhy(VEM_FUNCTION* function);  // slot 73
// Slot 63: the minimum security revision of a flash module from its two shadow-RAM words.
// 0 (present := 1), 102 for a module without words (outputs untouched), 8.
VEM_STATUS _VemSelkReadMinSrev(VEM_DEVICE* device, uint32_t module, uint8_t* present, uint32_t* revision);
// The two shadow-RAM words of a module's minimum revision; false for a module without them.
bool _VemSelkMinSrevWords(uint32_t module, uint32_t* low, uint32_t* high);
uint64_t _VemSelkGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t module);  // slot 66
uint64_t _VemQrnGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t module);   // slot 66, 0x50003
// The 0x50003 mask by the firmware API the adapter reports (major, minor), without the read.
uint64_t _VemQrnExtendedSecurityMask(uint32_t module, bool apiKnown, uint16_t major, uint16_t minor);
bool _VemSelkIsResetSupported(VEM_FUNCTION* function, uint32_t kinds);             // slot 46
VEM_STATUS _VemSelkGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* kinds);  // slot 45
VEM_STATUS _VemSelkReadPbaFromDevice(VEM_DEVICE* device);                          // slot 36
VEM_STATUS _VemSelkGetNvmVersionFromImage(VEM_DEVICE* device);                     // slot 16
// Slot 22: a PHY of type 0 is read until two reads agree (three at most, 500 ms apart).
VEM_STATUS _VemSelkReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value);
VEM_STATUS _VemSelkIsOromSupported(VEM_DEVICE* device, bool* supported);  // slot 53
// The NPAR status of a function: 0 none, 1 NPAR, 2 NPAR with the device number counted into
// the function number. Slot 74 answers whether it is 2, the one status that changes how the
// function numbers are counted.
VEM_STATUS _VemSelkReadNParStatus(VEM_FUNCTION* function, uint32_t* status);
VEM_STATUS _VemSelkGetNParStatus(VEM_FUNCTION* function, bool* enabled);
VEM_STATUS _VemSelkIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy);  // slot 87
// The device core's test of a 40-gigabit function: false for device id 0x37CC or when the
// identity cannot be read.
bool _VemSelkIsSupportedDeviceId(BRUN_ADAPTER_NODE* node);
