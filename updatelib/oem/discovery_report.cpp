// The discovery report of the first OEM flow: the adapters in the discovery file's grammar,
// with the action the tool would take for each firmware item.
#include <cstdio>
#include <cstring>

#include "images/vem_images.h"
#include "families/vem_family_update_facts.h"
#include "inventory/inventory_internal.h"
#include "inventory/xml_report.h"
#include "kor_adapter.h"
#include "kor_names.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "log/vem_log.h"
#include "platform/vem_platform.h"
#include "oem_internal.h"
#include "vem_oem.h"

namespace {

// Size of the long text buffers in this report, and also the largest *size that _VemGetNicType
// accepts; a caller that passes more gets VEM_STATUS_BAD_PARAMETER.
constexpr uint32_t VEM_DISCOVERY_NAME_SIZE = 1024;
// This value and the next are compared with the Type from KorGetEepromInfo. Together they decide
// whether a device gets an EPROM item, an NVM item or both.
constexpr uint32_t VEM_DISCOVERY_EEPROM_SHADOW_RAM = 2;
// Also stands in when the adapter has no handle or no EEPROM information, so such a device can
// still be listed with its NVM image.
constexpr uint32_t VEM_DISCOVERY_EEPROM_NONE = 3;
constexpr const char* VEM_DISCOVERY_TAKES_EFFECT = "deferred";
// Goes into the message element of items written without a kind, which is how
// _VemDiscoveryFailedDevices marks an adapter that did not initialise.
constexpr const char* VEM_DISCOVERY_INIT_FAILED_MESSAGE =
    "Adapter initialization failed. Attempt to update the firmware will fail, so update operation will be skipped.";

}  // namespace

// One leaf line: indentation, <name value="text"/> with the text escaped.
static void _VemDiscoveryLeaf(FILE* file, const char* indent, const char* name, const char* value) {
    // Only the value is escaped. The indentation and the element name go out as they are, so
    // callers have to pass names that are already valid XML.
    fprintf(file, "%s<%s value=\"", indent, name);
    _VemWriteXmlText(file, value);
    fputs("\"/>\n", file);
}

