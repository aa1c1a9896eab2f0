// The update library's process-wide option word: one bit per command-line option that
// changes the library's behaviour, set once per run by the front end (a few bits also by
// the interactive dialogue and the device restore), and the base-driver-mode flag.
// Single-threaded use; nothing clears the word at the end of a run.
#pragma once

#include <cstdint>

constexpr uint32_t VEM_OPTION_SKIP_BINARY_COMPARE = 0x1;  // -f, -r
constexpr uint32_t VEM_OPTION_KEEP_OROM = 0x2;            // -P
constexpr uint32_t VEM_OPTION_BACKUP = 0x4;               // -b, the backup question
constexpr uint32_t VEM_OPTION_RESET_USER_SETTINGS = 0x8;  // -rd
constexpr uint32_t VEM_OPTION_DEBUG_SAVE_IMAGE = 0x10;    // -debug_save_image
constexpr uint32_t VEM_OPTION_SKIP_VERIFICATION = 0x20;   // -sv
constexpr uint32_t VEM_OPTION_ROLLBACK = 0x40;            // -r, a device restore
// Bits 0x80 and 0x100 are tested by some library code but set by no option: they stay clear.
constexpr uint32_t VEM_OPTION_CHECK_VPD_INTEGRITY = 0x80;  // the fillers then install the VPD check
constexpr uint32_t VEM_OPTION_DEBUG_ALLOW_UPDATE = 0x200;  // -debug_allow_update
// The companion bit that -debug_save_image sets beside 0x10; nothing reads it. Its value is a
// placeholder chosen among the bits no other option uses.
constexpr uint32_t VEM_OPTION_DEBUG_SAVE_IMAGE_COMPANION = 0x400;
constexpr uint32_t VEM_OPTION_OEM_H = 0x800;              // -oem h
constexpr uint32_t VEM_OPTION_OEM_D = 0x1000;             // -oem d
constexpr uint32_t VEM_OPTION_RECOVERY_DEVICES = 0x2000;  // -RecoveryDevices
constexpr uint32_t VEM_OPTION_UPDATE_DEVICES = 0x4000;    // -UpdateDevices
constexpr uint32_t VEM_OPTION_DEBUG_SKIP_DEVICE_EXCLUDED = 0x8000;
constexpr uint32_t VEM_OPTION_DEBUG_SKIP_ALL_EXCLUDED = 0x10000;
constexpr uint32_t VEM_OPTION_DEBUG_FULL_VERIFY = 0x20000;
constexpr uint32_t VEM_OPTION_OPT_IN_MIN_SREV = 0x40000;     // -optinminsrev
constexpr uint32_t VEM_OPTION_INTERFACE_VENDOR = 0x100000;   // -if vendor
constexpr uint32_t VEM_OPTION_INTERFACE_DEVLINK = 0x200000;  // -if devlink

// The option word itself, 0 at start.
extern uint32_t VemOptionFlags;

// ORs the mask into the option word.
void VemSetOptionFlags(uint32_t mask);
// Clears the mask's bits.
void VemClearOptionFlags(uint32_t mask);
// True when every bit of the mask is set (true for mask 0).
bool VemAreOptionFlagsSet(uint32_t mask);

// The base-driver-mode flag (true at start); false when the tool driver is requested.
void VemSetBaseDriverMode(bool baseDriverMode);
bool VemIsBaseDriverMode();
