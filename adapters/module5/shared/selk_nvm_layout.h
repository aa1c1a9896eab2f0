// The NVM layout of the 40-gigabit adapter: the two shadow-RAM basic banks at the start of the
// flash, the shadow-RAM words that describe the layout, the pointer and size word formats, the
// module table (pointer word, size, free area, support and signing rules) with the one engine
// that reads it, the update types between the structured and the flat layout, and the lists
// of pointer and protected shadow-RAM words. Nothing here touches a device: what the rules need
// to know of the device comes in a `selk_nvm_facts` record, whose lazy facts are callbacks.
#pragma once

#include <cstdint>

#include "kor_status.h"
#include "kor_types.h"

// ---- Flash and image layout (byte offsets) ---------------------------------------------------
constexpr uint32_t SELK_NVM_BANK_SIZE = 0x10000;  // one shadow-RAM basic bank
constexpr uint32_t SELK_NVM_BANK0 = 0;
constexpr uint32_t SELK_NVM_BANK1 = 0x10000;
constexpr uint32_t SELK_NVM_SECTOR = 4096;
constexpr uint32_t SELK_NVM_IMAGE_MIN_SIZE = 0x400000;  // an update image holds at least this
constexpr uint32_t SELK_NVM_IMAGE_ETRACK_BYTE = 0x5A;   // ETrack id in an image: bytes 0x5A-0x5D

// ---- Shadow-RAM words of the layout (word offsets) ---------------------------------------------
constexpr uint16_t SELK_SR_CONTROL = 0x00;  // NVM control word
constexpr uint16_t SELK_SR_CONTROL_VALID_MASK = 0xC0;
constexpr uint16_t SELK_SR_CONTROL_VALID = 0x40;        // bits 7:6 = 01: the bank is valid
constexpr uint16_t SELK_SR_CONTROL_SECOND_COPY = 0x20;  // the second copy of module 14 is active
constexpr uint16_t SELK_SR_CONTROL_FLAT = 0x1000;       // flat layout
constexpr uint16_t SELK_SR_PCIE_ANALOG_PTR = 0x03;
constexpr uint16_t SELK_SR_AUTOGEN_PTR = 0x07;   // the auto-generated pointers area
constexpr uint16_t SELK_SR_IMAGE_SWITCH = 0x10;  // in an image: bit 15 switches the device's banks
constexpr uint16_t SELK_SR_IMAGE_SWITCH_BIT = 0x8000;
constexpr uint16_t SELK_SR_MAP_VERSION_EXT_MINOR = 0x21;
constexpr uint16_t SELK_SR_MAP_VERSION_EXT_MAJOR = 0x22;
constexpr uint16_t SELK_SR_SAN_MAC_PTR = 0x28;
constexpr uint16_t SELK_SR_MAP_VERSION = 0x29;             // bits 15:12 major, 7:0 minor
constexpr uint16_t SELK_SR_MAP_VERSION_EXTENDED = 0xFAFA;  // the map version is in words 0x21/0x22
constexpr uint16_t SELK_SR_MAP_VERSION_UNREADABLE = 0xFFFF;
constexpr uint16_t SELK_SR_STRUCTURE_VERSION = 0x2B;  // 0xFFFF reads as 0
constexpr uint16_t SELK_SR_VPD_PTR = 0x2F;            // 512 words from it stay out of the checksum
constexpr uint16_t SELK_SR_PORT_MAC_BASE = 0x3B;      // port MACs of older maps
constexpr uint16_t SELK_SR_ALT_AUTOLOAD_PTR = 0x3E;   // likewise out of the checksum
constexpr uint16_t SELK_SR_SW_CHECKSUM = 0x3F;
constexpr uint16_t SELK_SR_PFA_PTR = 0x40;  // on the flat layout the PFA, else the first free area
constexpr uint16_t SELK_SR_LAN_MAC_PTR = 0x48;
constexpr uint16_t SELK_SR_FEATURE_CONFIG_PTR = 0x49;
constexpr uint16_t SELK_SR_IMMEDIATE_FIELD_PTR = 0x4E;
constexpr uint16_t SELK_SR_PRESERVATION_RULES_PTR = 0x70;
constexpr uint16_t SELK_SR_PRESERVATION_RULES_FPA = 0x71;
constexpr uint16_t SELK_SR_CHECKSUM_BASE = 0xBABA;  // checksum = base - sum of the counted words
constexpr uint32_t SELK_SR_CHECKSUM_SKIPPED_AREA = 512;

