// 100-gigabit port options over the admin queue: the firmware's list of options read once
// per logical port (Get Port Option), their names, the set by name (Set Port Option) with
// the shadow-RAM commit after it, the option table, and the per-port columns of the device
// view. Option counts and indexes come from the firmware and are checked against the
// records the answer buffer holds before they are used.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "log/orva_log.h"
#include "families/vexa/orva_vexa.h"
#include "views/orva_table_printer.h"

namespace {

constexpr uint16_t ORVA_AQ_GET_PORT_OPTION = 0x06EA;
constexpr uint16_t ORVA_AQ_SET_PORT_OPTION = 0x06EB;
constexpr uint16_t ORVA_AQ_GET_FLAGS = 0x3000;
constexpr uint16_t ORVA_AQ_SET_FLAGS = 0x2000;
constexpr uint32_t ORVA_AQ_DESCRIPTOR_SIZE = 32;
constexpr uint32_t ORVA_MAX_PORT_OPTIONS = 16;  // records the answer buffer holds
constexpr uint32_t ORVA_LONG_RECORD = 8;
constexpr uint32_t ORVA_SHORT_RECORD = 6;
constexpr uint8_t ORVA_OPTION_INDEX_MASK = 0x0F;
constexpr uint8_t ORVA_OPTION_FORCED = 0x40;
constexpr uint8_t ORVA_OPTION_VALID = 0x80;
constexpr uint8_t ORVA_RECORD_PMD_MASK = 0x0F;
constexpr uint8_t ORVA_RECORD_INVALID = 0x10;
constexpr uint8_t ORVA_SPEED_FIELD_MASK = 0x0F;
constexpr uint8_t ORVA_SPEED_FIELD_NONE = 15;
constexpr uint32_t ORVA_PENDING_NVM_UPDATE = 0x200000;
constexpr uint32_t ORVA_QUAD_LANES = 4;
// A quad's text: at most four groups such as "+2x100"; two of them and "-" fit a name.
constexpr size_t ORVA_QUAD_TEXT_SIZE = 36;

// Speed field of a record -> speed code.
constexpr uint32_t ORVA_SPEED_CODES[16] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 7, 0, 0, 0, 0, 0, 0};
// Speed code -> text (index = code).
constexpr const char* ORVA_SPEED_TEXTS[] = {"-", "0.1", "1", "2.5", "5", "10", "25", "40", "50", "100", "200"};
constexpr uint32_t ORVA_SPEED_40G = 7, ORVA_SPEED_50G = 8, ORVA_SPEED_100G = 9, ORVA_SPEED_200G = 10;

struct ORVA_CONNECTOR_ROW {
    uint16_t DeviceId;
    const char* Connector;
};
const ORVA_CONNECTOR_ROW ORVA_CONNECTORS[] = {
    {0x1591, "Backplane"}, {0x1592, "QSFP"},      {0x1593, "SFP"},       {0x1599, "Backplane"}, {0x159A, "QSFP"},
    {0x159B, "SFP"},       {0x159C, "RJ45"},      {0x159D, "RJ45"},      {0x188A, "Backplane"}, {0x188B, "QSFP"},
    {0x188C, "SFP"},       {0x188D, "RJ45"},      {0x188E, "RJ45"},      {0x1890, "Backplane"}, {0x1891, "QSFP"},
    {0x1892, "SFP"},       {0x1893, "RJ45"},      {0x1894, "RJ45"},      {0x1897, "Backplane"}, {0x1898, "SFP"},
    {0x1899, "RJ45"},      {0x189A, "RJ45"},      {0x12D1, "Backplane"}, {0x12D2, "QSFP"},      {0x12D3, "SFP"},
    {0x12D5, "Backplane"}, {0x12DC, "Backplane"}, {0x12D8, "QSFP"},      {0x12DD, "QSFP"},      {0x12DA, "SFP"},
    {0x12DE, "SFP"},       {0x1261, "Backplane"}, {0x1262, "QSFP"},      {0x1263, "SFP"},       {0x1265, "Backplane"},
    {0x1266, "QSFP"},      {0x1267, "SFP"},       {0x1248, "Backplane"}, {0x1249, "QSFP"},      {0x124A, "SFP"},
};
static_assert(sizeof ORVA_CONNECTORS / sizeof ORVA_CONNECTORS[0] == 40, "40 connector rows");

