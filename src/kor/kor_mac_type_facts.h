// What the generic libraries need to know about a MAC type, as the family that owns it says:
// one table per family, registered with the access layer and read by the one engine here.
// Generic code asks questions (does this type have an option ROM, is its flash two banks per
// module, which NVM layouts does it take) instead of comparing MAC types, so it never includes
// a family's headers. A type no family has registered has no facts: it answers no traits and
// the neutral value of every per-type value.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_types.h"

// ---- Generation classes ------------------------------------------------------------------------
// The classes the image library sorts adapters into (word locations, registers, image rules):
// 2 to 13 and 15 sort the gigabit generations; the others are named here.
typedef uint32_t KOR_GENERATION_CLASS;
constexpr KOR_GENERATION_CLASS KOR_GENERATION_CLASS_10G = 14;  // 10-gigabit module devices
constexpr KOR_GENERATION_CLASS KOR_GENERATION_CLASS_40G = 16;
constexpr KOR_GENERATION_CLASS KOR_GENERATION_CLASS_100G = 17;
constexpr KOR_GENERATION_CLASS KOR_GENERATION_CLASS_10G_ADMIN = 18;  // the admin-command generation
constexpr KOR_GENERATION_CLASS KOR_GENERATION_CLASS_NONE = 0xFFFFFFFF;

