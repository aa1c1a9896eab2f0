// The table of adapters the interactive mode shows before and after an update: row number,
// description, NVM version, PCI device id, segment and bus, and status, with long
// descriptions and statuses continued on further lines.
#include "interactive/interactive_internal.h"

#include <cstdio>
#include <cstring>

#include "interactive/lumora_interactive.h"
#include "kor_names.h"

// Byte offset of the device id in the PCI configuration header.
constexpr unsigned LUMORA_PCI_DEVICE_ID = 2;
constexpr unsigned LUMORA_BRANDING_LENGTH = 1023;

bool _LumoraNextPiece(const char** text, unsigned width, char* piece) {
    const char* rest = *text;
    piece[0] = '\0';
    if (rest == nullptr || rest[0] == '\0') {
        return false;
    }
    size_t length = strlen(rest);
    if (length <= width) {
        memcpy(piece, rest, length + 1);
        *text = rest + length;
        return true;
    }
    size_t cut = width;
    bool blank = false;
    for (size_t i = width; i > 0; i--) {
        if (rest[i] == ' ') {
            cut = i;
            blank = true;
            break;
        }
    }
    memcpy(piece, rest, cut);
    piece[cut] = '\0';
    *text = rest + cut + (blank ? 1 : 0);
    return true;
}