void _OrvaPut16(uint8_t* d, size_t at, uint16_t v) { memcpy(d + at, &v, 2); }
uint16_t _OrvaGet16(const uint8_t* d, size_t at) {
    uint16_t v;
    memcpy(&v, d + at, 2);
    return v;
}
uint32_t _OrvaGet32(const uint8_t* d, size_t at) {
    uint32_t v;
    memcpy(&v, d + at, 4);
    return v;
}

bool _OrvaUsesLongRecords(const ORVA_DEVICE* d) {
    return d->ApiMajor > 1 || (d->ApiMajor == 1 && d->ApiMinor > 7) ||
           (d->ApiMajor == 1 && d->ApiMinor == 7 && d->ApiPatch > 6);
}

void _OrvaDumpDescriptor(const char* title, const uint8_t* d) {
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "%s", title);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "opcode              : 0x%X\n", _OrvaGet16(d, 2));
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "flags               : 0x%X\n", _OrvaGet16(d, 0));
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "retval              : 0x%X\n", _OrvaGet16(d, 6));
}

void _OrvaFreeOptions(ORVA_DEVICE* device) {
    OrvaReleaseDeviceOptions(device);
    device->Description[0] = '\0';
}

void _OrvaDumpOptions(const ORVA_DEVICE* device, const uint8_t* desc, const uint8_t* buffer, uint32_t recordSize,
                      uint32_t records) {
    if ((OrvaGetDebugMask() & ORVA_LOG_AQ_DUMP) == 0) {
        return;
    }
    const ORVA_VEXA_OPTIONS& o = *_OrvaVexaOptions(device);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "Get Port Option Description\n");
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "return value:         %d\n", _OrvaGet16(desc, 6));
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "port_options_count:   0x%x\n", desc[18]);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "innermost_phy_index:  0x%x\n", desc[19]);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "port_options:         0x%x\n", desc[20]);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "addr_high:            0x%x\n", _OrvaGet32(desc, 24));
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "addr_low:             0x%x\n", _OrvaGet32(desc, 28));
    char line[ORVA_LONG_RECORD * 3 + 32];
    for (uint32_t r = 0; r < records; r++) {
        size_t used =
            (size_t)snprintf(line, sizeof line, "%s", r == 0 ? "buffer:               " : "                      ");
        for (uint32_t b = 0; b < recordSize && used < sizeof line; b++) {
            used += (size_t)snprintf(line + used, sizeof line - used, "%02X ", buffer[r * recordSize + b]);
        }
        OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "%s\n", line);
    }
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "ActiveOption:         %d\n", o.ActiveOption);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "IsActiveOptionForced: %d\n", o.ActiveForced);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "IsActiveOptionValid:  %d\n", o.ActiveValid);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "PendingOption:        %d\n", o.PendingOption);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "IsPendingOptionValid: %d\n", o.PendingValid);
    for (uint32_t i = 0; i < o.OptionCount; i++) {
        const ORVA_PORT_OPTION& e = o.Options[i];
        OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "  IsOptionInvalid:    %d\n", e.Invalid);
        OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "  PmdCount:           %d\n", e.PmdCount);
        OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "    Speed:            %d %d %d %d %d %d %d %d\n", e.Speeds[0], e.Speeds[1],
                       e.Speeds[2], e.Speeds[3], e.Speeds[4], e.Speeds[5], e.Speeds[6], e.Speeds[7]);
    }
}

// The answer of logical port 0 fills the option fields and allocates the entries.
ORVA_STATUS _OrvaTakeOptionHeader(ORVA_DEVICE* device, const uint8_t* desc) {
    auto* record = (ORVA_VEXA_OPTIONS*)OrvaTakeDeviceOptions(device, ORVA_OPTIONS_VEXA, sizeof(ORVA_VEXA_OPTIONS));
    if (record == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "KorAllocateMemory returns NULL");
        return ORVA_NO_MEMORY;
    }
    ORVA_VEXA_OPTIONS& o = *record;
    o.ActiveOption = desc[20] & ORVA_OPTION_INDEX_MASK;
    o.ActiveForced = (desc[20] & ORVA_OPTION_FORCED) != 0;
    o.ActiveValid = (desc[20] & ORVA_OPTION_VALID) != 0;
    o.PendingOption = desc[21] & ORVA_OPTION_INDEX_MASK;
    o.PendingValid = (desc[21] & ORVA_OPTION_VALID) != 0;
    o.OptionCount = desc[18];
    if (o.OptionCount > ORVA_MAX_PORT_OPTIONS) {
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: %s %u\n", ORVA_SOURCE_VEXA, __func__, __LINE__,
                       "Port configuration is corrupted. Option count above the answer buffer:", o.OptionCount);
        o.OptionCount = 0;
        return ORVA_CORRUPTED_PORT_CONFIG;
    }
    if (o.PendingValid && o.PendingOption >= o.OptionCount) {
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: %s %u\n", ORVA_SOURCE_VEXA, __func__, __LINE__,
                       "Pending port option is not one of the listed options:", o.PendingOption);
        o.PendingValid = 0;
    }
    if (o.OptionCount == 0) {
        return ORVA_SUCCESS;
    }
    o.Options = (ORVA_PORT_OPTION*)KOR_ALLOCATE(o.OptionCount * sizeof(ORVA_PORT_OPTION));
    if (o.Options == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "KorAllocateMemory returns NULL");
        o.OptionCount = 0;
        return ORVA_NO_MEMORY;
    }
    return ORVA_SUCCESS;
}