// ---- Traits ------------------------------------------------------------------------------------
// One bit per question a generic library asks about a MAC type.
typedef uint64_t KOR_MAC_TYPE_TRAITS;
// The NVM carries a structure version that preservation goes by: a preservation module (pointer
// word 0x70), module CRCs in the word's low byte, feature-configuration parameters, and the
// device's NVM arrays set up from the NVM image at the device's first use.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED = 1ull << 0;
// An EEPROM image keeps the LAN-on-motherboard bit in word 0x10 (not word 3).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10 = 1ull << 1;
// Flash organisation.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_DUAL_BANK_FLASH = 1ull << 2;  // flash with two banks per module
// The access layer reads a run of NVM words in one call.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_NVM_WORD_RUNS = 1ull << 3;
// The LAN port number is in the gigabit status register (bits 3:2).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_LAN_PORT_IN_STATUS_REGISTER = 1ull << 4;
// The generation class is the MAC type's own, whatever the PCI device id.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_CLASS_BY_MAC_TYPE_ONLY = 1ull << 5;
// Flash size kept by the NVM itself beside the part size: the field's place.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_NVM_KEEPS_FLASH_SIZE = 1ull << 6;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_FLASH_SIZE_BEHIND_WORD_6 = 1ull << 7;   // word 6 points at it (+7)
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_FLASH_SIZE_BITS_IN_WORD_0 = 1ull << 8;  // size bits in word 0
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_FLASH_SIZE_IN_WORD_0x28 = 1ull << 9;
// Option ROM.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_NO_OPTION_ROM = 1ull << 10;
// The option-ROM pointer is NVM word 5.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_POINTER_WORD_5 = 1ull << 11;
// An unset option-ROM pointer (0xFFFF) means the device has no option-ROM area.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_POINTER_MAY_BE_UNSET = 1ull << 35;
// The device's NVM configuration word 0x10 (not word 3) holds the LAN-on-motherboard bit.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10 = 1ull << 36;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_POINTER_WORD_0x4A = 1ull << 12;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_FIXED_START = 1ull << 13;  // the area starts at 0x2000
// The option ROM is a flash module of its own, its size in 4 KB units in word 0x41.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_FLASH_MODULE = 1ull << 14;
// The tool erases and writes the option-ROM region of the flash itself (area capped at 512 KB).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_REGION_WRITER = 1ull << 15;
// NVM word 0x10 reading 0x8002 says the option ROM is disabled.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_OFF_IN_CONFIG_WORD = 1ull << 16;
// Bit 12 of NVM word 0 tells the option ROM's build variant.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_BUILD_VARIANT = 1ull << 17;
// The recovery firmware's ability to write an option ROM is a device capability.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_RECOVERY_OROM_CAPABILITY = 1ull << 18;
// Combo images for its ids carry a CIVD record.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_CARRIES_CIVD = 1ull << 19;
// Preboot: where the iSCSI block pointer is (the common word 0x17 or the gigabit word 0x3D),
// and a default iSCSI block written when the NVM has none.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_ISCSI_POINTER_COMMON_WORD = 1ull << 20;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_ISCSI_POINTER_GIGABIT_WORD = 1ull << 21;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_DEFAULT_ISCSI_BLOCK = 1ull << 22;
// Update.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE = 1ull << 23;  // flash compared module by module
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_TAKES_NVM_SETTINGS_FILE = 1ull
                                                                      << 24;  // packages take the NVM settings file
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_CHAINED_PHY_NVM = 1ull << 25;     // a chained PHY NVM is always written
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_SIGNING_KEYS_IN_FUSES = 1ull << 26;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_NO_PARALLEL_UPDATE = 1ull << 27;  // not updated beside another instance
// Functions other than 0 read their subsystem id from a register (and may read 0 in PCI space).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_SUBSYSTEM_ID_REGISTER = 1ull << 28;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_DOUBLE_REBOOT = 1ull << 29;  // the 'Double reboot' feature is allowed
// Preservation.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_MODULE_CRC_HIGH_BYTE = 1ull << 30;  // module CRC in the word's high byte
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_VPD_FIELDS_ALIGNED = 1ull << 31;    // saved VPD fields padded to 4 bytes
// The port configuration tool configures its devices (those of PortOptionDeviceIds only,
// where the facts list any).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_PORT_OPTIONS = 1ull << 32;
// The one option-ROM combination the device takes besides its FLB's combo rules (and no
// default combinations): UEFI with PXE and the AArch64 driver, or UEFI with PXE.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_COMBO_UEFI_PXE_AARCH64 = 1ull << 33;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_COMBO_UEFI_PXE = 1ull << 34;
// The option-ROM area is as large as the option-ROM flash module (the access layer's module size).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_SIZE_OF_FLASH_MODULE = 1ull << 37;
// An option ROM is written as an update of its flash module, followed by the OEM post-update flow.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_OROM_MODULE_UPDATE = 1ull << 38;
// Boot configuration: the NVM reads (and, with the second bit, writes) runs of words in one call.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS = 1ull << 39;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BOOT_CONFIG_RUN_WRITES = 1ull << 40;
// Boot configuration: one port, whatever the PCI function.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BOOT_CONFIG_ONE_PORT = 1ull << 41;
// Boot configuration: the setup words follow the setup-base word, whatever the family's layout.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BOOT_SETUP_AT_BASE_WORD = 1ull << 42;
// NVM configuration words only some types keep (the image library's word operations and the
// discovery report): a single NVM version behind pointer word 0x1B (+2 high half, +3 low half);
// the wake bit in word 26 (bit 9) or at (word 6 pointer) + 7 (bit 12); the bit pair in word 33
// (bits 9/10), at (word 6 pointer) + 7 (bits 14/15) or at (word 6 pointer) + 2 (bits 0/1).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_SINGLE_NVM_VERSION = 1ull << 43;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_WAKE_BIT_IN_WORD_26 = 1ull << 44;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_WAKE_BIT_BEHIND_WORD_6 = 1ull << 45;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BIT_PAIR_IN_WORD_33 = 1ull << 46;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_7 = 1ull << 47;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_2 = 1ull << 48;
// The flash-firmware enable bit is bit 3 of the port configuration word (else bit 8 of the
// word before it), on the 10-gigabit pointer layout.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_FLASH_FIRMWARE_BIT_IN_PORT_CONFIG = 1ull << 49;
// Port 0's MAC address has a second copy at (word 6 pointer) + 17..19, on the 10-gigabit
// pointer layout.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_PORT0_MAC_COPY_BEHIND_WORD_6 = 1ull << 50;
// Compliance test modes: the external copper PHY's 100 Mb/s modes answer their write, and the
// stop neither resets that PHY nor stops a MAC pattern that is not running.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_TEST_MODES_KEEP_PHY = 1ull << 51;
// Compliance test modes: the serial lanes are driven by an external serial PHY on the I2C bus
// or by the on-chip PHY behind the sideband fabric; that PHY is reached on one sideband port
// (its register bank by PCI function 1) or on two (bank and port by the function's bits).
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES = 1ull << 52;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_ONE_PORT = 1ull << 53;
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_TWO_PORTS = 1ull << 54;
// Every bit above; a table with another bit is refused.
constexpr KOR_MAC_TYPE_TRAITS KOR_MAC_TRAITS_KNOWN = (1ull << 55) - 1;

