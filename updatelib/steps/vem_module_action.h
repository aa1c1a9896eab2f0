// The update decision of a module whose versions have five parts (a PHY NVM or the ID
// EEPROM): from its image path, skip and downgrade flags and the two versions, the module
// state and skip reason the inventory stores in the record.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"

// -1 when the image is older, 0 when equal, 1 when newer: the first differing part (0 to 4)
// decides.
int _VemComparePhyVersions(const VEM_PHY_VERSION* image, const VEM_PHY_VERSION* device);
// False when all five parts are 0 (no version known).
bool _VemIsPhyVersionKnown(const VEM_PHY_VERSION* version);

// What the decision reads of a module record.
struct VEM_MODULE_ACTION_INPUT {
    const char* ImagePath;  // NULL or "" means no image was configured
    bool Downgrade;         // an older image may be written
    bool Skip;              // the configuration asked to leave the module alone
    VEM_PHY_VERSION DeviceVersion;
    VEM_PHY_VERSION ImageVersion;
};

// The state and reason (VemMakeStateAndReason) of the module:
//   no input: state 0 (nothing to consider);
//   skip flag or no image path: skipped, reason 4 (not requested);
//   image newer (the first differing part, parts 0 to 4 in turn, decides): update, reason 0;
//   image older: update with reason 3 when downgrade is allowed, else skipped with reason 3;
//   all parts equal: update with reason 2 under -f, skipped with reason 2 under -sv, else
//   state 1 with reason 2 (the caller compares the contents).
// The option word (VemOptionFlags) is read for the equal case.
uint64_t _VemDetermineModuleUpdateActionFor(const VEM_MODULE_ACTION_INPUT* input);

// The decision on a module record (the ID EEPROM, RO or PHY summary record). A skipped
// outcome of the not-requested rule is also stored in the record's state; the caller stores
// the other outcomes. NULL gives state 0.
uint64_t _VemDetermineModuleUpdateAction(VEM_MODULE_RECORD* record);
// The decision on one PHY record; the skip flag is the device's SKIP PHY (its PHY summary
// record's Skip), which the PHY record itself does not carry.
uint64_t _VemDetermineModuleUpdateAction(VEM_PHY* phy, bool skipPhy);
