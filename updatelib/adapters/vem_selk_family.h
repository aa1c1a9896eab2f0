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

struct BRUN_NODE;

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