// Builds the nictype text from the module id found for the current function's PCI location. *size
// is the buffer's capacity on entry and the text length on return. An unknown adapter is not an
// error: the placeholder "#" or "##" takes the place of the family name and the call still
// succeeds.
VEM_STATUS _VemGetNicType(VEM_DEVICE* device, char* buffer, uint32_t* size) {
    if (device == nullptr || buffer == nullptr || size == nullptr || *size == 0 || *size > VEM_DISCOVERY_NAME_SIZE ||
        device->CurrentFunction == nullptr || device->CurrentFunction->Node == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_FUNCTION* function = device->CurrentFunction;
    KOR_MODULE_ID id = 0;
    const char* name = "#";
    // The two placeholders tell the cases apart: "OSTRA_##_NIC" means no module matched the
    // location, "OSTRA_#_NIC" means a module was found but its family has no NicTypeName.
    if (!_KorFindModuleForLocation(function->Node->Location, &id)) {
        VemLogMessage(VEM_LOG_ERROR, "Error getting AdapterModule value for %04X.%04X.%04X.%04X.\n",
                      _VemOemPciWord(function, offsetof(PCI_DEVICE, VendorId)),
                      _VemOemPciWord(function, offsetof(PCI_DEVICE, DeviceId)),
                      _VemOemPciWord(function, offsetof(PCI_DEVICE, SubsystemVendorId)),
                      _VemOemPciWord(function, offsetof(PCI_DEVICE, SubsystemId)));
        name = "##";
    } else {
        const VEM_FAMILY_UPDATE_FACTS* family = VemGetFamilyUpdateFacts(id);
        if (family != nullptr && family->NicTypeName != nullptr) {
            name = family->NicTypeName;
        }
    }
    // The length stored in *size is what snprintf returns, without the terminating null:
    // "OSTRA_##_NIC" gives 12.
    int length = snprintf(buffer, *size, "OSTRA_%s_NIC", name);
    *size = (uint32_t)length;
    return VEM_STATUS_SUCCESS;
}

// -1, 0 or 1 as the image version is older, equal or newer than the device's.
template <typename T>
static int _VemDiscoveryCompare(T image, T device) {
    // Compares instead of subtracting, because the difference of two unsigned versions would wrap:
    // image 1 against device 2 has to give -1, not a large positive number.
    return image > device ? 1 : (image < device ? -1 : 0);
}

// Derives the action from two inputs: the module's state and the order of image version against
// device version. The text starts as "skip" and is replaced only when a rule matches. reason may
// be null; it is written only when the versions and state fit none of the rules, and is left
// untouched otherwise.
VEM_STATUS _VemGetFwItemActionCustom1(VEM_DEVICE* device, const char* kind, char* buffer, uint32_t size, char* reason,
                                      uint32_t reasonSize) {
    if (device == nullptr || kind == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (buffer == nullptr || size == 0) {
        return VEM_RESULTANT_FILE_ERROR;
    }
    const char* action = "skip";
    // Recovery mode overrides everything else: versions are not compared, and kind is not even
    // checked against the known names.
    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        action = "recovery";
    } else {
        uint32_t state = 0;
        int order = 0;
        // EPROM and NVM take their state from different modules but share the ETrack ids of
        // EepromModule, so both kinds compare the same pair of versions.
        if (strcmp(kind, "EPROM") == 0 || strcmp(kind, "NVM") == 0) {
            state =
                (strcmp(kind, "EPROM") == 0 ? device->EepromModule.ModuleState : device->NvmModule.ModuleState).State;
            order = _VemDiscoveryCompare(device->EepromModule.ImageETrackId, device->EepromModule.ETrackId);
        } else if (strcmp(kind, "ROM") == 0) {
            state = device->OromModule.ModuleState.State;
            order = _VemDiscoveryCompare(device->OromModule.ImageCivd, device->OromModule.Civd);
        } else if (strcmp(kind, "PHY") == 0) {
            // The PHY belongs to the current function, not to the device. Without a current
            // function or a PHY, state and order both stay 0.
            const VEM_PHY* phy = device->CurrentFunction != nullptr ? device->CurrentFunction->Phy : nullptr;
            if (phy != nullptr) {
                state = phy->ModuleState.State;
                // The parts are compared from the most significant down, and the first difference
                // settles the order. Image 1.2.9.0.0 against device 1.3.0.0.0 stops at the second
                // part with -1, so the 9 is not looked at.
                for (uint32_t i = 0; i < 5 && order == 0; i++) {
                    order = _VemDiscoveryCompare(phy->Version.Parts[i], phy->DeviceVersion.Parts[i]);
                }
            }
        } else {
            return VEM_RESULTANT_FILE_ERROR;
        }
        // An update-required module with image ETrack id 0x80001235 and device id 0x80001234 has
        // order 1 and becomes "upgrade"; with the two swapped it becomes "downgrade".
        if (state == VEM_MODULE_UPDATE_REQUIRED && order > 0) {
            action = "upgrade";
        } else if (state == VEM_MODULE_UPDATE_REQUIRED && order < 0) {
            // Equal versions count as "rewrite" even for a module marked as skipped, whereas a
            // skipped module whose versions differ keeps "skip" and gets the reason text.
            action = "downgrade";
        } else if ((state == VEM_MODULE_UPDATE_REQUIRED || state == VEM_MODULE_SKIPPED) && order == 0) {
            action = "rewrite";
        } else if (reason != nullptr && reasonSize != 0) {
            KorStringCopySafe(reason, reasonSize, "Invalid image version(s)", reasonSize - 1);
        }
    }
    KorStringCopySafe(buffer, size, action, size - 1);
    return VEM_STATUS_SUCCESS;
}

// Reduces each matching device to one port for the report. The first function that fits the mask
// stays and the later ones lose VEM_STATE_SELECTED. This changes the caller's device list for
// good, so anything that later walks the selected functions sees the reduced set.
VEM_STATUS VemPrintDiscoverySkippingMessage(VEM_LIST* devices, uint32_t mask) {
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, mask, &device) != VEM_STATUS_SUCCESS) {
            return VEM_INVENTORY_ERROR;
        }
        // A null device together with a success status means the item does not fit the mask, so it
        // is passed over, not treated as an error. Functions are handled in the same way below.
        if (device == nullptr) {
            continue;
        }
        bool kept = false;
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* function = nullptr;
            if (VemGetFunctionStruct(f, mask, &function) != VEM_STATUS_SUCCESS) {
                return VEM_INVENTORY_ERROR;
            }
            if (function == nullptr) {
                continue;
            }
            // On a device with four selected ports the first sets kept, and the other three are
            // logged and deselected.
            if (!kept) {
                kept = true;
                continue;
            }
            const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
            VemLogMessage(VEM_LOG_INFO, "Port: [%02d:%02d:%02d:%02d] won't be used for discovery.\n",
                          (int)location.Segment, (int)location.Bus, (int)KorLocationDevice(location),
                          (int)KorLocationFunction(location));
            // The bit cleared is VEM_STATE_SELECTED whatever mask was passed in; _VemDiscoveryBody
            // passes that same bit as the mask.
            function->State &= ~VEM_STATE_SELECTED;
        }
    }
    return VEM_STATUS_SUCCESS;
}