// One logical port's records: speeds and the PMD count that must agree across ports.
ORVA_STATUS _OrvaTakeOptionRecords(ORVA_DEVICE* device, uint32_t lport, const uint8_t* buffer, uint32_t recordSize) {
    ORVA_VEXA_OPTIONS& o = *_OrvaVexaOptions(device);
    for (uint32_t i = 0; i < o.OptionCount; i++) {
        const uint8_t* record = buffer + i * recordSize;
        ORVA_PORT_OPTION& e = o.Options[i];
        e.Invalid = (record[0] & ORVA_RECORD_INVALID) != 0;
        const uint8_t field = record[1] & ORVA_SPEED_FIELD_MASK;
        e.Speeds[lport] = ORVA_SPEED_CODES[field];
        if (field == ORVA_SPEED_FIELD_NONE) {
            continue;
        }
        const uint8_t pmd = record[0] & ORVA_RECORD_PMD_MASK;
        if (e.PmdCount == 0) {
            e.PmdCount = pmd;
        } else if (!e.Invalid && e.PmdCount != pmd) {
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: %s %d\n", ORVA_SOURCE_VEXA, __func__, __LINE__,
                           "Port configuration is corrupted. PMD Count is not consistent across option ", (int)i);
            return ORVA_CORRUPTED_PORT_CONFIG;
        }
    }
    return ORVA_SUCCESS;
}

// Appends one closed group ("+", "<count>x", speed) to a quad's text.
void _OrvaCloseGroup(char* text, size_t size, uint32_t count, uint32_t speed) {
    size_t used = strlen(text);
    if (used != 0) {
        used += (size_t)snprintf(text + used, size - used, "+");
    }
    if (count > 1 && used < size) {
        used += (size_t)snprintf(text + used, size - used, "%ux", count);
    }
    if (used < size) {
        snprintf(text + used, size - used, "%s", _OrvaVexaSpeedText(speed));
    }
}

void _OrvaNameQuad(const uint32_t* lanes, char* text, size_t size) {
    text[0] = '\0';
    uint32_t speed = 0;
    uint32_t count = 0;
    for (uint32_t l = 0; l < ORVA_QUAD_LANES; l++) {
        if (lanes[l] == 0) {
            continue;
        }
        if (count != 0 && lanes[l] == speed) {
            count++;
            continue;
        }
        if (count != 0) {
            _OrvaCloseGroup(text, size, count, speed);
        }
        speed = lanes[l];
        count = 1;
    }
    if (count != 0) {
        _OrvaCloseGroup(text, size, count, speed);
    }
}

// The option whose name or "o<index>" the user gave; 5 when the firmware listed none such.
ORVA_STATUS _OrvaFindOption(const ORVA_DEVICE* device, const char* name, uint32_t* index) {
    const ORVA_VEXA_OPTIONS& o = *_OrvaVexaOptions(device);
    if (name[0] == 'o' && name[1] != '\0' && strspn(name + 1, "0123456789") == strlen(name + 1)) {
        // An index is taken only when it names an option the firmware listed as usable.
        const unsigned long wanted = strtoul(name + 1, nullptr, 10);
        if (wanted < o.OptionCount && !o.Options[wanted].Invalid) {
            *index = (uint32_t)wanted;
            return ORVA_SUCCESS;
        }
        return ORVA_OPTION_NOT_SUPPORTED;
    }
    for (uint32_t i = 0; i < o.OptionCount; i++) {
        if (!o.Options[i].Invalid && strcmp(o.Options[i].Description, name) == 0) {
            *index = i;
            return ORVA_SUCCESS;
        }
    }
    return ORVA_OPTION_NOT_SUPPORTED;
}

