// The discovery file of the first OEM flow: an XML document naming, per adapter, the image
// file and the action of each firmware item. It is read with the keyword-table engine into
// the configuration device records the text configuration file fills; the device section's
// record and the id handlers are the configuration reader's own.
#include <cstdio>
#include <cstring>

#include "config/config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "vem_oem.h"

namespace {

constexpr VEM_MARKUP_VERSION V_NONE = VEM_MARKUP_VERSION_NONE;
constexpr VEM_MARKUP_VERSION V_OPEN = VEM_MARKUP_VERSION_OPEN;

constexpr uint32_t VEM_DISCOVERY_SCRATCH_SIZE = 1024;

struct VEM_DISCOVERY_READER_STATE {
    VEM_DISCOVERY_FW_ITEM Item;                // the fw_item being read
    char Scratch[VEM_DISCOVERY_SCRATCH_SIZE];  // root texts nobody keeps
    bool RootClosed;                           // </zq_rom_discovery> was read
};

VEM_DISCOVERY_READER_STATE gDiscovery;

constexpr VEM_CONFIG_DEVICE* D = &gVemConfigReader.Device;
constexpr VEM_DISCOVERY_FW_ITEM* F = &gDiscovery.Item;

}  // namespace

// ---- Row handlers ------------------------------------------------------------------------

static const char* _VemDiscoveryText(char** text) { return text != nullptr && *text != nullptr ? *text : ""; }

