// The module table of the 40-gigabit NVM and the engine that answers from it.
#include "selk_nvm_layout.h"

#include "selk_mac_types.h"

namespace {

constexpr uint32_t SELK_SIZE_EMP_STRUCTURED = 0x122000;
constexpr uint32_t SELK_SIZE_EMP_SQD = 0x138000;
constexpr uint32_t SELK_SIZE_PHY_FW_LARGE = 0x40000;
constexpr uint32_t SELK_SIZE_PHY_FW_SMALL = 0x20000;
constexpr uint32_t SELK_SIZE_OPTION_ROM_GOING_FLAT = 0x96000;
constexpr uint32_t SELK_SIZE_FLAT_NVM_GOING_FLAT = 0x1F9000;
constexpr uint32_t SELK_SIZE_SMALL = 0x2000;

// Map versions above which a module exists (major << 20 | minor).
constexpr uint32_t SELK_MAP_ACTIVITY_REV0 = 0x100034;
constexpr uint32_t SELK_MAP_ACTIVITY_REV1 = 0x100024;
constexpr uint32_t SELK_MAP_PHY_CONFIG = 0x100087;

// Pointer and size words of the rule-driven entries.
constexpr uint8_t SELK_WORD_OPTION_ROM = 0x05;
constexpr uint8_t SELK_WORD_OPTION_ROM_FLAT = 0x44;
constexpr uint8_t SELK_WORD_OPTION_ROM_FLAT_SIZE = 0x45;
constexpr uint8_t SELK_WORD_PHY_FW = 0x4F;
constexpr uint8_t SELK_WORD_PHY_FW_LARGE = 0x52;
constexpr uint8_t SELK_WORD_PE_SETTINGS_NEW = 0x53;
constexpr uint8_t SELK_WORD_PE_SETTINGS_OLD = 0x3D;
constexpr uint8_t SELK_WORD_FPA_34_PHY = 0x50;
constexpr uint8_t SELK_WORD_FPA_34_PHY_SIZE = 0x51;
constexpr uint8_t SELK_WORD_FPA_34 = 0x71;
constexpr uint8_t SELK_WORD_FPA_34_SIZE = 0x72;
constexpr uint8_t SELK_WORD_FLAT_NVM_SIZE = 0x43;

// clang-format off
constexpr selk_nvm_module_entry SELK_NVM_MODULES[] = {
    // id  name                         ptr   sizew size      fpa  support                      pointer                    size                 fpa                     signed
    {0,  "Shadow RAM",                  0,    0,    SELK_NVM_BANK_SIZE, 0, SELK_SUPPORT_ALWAYS, SELK_POINTER_NONE,         SELK_SIZE_FIXED,     SELK_FPA_NONE,          SELK_SIGNED_NO},
    {1,  "PCIe Analog",                 0x03, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_MAC_50001,  SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_IF_50001},
    {2,  "PHY Analog",                  0x04, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_MAC_50001,  SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_IF_50001},
    {3,  "EMP Global",                  0x09, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_NO},
    {5,  "Manageability",               0x0E, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_NO},
    {6,  "EMP Settings",                0x0F, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_NO},
    {7,  "Option ROM",                  0x05, 0,    0,               30, SELK_SUPPORT_ALWAYS,     SELK_POINTER_OPTION_ROM,   SELK_SIZE_OPTION_ROM, SELK_FPA_OPTION_ROM,   SELK_SIGNED_YES},
    {8,  "PE Image",                    0x0C, 0,    0,               30, SELK_SUPPORT_MAC_50003,  SELK_POINTER_FIXED,        SELK_SIZE_BY_MAC,    SELK_FPA_FIXED,         SELK_SIGNED_YES},
    {9,  "PHY Firmware",                0x4F, 0,    0,               32, SELK_SUPPORT_PHY_FW_DEVICES, SELK_POINTER_PHY_FW,   SELK_SIZE_PHY_FW,    SELK_FPA_PHY_FW,        SELK_SIGNED_NO},
    {10, "PE Settings",                 0x3D, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_MAC_50003,  SELK_POINTER_PE_SETTINGS,  SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_NO},
    {11, "PHY Activity List",           0x3D, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_PHY_ACTIVITY, SELK_POINTER_PHY_ACTIVITY, SELK_SIZE_FIXED,   SELK_FPA_FIXED,         SELK_SIGNED_NO},
    {12, "Configuration Metadata",      0x4D, 0,    0x20000,         32, SELK_SUPPORT_ANVM,       SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_NO},
    {14, "Flat NVM",                    0x42, 0x43, 0,               14, SELK_SUPPORT_NEVER,      SELK_POINTER_FIXED,        SELK_SIZE_FLAT_NVM,  SELK_FPA_FIXED,         SELK_SIGNED_YES},
    {16, "PHY 0 PLL Configuration",     0x04, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_PHY_CONFIG, SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_IF_50003},
    {17, "PHY 0 Configuration",         0x54, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_PHY_CONFIG, SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_IF_50003},
    {18, "PHY 1 PLL Configuration",     0x56, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_PHY_CONFIG, SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_IF_50003},
    {19, "PHY 1 Configuration",         0x57, 0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_PHY_CONFIG, SELK_POINTER_FIXED,        SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_IF_50003},
    {20, "Preservation Rules module",   0x70, 0,    0x1000,          34, SELK_SUPPORT_PRESERVATION, SELK_POINTER_FIXED,      SELK_SIZE_FIXED,     SELK_FPA_PRESERVATION,  SELK_SIGNED_NO},
    {21, "EMP Image",                   0x0B, 0,    0,               30, SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_BY_MAC,    SELK_FPA_FIXED,         SELK_SIGNED_YES},
    {30, "1ST FREE AREA",               0x40, 0x41, 0,               0,  SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_WORD,      SELK_FPA_NONE,          SELK_SIGNED_NO},
    {31, "2ND FREE AREA",               0x46, 0x47, 0,               0,  SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_WORD,      SELK_FPA_NONE,          SELK_SIGNED_NO},
    {32, "3RD FREE AREA",               0x44, 0x45, 0,               0,  SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_WORD,      SELK_FPA_NONE,          SELK_SIGNED_NO},
    {33, "4TH FREE AREA",               0x42, 0x43, 0,               0,  SELK_SUPPORT_ALWAYS,     SELK_POINTER_FIXED,        SELK_SIZE_WORD,      SELK_FPA_NONE,          SELK_SIGNED_NO},
    {34, "free area 34",                0x71, 0x72, 0,               0,  SELK_SUPPORT_FPA_34,     SELK_POINTER_FPA_34,       SELK_SIZE_FPA_34,    SELK_FPA_NONE,          SELK_SIGNED_NO},
    {35, "free area 35",                0x71, 0x72, 0,               0,  SELK_SUPPORT_FPA_35,     SELK_POINTER_FIXED,        SELK_SIZE_WORD,      SELK_FPA_NONE,          SELK_SIGNED_NO},
    {39, "RO Update Module",            0,    0,    SELK_SIZE_SMALL, 31, SELK_SUPPORT_RO_UPDATE,  SELK_POINTER_NONE,         SELK_SIZE_FIXED,     SELK_FPA_FIXED,         SELK_SIGNED_YES},
};
// clang-format on

// Module 20's free area on MAC type 0x50001.
constexpr uint8_t SELK_FPA_PRESERVATION_50001 = 35;
constexpr uint8_t SELK_FPA_OPTION_ROM_FLAT = 7;
constexpr uint8_t SELK_FPA_PHY_FW_LARGE = 34;

// Words that are module pointers (the longer list adds word 0x03).
constexpr uint8_t SELK_POINTER_WORDS[] = {0x04, 0x05, 0x09, 0x0B, 0x0C, 0x0E, 0x0F, 0x3D, 0x40, 0x42, 0x44, 0x46, 0x4D};
// Protected shadow-RAM words besides 0x03 and the preservation-rules pair.
constexpr uint8_t SELK_PROTECTED_WORDS[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                            0x0F, 0x16, 0x17, 0x27, 0x28, 0x2F, 0x30, 0x31, 0x37, 0x38, 0x3A,
                                            0x3B, 0x3C, 0x40, 0x42, 0x44, 0x46, 0x48, 0x49, 0x4D, 0x4E};

template <size_t N>
bool _selk_in_list(const uint8_t (&list)[N], uint32_t word) {
    for (uint8_t w : list) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

bool _selk_phy_flash_device(uint16_t device) {
    return device == SELK_DEVICE_ID_PHY_FLASH_A || device == SELK_DEVICE_ID_PHY_FLASH_B ||
           device == SELK_DEVICE_ID_PHY_FLASH_C;
}

bool _selk_preservation(const selk_nvm_facts& f) {
    return f.preservation_rules_supported != nullptr && f.preservation_rules_supported(f.context);
}

KOR_STATUS _selk_map(const selk_nvm_facts& f, uint32_t* map) {
    if (f.map_version == nullptr) {
        return KOR_FLASH_INDEX_BAD;
    }
    return f.map_version(f.context, map);
}

// The activity-list condition: 0x50001, or 0x50003 at a revision and map that carry it.
KOR_STATUS _selk_activity_list(const selk_nvm_facts& f, bool* yes) {
    *yes = false;
    if (f.mac_type == KOR_MAC_TYPE_SELK) {
        *yes = true;
        return KOR_SUCCESS;
    }
    if (f.mac_type != KOR_MAC_TYPE_SELK_SQD) {
        return KOR_SUCCESS;
    }
    uint32_t map = 0;
    const KOR_STATUS status = _selk_map(f, &map);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *yes = (f.revision == 0 && map > SELK_MAP_ACTIVITY_REV0) || (f.revision == 1 && map > SELK_MAP_ACTIVITY_REV1);
    return KOR_SUCCESS;
}

KOR_STATUS _selk_table_support(const selk_nvm_facts& f, const selk_nvm_module_entry& e, bool* supported) {
    *supported = false;
    switch (e.support) {
    case SELK_SUPPORT_ALWAYS: *supported = true; return KOR_SUCCESS;
    case SELK_SUPPORT_MAC_50001: *supported = f.mac_type == KOR_MAC_TYPE_SELK; return KOR_SUCCESS;
    case SELK_SUPPORT_MAC_50003: *supported = f.mac_type == KOR_MAC_TYPE_SELK_SQD; return KOR_SUCCESS;
    case SELK_SUPPORT_PHY_FW_DEVICES:
        *supported = _selk_phy_flash_device(f.device_id) || f.device_id == SELK_DEVICE_ID_RASK_A ||
                     f.device_id == SELK_DEVICE_ID_RASK_B;
        return KOR_SUCCESS;
    case SELK_SUPPORT_PHY_ACTIVITY: return _selk_activity_list(f, supported);
    case SELK_SUPPORT_ANVM: *supported = f.anvm_supported != nullptr && f.anvm_supported(f.context); return KOR_SUCCESS;
    case SELK_SUPPORT_PHY_CONFIG: {
        if (f.mac_type != KOR_MAC_TYPE_SELK_SQD) {
            return KOR_SUCCESS;
        }
        uint32_t map = 0;
        const KOR_STATUS status = _selk_map(f, &map);
        *supported = status == KOR_SUCCESS && map > SELK_MAP_PHY_CONFIG;
        return status;
    }
    case SELK_SUPPORT_PRESERVATION: *supported = _selk_preservation(f); return KOR_SUCCESS;
    case SELK_SUPPORT_FPA_34:
        *supported = f.mac_type == KOR_MAC_TYPE_SELK_SQD ? _selk_preservation(f) : _selk_phy_flash_device(f.device_id);
        return KOR_SUCCESS;
    case SELK_SUPPORT_FPA_35: *supported = f.mac_type == KOR_MAC_TYPE_SELK && _selk_preservation(f); return KOR_SUCCESS;
    case SELK_SUPPORT_RO_UPDATE: {
        if (f.mac_type != KOR_MAC_TYPE_SELK) {
            return KOR_SUCCESS;
        }
        uint32_t version = 0;
        *supported = f.fw_version_from_flash != nullptr &&
                     f.fw_version_from_flash(f.context, &version) == KOR_SUCCESS && version > SELK_FW_VERSION_RO_UPDATE;
        return KOR_SUCCESS;
    }
    case SELK_SUPPORT_NEVER: return KOR_SUCCESS;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _selk_size_word(const selk_nvm_facts& f, uint8_t word, uint32_t* size) {
    if (f.read_sr_word == nullptr) {
        return KOR_EEPROM_READ_FAILED;
    }
    uint16_t value = 0;
    const KOR_STATUS status = f.read_sr_word(f.context, word, &value);
    if (status == KOR_SUCCESS) {
        *size = selk_nvm_size_word_to_bytes(value);
    }
    return status;
}

uint32_t _selk_size_by_mac(const selk_nvm_facts& f) {
    return f.mac_type == KOR_MAC_TYPE_SELK_SQD ? SELK_SIZE_EMP_SQD : SELK_SIZE_EMP_STRUCTURED;
}

}  // namespace

const selk_nvm_module_entry* selk_nvm_find_module(uint32_t id) {
    for (const selk_nvm_module_entry& e : SELK_NVM_MODULES) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

bool selk_nvm_effective_flat(const selk_nvm_facts& facts) {
    const bool flat = facts.mac_type != KOR_MAC_TYPE_SELK && facts.flat;
    return flat != facts.transition_pending;
}

KOR_STATUS selk_nvm_module_supported(const selk_nvm_facts& facts, uint32_t id, bool* supported) {
    if (supported == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *supported = false;
    const selk_nvm_module_entry* e = selk_nvm_find_module(id);
    if (e == nullptr) {
        return KOR_SUCCESS;
    }
    const bool flat = facts.mac_type != KOR_MAC_TYPE_SELK && facts.flat;
    if (flat && !facts.transition_pending) {
        *supported =
            id == SELK_NVM_MODULE_SHADOW_RAM || id == SELK_NVM_MODULE_OPTION_ROM || id == SELK_NVM_MODULE_FLAT_NVM;
        return KOR_SUCCESS;
    }
    if (!flat && facts.transition_pending) {
        *supported = id == SELK_NVM_MODULE_SHADOW_RAM || id == SELK_NVM_MODULE_OPTION_ROM ||
                     id == SELK_NVM_MODULE_FLAT_NVM || id == SELK_NVM_MODULE_EMP_IMAGE || id == SELK_NVM_MODULE_FPA_1;
        return KOR_SUCCESS;
    }
    return _selk_table_support(facts, *e, supported);
}

KOR_STATUS selk_nvm_module_pointer_word(const selk_nvm_facts& facts, uint32_t id, uint8_t* word) {
    if (word == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool supported = false;
    KOR_STATUS status = selk_nvm_module_supported(facts, id, &supported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const selk_nvm_module_entry* e = selk_nvm_find_module(id);
    if (!supported || e == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool activity = false;
    switch (e->pointer) {
    case SELK_POINTER_FIXED: *word = e->pointer_word; return KOR_SUCCESS;
    case SELK_POINTER_NONE: return KOR_INVALID_PARAMETER;
    case SELK_POINTER_OPTION_ROM:
        *word = selk_nvm_effective_flat(facts) ? SELK_WORD_OPTION_ROM_FLAT : SELK_WORD_OPTION_ROM;
        return KOR_SUCCESS;
    case SELK_POINTER_PHY_FW:
        *word = _selk_phy_flash_device(facts.device_id) ? SELK_WORD_PHY_FW_LARGE : SELK_WORD_PHY_FW;
        return KOR_SUCCESS;
    case SELK_POINTER_PE_SETTINGS:
        status = _selk_activity_list(facts, &activity);
        if (status == KOR_SUCCESS) {
            *word = activity ? SELK_WORD_PE_SETTINGS_NEW : SELK_WORD_PE_SETTINGS_OLD;
        }
        return status;
    case SELK_POINTER_PHY_ACTIVITY:
        status = _selk_activity_list(facts, &activity);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (!activity) {
            return KOR_INVALID_PARAMETER;
        }
        *word = SELK_WORD_PE_SETTINGS_OLD;
        return KOR_SUCCESS;
    case SELK_POINTER_FPA_34:
        *word = _selk_phy_flash_device(facts.device_id) ? SELK_WORD_FPA_34_PHY : SELK_WORD_FPA_34;
        return KOR_SUCCESS;
    }
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS selk_nvm_module_size(const selk_nvm_facts& facts, uint32_t id, uint32_t* size) {
    const selk_nvm_module_entry* e = selk_nvm_find_module(id);
    if (size == nullptr || e == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const bool flat = facts.mac_type != KOR_MAC_TYPE_SELK && facts.flat;
    switch (e->size_rule) {
    case SELK_SIZE_FIXED: *size = e->size; return KOR_SUCCESS;
    case SELK_SIZE_BY_MAC: *size = _selk_size_by_mac(facts); return KOR_SUCCESS;
    case SELK_SIZE_PHY_FW:
        *size = _selk_phy_flash_device(facts.device_id) ? SELK_SIZE_PHY_FW_LARGE : SELK_SIZE_PHY_FW_SMALL;
        return KOR_SUCCESS;
    case SELK_SIZE_WORD: return _selk_size_word(facts, e->size_word, size);
    case SELK_SIZE_FLAT_NVM:
        if (!flat && facts.transition_pending) {
            *size = SELK_SIZE_FLAT_NVM_GOING_FLAT;
            return KOR_SUCCESS;
        }
        return _selk_size_word(facts, SELK_WORD_FLAT_NVM_SIZE, size);
    case SELK_SIZE_OPTION_ROM:
        if (flat && !facts.transition_pending) {
            return _selk_size_word(facts, SELK_WORD_OPTION_ROM_FLAT_SIZE, size);
        }
        if (flat) {
            return KOR_SUCCESS;  // a flat device about to become structured: no size
        }
        *size = facts.transition_pending ? SELK_SIZE_OPTION_ROM_GOING_FLAT : _selk_size_by_mac(facts);
        return KOR_SUCCESS;
    case SELK_SIZE_FPA_34:
        return _selk_size_word(
            facts, facts.mac_type == KOR_MAC_TYPE_SELK_SQD ? SELK_WORD_FPA_34_SIZE : SELK_WORD_FPA_34_PHY_SIZE, size);
    }
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS selk_nvm_module_fpa(const selk_nvm_facts& facts, uint32_t id, uint32_t* fpa) {
    if (fpa == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool supported = false;
    const KOR_STATUS status = selk_nvm_module_supported(facts, id, &supported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const selk_nvm_module_entry* e = selk_nvm_find_module(id);
    if (!supported || e == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    switch (e->fpa_rule) {
    case SELK_FPA_NONE: break;
    case SELK_FPA_FIXED: *fpa = e->fpa; break;
    case SELK_FPA_OPTION_ROM: *fpa = selk_nvm_effective_flat(facts) ? SELK_FPA_OPTION_ROM_FLAT : e->fpa; break;
    case SELK_FPA_PHY_FW: *fpa = _selk_phy_flash_device(facts.device_id) ? SELK_FPA_PHY_FW_LARGE : e->fpa; break;
    case SELK_FPA_PRESERVATION:
        *fpa = facts.mac_type == KOR_MAC_TYPE_SELK ? SELK_FPA_PRESERVATION_50001 : e->fpa;
        break;
    }
    return KOR_SUCCESS;
}

bool selk_nvm_module_signed(const selk_nvm_facts& facts, uint32_t id) {
    bool supported = false;
    if (selk_nvm_module_supported(facts, id, &supported) != KOR_SUCCESS || !supported) {
        return false;
    }
    const selk_nvm_module_entry* e = selk_nvm_find_module(id);
    switch (e->signed_rule) {
    case SELK_SIGNED_NO: return false;
    case SELK_SIGNED_YES: return true;
    case SELK_SIGNED_IF_50001: return facts.mac_type == KOR_MAC_TYPE_SELK;
    case SELK_SIGNED_IF_50003: return facts.mac_type == KOR_MAC_TYPE_SELK_SQD;
    }
    return false;
}

bool selk_nvm_is_module_pointer_word(uint32_t mac_type, uint32_t fw_version, uint32_t word, bool preservation_rules) {
    const bool family = mac_type == KOR_MAC_TYPE_SELK || mac_type == KOR_MAC_TYPE_SELK_SQD;
    if (family && (word == SELK_SR_PRESERVATION_RULES_PTR || word == SELK_SR_PRESERVATION_RULES_FPA)) {
        return preservation_rules;
    }
    if (mac_type == KOR_MAC_TYPE_SELK && (word == 0x44 || word == 0x4D)) {
        return fw_version > SELK_FW_VERSION_POINTERS;
    }
    if (mac_type == KOR_MAC_TYPE_SELK_SQD) {
        return _selk_in_list(SELK_POINTER_WORDS, word);
    }
    return word == SELK_SR_PCIE_ANALOG_PTR || _selk_in_list(SELK_POINTER_WORDS, word);
}

bool selk_nvm_is_protected_sr_word(uint32_t mac_type, uint32_t word, bool preservation_rules) {
    const bool family = mac_type == KOR_MAC_TYPE_SELK || mac_type == KOR_MAC_TYPE_SELK_SQD;
    if (family && (word == SELK_SR_PRESERVATION_RULES_PTR || word == SELK_SR_PRESERVATION_RULES_FPA)) {
        return preservation_rules;
    }
    if (word == SELK_SR_PCIE_ANALOG_PTR) {
        return mac_type != KOR_MAC_TYPE_SELK_SQD;
    }
    return _selk_in_list(SELK_PROTECTED_WORDS, word);
}

uint16_t selk_nvm_bank_checksum(const uint8_t* bank, uint32_t bytes) {
    const uint32_t words = (bytes < SELK_NVM_BANK_SIZE ? bytes : SELK_NVM_BANK_SIZE) / 2;
    auto word = [bank](uint32_t i) { return (uint16_t)(bank[2 * i] | bank[2 * i + 1] << 8); };
    const uint32_t vpd = words > SELK_SR_VPD_PTR ? word(SELK_SR_VPD_PTR) : 0xFFFF;
    const uint32_t alt = words > SELK_SR_ALT_AUTOLOAD_PTR ? word(SELK_SR_ALT_AUTOLOAD_PTR) : 0xFFFF;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < words; ++i) {
        if (i == SELK_SR_SW_CHECKSUM || (i >= vpd && i < vpd + SELK_SR_CHECKSUM_SKIPPED_AREA) ||
            (i >= alt && i < alt + SELK_SR_CHECKSUM_SKIPPED_AREA)) {
            continue;
        }
        sum = (uint16_t)(sum + word(i));
    }
    return (uint16_t)(SELK_SR_CHECKSUM_BASE - sum);
}

KOR_STATUS selk_nvm_required_update_type(uint32_t mac_type, bool image_flat, bool device_flat, bool tfw_running,
                                         bool image_switch, uint32_t* type, const char** log) {
    if (type == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const char* line = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    if (mac_type == KOR_MAC_TYPE_SELK || (!image_flat && !device_flat && !tfw_running)) {
        *type = SELK_UPDATE_STRUCTURED_TO_STRUCTURED;
        line = "Structured NVM detected. Transition is not required.\n";
    } else if (image_flat && !device_flat) {
        *type = SELK_UPDATE_TO_FLAT;
        line = "Transition from structured to flat is required.\n";
    } else if (!image_flat && device_flat) {
        *type = SELK_UPDATE_TO_STRUCTURED;
        line = "Transition from flat to structured is required.\n";
    } else if (!image_flat) {
        *type = SELK_UPDATE_TO_STRUCTURED;
        line = "Transition from flat to structured is required - continure breaked update.\n";
    } else if (!tfw_running) {
        *type = SELK_UPDATE_FLAT_TO_FLAT;
    } else if (!image_switch) {
        *type = SELK_UPDATE_TO_FLAT;
        line = "Transition from structured to flat is required - continure breaked update.\n";
    } else {
        line = "TFW to structured NVM is running, can't perform regular flat update.\n";
        status = KOR_FLASH_IMAGE_BAD;
    }
    if (log != nullptr) {
        *log = line;
    }
    return status;
}
