// The shared vocabulary of a firmware module's progress through one run of the update
// library: the module record with its state, skip reason and result, the module mask
// bits, the skip reasons and their texts, the required-action (reset) bits and the report
// kind that tells the report writers what the results describe.
#pragma once

#include <cstddef>
#include <cstdint>

// State, skip reason and result of one firmware module of a device. State and reason are
// often written together as one 64-bit value, the state in the low half.
struct VEM_MODULE_STATE {
    uint32_t State;
    uint32_t Reason;  // a VEM_SKIP_REASON when State is VEM_MODULE_SKIPPED
    uint32_t Result;  // outcome code when State is VEM_MODULE_DONE (0 success)
};
static_assert(sizeof(VEM_MODULE_STATE) == 12, "three 32-bit words");
static_assert(offsetof(VEM_MODULE_STATE, Reason) == 4, "the reason follows the state");
static_assert(offsetof(VEM_MODULE_STATE, Result) == 8, "the result follows the reason");

// ---- Module states ------------------------------------------------------------------------
constexpr uint32_t VEM_MODULE_NONE = 0;          // not considered in this run
constexpr uint32_t VEM_MODULE_SAME_VERSION = 1;  // versions equal; a content comparison decides
constexpr uint32_t VEM_MODULE_UPDATE_REQUIRED = 2;
constexpr uint32_t VEM_MODULE_SKIPPED = 3;      // Reason holds the skip reason
constexpr uint32_t VEM_MODULE_IN_PROGRESS = 4;  // set by a module step before it writes
constexpr uint32_t VEM_MODULE_DONE = 5;         // Result holds the outcome
// PHY NVM states set by the 40-gigabit family's limited-PHY rule; no step updates or
// reports a PHY in them.
constexpr uint32_t VEM_MODULE_PHY_LIMITED = 6;
constexpr uint32_t VEM_MODULE_PHY_LIMITED_CHECKED = 7;
constexpr uint32_t VEM_MODULE_SKIP_LOGGED = 8;  // skipped and already reported once

// ---- Module mask ----------------------------------------------------------------------------
constexpr uint32_t VEM_MODULE_MASK_EEPROM = 0x1;    // physical EEPROM or shadow-RAM image
constexpr uint32_t VEM_MODULE_MASK_NVM = 0x2;       // flash image
constexpr uint32_t VEM_MODULE_MASK_OROM = 0x4;      // option ROM
constexpr uint32_t VEM_MODULE_MASK_PHY_NVM = 0x10;  // per function; the device keeps a summary
constexpr uint32_t VEM_MODULE_MASK_RO = 0x20;       // read-only trailer
constexpr uint32_t VEM_MODULE_MASK_NETLIST = 0x40;
constexpr uint32_t VEM_MODULE_MASK_MIN_SREV = 0x80;  // minimum security revision
constexpr uint32_t VEM_MODULE_MASK_VPD = 0x100;
constexpr uint32_t VEM_MODULE_MASK_ID_EEPROM = 0x200;
constexpr uint32_t VEM_MODULE_MASK_ACTIVATION = 0x400;  // activation of a dual-bank update

// The name of a module in log lines, by its mask bit ("Flash" in update and skip lines;
// some inventory and verification lines say "NVM"). Modules without a row have no name.
struct VEM_MODULE_LOG_NAME {
    uint32_t Mask;
    const char* Name;
};
inline constexpr VEM_MODULE_LOG_NAME VEM_MODULE_LOG_NAMES[] = {
    {VEM_MODULE_MASK_EEPROM, "EEPROM"},       {VEM_MODULE_MASK_NVM, "Flash"},    {VEM_MODULE_MASK_OROM, "OROM"},
    {VEM_MODULE_MASK_PHY_NVM, "PHY NVM"},     {VEM_MODULE_MASK_RO, "RO module"}, {VEM_MODULE_MASK_NETLIST, "Netlist"},
    {VEM_MODULE_MASK_ID_EEPROM, "ID EEPROM"},
};
// The log-line name of exactly one mask bit, or NULL for a module without one.
const char* _VemGetModuleLogName(uint32_t maskBit);