// ---- Pointer and size words ------------------------------------------------------------------------
// 0xFFFF and 0x7FFF: no module. Bit 15 set: the low 15 bits count 4 KB sectors; clear: the
// value counts words.
constexpr uint16_t SELK_NVM_POINTER_SECTORS = 0x8000;
constexpr uint16_t SELK_NVM_POINTER_VALUE = 0x7FFF;
constexpr bool selk_nvm_pointer_absent(uint16_t pointer) {
    return (pointer & SELK_NVM_POINTER_VALUE) == SELK_NVM_POINTER_VALUE;
}
constexpr uint32_t selk_nvm_pointer_to_bytes(uint16_t pointer) {
    return (pointer & SELK_NVM_POINTER_SECTORS) != 0 ? (uint32_t)(pointer & SELK_NVM_POINTER_VALUE) * SELK_NVM_SECTOR
                                                     : (uint32_t)pointer * 2;
}
// The same pointer as a shadow-RAM word offset (sectors of 2048 words).
constexpr uint32_t selk_nvm_pointer_to_words(uint16_t pointer) { return selk_nvm_pointer_to_bytes(pointer) / 2; }
constexpr uint32_t selk_nvm_size_word_to_bytes(uint16_t size) { return (uint32_t)size * SELK_NVM_SECTOR; }
constexpr bool selk_nvm_bank_valid(uint16_t control) {
    return (control & SELK_SR_CONTROL_VALID_MASK) == SELK_SR_CONTROL_VALID;
}
// The NVM map version as one value, major << 20 | minor, from word 0x29 (and 0x21/0x22 when
// word 0x29 holds 0xFAFA).
constexpr uint32_t selk_nvm_map_version(uint16_t word29, uint16_t word21, uint16_t word22) {
    if (word29 == SELK_SR_MAP_VERSION_EXTENDED) {
        return (((uint32_t)word22 << 20) & 0xFF00000) | word21;
    }
    return (word29 & 0xFFu) | (((uint32_t)word29 << 8) & 0xF00000);
}
constexpr uint32_t selk_nvm_map_major(uint32_t map) { return map >> 20; }
constexpr uint32_t selk_nvm_map_minor(uint32_t map) { return map & 0xFFFFF; }

// ---- Module ids --------------------------------------------------------------------------------------
constexpr uint32_t SELK_NVM_MODULE_SHADOW_RAM = 0;
constexpr uint32_t SELK_NVM_MODULE_PCIE_ANALOG = 1;
constexpr uint32_t SELK_NVM_MODULE_PHY_ANALOG = 2;
constexpr uint32_t SELK_NVM_MODULE_EMP_GLOBAL = 3;
constexpr uint32_t SELK_NVM_MODULE_MANAGEABILITY = 5;
constexpr uint32_t SELK_NVM_MODULE_EMP_SETTINGS = 6;
constexpr uint32_t SELK_NVM_MODULE_OPTION_ROM = 7;
constexpr uint32_t SELK_NVM_MODULE_PE_IMAGE = 8;
constexpr uint32_t SELK_NVM_MODULE_PHY_FIRMWARE = 9;
constexpr uint32_t SELK_NVM_MODULE_PE_SETTINGS = 10;
constexpr uint32_t SELK_NVM_MODULE_PHY_ACTIVITY = 11;
constexpr uint32_t SELK_NVM_MODULE_CONFIG_METADATA = 12;
constexpr uint32_t SELK_NVM_MODULE_FLAT_NVM = 14;
constexpr uint32_t SELK_NVM_MODULE_PHY0_PLL = 16;
constexpr uint32_t SELK_NVM_MODULE_PHY0_CONFIG = 17;
constexpr uint32_t SELK_NVM_MODULE_PHY1_PLL = 18;
constexpr uint32_t SELK_NVM_MODULE_PHY1_CONFIG = 19;
constexpr uint32_t SELK_NVM_MODULE_PRESERVATION_RULES = 20;
constexpr uint32_t SELK_NVM_MODULE_EMP_IMAGE = 21;
constexpr uint32_t SELK_NVM_MODULE_FPA_1 = 30;
constexpr uint32_t SELK_NVM_MODULE_FPA_2 = 31;
constexpr uint32_t SELK_NVM_MODULE_FPA_3 = 32;
constexpr uint32_t SELK_NVM_MODULE_FPA_4 = 33;
constexpr uint32_t SELK_NVM_MODULE_FPA_34 = 34;
constexpr uint32_t SELK_NVM_MODULE_FPA_35 = 35;
constexpr uint32_t SELK_NVM_MODULE_RO_UPDATE = 39;
constexpr uint8_t SELK_NVM_RO_UPDATE_POINTER = 1;  // module 39 is written with this pointer value