// ---- Preservation rule sets ----------------------------------------------------------------------
// The update library's sets of NVM preservation rules (its device-configuration table) that a
// MAC type takes; 0 takes none.
typedef uint32_t KOR_PRESERVE_RULE_SET;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_NONE = 0;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_BY_FIRMWARE = 1;  // the firmware keeps the settings
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_40G_A = 2;        // by NVM structure version
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_40G_B = 3;        // by NVM structure version
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_10G_A = 4;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_10G_B = 5;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_10G_C = 6;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_10G_D = 7;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_10G_E = 8;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_GIGABIT_A = 9;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_GIGABIT_B = 10;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_GIGABIT_C = 11;
constexpr KOR_PRESERVE_RULE_SET KOR_PRESERVE_RULES_GIGABIT_D = 12;

// ---- The facts of one MAC type ---------------------------------------------------------------------
// The host-interface (HICR) registers of a reset through them; all 0: the type has none.
struct KOR_HICR_REGISTERS {
    uint32_t Status;
    uint32_t Control;
    uint32_t Counter;  // 0: no reset counter
};

// A word that every EEPROM image made for a MAC type carries, whatever its settings: its bits
// in Mask read Value. An image without it was made for another device. Mask 0: no such word.
struct KOR_EEPROM_IMAGE_MARK {
    uint32_t Word;
    uint16_t Mask;
    uint16_t Value;
};

struct KOR_MAC_TYPE_FACTS {
    KOR_MAC_TYPE MacType;
    KOR_GENERATION_CLASS GenerationClass = KOR_GENERATION_CLASS_NONE;
    // Devices whose PCI device id is in this list take ListedDeviceClass instead.
    const uint16_t* ClassDeviceIds = nullptr;
    uint32_t ClassDeviceIdCount = 0;
    KOR_GENERATION_CLASS ListedDeviceClass = KOR_GENERATION_CLASS_NONE;
    KOR_MAC_TYPE_TRAITS Traits = 0;
    uint32_t EepromLayouts = 0;  // bit n: the configuration's NVM layout n is this type's
    // The shadow-RAM banks of an EEPROM image: the distance from the first bank to the second
    // (0: no bank layout) and the byte of a bank that carries its signature.
    uint32_t ShadowRamBankSize = 0;
    uint32_t BankSignatureByte = 0;
    KOR_HICR_REGISTERS Hicr = {};
    KOR_PRESERVE_RULE_SET PreserveRules = KOR_PRESERVE_RULES_NONE;
    // The maker's device ids the port configuration tool is limited to (none: every device).
    const uint16_t* PortOptionDeviceIds = nullptr;
    uint32_t PortOptionDeviceIdCount = 0;
    KOR_EEPROM_IMAGE_MARK EepromImageMark = {};
};

// ---- The facts of a family --------------------------------------------------------------------
// What generic code asks of the family behind a module id, whatever the MAC type: registered
// by the family with its MAC-type table, and kept the same way (independent of the module).
typedef uint32_t KOR_FAMILY_TRAITS;
// The port number of an adapter is the PCI function of its location (bits 7:5 of the
// device-function byte).
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION = 1u << 0;
// The port number of an adapter is the physical-function number the module keeps
// (_KorModuleGetPortNumber).
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_PORT_FROM_MODULE = 1u << 1;
// Every device of the family has the device property of the adapter scan (otherwise those of
// PropertyDeviceIds).
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_PROPERTY_ON_EVERY_DEVICE = 1u << 2;
// The adapter list's scan type 11 selects the family's devices.
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_SCAN_TYPE_11 = 1u << 3;
// The register screens open the PHY register list on page 1 (otherwise page 0).
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_PHY_SCREEN_PAGE_ONE = 1u << 4;
// The PHY register list may change the PHY address it talks to (KorSetPhyAddress).
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_PHY_ADDRESS_SELECTABLE = 1u << 5;
// The PHY register list may move its register base offset.
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_PHY_REGISTER_BASE = 1u << 6;
// An adapter opened only to blink its LED is opened with the family's traffic init flags.
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAIT_BLINK_WITH_INIT_FLAGS = 1u << 7;
constexpr KOR_FAMILY_TRAITS KOR_FAMILY_TRAITS_KNOWN = (1u << 8) - 1;

// The boot-configuration layout of a family's NVM (the boot-configuration library's family
// code); none: the library does not serve the family.
typedef uint32_t KOR_BOOT_CONFIG_FAMILY;
constexpr KOR_BOOT_CONFIG_FAMILY KOR_BOOT_CONFIG_FAMILY_NONE = 0;
constexpr KOR_BOOT_CONFIG_FAMILY KOR_BOOT_CONFIG_FAMILY_GIGABIT = 1;
constexpr KOR_BOOT_CONFIG_FAMILY KOR_BOOT_CONFIG_FAMILY_10G = 2;
constexpr KOR_BOOT_CONFIG_FAMILY KOR_BOOT_CONFIG_FAMILY_40G = 3;
constexpr KOR_BOOT_CONFIG_FAMILY KOR_BOOT_CONFIG_FAMILY_100G = 4;