static VEM_STATUS _CheckDiscoveryVersion(char** text, uint32_t, void*) {
    int parts[4] = {0, 0, 0, 0};
    sscanf(_VemDiscoveryText(text), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    if (parts[0] == 2 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0) {
        return VEM_STATUS_SUCCESS;
    }
    VemDebugTrace("Error: Invalid XML root element version: %d.%d.%d.%d\n", parts[0], parts[1], parts[2], parts[3]);
    VemLogMessage(VEM_LOG_ERROR, "Invalid XML root element version: %d.%d.%d.%d\n", parts[0], parts[1], parts[2],
                  parts[3]);
    return VEM_RESULTANT_FILE_ERROR;
}

static VEM_STATUS _HandleCloseRoot(char**, uint32_t, void*) {
    gDiscovery.RootClosed = true;
    return VEM_STATUS_SUCCESS;
}

// Two device elements naming the same PCI function would update one adapter twice.
static bool _VemDiscoveryIsDuplicate(const VEM_CONFIG_DEVICE& device) {
    for (VEM_LIST_ITEM* item = VemListGetHead(&gVemConfigReader.Working); item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_CONFIG_DEVICE* other = (const VEM_CONFIG_DEVICE*)VemListGetItemData(item);
        if (other != nullptr && other->Segment == device.Segment && other->BusNumber == device.BusNumber &&
            other->DeviceNumber == device.DeviceNumber && other->FunctionNumber == device.FunctionNumber) {
            return true;
        }
    }
    return false;
}

static VEM_STATUS _HandleCloseDiscoveryDevice(char**, uint32_t, void*) {
    VEM_CONFIG_DEVICE& device = gVemConfigReader.Device;
    if (_VemDiscoveryIsDuplicate(device)) {
        VemLogMessage(VEM_LOG_ERROR, "Device %04X:%02X:%02X.%X is listed twice in the discovery file.\n",
                      device.Segment, device.BusNumber, device.DeviceNumber, device.FunctionNumber);
        return VEM_RESULTANT_FILE_ERROR;
    }
    if (VemListAddItemData(&gVemConfigReader.Working, &device, sizeof(device)) != VEM_STATUS_SUCCESS) {
        VemDebugTrace("Can't add item to list.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    // The copy owns the PHY list now; the record under construction starts afresh.
    VemListInitialize(&device.PhyList);
    VemListInitialize(&device.IdEepromList);
    return VEM_STATUS_SUCCESS;
}

static VEM_STATUS _HandleOpenFlashSection(char**, uint32_t, void*) {
    memset(&gDiscovery.Item, 0, sizeof(gDiscovery.Item));
    return VEM_STATUS_SUCCESS;
}

static VEM_STATUS _ParseMacAddress(char** text, uint32_t, void* value) {
    if (text == nullptr || *text == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    unsigned bytes[6] = {};
    unsigned extra = 0;
    int converted = sscanf(*text, "%02X%02X%02X%02X%02X%02X%X", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                           &bytes[5], &extra);
    // Six conversions also take eleven digits (the last byte of one digit): two a byte.
    const bool twelveDigits = strlen(*text) == 2 * VEM_MAC_ADDRESS_SIZE &&
                              strspn(*text, "0123456789abcdefABCDEF") == 2 * VEM_MAC_ADDRESS_SIZE;
    if (converted != 6 || !twelveDigits) {
        VemLogMessage(VEM_LOG_ERROR, "Mac Address value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    uint8_t* mac = (uint8_t*)value;
    for (int i = 0; i < 6; i++) {
        mac[i] = (uint8_t)bytes[i];
    }
    VemDebugTrace("MacAddress: %02X%02X%02X%02X%02X%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return VEM_STATUS_SUCCESS;
}

static VEM_STATUS _ParseActionValue(char** text, uint32_t, void*) {
    const char* value = _VemDiscoveryText(text);
    if (strcmp(value, "skip") == 0) {
        gDiscovery.Item.Action = VEM_DISCOVERY_ACTION_SKIP;
        return VEM_STATUS_SUCCESS;
    }
    for (const char* update : {"upgrade", "downgrade", "rewrite", "recovery"}) {
        if (strcmp(value, update) == 0) {
            gDiscovery.Item.Action = VEM_DISCOVERY_ACTION_UPDATE;
            return VEM_STATUS_SUCCESS;
        }
    }
    VemLogMessage(VEM_LOG_ERROR, "Invalid 'action' value.\n");
    gDiscovery.Item.Action = VEM_DISCOVERY_ACTION_NONE;
    return VEM_MARKUP_VERSION_MISMATCH;
}

// True when the name could reach a file outside the archive folder: an absolute path or a
// ".." component.
static bool _VemDiscoveryLeavesArchive(const char* name) {
    if (name[0] == '/') {
        return true;
    }
    for (const char* at = name; (at = strstr(at, "..")) != nullptr; at += 2) {
        bool starts = at == name || at[-1] == '/';
        bool ends = at[2] == '\0' || at[2] == '/';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

// Copies the item's image name into the target with the archive path in front, after the
// checks an image path of the configuration file gets. 0 or 4 after an error naming the cause.
static VEM_STATUS _VemDiscoveryTakePath(char* target, uint32_t size) {
    const char* name = gDiscovery.Item.FirmwarePath;
    if (name[0] == '\0') {
        target[0] = '\0';
        return VEM_STATUS_SUCCESS;
    }
    if (_VemDiscoveryLeavesArchive(name)) {
        VemLogMessage(VEM_LOG_ERROR, "Image path '%s' leaves the archive folder.\n", name);
        return VEM_RESULTANT_FILE_ERROR;
    }
    gVemConfigReader.ImageFilesFound = false;
    if (_VemConfigCheckImagePath(name, true) != VEM_STATUS_SUCCESS) {
        return VEM_RESULTANT_FILE_ERROR;
    }
    KorStringCopySafe(target, size, name, size - 1);
    return _VemAddArchivePathToFileName(target, size) == VEM_STATUS_SUCCESS ? VEM_STATUS_SUCCESS
                                                                            : VEM_RESULTANT_FILE_ERROR;
}

// The third part of an "a.b.c" hexadecimal version, when there is one.
static void _VemDiscoveryETrack(const char* text, uint32_t* target) {
    unsigned parts[3] = {};
    if (sscanf(text, "%X.%X.%X", &parts[0], &parts[1], &parts[2]) == 3) {
        *target = parts[2];
    }
}

static VEM_STATUS _HandleCloseFlashSection(char**, uint32_t, void*) {
    VEM_CONFIG_DEVICE& device = gVemConfigReader.Device;
    const VEM_DISCOVERY_FW_ITEM& item = gDiscovery.Item;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (strcmp(item.Type, "ROM") == 0) {
        status = _VemDiscoveryTakePath(device.OromImage, sizeof(device.OromImage));
        int a = 0, b = 0, c = 0;
        if (sscanf(item.Version, "%d.%d.%d", &a, &b, &c) == 3) {
            device.Civd = (uint32_t)a << 24 | (uint32_t)b << 8 | (uint32_t)c;
        }
        if (sscanf(item.ActiveVersion, "%d.%d.%d", &a, &b, &c) == 3) {
            device.DeviceCivd = (uint32_t)a << 24 | (uint32_t)b << 8 | (uint32_t)c;
        }
        device.OromAction = item.Action;
    } else if (strcmp(item.Type, "EPROM") == 0) {
        status = _VemDiscoveryTakePath(device.EepImage, sizeof(device.EepImage));
        _VemDiscoveryETrack(item.Version, &device.ETrackId);
        device.EepAction = item.Action;
    } else if (strcmp(item.Type, "NVM") == 0 || strcmp(item.Type, "SingleNVMVer") == 0) {
        status = _VemDiscoveryTakePath(device.NvmImage, sizeof(device.NvmImage));
        if (strcmp(item.Type, "NVM") == 0) {
            _VemDiscoveryETrack(item.Version, &device.ETrackId);
        }
        device.NvmAction = item.Action;
    } else if (strcmp(item.Type, "PHY") == 0) {
        VEM_CONFIG_PHY phy;
        memset(&phy, 0, sizeof(phy));
        phy.Id = VEM_CONFIG_ANY_PHY_ID;
        phy.Family = VEM_CONFIG_ANY_PHY_FAMILY;
        status = _VemDiscoveryTakePath(phy.Image, sizeof(phy.Image));
        phy.ImageGiven = phy.Image[0] != '\0' ? 1 : 0;
        if (status == VEM_STATUS_SUCCESS &&
            VemListAddItemData(&device.PhyList, &phy, sizeof(phy)) != VEM_STATUS_SUCCESS) {
            VemDebugTrace("Can't add item to list.\n");
            status = VEM_MARKUP_BAD_VALUE;
        }
        device.PhyAction = item.Action;
    } else {
        VemDebugTrace("Invalid Firmware Item type\n");
        VemLogMessage(VEM_LOG_ERROR, "Invalid firmware item type '%s'.\n", item.Type);
        return VEM_RESULTANT_FILE_ERROR;
    }
    return status;
}

// ---- Keyword tables ------------------------------------------------------------------------

namespace {

constexpr VEM_MARKUP_ENTRY Row(const char* word, uint32_t type, void* value, uint32_t size, VEM_MARKUP_HANDLER handler,
                               bool required = true) {
    return VEM_MARKUP_ENTRY{VEM_MARKUP_KEYWORD,
                            word,
                            V_NONE,
                            required ? V_OPEN : V_NONE,
                            V_NONE,
                            V_OPEN,
                            type,
                            value,
                            size,
                            (uint8_t)(type == VEM_VALUE_SECTION_END || type == VEM_VALUE_SECTION_BEGIN ? 0 : 1),
                            nullptr,
                            handler,
                            nullptr,
                            0,
                            0};
}

constexpr VEM_MARKUP_ENTRY End() {
    return VEM_MARKUP_ENTRY{VEM_MARKUP_END, nullptr, V_NONE,  V_NONE, V_NONE, V_NONE, VEM_VALUE_END, nullptr, 0, 0,
                            nullptr,        nullptr, nullptr, 0,      0};
}

constexpr uint32_t TEXT = VEM_VALUE_STRING;
constexpr uint32_t HEX32 = VEM_VALUE_HEX32;
constexpr uint32_t IGNORED = VEM_VALUE_IGNORE;
constexpr uint32_t HANDLER = VEM_VALUE_HANDLER;
constexpr uint32_t BEGIN = VEM_VALUE_SECTION_BEGIN;
constexpr uint32_t END = VEM_VALUE_SECTION_END;
constexpr uint32_t NAME = VEM_CONFIG_NAME_SIZE;
constexpr uint32_t PATH = VEM_DISCOVERY_PATH_SIZE;
constexpr uint32_t SHORT = VEM_DISCOVERY_TYPE_SIZE;

VEM_MARKUP_ENTRY gDiscoveryFwItemMarkups[] = {
    Row("<type", TEXT, F->Type, SHORT, nullptr),
    Row("<firmware_id", TEXT, F->FirmwarePath, PATH, nullptr),
    Row("<firmware_file", TEXT, F->FirmwarePath, PATH, nullptr),
    Row("<version", TEXT, F->Version, SHORT, nullptr),
    Row("<active_version", TEXT, F->ActiveVersion, SHORT, nullptr),
    Row("<action", HANDLER, nullptr, 0, _ParseActionValue),
    Row("<duration", IGNORED, nullptr, 0, nullptr),
    Row("<takes_effect", IGNORED, nullptr, 0, nullptr),
    Row("<message", TEXT, F->Message, SHORT, nullptr),
    Row("<shared", IGNORED, nullptr, 0, nullptr),
    Row("</fw_item>", END, nullptr, 0, _HandleCloseFlashSection, false),
    End(),
};

VEM_MARKUP_ENTRY gDiscoveryDeviceMarkups[] = {
    Row("<device_id", TEXT, D->ConnectionName, NAME, nullptr),
    Row("<venid", HANDLER, nullptr, 0, _GetVendorId),
    Row("<devid", HANDLER, nullptr, 0, _GetDeviceId),
    Row("<subvenid", HANDLER, nullptr, 0, _GetSubVendorId),
    Row("<subdevid", HANDLER, nullptr, 0, _GetSubDeviceId),
    Row("<macaddress", HANDLER, D->MacAddress, 0, _ParseMacAddress),
    Row("<product_id", TEXT, D->DeviceName, NAME, nullptr),
    Row("<segment", HEX32, &D->Segment, 0, nullptr),
    Row("<busnumber", HEX32, &D->BusNumber, 0, nullptr),
    Row("<devicenumber", HEX32, &D->DeviceNumber, 0, nullptr),
    Row("<funcnumber", HEX32, &D->FunctionNumber, 0, nullptr),
    Row("<slotnumber", HEX32, &D->SlotNumber, 0, nullptr),
    Row("<nictype", IGNORED, nullptr, 0, nullptr),
    Row("<fw_item>", BEGIN, gDiscoveryFwItemMarkups, 0, _HandleOpenFlashSection),
    Row("</device>", END, nullptr, 0, _HandleCloseDiscoveryDevice, false),
    End(),
};

VEM_MARKUP_ENTRY gDiscoveryDevicesMarkups[] = {
    Row("<device>", BEGIN, gDiscoveryDeviceMarkups, 0, _HandleOpenDeviceSection),
    Row("</devices>", END, nullptr, 0, nullptr, false),
    End(),
};

VEM_MARKUP_ENTRY gDiscoveryMarkups[] = {
    Row("<?xml", TEXT, gDiscovery.Scratch, VEM_DISCOVERY_SCRATCH_SIZE, nullptr),
    Row("<zq_rom_discovery", HANDLER, nullptr, 0, _CheckDiscoveryVersion),
    Row("<type", TEXT, gDiscovery.Scratch, VEM_DISCOVERY_SCRATCH_SIZE, nullptr),
    Row("<alt_name", TEXT, gDiscovery.Scratch, VEM_DISCOVERY_SCRATCH_SIZE, nullptr),
    Row("<version", IGNORED, nullptr, 0, nullptr),
    Row("<takes_effect", IGNORED, nullptr, 0, nullptr),
    Row("<devices>", BEGIN, gDiscoveryDevicesMarkups, 0, nullptr),
    Row("</zq_rom_discovery>", END, nullptr, 0, _HandleCloseRoot, false),
    End(),
};

}  // namespace

VEM_STATUS _VemReadConfigFileCustom1(const char* path, VEM_LIST* list) {
    if (path == nullptr || list == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemResetKeywordTable(gDiscoveryMarkups);
    _VemConfigResetReaderRecords();
    VemFreeConfigDeviceList(&gVemConfigReader.Working);
    VemListInitialize(&gVemConfigReader.Working);
    memset(gVemConfigReader.CurrentFamily, 0, sizeof(gVemConfigReader.CurrentFamily));
    memset(&gDiscovery, 0, sizeof(gDiscovery));
    _VemSetMarkupFileVersion(0, 0, 0);

    FILE* file = _VemOpenInputFile(path, "r", nullptr);
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open XML file '%s'.\n", path);
        return VEM_RESULTANT_FILE_ERROR;
    }
    VEM_STATUS status = _VemParseMarkupFile(file, gDiscoveryMarkups, VEM_PARSE_XML);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemParseMarkupFile error", status);
        status = VEM_RESULTANT_FILE_ERROR;
    } else if (!gDiscovery.RootClosed) {
        // A file cut short would otherwise lose its last devices without a word.
        VemLogMessage(VEM_LOG_ERROR, "Keyword '%s' is required.\n", "</zq_rom_discovery>");
        status = VEM_RESULTANT_FILE_ERROR;
    }
    if (KorCloseFile(file) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close XML file.\n");
        status = VEM_RESULTANT_FILE_ERROR;
    }
    // Records reach the caller only after the whole file parsed and closed.
    if (status == VEM_STATUS_SUCCESS) {
        _VemTraceConfigDeviceList(&gVemConfigReader.Working);
        if (VemListAppendList(list, &gVemConfigReader.Working) != VEM_STATUS_SUCCESS) {
            status = VEM_RESULTANT_FILE_ERROR;
        }
    }
    VemFreeConfigDeviceList(&gVemConfigReader.Working);
    _VemConfigResetReaderRecords();
    return status;
}