// Devices with the PHY of its own flash (module 9 in the larger area, free area 34 beside it).
constexpr uint16_t SELK_DEVICE_ID_PHY_FLASH_A = 0x15FF;
constexpr uint16_t SELK_DEVICE_ID_PHY_FLASH_B = 0x101F;
constexpr uint16_t SELK_DEVICE_ID_PHY_FLASH_C = 0x0DD2;
// Devices of the other external PHY (module 9 in the smaller area).
constexpr uint16_t SELK_DEVICE_ID_RASK_A = 0x158A;
constexpr uint16_t SELK_DEVICE_ID_RASK_B = 0x158B;

// Firmware versions (read from flash, major << 16 | minor) above which a rule changes.
constexpr uint32_t SELK_FW_VERSION_RO_UPDATE = 0x5FFFF;  // module 39 above it
constexpr uint32_t SELK_FW_VERSION_POINTERS = 0x40016;   // words 0x44/0x4D are pointers above it
constexpr uint32_t SELK_FW_VERSION_ANVM = 0x40015;       // configuration metadata above it

// ---- The facts the module rules read -----------------------------------------------------------------
// `flat` is the device's layout as read (structured on MAC type 0x50001). The callbacks are
// asked only by the rules that need them; a null callback counts as a failed read (or "no").
struct selk_nvm_facts {
    uint32_t mac_type;
    uint16_t device_id;
    uint8_t revision;
    bool flat;
    bool transition_pending;
    void* context;
    KOR_STATUS (*map_version)(void* context, uint32_t* version);
    bool (*anvm_supported)(void* context);
    bool (*preservation_rules_supported)(void* context);
    KOR_STATUS (*fw_version_from_flash)(void* context, uint32_t* version);
    KOR_STATUS (*read_sr_word)(void* context, uint16_t word, uint16_t* value);
};

// ---- The module table --------------------------------------------------------------------------------
enum selk_nvm_support_rule : uint8_t {
    SELK_SUPPORT_ALWAYS,
    SELK_SUPPORT_MAC_50001,
    SELK_SUPPORT_MAC_50003,
    SELK_SUPPORT_PHY_FW_DEVICES,  // the five devices with an external PHY firmware
    SELK_SUPPORT_PHY_ACTIVITY,    // 0x50001; 0x50003 by revision and map
    SELK_SUPPORT_ANVM,            // the firmware takes configuration-metadata images
    SELK_SUPPORT_PHY_CONFIG,      // 0x50003 with map above 1.87
    SELK_SUPPORT_PRESERVATION,    // the preservation-rules module is supported
    SELK_SUPPORT_FPA_34,          // 0x50003: as preservation; else the three PHY-flash devices
    SELK_SUPPORT_FPA_35,          // 0x50001 and as preservation
    SELK_SUPPORT_RO_UPDATE,       // 0x50001 with the firmware above 0x5FFFF
    SELK_SUPPORT_NEVER,           // module 14 outside the flat rule
};
enum selk_nvm_pointer_rule : uint8_t {
    SELK_POINTER_FIXED,
    SELK_POINTER_NONE,          // id 0 (the bank), id 39 (written with pointer value 1)
    SELK_POINTER_OPTION_ROM,    // 0x44 when effectively flat, else 0x05
    SELK_POINTER_PHY_FW,        // 0x52 on the three PHY-flash devices, else 0x4F
    SELK_POINTER_PE_SETTINGS,   // 0x53 under the activity-list condition, else 0x3D
    SELK_POINTER_PHY_ACTIVITY,  // 0x3D under the activity-list condition, else none (1)
    SELK_POINTER_FPA_34,        // 0x50 on the three PHY-flash devices, else 0x71
};
enum selk_nvm_size_rule : uint8_t {
    SELK_SIZE_FIXED,
    SELK_SIZE_BY_MAC,      // 0x138000 on 0x50003, else 0x122000
    SELK_SIZE_PHY_FW,      // 0x40000 on the three PHY-flash devices, else 0x20000
    SELK_SIZE_WORD,        // size word x 4096
    SELK_SIZE_FLAT_NVM,    // word 0x43 x 4096; 0x1F9000 on a structured device going flat
    SELK_SIZE_OPTION_ROM,  // by the layout and the transition
    SELK_SIZE_FPA_34,      // word 0x72 on 0x50003, else word 0x51
};
enum selk_nvm_fpa_rule : uint8_t {
    SELK_FPA_NONE,
    SELK_FPA_FIXED,
    SELK_FPA_OPTION_ROM,    // 7 when effectively flat, else 30
    SELK_FPA_PHY_FW,        // 34 on the three PHY-flash devices, else 32
    SELK_FPA_PRESERVATION,  // 35 on 0x50001, else 34
};
enum selk_nvm_signed_rule : uint8_t { SELK_SIGNED_NO, SELK_SIGNED_YES, SELK_SIGNED_IF_50001, SELK_SIGNED_IF_50003 };