uint32_t GetDeviceTableData(const VEM_FUNCTION* function, char* version, char* hexVersion, uint8_t* pending) {
    if (function == nullptr || function->Device == nullptr || version == nullptr || hexVersion == nullptr ||
        pending == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_EEPROM_MODULE& eeprom = function->Device->EepromModule;
    *pending |= eeprom.PendingUpdate;
    if (eeprom.NvmVersion.Parts[0] == 0 && eeprom.NvmVersion.Parts[1] == 0) {
        snprintf(version, LUMORA_VERSION_TEXT_SIZE, "N/A");
        snprintf(hexVersion, LUMORA_VERSION_TEXT_SIZE, "N/A");
        return VEM_SUCCESS;
    }
    const VEM_PHY_VERSION& shown = eeprom.PendingUpdate ? eeprom.PendingNvmVersion : eeprom.NvmVersion;
    snprintf(version, LUMORA_VERSION_TEXT_SIZE, "%d.%02d", (int)shown.Parts[0], (int)shown.Parts[1]);
    snprintf(hexVersion, LUMORA_VERSION_TEXT_SIZE, "%X.%02X", shown.Parts[0], shown.Parts[1]);
    return VEM_SUCCESS;
}

// One device's row and its continuation lines.
static void _LumoraPrintRow(uint32_t row, const char* description, const char* versionText, bool pending,
                            uint16_t deviceId, const KOR_DEVICE_LOCATION& location, const char* status) {
    char descriptionPiece[LUMORA_DESCRIPTION_WIDTH + 1];
    char statusPiece[LUMORA_STATUS_WIDTH + 1];
    _LumoraNextPiece(&description, LUMORA_DESCRIPTION_WIDTH, descriptionPiece);
    _LumoraNextPiece(&status, LUMORA_STATUS_WIDTH, statusPiece);
    printf("%02u) %-34s %11.11s%s  %04X %02u:%03u %s\n", row, descriptionPiece, versionText, pending ? "*" : " ",
           deviceId, (unsigned)location.Segment, (unsigned)location.Bus, statusPiece);
    for (;;) {
        bool moreDescription = _LumoraNextPiece(&description, LUMORA_DESCRIPTION_WIDTH, descriptionPiece);
        bool moreStatus = _LumoraNextPiece(&status, LUMORA_STATUS_WIDTH, statusPiece);
        if (!moreDescription && !moreStatus) {
            break;
        }
        printf("    %-34s%27s%s\n", descriptionPiece, "", statusPiece);
    }
}

static bool _LumoraIsChoosableStatus(const char* status) {
    const uint32_t choosable[] = {VEM_DEVICE_STATUS_UPDATE_AVAILABLE, VEM_DEVICE_STATUS_RECOVERY_AVAILABLE,
                                  VEM_DEVICE_STATUS_SREV_MISMATCH_FAIL};
    for (uint32_t code : choosable) {
        if (strcmp(status, VemGetMessage(VEM_MESSAGES_STATUSES, code)) == 0) {
            return true;
        }
    }
    return false;
}

uint32_t PrintInventoriedDevices(VEM_LIST* devices, LUMORA_ROW_MAP_ENTRY* map, uint32_t* mapCount) {
    if (devices == nullptr || map == nullptr || mapCount == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t result = VEM_SUCCESS;
    uint8_t anyPending = 0;
    printf("\n\n");
    printf("Num Description                          Ver.(hex)  DevId S:B    Status\n");
    printf("=== ================================== ============ ===== ====== ==============\n");
    uint32_t row = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            LUMORA_INTERACTIVE_TRACE("VemListGetItemData return value", VEM_GENERIC_ERROR);
            result = VEM_GENERIC_ERROR;
            break;
        }
        row++;
        const char* status = GetDeviceStatus(device);
        if (_LumoraIsChoosableStatus(status) && *mapCount < LUMORA_ROW_MAP_SIZE) {
            uint32_t position = 0;
            if (VemListGetItemIndex(devices, item, &position) == VEM_SUCCESS) {
                map[*mapCount].Row = row;
                map[*mapCount].Position = position;
                (*mapCount)++;
            }
        }
        const VEM_FUNCTION* function = device->CurrentFunction;
        char version[LUMORA_VERSION_TEXT_SIZE] = "";
        char hexVersion[LUMORA_VERSION_TEXT_SIZE] = "";
        uint8_t pending = 0;
        uint32_t status32 = GetDeviceTableData(function, version, hexVersion, &pending);
        if (status32 != VEM_SUCCESS) {
            LUMORA_INTERACTIVE_TRACE("GetDeviceTableData error", status32);
            result = status32;
        }
        anyPending |= pending;
        char versionText[2 * LUMORA_VERSION_TEXT_SIZE + 2];
        snprintf(versionText, sizeof(versionText), "%s(%s)", version, hexVersion);
        char description[LUMORA_BRANDING_LENGTH + 1] = "";
        KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
        uint16_t deviceId = 0;
        if (function != nullptr && function->Node != nullptr) {
            uint32_t length = sizeof(description);
            if (KorGetDeviceBrandingString(location, description, &length) != KOR_SUCCESS &&
                length <= sizeof(description)) {
                description[0] = '\0';
            }
            description[LUMORA_BRANDING_LENGTH] = '\0';
            const uint8_t* header = function->Node->PciConfigSpace;
            deviceId = (uint16_t)(header[LUMORA_PCI_DEVICE_ID] | header[LUMORA_PCI_DEVICE_ID + 1] << 8);
        }
        _LumoraPrintRow(row, description, versionText, pending != 0, deviceId, location, status);
    }
    if (anyPending) {
        printf("* - Indicates the FW version that will be loaded after reboot.\n");
    }
    uint32_t status = PrintDevicesRolledBackByFw(devices);
    if (status != VEM_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("PrintDevicesRolledBackByFw error", status);
        result = status;
    }
    printf("\n");
    fflush(stdout);
    return result;
}

uint32_t PrintDevicesRolledBackByFw(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool first = true;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_DEVICE* device = (const VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr || (device->State & VEM_STATE_ROLLBACK_MODE) == 0) {
            continue;
        }
        if (first) {
            printf("\n");
            first = false;
        }
        KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(device->CurrentFunction);
        char branding[LUMORA_BRANDING_LENGTH + 1] = "";
        uint32_t length = sizeof(branding);
        if (KorGetDeviceBrandingString(location, branding, &length) != KOR_SUCCESS && length <= sizeof(branding)) {
            branding[0] = '\0';
        }
        branding[LUMORA_BRANDING_LENGTH] = '\0';
        printf("[%02u:%03u]: %s - rolled back to a previous NVM\n", (unsigned)location.Segment, (unsigned)location.Bus,
               branding);
    }
    return VEM_SUCCESS;
}
