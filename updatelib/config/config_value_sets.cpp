// Handlers of the device-section keywords whose values come from fixed sets or have a fixed
// form: MODE, RESET TYPE, PRESERVATION, FEATURES, VERSION COMPARE, EEPLAYOUT, the netlist
// version and type, PBA, the GFIDs and the OEM key-revocation structure.
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "pim.h"
#include "readers/vem_readers.h"

namespace {

struct NAMED_VALUE {
    const char* Name;
    uint32_t Value;
    uint32_t FromVersion;  // first file version that accepts the name (0: every version)
};

constexpr uint32_t ANY = 0;

const NAMED_VALUE MODE_VALUES[] = {
    {"UpdateDevices", VEM_CONFIG_MODE_UPDATE_DEVICES, ANY},
    {"RecoveryDevices", VEM_CONFIG_MODE_RECOVERY_DEVICES, ANY},
};

const NAMED_VALUE RESET_VALUES[] = {
    {"PHY", VEM_CONFIG_RESET_PHY, ANY},
    {"HICR", VEM_CONFIG_RESET_HICR, ANY},
    {"BMC", VEM_CONFIG_RESET_BMC, ANY},
    {"REBOOT", VEM_CONFIG_RESET_REBOOT, ANY},
    {"POWER", VEM_CONFIG_RESET_POWER, ANY},
    {"DELAYED_REBOOT", VEM_CONFIG_RESET_DELAYED_REBOOT, VemConfigVersionNumber(1, 17, 0)},
};

const NAMED_VALUE PRESERVATION_VALUES[] = {
    {"FULL", VEM_CONFIG_PRESERVE_FULL, ANY},
    {"SELECTIVE", VEM_CONFIG_PRESERVE_SELECTIVE, ANY},
    {"MANUFACTURING DEFAULTS", VEM_CONFIG_PRESERVE_MANUFACTURING_DEFAULTS, ANY},
    {"NONE", VEM_CONFIG_PRESERVE_NONE, ANY},
};

constexpr uint32_t GPIO_VERSION = VemConfigVersionNumber(1, 10, 0);
const NAMED_VALUE FEATURE_VALUES[] = {
    {"DOUBLE_REBOOT", VEM_CONFIG_FEATURE_DOUBLE_REBOOT, ANY},
    {"DOUBLE_REBOOT_GPIO0", VEM_CONFIG_FEATURE_GPIO0, GPIO_VERSION},
    {"DOUBLE_REBOOT_GPIO1", VEM_CONFIG_FEATURE_GPIO1, GPIO_VERSION},
    {"DOUBLE_REBOOT_GPIO2", VEM_CONFIG_FEATURE_GPIO2, GPIO_VERSION},
    {"DOUBLE_REBOOT_GPIO3", VEM_CONFIG_FEATURE_GPIO3, GPIO_VERSION},
    {"DOUBLE_REBOOT_GPIO4", VEM_CONFIG_FEATURE_GPIO4, GPIO_VERSION},
    {"DOUBLE_REBOOT_GPIO5", VEM_CONFIG_FEATURE_GPIO5, GPIO_VERSION},
};

const NAMED_VALUE COMPARE_VALUES[] = {
    {"FW", VEM_CONFIG_COMPARE_FW, ANY},
};

const NAMED_VALUE EEPLAYOUT_VALUES[] = {
    {"Sqb", 10, ANY},      {"tqb", 9, ANY},       {"Tqd", 7, ANY}, {"Gqab", 5, ANY}, {"Gqag", 6, ANY},
    {"QUAD_Gqai", 4, ANY}, {"DUAL_Gqai", 3, ANY}, {"gqs", 2, ANY}, {"gqn", 1, ANY},
};

template <size_t N>
const NAMED_VALUE* Find(const NAMED_VALUE (&table)[N], const char* name) {
    for (const NAMED_VALUE& entry : table) {
        if (strcmp(entry.Name, name) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

const char* const BLANKS = " \t";

const char* Text(char** text) { return text != nullptr && *text != nullptr ? *text : ""; }

// The next blank-separated word; false when none is left. Words longer than the buffer are
// cut: no value of these sets is that long, so a cut word matches nothing.
bool NextWord(const char** cursor, char* word, size_t size) {
    const char* start = *cursor + strspn(*cursor, BLANKS);
    if (*start == '\0') {
        *cursor = start;
        return false;
    }
    size_t length = strcspn(start, BLANKS);
    size_t copied = length < size - 1 ? length : size - 1;
    memcpy(word, start, copied);
    word[copied] = '\0';
    *cursor = start + length;
    return true;
}

bool IsHexDigits(const char* text) {
    if (text[0] == '\0') {
        return false;
    }
    for (const char* c = text; *c != '\0'; c++) {
        if (!PimIsHexDigit((unsigned char)*c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

VEM_STATUS _GetMode(char** text, uint32_t, void*) {
    const char* cursor = Text(text);
    char word[32];
    uint8_t mode = 0;
    bool any = false;
    while (NextWord(&cursor, word, sizeof(word))) {
        const NAMED_VALUE* entry = Find(MODE_VALUES, word);
        if (entry == nullptr) {
            any = false;
            break;
        }
        mode |= (uint8_t)entry->Value;
        any = true;
    }
    if (!any) {
        _VemConfigLineError("'MODE' value incorrect.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    gVemConfigReader.Device.Mode = mode;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetResetType(char** text, uint32_t, void*) {
    uint32_t& target = gVemConfigReader.Device.ResetType;
    const char* cursor = Text(text);
    char word[32];
    uint32_t value = 0;
    bool tooNew = false;
    while (NextWord(&cursor, word, sizeof(word))) {
        if (strcmp(word, "NONE") == 0) {
            target = VEM_CONFIG_RESET_NONE;
            return VEM_STATUS_SUCCESS;
        }
        if (strcmp(word, "LINK") == 0) {
            _VemConfigLineError("Link reset is not supported in this version of the Lumora tool. Please use version "
                                "1.32.19.0 or older with this config file.\n");
            target = 0;
            return VEM_CONFIG_FILE_ERROR;
        }
        const NAMED_VALUE* entry = Find(RESET_VALUES, word);
        if (entry == nullptr) {
            _VemConfigLineError("'RESET TYPE' value incorrect.\n");
            target = 0;
            return VEM_CONFIG_FILE_ERROR;
        }
        if (entry->FromVersion > _VemConfigFileVersionNumber()) {
            VemLogMessage(VEM_LOG_ERROR, "Reset type '%s' is supported from config file version %d.%d.%d.\n",
                          entry->Name, 1, 17, 0);
            tooNew = true;
            continue;
        }
        value |= entry->Value;
    }
    // The strongest of the whole-system resets stands alone.
    if ((value & VEM_CONFIG_RESET_POWER) != 0) {
        value = VEM_CONFIG_RESET_POWER;
    } else if ((value & VEM_CONFIG_RESET_REBOOT) != 0) {
        value = VEM_CONFIG_RESET_REBOOT;
    }
    target = value;
    return tooNew ? VEM_CONFIG_FILE_ERROR : VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetPreservation(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;  // the engine reports the missing value
    }
    const NAMED_VALUE* entry = Find(PRESERVATION_VALUES, value);
    if (entry == nullptr) {
        _VemConfigLineError("'PRESERVATION' value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    gVemConfigReader.Device.Preservation = entry->Value;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetFeatures(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    const NAMED_VALUE* entry = Find(FEATURE_VALUES, value);
    if (entry == nullptr) {
        _VemConfigLineError("'FEATURES' value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    if (entry->FromVersion > _VemConfigFileVersionNumber()) {
        uint32_t major = 0, minor = 0, build = 0;
        _VemGetMarkupFileVersion(&major, &minor, &build);
        _VemConfigLineError("'FEATURES' value is incorrect for this configuration file version (%d.%d.%d).\n",
                            (int)major, (int)minor, (int)build);
        return VEM_MARKUP_BAD_VALUE;
    }
    gVemConfigReader.Device.Features = entry->Value;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetVersionCompare(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    const NAMED_VALUE* entry = Find(COMPARE_VALUES, value);
    if (entry == nullptr) {
        _VemConfigLineError("'VERSION COMPARE' value incorrect. Allowed values: FW\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    gVemConfigReader.Device.VersionCompare = entry->Value;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetEepLayout(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    const NAMED_VALUE* entry = Find(EEPLAYOUT_VALUES, value);
    if (entry == nullptr) {
        _VemConfigLineError("'EEPLAYOUT' value incorrect.\n");
        gVemConfigReader.Device.EepLayout = 0;
        return VEM_CONFIG_FILE_ERROR;
    }
    gVemConfigReader.Device.EepLayout = entry->Value;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetNetlistVersion(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    static const int64_t MAXIMUM[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT16_MAX};
    int64_t parts[4] = {};
    if (!_VemConfigParseIntegerList(value, 4, MAXIMUM, parts)) {
        VEM_TRACE_FAILURE("KorScanFormattedString error", VEM_MARKUP_BAD_VALUE);
        _VemConfigLineError("NETLIST VERSION value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    VEM_NETLIST_ID& id = gVemConfigReader.Device.NetlistVersion;
    id.Major = (uint32_t)parts[0];
    id.Minor = (uint32_t)parts[1];
    id.Build = (uint32_t)parts[2];
    id.Type = (id.Type & 0xFFFF0000u) | (uint32_t)parts[3];
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetNetlistType(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    int64_t number = 0;
    if (!_VemConfigParseInteger(value, INT32_MIN, INT32_MAX, &number)) {
        _VemConfigLineError("NETLIST TYPE value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    gVemConfigReader.Device.NetlistType.Value = (int32_t)number;
    gVemConfigReader.Device.NetlistType.Given = 1;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetPba(char** text, uint32_t, void*) {
    constexpr size_t SHORT_LENGTH = 6;
    constexpr size_t DASH_POSITION = 6;
    const char* value = Text(text);
    size_t length = strlen(value);
    if (length != SHORT_LENGTH && length != VEM_CONFIG_PBA_LENGTH) {
        _VemConfigLineError("'PBA' size incorrect.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    if (length == VEM_CONFIG_PBA_LENGTH) {
        const char* dash = strchr(value, '-');
        if (dash == nullptr) {
            VemDebugTrace("Dash location is NULL.\n");
        }
        if (dash == nullptr || (size_t)(dash - value) != DASH_POSITION) {
            _VemConfigLineError("'PBA' format incorrect.\n");
            return VEM_CONFIG_FILE_ERROR;
        }
    }
    KorStringCopySafe(gVemConfigReader.Device.Pba, sizeof(gVemConfigReader.Device.Pba), value, length + 1);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetGfid(char** text, uint32_t, void* value) {
    VEM_CONFIG_GFID* target = (VEM_CONFIG_GFID*)value;
    const char* cursor = Text(text);
    if (target == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (cursor[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    VEM_CONFIG_GFID gfid = {};
    uint32_t groups = 0;
    bool good = true;
    for (;;) {
        size_t length = strcspn(cursor, "-");
        char group[8];
        if (groups == VEM_CONFIG_GFID_GROUPS) {
            VemDebugTrace("GFID value too long.\n");
            good = false;
            break;
        }
        if (length == 0 || length > 4) {
            VEM_TRACE_FAILURE("String length error", VEM_MARKUP_BAD_VALUE);
            good = false;
            break;
        }
        memcpy(group, cursor, length);
        group[length] = '\0';
        if (!IsHexDigits(group)) {
            VEM_TRACE_FAILURE("PimIsHexString error", VEM_MARKUP_BAD_VALUE);
            good = false;
            break;
        }
        int64_t number = 0;
        if (_VemConvertStringToInt64(group, 16, 0, UINT16_MAX, &number) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Out of range value error", VEM_MARKUP_BAD_VALUE);
            good = false;
            break;
        }
        gfid.Groups[groups++] = (uint16_t)number;
        if (cursor[length] == '\0') {
            break;
        }
        cursor += length + 1;
    }
    if (!good) {
        _VemConfigLineError("GFID value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    gfid.Given = 1;
    *target = gfid;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetKeyRevocationStructure(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    if (strpbrk(value, BLANKS) != nullptr) {
        _VemConfigLineError("FUSES_REVOKE_OEMROT value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    const char* digits = value;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits += 2;
    }
    if (!IsHexDigits(digits)) {
        _VemConfigLineError("FUSES_REVOKE_OEMROT value is not a hexadecimal format.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    char* target = gVemConfigReader.Device.FusesRevokeOemRot;
    KorStringCopySafe(target, VEM_CONFIG_OEM_ROT_SIZE, digits, strlen(digits) + 1);
    return VEM_STATUS_SUCCESS;
}