const ORVA_PORT_OPTION* _OrvaActiveOption(const ORVA_DEVICE* device) {
    const ORVA_VEXA_OPTIONS* o = _OrvaVexaOptions(device);
    if (o == nullptr) {
        return nullptr;
    }
    return o->Options != nullptr && o->ActiveOption < o->OptionCount ? &o->Options[o->ActiveOption] : nullptr;
}

}  // namespace

const char* _OrvaVexaSpeedText(uint32_t code) {
    return code < sizeof ORVA_SPEED_TEXTS / sizeof ORVA_SPEED_TEXTS[0] ? ORVA_SPEED_TEXTS[code] : "-";
}

void _OrvaVexaNamePortOption(const uint32_t speeds[ORVA_LANE_COUNT], char* name) {
    name[0] = '\0';
    char quad0[ORVA_QUAD_TEXT_SIZE];
    char quad1[ORVA_QUAD_TEXT_SIZE];
    _OrvaNameQuad(speeds, quad0, sizeof quad0);
    if (quad0[0] == '\0') {
        return;  // nothing on quad 0: quad 1 is not examined
    }
    _OrvaNameQuad(speeds + ORVA_QUAD_LANES, quad1, sizeof quad1);
    if (quad1[0] == '\0') {
        snprintf(name, ORVA_DESCRIPTION_SIZE, "%s", quad0);
    } else if (strcmp(quad0, quad1) != 0) {
        snprintf(name, ORVA_DESCRIPTION_SIZE, "%s-%s", quad0, quad1);
    } else if (strncmp(quad0, "4x", 2) == 0) {
        snprintf(name, ORVA_DESCRIPTION_SIZE, "8%s", quad0 + 1);
    } else {
        snprintf(name, ORVA_DESCRIPTION_SIZE, "2x%s%s", quad0[1] != 'x' ? "1x" : "", quad0);
    }
}

const char* _OrvaVexaConnectorOfDeviceId(uint16_t deviceId) {
    for (const ORVA_CONNECTOR_ROW& row : ORVA_CONNECTORS) {
        if (row.DeviceId == deviceId) {
            return row.Connector;
        }
    }
    return "N/A";
}

bool _OrvaVexaIsActiveOptionValid(const ORVA_DEVICE* device) {
    const ORVA_VEXA_OPTIONS* o = _OrvaVexaOptions(device);
    if (o == nullptr) {
        return true;
    }
    if (o->Options == nullptr) {
        return false;
    }
    const ORVA_PORT_OPTION* active = _OrvaActiveOption(device);
    return active != nullptr && !active->Invalid;
}