// The identity lines of the device's current function; `initialised` false writes the failed
// form (no interface name, no MAC address).
static void _VemLogInventoryXmlDeviceCustom1(VEM_DEVICE* device, FILE* file, bool initialised) {
    // Neither the current function nor its node is checked here. Both callers make sure they are
    // set, and _VemDiscoveryFailedDevices puts the failed function in place before it calls.
    VEM_FUNCTION* function = device->CurrentFunction;
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    const uint16_t vendor = _VemOemPciWord(function, offsetof(PCI_DEVICE, VendorId));
    const uint16_t deviceId = _VemOemPciWord(function, offsetof(PCI_DEVICE, DeviceId));
    const uint16_t subVendor = _VemOemPciWord(function, offsetof(PCI_DEVICE, SubsystemVendorId));
    const uint16_t subDevice = _VemOemPciWord(function, offsetof(PCI_DEVICE, SubsystemId));
    const char* in = "\t\t\t";

    char branding[VEM_INVENTORY_BRANDING_LENGTH + 1];
    uint32_t status = _VemInventoryReadBranding(function, branding);
    // A branding error is logged but does not stop the element, since the PCI ids and the location
    // can still be written.
    if (status != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Error getting branding string for S%02X:B%02X:D%02X:F%02X - error 0x%08X.\n",
                      location.Segment, location.Bus, KorLocationDevice(location), KorLocationFunction(location),
                      status);
    }
    _VemDiscoveryLeaf(file, in, "product_id", branding);
    fprintf(file, "%s<venid value=\"%04X\"/>\n", in, vendor);
    fprintf(file, "%s<devid value=\"%04X\"/>\n", in, deviceId);
    fprintf(file, "%s<subvenid value=\"%04X\"/>\n", in, subVendor);
    fprintf(file, "%s<subdevid value=\"%04X\"/>\n", in, subDevice);
    fprintf(file, "%s<segment value=\"%04X\"/>\n", in, location.Segment);
    fprintf(file, "%s<busnumber value=\"%02X\"/>\n", in, location.Bus);
    fprintf(file, "%s<devicenumber value=\"%02X\"/>\n", in, KorLocationDevice(location));
    fprintf(file, "%s<funcnumber value=\"%02X\"/>\n", in, KorLocationFunction(location));

    // Both texts start empty, so the failed form still writes device_id and macaddress, with empty
    // values.
    char name[VEM_DISCOVERY_NAME_SIZE] = "";
    char mac[2 * VEM_MAC_ADDRESS_SIZE + 1] = "";
    if (initialised) {
        uint32_t length = sizeof(name);
        // An interface without a usable connection name is identified by its four PCI ids instead,
        // for example "1234.5678.1234.0001".
        if (KorGetAdapterConnectionName(&location, name, &length) != KOR_SUCCESS || name[0] == '\0') {
            snprintf(name, sizeof(name), "%04X.%04X.%04X.%04X", vendor, deviceId, subVendor, subDevice);
        }
        // Six bytes become twelve hexadecimal digits without separators, which together with the
        // terminating null fill the buffer exactly.
        const uint8_t* m = function->LanMac;
        snprintf(mac, sizeof(mac), "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    _VemDiscoveryLeaf(file, in, "device_id", name);
    _VemDiscoveryLeaf(file, in, "macaddress", mac);
    // No slot is looked up: every device gets the constant text FFFFFFFF.
    fprintf(file, "%s<slotnumber value=\"%X\"/>\n", in, 0xFFFFFFFFu);
    char nicType[VEM_DISCOVERY_NAME_SIZE] = "";
    uint32_t size = sizeof(nicType);
    // On failure the text is emptied, so the element is written with an empty value instead of
    // being left out.
    if (_VemGetNicType(device, nicType, &size) != VEM_STATUS_SUCCESS) {
        VemDebugTrace("_VemGetNicType error\n");
        nicType[0] = '\0';
    }
    _VemDiscoveryLeaf(file, in, "nictype", nicType);
}

// One fw_item element.
static void _VemDiscoveryItem(FILE* file, VEM_DEVICE* device, const char* type, const char* kind, const char* path,
                              const char* version, const char* activeVersion, const char* duration) {
    const char* in = "\t\t\t\t";
    fputs("\t\t\t<fw_item>\n", file);
    _VemDiscoveryLeaf(file, in, "type", type);
    _VemDiscoveryLeaf(file, in, "firmware_id", path);
    // Only the part after the last slash is the file name: "a/b/c.bin" gives "c.bin". A path
    // without a slash is used whole, and the empty path of a failed device stays empty.
    const char* slash = strrchr(path, '/');
    _VemDiscoveryLeaf(file, in, "firmware_file", slash != nullptr ? slash + 1 : path);
    _VemDiscoveryLeaf(file, in, "version", version);
    _VemDiscoveryLeaf(file, in, "active_version", activeVersion);
    char action[32] = "";
    // A null kind marks a device that failed to initialise: no action is worked out and the
    // message element carries the explanation. For the others the status is not looked at, because
    // action simply stays empty when the call fails.
    if (kind != nullptr) {
        _VemGetFwItemActionCustom1(device, kind, action, sizeof(action), nullptr, 0);
    }
    _VemDiscoveryLeaf(file, in, "action", action);
    _VemDiscoveryLeaf(file, in, "duration", duration);
    // The discovery file asks it of every item: without it the report would not read back.
    _VemDiscoveryLeaf(file, in, "takes_effect", VEM_DISCOVERY_TAKES_EFFECT);
    _VemDiscoveryLeaf(file, in, "message", kind != nullptr ? "" : VEM_DISCOVERY_INIT_FAILED_MESSAGE);
    _VemDiscoveryLeaf(file, in, "shared", "no");
    fputs("\t\t\t</fw_item>\n", file);
}

// The NVM item: "SingleNVMVer" with the single NVM versions in their product form when the
// image carries one, else "NVM" with the ETrack ids.
static void _VemLogInventoryXmlNvmCustom1(VEM_DEVICE* device, FILE* file) {
    uint32_t deviceVersion = 0;
    uint32_t imageVersion = 0;
    const VEM_STATUS status = _VemReadProductVersion(device, &deviceVersion, &imageVersion);
    // Both versions are reset because one of them may have been filled in before the failure. An
    // image version of 0 then leads to the ETrack form below.
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadProductVersion error", status);
        deviceVersion = 0;
        imageVersion = 0;
    }
    char version[64], active[64];
    const VEM_EEPROM_MODULE& e = device->EepromModule;
    const char* type = "NVM";
    // The image version alone chooses the form for both texts, so the two stay comparable. An
    // image version of 0x20050013 is written as "20.5.13"; a device version that could not be read
    // stays 0 and appears as "0.0.0".
    if (imageVersion != 0) {
        type = "SingleNVMVer";
        uint32_t major = 0, minor = 0, build = 0;
        _VemSingleNvmVersionParts(imageVersion, &major, &minor, &build);
        snprintf(version, sizeof(version), "%u.%u.%u", major, minor, build);
        _VemSingleNvmVersionParts(deviceVersion, &major, &minor, &build);
        snprintf(active, sizeof(active), "%u.%u.%u", major, minor, build);
    } else {
        // The ETrack id is printed here without leading zeros, unlike in the EPROM item, which
        // pads it to eight digits.
        snprintf(version, sizeof(version), "0.0.%X", e.ImageETrackId);
        snprintf(active, sizeof(active), "0.0.%X", e.ETrackId);
    }
    // The kind stays "NVM" even when the type is "SingleNVMVer", because
    // _VemGetFwItemActionCustom1 knows only the kind names. The action therefore comes from the
    // ETrack ids, whichever versions are shown.
    _VemDiscoveryItem(file, device, type, "NVM", device->NvmModule.ImagePath, version, active, "120");
}