// The firmware API minor versions the software knows for a family whose firmware reports an
// API version (major 1): the newest and the oldest, with their own pair for one MAC type of the
// family (none when KindMacType is 0). NewestMinor 0: the family reports no firmware API.
struct KOR_FIRMWARE_API_RANGE {
    uint16_t NewestMinor = 0;
    uint16_t OldestMinor = 0;
};
struct KOR_FIRMWARE_API_LIMITS {
    KOR_FIRMWARE_API_RANGE Range = {};
    KOR_MAC_TYPE KindMacType = 0;
    KOR_FIRMWARE_API_RANGE KindRange = {};
};

struct KOR_FAMILY_FACTS {
    KOR_FAMILY_TRAITS Traits = 0;
    // The devices with the adapter scan's device property (unless every device has it).
    const uint16_t* PropertyDeviceIds = nullptr;
    uint32_t PropertyDeviceIdCount = 0;
    // The generation class of every device the family's module claims (none: the MAC type's);
    // a MAC type whose own class is the admin-command generation keeps it.
    KOR_GENERATION_CLASS ClaimedDeviceClass = KOR_GENERATION_CLASS_NONE;
    // Devices whose PCI device id is in this list take ListedDeviceClass, unless their MAC
    // type's class comes from the MAC type only.
    const uint16_t* ClassDeviceIds = nullptr;
    uint32_t ClassDeviceIdCount = 0;
    KOR_GENERATION_CLASS ListedDeviceClass = KOR_GENERATION_CLASS_NONE;
    // Devices that carry no option ROM, whatever their MAC type.
    const uint16_t* NoOptionRomDeviceIds = nullptr;
    uint32_t NoOptionRomDeviceIdCount = 0;
    KOR_BOOT_CONFIG_FAMILY BootConfigFamily = KOR_BOOT_CONFIG_FAMILY_NONE;
    // Compliance test modes: the devices whose stop clears the sideband's port-2 test bits, and
    // those whose stop gives the external serial PHY on the I2C bus its reload key.
    const uint16_t* TestBitsStopDeviceIds = nullptr;
    uint32_t TestBitsStopDeviceIdCount = 0;
    const uint16_t* SerialPhyStopDeviceIds = nullptr;
    uint32_t SerialPhyStopDeviceIdCount = 0;
    KOR_FIRMWARE_API_LIMITS FirmwareApi = {};
};

// Registers the facts of the family behind a module id (null removes them): 0, or 1 for an id
// out of range, unknown trait bits or a list without its entries. Kept by address.
KOR_STATUS _KorRegisterFamilyFacts(KOR_MODULE_ID id, const KOR_FAMILY_FACTS* facts);
// The registered facts of a module id's family; null when none are registered.
const KOR_FAMILY_FACTS* KorGetFamilyFacts(KOR_MODULE_ID id);
// True when the family's facts have every bit of `traits` (false when none are registered).
bool KorFamilyHasTrait(KOR_MODULE_ID id, KOR_FAMILY_TRAITS traits);
// True when the device id is one of `count` ids (a null list has none).
bool KorIsDeviceIdListed(const uint16_t* ids, uint32_t count, uint16_t deviceId);

// Registers a family's table for the MAC types of a module id (each row's MacType must carry
// that module id, no MAC type twice, only known trait bits): 0, or 1 for anything else. The
// table is kept by address, not copied. A null table (or a count of 0) removes the module's
// table. Independent of the module's interface: facts hold while no module of that id is
// installed, and installing or removing one keeps them.
KOR_STATUS _KorRegisterMacTypeFacts(KOR_MODULE_ID id, const KOR_MAC_TYPE_FACTS* table, uint32_t count);
// The registered facts of a MAC type; null when no family has registered it.
const KOR_MAC_TYPE_FACTS* KorGetMacTypeFacts(KOR_MAC_TYPE macType);
// True when the MAC type's facts have every bit of `traits` (false for an unregistered type).
bool KorMacTypeHasTrait(KOR_MAC_TYPE macType, KOR_MAC_TYPE_TRAITS traits);
// The generation class of a MAC type for a PCI device id (KOR_GENERATION_CLASS_NONE when the
// type is not registered or has no class).
KOR_GENERATION_CLASS KorGetMacTypeGenerationClass(KOR_MAC_TYPE macType, uint16_t deviceId);
