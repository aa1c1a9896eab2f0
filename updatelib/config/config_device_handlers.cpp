// Handlers of the device section: opening and completing a device record, the PCI id lists,
// the ETrack ids, CIVD and option-ROM component versions, and the root CURRENT FAMILY.
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "pim.h"
#include "readers/vem_readers.h"

// Separators of the words of list values.
static const char* const VEM_CONFIG_BLANKS = " \t";
// Multiple VENDOR, DEVICE, SUBVENDOR and SUBDEVICE values are accepted from this version.
constexpr uint32_t VEM_CONFIG_MULTIPLE_IDS_VERSION = VemConfigVersionNumber(1, 15, 0);
// Hexadecimal digits of one PCI id and of one ETrack id.
constexpr size_t VEM_CONFIG_ID_DIGITS = 4;
constexpr size_t VEM_CONFIG_ETRACK_DIGITS = 8;

// The value text the engine hands to a handler ("" when there is none).
static const char* _VemConfigText(char** text) { return text != nullptr && *text != nullptr ? *text : ""; }

// Splits the next blank-separated word off `cursor` into `word`; false when none is left.
// A word longer than the buffer is cut here but keeps its full length in `length`.
static bool _VemConfigNextWord(const char** cursor, char* word, size_t size, size_t* length) {
    const char* start = *cursor + strspn(*cursor, VEM_CONFIG_BLANKS);
    if (*start == '\0') {
        *cursor = start;
        return false;
    }
    size_t full = strcspn(start, VEM_CONFIG_BLANKS);
    size_t copied = full < size - 1 ? full : size - 1;
    memcpy(word, start, copied);
    word[copied] = '\0';
    *length = full;
    *cursor = start + full;
    return true;
}

