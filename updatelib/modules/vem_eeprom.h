// The EEPROM module of the update library: whether the adapter keeps its NVM words in a
// physical EEPROM or a shadow RAM, the inventory data read from them, the EEPROM image built
// from the configured EEPROM image file with the adapter's own words carried over, the word
// by word comparison of an image with the adapter (leaving out the words allowed to differ),
// and the EEPROM update step with its verification and reboot request.
//
// The adapter is reached through the access layer on the handle of the device's current
// function. Single-threaded.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
#include "steps/vem_verification.h"

// ---- Support -------------------------------------------------------------------------------
// A physical EEPROM, or else a shadow RAM.
bool _VemIsEepromOrShadowRamSupported(const VEM_DEVICE* device);
// Physical EEPROM: an EEPROM image is configured; otherwise an NVM image is. False for no device.
bool _VemIsEepromImageAvailable(const VEM_DEVICE* device);

// ---- Inventory -------------------------------------------------------------------------------
// ETrack id, NVM versions, the module action, checksum, VPD and serial number of the adapter.
// 0; 8 without an adapter handle; else the first failing version or VPD step.
VEM_STATUS _VemGetInfoFromEeprom(VEM_DEVICE* device);
// True when the adapter keeps no NVM version of the major.minor form (its version is shown
// as not available rather than failing the inventory).
bool _VemAdapterHasNoNvmVersion(VEM_DEVICE* device);

// ---- Image building ----------------------------------------------------------------------------
// The configured EEPROM image file as it stands, as a new EEPROM-word image owned by the handle
// (release it with _VemReleaseImageHandle). 0, 103, or the file read's status.
VEM_STATUS _VemReadEepromImageFile(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// Whether an EEPROM-word image fits the adapter: at least as many words as its EEPROM, and the
// word its MAC type's images carry (KOR_EEPROM_IMAGE_MARK). 0; 28, logged with the misfit; 8
// when the EEPROM size cannot be read; 101.
VEM_STATUS _VemCheckEepromImageFits(KOR_ADAPTER_HANDLE handle, const VEM_IMAGE_HANDLE* image);
// Reads the configured EEPROM image file into a new EEPROM-word image (the handle owns its
// buffer: release it with _VemReleaseImageHandle) and carries the adapter's words over: the
// preserve rules, the map's PRESERVE words, the map's VPD and OVERWRITE records and the user
// settings. In rollback mode the file's words stay as they are. 0; 8 without an adapter
// handle; 103; or the failing step's status (the handle is then empty).
VEM_STATUS _VemCreateEepromImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE* image);
// The preserve arrays of both sides for an image build: the minimal records with -rd, else the
// full ones, as this build's own copies (free them with KOR_FREE). 0 or the selection's status.
VEM_STATUS _VemGetPreserveArrayCopies(const VEM_NVM_SOURCE* source, const VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION** imageSide, uint32_t* imageCount,
                                      VEM_NVM_LOCATION** adapterSide, uint32_t* adapterCount);
// The exclusion kind of a verification: the excluded words, and with -rd the minimal records.
uint32_t _VemGetVerificationExcludeKind();
// Writes the settings file's values into the image at the addresses the preserve records
// cover (other addresses are logged as not valid). An empty path changes nothing. A byte
// image (shadow-RAM module) is turned into words for the edit and back. 0; 6 for an unreadable
// file; or the word write's failure.
VEM_STATUS _VemEepromUserSettings(KOR_ADAPTER_HANDLE adapter, const char* path, VEM_IMAGE_HANDLE* image,
                                  const VEM_NVM_LOCATION* preserve, uint32_t count);

// ---- Comparison -------------------------------------------------------------------------------
// Rewrites the exclude records (adapter side, and image side when given) into plain word
// ranges. 0 (also for no records); 109 for a range beyond the NVM; 115 for any other failure.
VEM_STATUS _VemPrepareExcludedWordsArrays(KOR_ADAPTER_HANDLE adapter, VEM_IMAGE_HANDLE* image,
                                          VEM_NVM_LOCATION* imageSide, VEM_NVM_LOCATION* adapterSide, uint32_t count);
// 0 when the word index lies in a prepared range (logged, and the index moved to the range's
// last word), else 115.
VEM_STATUS _VemSkipExcludedRecordsFromVerification(const uint16_t* adapterWords, const VEM_NVM_LOCATION* adapterSide,
                                                   const VEM_NVM_LOCATION* imageSide, uint32_t* index,
                                                   uint16_t imageWord, uint32_t count);
// Compares the image (EEPROM words, a shadow-RAM module, or a flash image whose shadow-RAM
// module is taken) with the adapter's EEPROM words, the excluded words left out. The image is
// never changed. 0 equal; 115 different; 8 for an adapter failure; 103; or a failing step.
VEM_STATUS _VemCompareEeprom(KOR_ADAPTER_HANDLE adapter, const VEM_NVM_LOCATION* exclude, uint32_t count,
                             VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// The verification of the EEPROM (or shadow RAM) against the image: state 2 when it differs,
// state 3 with reason 2 when equal; on a shadow-RAM adapter the state goes to the NVM module.
VEM_STATUS _VemVerifyEeprom(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE image);

// ---- Update -------------------------------------------------------------------------------------
// The EEPROM update: map, image, write, verification, reboot request when the EEPROM size
// changed. The module ends in state 5 with its result. 0 or the failing step's status.
VEM_STATUS _VemUpdateEeprom(VEM_DEVICE* device);
// The EEPROM module step of an update sequence: step lines, the update, the system-log lines
// and, after a failure, the rebuilt module mask. 0; 119 counts as success and is returned;
// an image that does not fit the adapter gives 28; any other failure gives 6.
VEM_STATUS _VemUpdateEepromModule(VEM_DEVICE* device, uint32_t* mask);
