// The run's result codes: the fold of internal codes into an operation's fallback exit code,
// the last conversion of the run's code into the exit code (run again, update available),
// and the closing message that names the strongest reset the updated devices need.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"  // the exit codes and their names
#include "modules/vem_module_state.h"

// Codes from here up are internal and never leave the process.
constexpr VEM_STATUS VEM_FIRST_INTERNAL_CODE = 100;

// Module records a device carries, one per bit of the module mask (bit 0x8 has none).
constexpr uint32_t VEM_OUTCOME_MODULE_SLOTS = 11;

// What these routines read of one device record: the state of each module (indexed by the
// bit position of its mask bit, see VemOutcomeModule), which module records name an image
// file, the device's required actions, its availability flag for the next run and the PCI
// location of its current function.
struct VEM_DEVICE_OUTCOME {
    VEM_MODULE_STATE Modules[VEM_OUTCOME_MODULE_SLOTS];
    uint32_t ImageNamedMask;   // module mask bits whose record has a non-empty image path
    uint32_t RequiredActions;  // VEM_ACTION_* bits
    uint8_t UpdateAvailable;   // set by the availability check for the next run
    uint32_t Bus;
    uint32_t Device;
    uint32_t Function;
};

// The module record of one mask bit, or NULL for a bit without one.
VEM_MODULE_STATE* VemOutcomeModule(VEM_DEVICE_OUTCOME* outcome, uint32_t maskBit);
const VEM_MODULE_STATE* VemOutcomeModule(const VEM_DEVICE_OUTCOME* outcome, uint32_t maskBit);

// Reads the outcome of the device record an item of the device list holds; false when the
// record cannot be read (the device then counts for nothing). Without a reader of its own
// the list's items are taken to hold VEM_DEVICE_OUTCOME records.
typedef bool (*VEM_DEVICE_OUTCOME_READER)(const void* deviceData, VEM_DEVICE_OUTCOME* outcome);
// NULL restores the default reader.
void VemSetDeviceOutcomeReader(VEM_DEVICE_OUTCOME_READER reader);

// ---- Fold and conversion ---------------------------------------------------------------
// The code when it is below 100, else the fallback.
VEM_STATUS VemFilterReturnCode(VEM_STATUS code, VEM_STATUS fallback);
// The fold, then 19 becomes 0 (second OEM flow).
VEM_STATUS FilterReturnCodeCustom3(VEM_STATUS code, VEM_STATUS fallback);
// 101 for a missing list; a non-zero code unchanged; for 0: 50 when a device needs a further
// run, else 51 when a device has an update available, else 0.
VEM_STATUS ConvertReturnCodeGeneric(const VEM_LIST* devices, VEM_STATUS code);
// The generic conversion, then 19 and 51 become 0 (both OEM flows).
VEM_STATUS ConvertReturnCodeCustom1(const VEM_LIST* devices, VEM_STATUS code);
VEM_STATUS ConvertReturnCodeCustom3(const VEM_LIST* devices, VEM_STATUS code);

// ---- Device tests ------------------------------------------------------------------------
// True when at least one module of the mask was written in this run and none failed.
bool _VemAreModulesUpdated(const VEM_DEVICE_OUTCOME* device, uint32_t mask);
// True when a module is in state "update required" (with an image named where it needs one).
bool _VemIsUpdateRequired(const VEM_DEVICE_OUTCOME* device);
// True when modules were written in this run and a further staged update is available.
bool _VemIsNextUpdateRequired(const VEM_DEVICE_OUTCOME* device);
// Flag := some device needs a further run; 0, or 101 for a missing list or flag.
VEM_STATUS VemIsNextUpdateAvailable(const VEM_LIST* devices, uint8_t* flag);
// Flag := some device has an update available; 0, or 101 for a missing list or flag.
VEM_STATUS VemNextUpdateAvailable(const VEM_LIST* devices, uint8_t* flag);

// ---- Closing message ---------------------------------------------------------------------
// "power cycle", "double reboot", "reboot", "BMC reset" or "": the strongest action that the
// successfully updated devices ask for. Constant text.
const char* _VemGetRequiredActionText(const VEM_LIST* devices);
// Fills the buffer with the closing message, or leaves it untouched when no action is
// needed; 0, 101 for a missing argument.
VEM_STATUS GetExitMessage(const VEM_LIST* devices, char* buffer, uint32_t size);