ORVA_STATUS _OrvaVexaCheckNoPendingUpdate(ORVA_DEVICE* device) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    uint32_t pending = 0;
    const KOR_STATUS query = KorIsPendingUpdate(handle, &pending);
    if (query != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorIsPendingUpdate status", query);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    if ((pending & ORVA_PENDING_NVM_UPDATE) != 0) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "Pending updates is detected.");
        return ORVA_PENDING_REBOOT;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaCommitShadowRam(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    KOR_STATUS status = KorUpdateEepromChecksum(handle);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorUpdateEepromChecksum status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetPortOptions(ORVA_DEVICE* device) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    _OrvaFreeOptions(device);
    const uint32_t recordSize = _OrvaUsesLongRecords(device) ? ORVA_LONG_RECORD : ORVA_SHORT_RECORD;
    const uint32_t bufferSize = ORVA_MAX_PORT_OPTIONS * recordSize;
    auto* buffer = (uint8_t*)KOR_ALLOCATE(bufferSize);
    if (buffer == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "KorAllocateMemory returns NULL");
        return ORVA_NO_MEMORY;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    for (uint32_t lport = 0; lport < ORVA_LANE_COUNT; lport++) {
        uint8_t desc[ORVA_AQ_DESCRIPTOR_SIZE] = {};
        memset(buffer, 0, bufferSize);
        _OrvaPut16(desc, 0, ORVA_AQ_GET_FLAGS);
        _OrvaPut16(desc, 2, ORVA_AQ_GET_PORT_OPTION);
        desc[16] = (uint8_t)lport;
        desc[17] = 1;
        KOR_STATUS sent = KorSendAdminQCommand(handle, desc, sizeof desc, buffer, bufferSize, 0);
        _OrvaDumpDescriptor("Get Port Option AQC\n", desc);
        OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "lport_num_valid     : 0x%X\n", desc[17]);
        OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "lport_num           : 0x%X\n", desc[16]);
        if (sent != KOR_SUCCESS) {
            OrvaDebugPrint(ORVA_LOG_AQ_FAILURE, "KorSendAdminQCmd status 0x%X\n", sent);
            KOR_FREE(buffer);
            return ORVA_DEVICE_ACCESS_FAILED;
        }
        if (lport == 0) {
            result = _OrvaTakeOptionHeader(device, desc);
            if (result != ORVA_SUCCESS || _OrvaVexaOptions(device)->OptionCount == 0) {
                break;
            }
        }
        result = _OrvaTakeOptionRecords(device, lport, buffer, recordSize);
        _OrvaDumpOptions(device, desc, buffer, recordSize, _OrvaVexaOptions(device)->OptionCount);
        if (result != ORVA_SUCCESS) {
            KOR_FREE(buffer);
            return result;
        }
    }
    KOR_FREE(buffer);
    if (result != ORVA_SUCCESS) {
        return result;
    }
    ORVA_VEXA_OPTIONS& o = *_OrvaVexaOptions(device);
    for (uint32_t i = 0; i < o.OptionCount; i++) {
        uint32_t lanes = 0;
        for (uint32_t speed : o.Options[i].Speeds) {
            lanes += speed != 0 ? 1 : 0;
        }
        if (!o.Options[i].Invalid && o.Options[i].PmdCount != lanes) {
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: %s %d\n", ORVA_SOURCE_VEXA, __func__, __LINE__,
                           "Port configuration is corrupted. PMD Count is not aligned with Port Speed Count - option ",
                           (int)i);
            result = ORVA_CORRUPTED_PORT_CONFIG;
        }
    }
    for (uint32_t i = 0; i < o.OptionCount; i++) {
        _OrvaVexaNamePortOption(o.Options[i].Speeds, o.Options[i].Description);
    }
    const ORVA_PORT_OPTION* active = _OrvaActiveOption(device);
    snprintf(device->Description, sizeof device->Description, "%s", active != nullptr ? active->Description : "N/A");
    return result;
}

ORVA_STATUS _OrvaVexaSetPortOption(ORVA_DEVICE* device, const char* name) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr || name == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS status = _OrvaVexaCheckNoPendingUpdate(device);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    status = _OrvaVexaGetPortOptions(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaGetPortOptions status", status);
        return status;
    }
    const ORVA_VEXA_OPTIONS& o = *_OrvaVexaOptions(device);
    uint32_t index = 0;
    if (o.OptionCount == 0 || _OrvaFindOption(device, name, &index) != ORVA_SUCCESS) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "Specified port option is not available for the device.");
        return ORVA_OPTION_NOT_SUPPORTED;
    }
    if (index == o.ActiveOption) {
        return ORVA_SAME_OPTION;
    }
    if (o.PendingValid && index == o.PendingOption) {
        return ORVA_OPTION_ALREADY_PENDING;
    }
    uint8_t desc[ORVA_AQ_DESCRIPTOR_SIZE] = {};
    _OrvaPut16(desc, 0, ORVA_AQ_SET_FLAGS);
    _OrvaPut16(desc, 2, ORVA_AQ_SET_PORT_OPTION);
    desc[16] = 0;
    desc[17] = 1;
    desc[18] = (uint8_t)index;
    KOR_STATUS sent = KorSendAdminQCommand(handle, desc, sizeof desc, nullptr, 0, 0);
    _OrvaDumpDescriptor("Set Port Option AQC\n", desc);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "lport_num           : 0x%X\n", desc[16]);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "lport_num_valid     : 0x%X\n", desc[17]);
    OrvaDebugPrint(ORVA_LOG_AQ_DUMP, "selected_port_option: 0x%X\n", desc[18]);
    if (sent != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorSendAdminQCmd status", sent);
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "AQC error", _OrvaGet16(desc, 6));
        return ORVA_DEVICE_ACCESS_FAILED;
    }
    status = _OrvaVexaCommitShadowRam(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaCommitShadowRam status", status);
    }
    return status;
}