// Writes the identity lines and then up to four items. An item appears only when its module has an
// image path, that is, when there is an image to offer. The current function and its node have to
// be set, which _VemDiscoveryBody checks.
static void _VemDiscoveryInitialisedDevice(FILE* file, VEM_DEVICE* device) {
    fprintf(file, "\t\t%s\n", "<device>");
    _VemLogInventoryXmlDeviceCustom1(device, file, true);
    KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(device->CurrentFunction->Node);
    const KOR_EEPROM_INFO* eeprom = handle != nullptr ? KorGetEepromInfo(handle) : nullptr;
    const uint32_t eepromType = eeprom != nullptr ? eeprom->Type : VEM_DISCOVERY_EEPROM_NONE;
    // The two buffers are reused by the items below. That works because _VemDiscoveryItem writes
    // them to the file before the next snprintf overwrites them.
    char version[64], active[64];
    const VEM_EEPROM_MODULE& e = device->EepromModule;
    // An EEPROM type of shadow RAM rules this item out and allows the NVM item. With type 3 both
    // conditions can hold, so a device that has both image paths gets both items.
    if (e.ImagePath[0] != '\0' && eepromType != VEM_DISCOVERY_EEPROM_SHADOW_RAM) {
        snprintf(version, sizeof(version), "0.0.%08X", e.ImageETrackId);
        snprintf(active, sizeof(active), "0.0.%08X", e.ETrackId);
        _VemDiscoveryItem(file, device, "EPROM", "EPROM", e.ImagePath, version, active, "30");
    }
    // A function driven through devlink gets the NVM item whatever the EEPROM type is.
    if (device->NvmModule.ImagePath[0] != '\0' &&
        (device->CurrentFunction->UsesDevlink != 0 || eepromType == VEM_DISCOVERY_EEPROM_SHADOW_RAM ||
         eepromType == VEM_DISCOVERY_EEPROM_NONE)) {
        _VemLogInventoryXmlNvmCustom1(device, file);
    }
    const VEM_OROM_MODULE& o = device->OromModule;
    if (o.ImagePath[0] != '\0') {
        // The top byte, the middle 16 bits and the low byte are three separate numbers: 0x01102205
        // is written as "1.4130.5". The shift binds tighter than the mask, so no parentheses are
        // needed.
        snprintf(version, sizeof(version), "%u.%u.%u", o.ImageCivd >> 24, o.ImageCivd >> 8 & 0xFFFF,
                 o.ImageCivd & 0xFF);
        snprintf(active, sizeof(active), "%u.%u.%u", o.Civd >> 24, o.Civd >> 8 & 0xFFFF, o.Civd & 0xFF);
        _VemDiscoveryItem(file, device, "ROM", "ROM", o.ImagePath, version, active, "60");
    }
    const VEM_PHY* phy = device->CurrentFunction->Phy;
    // The five parts are joined in pairs with two digits each: parts 1, 2, 3, 4, 5 become
    // "1.0203.0405".
    if (phy != nullptr && phy->ImagePath[0] != '\0') {
        const uint32_t* v = phy->Version.Parts;
        const uint32_t* d = phy->DeviceVersion.Parts;
        snprintf(version, sizeof(version), "%u.%02u%02u.%02u%02u", v[0], v[1], v[2], v[3], v[4]);
        snprintf(active, sizeof(active), "%u.%02u%02u.%02u%02u", d[0], d[1], d[2], d[3], d[4]);
        _VemDiscoveryItem(file, device, "PHY", "PHY", phy->ImagePath, version, active, "240");
    }
    fprintf(file, "\t\t%s\n", "</device>");
}