// ---- Skip reasons ---------------------------------------------------------------------------
constexpr uint32_t VEM_SKIP_NO_IMAGE = 1;
constexpr uint32_t VEM_SKIP_SAME_VERSION = 2;
constexpr uint32_t VEM_SKIP_OLDER_VERSION = 3;
constexpr uint32_t VEM_SKIP_NOT_REQUESTED = 4;
constexpr uint32_t VEM_SKIP_NO_ACCESS = 5;
constexpr uint32_t VEM_SKIP_NON_SECURE = 6;
constexpr uint32_t VEM_SKIP_DESELECTED = 7;  // deselected in the interactive mode; no text
constexpr uint32_t VEM_SKIP_MODULE_FAILED = 8;
constexpr uint32_t VEM_SKIP_PENDING_REBOOT = 9;
constexpr uint32_t VEM_SKIP_RECOVERY_REVERT = 10;
constexpr uint32_t VEM_SKIP_NOT_COMPATIBLE = 11;
constexpr uint32_t VEM_SKIP_ROLLBACK_NOT_SUPPORTED = 12;
constexpr uint32_t VEM_SKIP_VALIDATION_FAILED = 13;
constexpr uint32_t VEM_SKIP_RECOVERY_MODE = 14;
// Not a skip: the NVM module a recovery inventory makes due.
constexpr uint32_t VEM_RECOVERY_UPDATE_REASON = 15;
constexpr uint32_t VEM_SKIP_ROLLBACK_BLOCKED = 17;
constexpr uint32_t VEM_SKIP_PREPARE_FAILED = 19;
constexpr uint32_t VEM_SKIP_LOCKDOWN = 21;
constexpr uint32_t VEM_SKIP_PHY_DEVLINK = 22;

// The constant text of a skip reason; "Incorrect action comment" for a reason without one.
// Never NULL, never to be freed.
const char* _VemGetSkipReasonText(uint32_t reason);

// ---- Required actions (the device's reset-flags word, raised by OR) ----------------------------
constexpr uint32_t VEM_ACTION_PHY_RESET = 0x1;
constexpr uint32_t VEM_ACTION_HICR_RESET = 0x2;
constexpr uint32_t VEM_ACTION_BMC_RESET = 0x4;
constexpr uint32_t VEM_ACTION_REBOOT = 0x8;
constexpr uint32_t VEM_ACTION_DOUBLE_REBOOT = 0x10;
constexpr uint32_t VEM_ACTION_POWER_CYCLE = 0x20;
constexpr uint32_t VEM_ACTION_DELAYED_REBOOT = 0x40;

// The RESET TYPE values of the configuration file and the action bit each one requests.
struct VEM_RESET_TYPE_NAME {
    const char* Name;
    uint32_t Action;
};
inline constexpr VEM_RESET_TYPE_NAME VEM_RESET_TYPE_NAMES[] = {
    {"PHY", VEM_ACTION_PHY_RESET}, {"HICR", VEM_ACTION_HICR_RESET},   {"BMC", VEM_ACTION_BMC_RESET},
    {"REBOOT", VEM_ACTION_REBOOT}, {"POWER", VEM_ACTION_POWER_CYCLE}, {"DELAYED_REBOOT", VEM_ACTION_DELAYED_REBOOT},
};

// ---- Report kind ----------------------------------------------------------------------------
constexpr uint32_t VEM_REPORT_INVENTORY = 0;  // initial value
constexpr uint32_t VEM_REPORT_UPDATE = 1;     // set when an update or an opt-in run starts
// What the XML and text reports describe; process-wide.
extern uint32_t VemReportKind;

// ---- Helpers --------------------------------------------------------------------------------
// True for the flash module ids whose modules carry a signature (CSS) header.
bool _VemModuleHasCssHeader(uint32_t flashModuleId);

// State and reason as the one 64-bit value they are passed around as (state in the low half).
constexpr uint64_t VemMakeStateAndReason(uint32_t state, uint32_t reason) { return (uint64_t)reason << 32 | state; }
// Stores a combined state and reason into a module record; the result word is left alone.
inline void VemSetStateAndReason(VEM_MODULE_STATE* module, uint64_t stateAndReason) {
    if (module != nullptr) {
        module->State = (uint32_t)stateAndReason;
        module->Reason = (uint32_t)(stateAndReason >> 32);
    }
}