ORVA_STATUS _OrvaVexaPrintPortOptions(ORVA_DEVICE* device) {
    const ORVA_VEXA_OPTIONS* options = _OrvaVexaOptions(device);
    if (options == nullptr) {
        return ORVA_PORT_CONFIG_REFUSED;
    }
    printf("Available Port Options:\n");
    printf("==========================================================================\n");
    printf("        Port                             Quad 0           Quad 1          \n");
    printf("Option  Option (Gbps)                    L0  L1  L2  L3   L4  L5  L6  L7  \n");
    printf("======= =============================    ================ ================\n");
    const ORVA_VEXA_OPTIONS& o = *options;
    for (uint32_t i = 0; i < o.OptionCount && o.Options != nullptr; i++) {
        const ORVA_PORT_OPTION& e = o.Options[i];
        if (e.Invalid) {
            continue;
        }
        const char* marker =
            i == o.ActiveOption ? "Active" : (o.PendingValid && i == o.PendingOption ? "Pending" : " ");
        OrvaPrintTableToStdout("%-7s %#29s -> %3.3s %3.3s %3.3s %3.3s  %3.3s %3.3s %3.3s %3.3s\n", marker,
                               e.Description, _OrvaVexaSpeedText(e.Speeds[0]), _OrvaVexaSpeedText(e.Speeds[1]),
                               _OrvaVexaSpeedText(e.Speeds[2]), _OrvaVexaSpeedText(e.Speeds[3]),
                               _OrvaVexaSpeedText(e.Speeds[4]), _OrvaVexaSpeedText(e.Speeds[5]),
                               _OrvaVexaSpeedText(e.Speeds[6]), _OrvaVexaSpeedText(e.Speeds[7]));
    }
    if (!_OrvaVexaIsActiveOptionValid(device)) {
        printf("\nAn invalid port option is set as the active port option.\n");
        return ORVA_CORRUPTED_PORT_CONFIG;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetLaneNumber(ORVA_DEVICE* device, uint32_t port, uint32_t* lane) {
    const ORVA_PORT_OPTION* active = _OrvaActiveOption(device);
    if (lane == nullptr || port >= OrvaGetPortCount(device) || active == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t seen = 0;
    for (uint32_t l = 0; l < ORVA_LANE_COUNT; l++) {
        if (active->Speeds[l] != 0) {
            if (seen == port) {
                *lane = l;
                return ORVA_SUCCESS;
            }
            seen++;
        }
    }
    return ORVA_INVALID_PARAMETER;
}

const char* _OrvaVexaGetPortSpeed(ORVA_DEVICE* device, uint32_t port) {
    if (_OrvaVexaOptions(device) == nullptr) {
        return "-";
    }
    uint32_t lane = 0;
    ORVA_STATUS status = _OrvaVexaGetLaneNumber(device, port, &lane);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaGetLaneNumber status", status);
        return "-";
    }
    return _OrvaVexaSpeedText(_OrvaActiveOption(device)->Speeds[lane]);
}

const char* _OrvaVexaGetLanesPerPfCount(ORVA_DEVICE* device, uint32_t port) {
    uint32_t lane = 0;
    if (_OrvaVexaOptions(device) == nullptr || _OrvaVexaGetLaneNumber(device, port, &lane) != ORVA_SUCCESS) {
        return "N/A";
    }
    const uint32_t speed = _OrvaActiveOption(device)->Speeds[lane];
    if (speed == ORVA_SPEED_40G || speed == ORVA_SPEED_100G || speed == ORVA_SPEED_200G) {
        return "4";
    }
    if (speed == ORVA_SPEED_50G) {
        return "2";
    }
    return speed == 0 ? "N/A" : "1";
}

const char* _OrvaVexaGetQuads(ORVA_DEVICE* device) {
    const ORVA_PORT_OPTION* active = _OrvaActiveOption(device);
    if (active == nullptr) {
        return "N/A";
    }
    for (uint32_t l = ORVA_QUAD_LANES; l < ORVA_LANE_COUNT; l++) {
        if (active->Speeds[l] != 0) {
            return "Dual";
        }
    }
    return "Single";
}

const char* _OrvaVexaGetConnectorType(ORVA_DEVICE* device, uint32_t port) {
    if (port >= OrvaGetPortCount(device)) {
        return "N/A";
    }
    KOR_DEVICE_LOCATION location = {};
    ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "OrvaGetPciLocation status", status);
        return "N/A";
    }
    KOR_DEVICE information = {};
    KOR_STATUS read = KorGetDeviceInformation(location, &information);
    if (read != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorGetDeviceInformation status", read);
        return "N/A";
    }
    return _OrvaVexaConnectorOfDeviceId(information.DeviceId);
}