// The devices that failed to initialise: one element from the first failed function that a
// configuration record matched.
static void _VemDiscoveryFailedDevices(FILE* file, VEM_LIST* devices) {
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        // Devices that are still selected are left out here, since the loop over selected devices
        // in _VemDiscoveryBody deals with them. The list data is read directly because the test
        // needs one state bit set and another clear.
        if (device == nullptr || (device->State & VEM_STATE_NOT_INITIALIZED) == 0 ||
            (device->State & VEM_STATE_SELECTED) != 0) {
            continue;
        }
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(f);
            if (function == nullptr || function->Node == nullptr ||
                (function->State & VEM_STATE_NOT_INITIALIZED) == 0 || (function->State & VEM_STATE_IN_CONFIG) == 0) {
                continue;
            }
            // The identity lines read device->CurrentFunction, so the failed function is put there
            // for the time of writing and the previous one is restored before leaving the loop.
            VEM_FUNCTION* saved = device->CurrentFunction;
            device->CurrentFunction = function;
            fprintf(file, "\t\t%s\n", "<device>");
            _VemLogInventoryXmlDeviceCustom1(device, file, false);
            _VemDiscoveryItem(file, device, "NVM", nullptr, "", "0.0.00000000", "0.0.00000000", "");
            fprintf(file, "\t\t%s\n", "</device>");
            device->CurrentFunction = saved;
            // One element stands for the whole device, however many of its functions failed.
            break;
        }
    }
}