struct selk_nvm_module_entry {
    uint8_t id;
    const char* name;  // as the update library prints it
    uint8_t pointer_word;
    uint8_t size_word;
    uint32_t size;
    uint8_t fpa;
    selk_nvm_support_rule support;
    selk_nvm_pointer_rule pointer;
    selk_nvm_size_rule size_rule;
    selk_nvm_fpa_rule fpa_rule;
    selk_nvm_signed_rule signed_rule;
};

// The entry of a module id, or null for an id the family never supports.
const selk_nvm_module_entry* selk_nvm_find_module(uint32_t id);
// The layout the rules answer for: the device's, inverted while a transition is pending.
bool selk_nvm_effective_flat(const selk_nvm_facts& facts);
// Support by the table and the flat rule (a failing fact counts as not supported, except a
// failing map version read, whose status is returned).
KOR_STATUS selk_nvm_module_supported(const selk_nvm_facts& facts, uint32_t id, bool* supported);
// The pointer word's offset: 1 for an unsupported id or one without a pointer word.
KOR_STATUS selk_nvm_module_pointer_word(const selk_nvm_facts& facts, uint32_t id, uint8_t* word);
// The module's size in bytes (size words through `read_sr_word`). A flat device with a
// transition pending has no option-ROM size: success with the output unchanged.
KOR_STATUS selk_nvm_module_size(const selk_nvm_facts& facts, uint32_t id, uint32_t* size);
// The module's free area: 1 when unsupported; ids without one leave the output unchanged.
KOR_STATUS selk_nvm_module_fpa(const selk_nvm_facts& facts, uint32_t id, uint32_t* fpa);
// Signed only when supported.
bool selk_nvm_module_signed(const selk_nvm_facts& facts, uint32_t id);

// Whether a shadow-RAM word is a module pointer (the base driver's shadow-RAM image write
// leaves those words to the device).
bool selk_nvm_is_module_pointer_word(uint32_t mac_type, uint32_t fw_version, uint32_t word, bool preservation_rules);
// Whether a shadow-RAM word is protected (kept by the device through an image write).
bool selk_nvm_is_protected_sr_word(uint32_t mac_type, uint32_t word, bool preservation_rules);

// The software checksum of a shadow-RAM bank held in a buffer (little-endian words, as many as
// `bytes` holds up to one bank): 0xBABA minus the sum of every word but 0x3F and the two
// 512-word areas behind words 0x2F and 0x3E.
uint16_t selk_nvm_bank_checksum(const uint8_t* bank, uint32_t bytes);

// ---- Update types -----------------------------------------------------------------------------------
constexpr uint32_t SELK_UPDATE_FLAT_TO_FLAT = 1;
constexpr uint32_t SELK_UPDATE_STRUCTURED_TO_STRUCTURED = 2;
constexpr uint32_t SELK_UPDATE_TO_FLAT = 3;
constexpr uint32_t SELK_UPDATE_TO_STRUCTURED = 4;
// Update flags: the caller leaves these items to the image.
constexpr uint32_t SELK_UPDATE_FLAG_NO_MACS = 0x2;
constexpr uint32_t SELK_UPDATE_FLAG_NO_OPTION_ROM = 0x4;
constexpr uint32_t SELK_UPDATE_FLAG_NO_FEATURE_CONFIG = 0x8;
constexpr uint32_t SELK_UPDATE_FLAG_NO_VALIDATION = 0x20;
constexpr uint32_t SELK_UPDATE_FLAG_NO_PF_ALLOCATIONS = 0x80000000;
// The update type for an image and a device layout; `tfw_running`: a transition firmware runs;
// `image_switch`: the image's word 0x10 has bit 15 set. A flat image on a flat device while a
// transition firmware runs with the switch bit set is refused (0xC86A2010); `log` (optional)
// receives the line to log, or null.
KOR_STATUS selk_nvm_required_update_type(uint32_t mac_type, bool image_flat, bool device_flat, bool tfw_running,
                                         bool image_switch, uint32_t* type, const char** log);