VEM_STATUS _GetCurrentFamily(char** text, uint32_t, void*) {
    if (!_VemConfigParseByteVersion(_VemConfigText(text), gVemConfigReader.CurrentFamily)) {
        memset(gVemConfigReader.CurrentFamily, 0, sizeof(gVemConfigReader.CurrentFamily));
        _VemConfigLineError("Incorrect format of 'CURRENT FAMILY'.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleOpenDeviceSection(char**, uint32_t, void*) {
    VEM_CONFIG_DEVICE& device = gVemConfigReader.Device;
    _VemConfigFreePhyList(&device.PhyList);
    _VemConfigFreePhyList(&device.IdEepromList);
    memset(&device, 0, sizeof(device));
    device.SlotNumber = VEM_CONFIG_ANY_SLOT;
    device.BusNumber = VEM_CONFIG_ANY_BUS;
    device.DeviceNumber = VEM_CONFIG_ANY_DEVICE;
    device.Revision = VEM_CONFIG_ANY_REVISION;
    memcpy(device.CurrentFamily, gVemConfigReader.CurrentFamily, sizeof(device.CurrentFamily));
    device.Mode = VEM_CONFIG_MODE_DEFAULT;
    VemListInitialize(&device.PhyList);
    VemListInitialize(&device.IdEepromList);
    return VEM_STATUS_SUCCESS;
}

// Appends the blank-separated hexadecimal ids of the value to the list (at most 256; further
// values are ignored). 131 after the keyword's format error.
static VEM_STATUS _VemGet4PartIdElements(char** text, const char* keyword, uint16_t* ids, uint32_t* count) {
    const char* cursor = _VemConfigText(text);
    char word[16];
    size_t length = 0;
    uint32_t words = 0;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    while (_VemConfigNextWord(&cursor, word, sizeof(word), &length)) {
        words++;
        if (words > 1 && _VemConfigFileVersionNumber() < VEM_CONFIG_MULTIPLE_IDS_VERSION) {
            uint32_t major = 0, minor = 0, build = 0;
            _VemGetMarkupFileVersion(&major, &minor, &build);
            VemLogMessage(VEM_LOG_ERROR,
                          "This file version (%d.%d.%d) does not support more than one entry in VENDOR, DEVICE, "
                          "SUBVENDOR and SUBDEVICE keywords.\n",
                          (int)major, (int)minor, (int)build);
            status = VEM_MARKUP_BAD_VALUE;
            break;
        }
        if (length > VEM_CONFIG_ID_DIGITS) {
            VEM_TRACE_FAILURE("String length error", VEM_MARKUP_BAD_VALUE);
            status = VEM_MARKUP_BAD_VALUE;
            break;
        }
        if (!PimIsHexString(word)) {
            VEM_TRACE_FAILURE("PimIsHexString error", VEM_MARKUP_BAD_VALUE);
            status = VEM_MARKUP_BAD_VALUE;
            break;
        }
        int64_t value = 0;
        if (_VemConvertStringToInt64(word, 16, 0, UINT16_MAX, &value) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Out of range value error", VEM_MARKUP_BAD_VALUE);
            status = VEM_MARKUP_BAD_VALUE;
            break;
        }
        if (*count < VEM_CONFIG_MAX_IDS) {
            ids[(*count)++] = (uint16_t)value;
        }
    }
    if (status != VEM_STATUS_SUCCESS) {
        _VemConfigLineError("Incorrect format of '%s'.\n", keyword);
    }
    return status;
}

VEM_STATUS _GetVendorId(char** text, uint32_t, void*) {
    VEM_CONFIG_DEVICE& d = gVemConfigReader.Device;
    return _VemGet4PartIdElements(text, "VENDOR", d.VendorIds, &d.VendorCount);
}

VEM_STATUS _GetDeviceId(char** text, uint32_t, void*) {
    VEM_CONFIG_DEVICE& d = gVemConfigReader.Device;
    return _VemGet4PartIdElements(text, "DEVICE", d.DeviceIds, &d.DeviceCount);
}

VEM_STATUS _GetSubVendorId(char** text, uint32_t, void*) {
    VEM_CONFIG_DEVICE& d = gVemConfigReader.Device;
    return _VemGet4PartIdElements(text, "SUBVENDOR", d.SubVendorIds, &d.SubVendorCount);
}

VEM_STATUS _GetSubDeviceId(char** text, uint32_t, void*) {
    VEM_CONFIG_DEVICE& d = gVemConfigReader.Device;
    return _VemGet4PartIdElements(text, "SUBDEVICE", d.SubDeviceIds, &d.SubDeviceCount);
}

VEM_STATUS _GetReplaces(char** text, uint32_t, void*) {
    VEM_CONFIG_DEVICE& d = gVemConfigReader.Device;
    const char* cursor = _VemConfigText(text);
    char word[16];
    size_t length = 0;
    while (_VemConfigNextWord(&cursor, word, sizeof(word), &length)) {
        if (length != VEM_CONFIG_ETRACK_DIGITS) {
            VEM_TRACE_FAILURE("REPLACES string length error", VEM_CONFIG_BAD_ETRACK);
        } else if (!PimIsHexString(word)) {
            VEM_TRACE_FAILURE("PimIsHexString error", VEM_CONFIG_BAD_ETRACK);
        } else {
            int64_t value = 0;
            if (_VemConvertStringToInt64(word, 16, 0, UINT32_MAX, &value) == VEM_STATUS_SUCCESS) {
                if (d.ETrackIdReplaceCount < VEM_CONFIG_MAX_REPLACES) {
                    d.ETrackIdReplace[d.ETrackIdReplaceCount++] = (uint32_t)value;
                }
                continue;
            }
            VEM_TRACE_FAILURE("PimIsHexString error", VEM_CONFIG_BAD_ETRACK);
        }
        _VemConfigLineError("Incorrect format of 'REPLACES'.\n");
        return VEM_CONFIG_BAD_ETRACK;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetEepid(char** text, uint32_t, void*) {
    if (strlen(_VemConfigText(text)) != VEM_CONFIG_ETRACK_DIGITS) {
        VEM_TRACE_FAILURE("EEPID string length error", VEM_CONFIG_BAD_ETRACK);
        _VemConfigLineError("Incorrect format of 'EEPID'.\n");
        return VEM_CONFIG_BAD_ETRACK;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetCivd(char** text, uint32_t, void*) {
    const char* value = _VemConfigText(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;  // the engine reports the missing value
    }
    uint32_t major = 0, minor = 0, build = 0;
    if (_VemParseVersionString(&value, &major, &minor, &build) != VEM_STATUS_SUCCESS || major > 0xFF ||
        minor > 0xFFFF || build > 0xFF) {
        _VemConfigLineError("Incorrect format of 'CIVD'.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    gVemConfigReader.Device.Civd = major << 24 | minor << 8 | build;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetOromComponentVersion(char** text, uint32_t, void* value) {
    uint8_t* version = (uint8_t*)value;
    if (version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* word = _VemConfigText(text);
    if (word[0] == '\0') {
        memset(version, 0xFF, 4);
        return VEM_STATUS_SUCCESS;
    }
    if (strcmp(word, "NONE") == 0) {
        memset(version, 0, 4);
        return VEM_STATUS_SUCCESS;
    }
    if (!_VemConfigParseByteVersion(word, version)) {
        _VemConfigLineError("Incorrect format of version value.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

// The list of ETrack ids the package replaces ends with the package's own, when it names any.
static void _VemConfigAppendEepid(VEM_CONFIG_DEVICE& device) {
    if (device.ETrackId != 0 && device.ETrackIdReplaceCount >= 1 &&
        device.ETrackIdReplaceCount < VEM_CONFIG_MAX_REPLACES) {
        device.ETrackIdReplace[device.ETrackIdReplaceCount++] = device.ETrackId;
    }
}

VEM_STATUS _HandleCloseSection(char**, uint32_t, void*) {
    VEM_CONFIG_DEVICE& device = gVemConfigReader.Device;
    char* const paths[] = {device.NvmImage, device.EepImage,    device.OromImage, device.NetlistImage,
                           device.RoImage,  device.EepSettings, device.EepromMap};
    for (char* path : paths) {
        if (_VemConfigPrefixPath(path, VEM_CONFIG_PATH_SIZE) != VEM_STATUS_SUCCESS) {
            return VEM_CONFIG_FILE_ERROR;
        }
    }

    VEM_STATUS result = VEM_STATUS_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device.PhyList); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_CONFIG_PHY* phy = (VEM_CONFIG_PHY*)VemListGetItemData(item);
        if (_VemConfigPrefixPath(phy->Image, VEM_CONFIG_PATH_SIZE) != VEM_STATUS_SUCCESS) {
            result = VEM_CONFIG_FILE_ERROR;
        } else if (phy->Image[0] == '\0') {
            _VemConfigLineError("Incorrect definition of PHY IMAGE for DEVICE section.\n");
            result = VEM_CONFIG_FILE_ERROR;
        } else if (phy->ImageGiven == 0) {
            _VemConfigLineError("Incorrect definition of PHY IMAGE (%s) for DEVICE section.\n", phy->Image);
            result = VEM_CONFIG_FILE_ERROR;
        }
        if (_VemConfigPrefixPath(phy->UtilityImage, VEM_CONFIG_PATH_SIZE) != VEM_STATUS_SUCCESS) {
            result = VEM_CONFIG_FILE_ERROR;
        }
        if (device.PhyDowngrade != 0) {
            phy->Downgrade = 1;
        }
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&device.IdEepromList); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_CONFIG_PHY* record = (VEM_CONFIG_PHY*)VemListGetItemData(item);
        if (_VemConfigPrefixPath(record->Image, VEM_CONFIG_PATH_SIZE) != VEM_STATUS_SUCCESS) {
            result = VEM_CONFIG_FILE_ERROR;
        }
    }
    _VemConfigAppendEepid(device);

    VEM_STATUS status = VemListAddItemData(&gVemConfigReader.Working, &device, sizeof(device));
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItemData error", VEM_MARKUP_BAD_VALUE);
        return VEM_MARKUP_BAD_VALUE;
    }
    // The copy owns the section's PHY and ID EEPROM records now.
    VemListInitialize(&device.PhyList);
    VemListInitialize(&device.IdEepromList);
    return result;
}