// The root's opening lines, the devices and the closing lines. 3 on a device-list error (the
// document then stays open).
static VEM_STATUS _VemDiscoveryBody(FILE* file, VEM_LIST* devices) {
    fputs("<zq_rom_discovery version=\"2.0.0.0\">\n", file);
    fputs("\t<type value=\"\"/>\n", file);
    char altName[VEM_DISCOVERY_NAME_SIZE];
    snprintf(altName, sizeof(altName), "%s for %s", VEM_OEM_H_UTILITY_NAME, _VemGetOsName());
    _VemDiscoveryLeaf(file, "\t", "alt_name", altName);
    char version[VEM_COMPONENT_TEXT_SIZE] = "";
    char component[VEM_DISCOVERY_NAME_SIZE] = "";
    // A missing component file leaves the version empty without a trace; only a file that was
    // found but could not be read is traced. Either way the report goes on.
    if (_VemFindFileByPattern(VEM_COMPONENT_FILE_PATTERN, component, sizeof(component)) == VEM_STATUS_SUCCESS &&
        component[0] != '\0' && _VemReadComponentVersion(component, version, sizeof(version)) != VEM_STATUS_SUCCESS) {
        VemDebugTrace("Failed parsing component file '%s'\n", component);
    }
    _VemDiscoveryLeaf(file, "\t", "version", version);
    _VemDiscoveryLeaf(file, "\t", "takes_effect", VEM_DISCOVERY_TAKES_EFFECT);
    fputs("\t<devices>\n", file);
    // Has to run before the device loop, so that the extra ports are already deselected when the
    // devices are written.
    VEM_STATUS status = VemPrintDiscoverySkippingMessage(devices, VEM_STATE_SELECTED);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_STATUS_SUCCESS) {
            return VEM_INVENTORY_ERROR;
        }
        // _VemDiscoveryInitialisedDevice reads both pointers without checking them, so a device
        // that lacks either gets no element.
        if (device == nullptr || device->CurrentFunction == nullptr || device->CurrentFunction->Node == nullptr) {
            continue;
        }
        _VemDiscoveryInitialisedDevice(file, device);
    }
    _VemDiscoveryFailedDevices(file, devices);
    fputs("\t</devices>\n", file);
    fputs("</zq_rom_discovery>\n", file);
    return VEM_STATUS_SUCCESS;
}

// Writes the whole report to path, or to standard output when path is empty; a null path is
// refused. The result is the status of the device walk, unless writing or closing the file failed,
// which takes precedence.
VEM_STATUS _VemLogInventoryXmlCustom1(VEM_LIST* devices, const char* path) {
    if (devices == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool toStandardOutput = path[0] == '\0';
    FILE* file = stdout;
    if (!toStandardOutput) {
        VemLogMessage(VEM_LOG_INFO, "Creating discovery report in file '%s'.\n", path);
        file = KorOpenFile(path, "w");
        if (file == nullptr) {
            VemLogMessage(VEM_LOG_ERROR, "Can't open inventory file '%s'.\n", path);
            return VEM_RESULTANT_FILE_ERROR;
        }
    }
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", file);
    uint32_t matched = 0;
    // Configuration matches decide the shape of the document: none gives an empty root element,
    // one or more gives the full body. If the count itself fails, only the XML declaration has
    // been written.
    VEM_STATUS status = VemCountDeviceNumberByState(devices, VEM_STATE_IN_CONFIG, &matched);
    if (status == VEM_STATUS_SUCCESS) {
        if (matched == 0) {
            fputs("<zq_rom_discovery version=\"2.0.0.0\"/>\n", file);
        } else {
            status = _VemDiscoveryBody(file, devices);
        }
    }
    // The error flag has to be read before closing, because the stream cannot be used afterwards.
    bool failed = ferror(file) != 0;
    // Standard output is flushed, not closed, since the process still needs it. The close or flush
    // stands left of the ||, so it runs even when an earlier write has already failed.
    failed = (toStandardOutput ? fflush(file) != 0 : KorCloseFile(file) != 0) || failed;
    if (failed) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close inventory file.\n");
        return VEM_RESULTANT_FILE_ERROR;
    }
    return status;
}
