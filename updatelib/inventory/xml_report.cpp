// The XML inventory and update report: one Instance element per reported function, with
// its modules, security revisions, VPD fields and MAC addresses, in the fixed text that
// management software parses. The values are the ones the text inventory shows: read from
// the same records, through the helpers the text inventory shares (branding, PHY version
// text, module and component names).
#include "inventory/xml_report.h"

#include <cstddef>
#include <cstring>

#include "core/vem_options.h"
#include "inventory/inventory_internal.h"
#include "inventory/vem_inventory.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "log/vem_log.h"
#include "modules/vem_dual_bank_nvm.h"
#include "preserve/vem_preserve.h"
#include "readers/vem_readers.h"

namespace {

VEM_XML_VPD_FIELD_READER gVpdFieldReader = nullptr;

// A partitioned port is numbered across the PCI devices of its adapter, eight functions each.
constexpr uint32_t VEM_XML_FUNCTIONS_PER_PCI_DEVICE = 8;
// Flags of an option-ROM component record.
constexpr uint32_t VEM_XML_OROM_ON_DEVICE = 0x1;
// U+FFFD, written for a control character that XML 1.0 cannot carry.
constexpr const char* VEM_XML_REPLACEMENT = "&#xFFFD;";

}  // namespace

void _VemSetXmlVpdFieldReader(VEM_XML_VPD_FIELD_READER reader) { gVpdFieldReader = reader; }

// ---- Character data --------------------------------------------------------------------------

// The length of the well-formed UTF-8 sequence of an XML character at `text`, or 0.
static size_t _VemXmlUtf8Length(const uint8_t* text) {
    const uint8_t lead = text[0];
    size_t length;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;  // also stops at the terminator
        }
        code = code << 6 | (text[i] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF) {
        return 0;
    }
    return length;
}

void _VemWriteXmlText(FILE* file, const char* text) {
    if (file == nullptr || text == nullptr) {
        return;
    }
    const uint8_t* at = (const uint8_t*)text;
    while (*at != '\0') {
        const uint8_t c = *at;
        switch (c) {
        case '&': fputs("&amp;", file); break;
        case '<': fputs("&lt;", file); break;
        case '>': fputs("&gt;", file); break;
        case '"': fputs("&quot;", file); break;
        case '\'': fputs("&apos;", file); break;
        case '\t':
        case '\n':
        case '\r': fprintf(file, "&#x%X;", c); break;
        default:
            if (c < 0x20) {
                fputs(VEM_XML_REPLACEMENT, file);
            } else if (c < 0x80) {
                fputc(c, file);
            } else {
                size_t length = _VemXmlUtf8Length(at);
                if (length == 0) {
                    fprintf(file, "&#x%X;", c);
                } else {
                    fwrite(at, 1, length, file);
                    at += length - 1;
                }
            }
            break;
        }
        at++;
    }
}

// ---- Values ----------------------------------------------------------------------------------

// A 16-bit field of the function's PCI configuration header.
static uint16_t _VemXmlPciWord(const VEM_FUNCTION* function, size_t offset) {
    const uint8_t* header = function->Node->PciConfigSpace;
    return (uint16_t)(header[offset] | header[offset + 1] << 8);
}

// Component versions are kept as three bytes, major in the low byte, then minor and build.
static void _VemXmlComponentVersion(uint32_t version, char* text, size_t size) {
    snprintf(text, size, "%u.%u.%u", version & 0xFF, version >> 8 & 0xFF, version >> 16 & 0xFF);
}

static void _VemXmlNetlistVersion(const VEM_DEVICE_NETLIST_ID& id, char* text, size_t size) {
    snprintf(text, size, "%i.%i.%X.%X", (int)id.Major, (int)id.Minor, id.Revision, id.CustVersion);
}

static void _VemXmlIdeepromVersion(const VEM_PHY_VERSION& version, char* text, size_t size) {
    const uint32_t* v = version.Parts;
    snprintf(text, size, "%i.%i.%i.%i", (int)v[0], (int)v[1], (int)v[2], (int)v[3]);
}

static bool _VemXmlIsDone(const VEM_MODULE_STATE& module) { return module.State == VEM_MODULE_DONE; }

static bool _VemXmlIsDoneWell(const VEM_MODULE_STATE& module) {
    return module.State == VEM_MODULE_DONE && module.Result == VEM_STATUS_SUCCESS;
}

// "Success" for result 0, "Fail" otherwise.
static const char* _VemXmlResultText(uint32_t result) { return result == VEM_STATUS_SUCCESS ? "Success" : "Fail"; }

// The Status line of a written module at the given indentation: result, id and the exit-code
// text (which a messages file may have replaced) followed by a full stop.
static void _VemXmlStatusLine(FILE* file, const char* indent, const char* resultText, uint32_t id) {
    fprintf(file, "%s<Status result=\"%s\" id=\"%u\">", indent, resultText, id);
    _VemWriteXmlText(file, VemGetMessage(VEM_MESSAGES_EXIT_CODES, id));
    fputs(".</Status>\n", file);
}

// ---- Function numbering ----------------------------------------------------------------------

VEM_STATUS _VemGetPciFunction(VEM_FUNCTION* function, uint32_t* number) {
    if (function == nullptr || number == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool partitioned = false;
    VEM_STATUS status = _VemGetNParStatus(function, &partitioned);
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    *number = KorLocationFunction(location);
    if (partitioned) {
        *number += VEM_XML_FUNCTIONS_PER_PCI_DEVICE * KorLocationDevice(location);
    }
    return status;
}

VEM_STATUS _VemGetMaxPciFunction(VEM_FUNCTION* function, uint32_t* number) {
    if (function == nullptr || number == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    uint32_t highest = 0;
    KOR_STATUS status = KorGetPciMaxFunction(&location, &highest);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetPciMaxFunction error", status);
        return VEM_DEVICE_ERROR;
    }
    bool partitioned = false;
    if (_VemGetNParStatus(function, &partitioned) == VEM_STATUS_SUCCESS && partitioned) {
        highest = highest * 2 + 1;
    }
    *number = highest;
    return VEM_STATUS_SUCCESS;
}

// ---- Elements --------------------------------------------------------------------------------

VEM_STATUS _VemLogInventoryXmlInstance(FILE* file, VEM_FUNCTION* function) {
    if (file == nullptr || function == nullptr || function->Node == nullptr || function->Device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t number = 0;
    VEM_STATUS status = _VemGetPciFunction(function, &number);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPciFunction error", status);
        return status;
    }
    uint32_t highest = 0;
    // Without the highest function the port is shown as the only one.
    _VemGetMaxPciFunction(function, &highest);
    char branding[VEM_INVENTORY_BRANDING_LENGTH + 1];
    _VemInventoryReadBranding(function, branding);
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);

    fprintf(file, "\t<Instance vendor=\"%04X\" ", _VemXmlPciWord(function, offsetof(PCI_DEVICE, VendorId)));
    fprintf(file, "device=\"%04X\" ", _VemXmlPciWord(function, offsetof(PCI_DEVICE, DeviceId)));
    fprintf(file, "subdevice=\"%04X\" ", _VemXmlPciWord(function, offsetof(PCI_DEVICE, SubsystemId)));
    fprintf(file, "subvendor=\"%04X\" ", _VemXmlPciWord(function, offsetof(PCI_DEVICE, SubsystemVendorId)));
    fprintf(file, "bus=\"%u\" ", (unsigned)location.Bus);
    fprintf(file, "dev=\"%u\" ", KorLocationDevice(location));
    fprintf(file, "func=\"%u\" ", number);
    fputs("PBA=\"", file);
    _VemWriteXmlText(file, function->Device->Pba);
    fputs("\" ", file);
    fprintf(file, "port_id=\"Port %u of %u\" ", number + 1, highest + 1);
    fputs("display=\"", file);
    _VemWriteXmlText(file, branding);
    fputs("\">\n", file);
    return VEM_STATUS_SUCCESS;
}

void _VemLogInventoryXmlModule(FILE* file, uint32_t update, const char* type, const char* version,
                               const char* previousVersion, uint32_t state, uint32_t result, bool recovery) {
    fputs("\t\t<Module type=\"", file);
    _VemWriteXmlText(file, type);
    fputs("\"", file);
    if (recovery) {
        fputs(" recovery=\"1\"", file);
    }
    if (version != nullptr && version[0] != '\0') {
        fputs(" version=\"", file);
        _VemWriteXmlText(file, version);
        fputs("\"", file);
    }
    if (previousVersion != nullptr && previousVersion[0] != '\0') {
        fputs(" previous_version=\"", file);
        _VemWriteXmlText(file, previousVersion);
        fputs("\"", file);
    } else if (VemReportKind == VEM_REPORT_INVENTORY && !recovery) {
        fprintf(file, " update=\"%d\"", (int)update);
    }
    fputs(">\n", file);
    if (state == VEM_MODULE_DONE) {
        _VemXmlStatusLine(file, "\t\t\t", _VemXmlResultText(result), result);
    }
    fputs("\t\t</Module>\n", file);
}

// A module whose version texts are formatted the same way now and before the update.
static void _VemXmlVersionedModule(FILE* file, const char* type, const char* version, const char* previous,
                                   const VEM_MODULE_STATE& module) {
    _VemLogInventoryXmlModule(file, module.State == VEM_MODULE_UPDATE_REQUIRED, type, version,
                              _VemXmlIsDone(module) ? previous : "", module.State, module.Result, false);
}

static void _VemLogInventoryXmlForNvm(FILE* file, VEM_DEVICE* device) {
    char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE];
    snprintf(version, sizeof(version), "%08X", device->EepromModule.ETrackId);
    snprintf(previous, sizeof(previous), "%08X", device->EepromModule.PreviousETrackId);
    _VemXmlVersionedModule(file, "NVM", version, previous, device->NvmModule.ModuleState);
}

static void _VemLogInventoryXmlForEeprom(FILE* file, VEM_DEVICE* device) {
    char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE];
    snprintf(version, sizeof(version), "%08X", device->EepromModule.ETrackId);
    snprintf(previous, sizeof(previous), "%08X", device->EepromModule.PreviousETrackId);
    _VemXmlVersionedModule(file, "EPROM", version, previous, device->EepromModule.ModuleState);
}

// The netlist is rewritten with the NVM unless the configuration skips it, so a written NVM
// reports the netlist with the NVM's result.
static void _VemLogInventoryXmlForNetlist(FILE* file, VEM_DEVICE* device) {
    const VEM_NETLIST_MODULE& netlist = device->NetlistModule;
    char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE];
    _VemXmlNetlistVersion(netlist.NetlistId, version, sizeof(version));
    _VemXmlNetlistVersion(netlist.PreviousNetlistId, previous, sizeof(previous));
    VEM_MODULE_STATE shown = {};
    if (_VemXmlIsDone(netlist.ModuleState)) {
        shown = netlist.ModuleState;
    } else if (_VemXmlIsDone(device->NvmModule.ModuleState) && !netlist.Skip) {
        shown = device->NvmModule.ModuleState;
    }
    _VemLogInventoryXmlModule(file, netlist.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED, "Netlist", version,
                              _VemXmlIsDone(shown) ? previous : "", shown.State, shown.Result, false);
}

static void _VemLogInventoryXmlForIdeeprom(FILE* file, VEM_DEVICE* device) {
    const VEM_MODULE_RECORD& ideeprom = device->IdeepromModule;
    char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE];
    _VemXmlIdeepromVersion(ideeprom.DeviceVersion, version, sizeof(version));
    _VemXmlIdeepromVersion(ideeprom.PreviousVersion, previous, sizeof(previous));
    _VemXmlVersionedModule(file, "ID EEPROM", version, previous, ideeprom.ModuleState);
}

static void _VemLogInventoryXmlForPhyNvm(FILE* file, VEM_FUNCTION* function) {
    VEM_PHY* phy = function->Phy;
    if (phy == nullptr) {
        _VemLogInventoryXmlModule(file, 0, "PHY NVM", "N/A", "", VEM_MODULE_NONE, 0, false);
        return;
    }
    char text[VEM_INVENTORY_VERSION_TEXT_SIZE], version[VEM_INVENTORY_VERSION_TEXT_SIZE];
    char previous[VEM_INVENTORY_VERSION_TEXT_SIZE];
    // The family's formatter may hand back a text of its own: each is copied before the next call.
    snprintf(version, sizeof(version), "%s",
             _VemInventoryPhyVersionText(function, &phy->DeviceVersion, text, sizeof(text)));
    snprintf(previous, sizeof(previous), "%s",
             _VemInventoryPhyVersionText(function, &phy->PreviousVersion, text, sizeof(text)));
    _VemXmlVersionedModule(file, "PHY NVM", version, previous, phy->ModuleState);
}

static void _VemLogInventoryXmlForOrom(FILE* file, VEM_DEVICE* device) {
    const VEM_OROM_MODULE& orom = device->OromModule;
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    // An NVM image of a flash device carries the option ROM: written with it unless the
    // option ROM is kept (-P) or skipped by the configuration.
    const bool withNvm = _VemXmlIsDone(nvm) && !_VemIsPhysicalEepromSupported(device) &&
                         !VemAreOptionFlagsSet(VEM_OPTION_KEEP_OROM) && !orom.Skip;
    VEM_MODULE_STATE shown = {};
    if (_VemXmlIsDone(orom.ModuleState)) {
        shown = orom.ModuleState;
    } else if (withNvm) {
        shown = nvm;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&orom.Components); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* component = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (component == nullptr || (component->Flags & VEM_XML_OROM_ON_DEVICE) == 0) {
            continue;
        }
        char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE];
        _VemXmlComponentVersion(component->DeviceVersion, version, sizeof(version));
        _VemXmlComponentVersion(component->PreviousVersion, previous, sizeof(previous));
        _VemLogInventoryXmlModule(file, orom.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED,
                                  _VemGetOromComponentName(component->Type), version,
                                  _VemXmlIsDone(shown) ? previous : "", shown.State, shown.Result, false);
    }
}

static void _VemLogInventoryXmlForRoModule(FILE* file, VEM_DEVICE* device) {
    const VEM_MODULE_STATE& ro = device->RoModule.ModuleState;
    if (VemReportKind == VEM_REPORT_INVENTORY) {
        fprintf(file, "\t\t<Module type=\"RO\" update=\"%d\">\n", ro.State == VEM_MODULE_UPDATE_REQUIRED ? 1 : 0);
        fputs("\t\t</Module>\n", file);
        return;
    }
    if (!_VemXmlIsDone(ro)) {
        return;
    }
    fprintf(file, "\t\t<Module type=\"RO\" version=\"0x%X\">\n", device->RoModule.DeviceVersion.Parts[0] & 0xFFFF);
    _VemXmlStatusLine(file, "\t\t\t", _VemXmlResultText(ro.Result), ro.Result);
    fputs("\t\t</Module>\n", file);
}

static void _VemLogInventoryXmlForSrev(FILE* file, VEM_DEVICE* device) {
    const VEM_SREV_MODULE& srev = device->SrevModule;
    fputs("\t\t<SREV>\n", file);
    for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
        uint64_t mask = 0;
        if (_VemGetMaskForExtendedSecurityModule(device, index, &mask) != VEM_STATUS_SUCCESS) {
            break;
        }
        if (mask == 0) {
            continue;
        }
        const char* name = _VemGetFlashModuleName(index);
        const uint32_t current = srev.MinSrev[index];
        const uint32_t running = srev.Srev[index];
        const uint32_t previous = srev.PreviousMinSrev[index];
        bool status = true;
        if (VemReportKind == VEM_REPORT_INVENTORY) {
            fprintf(file, "\t\t\t<Module type=\"%s\" srev=\"0x%X\" minsrev=\"0x%X\" update=\"%d\">\n", name, running,
                    current, running != current ? 1 : 0);
            status = false;
        } else if (previous == current && current == running) {
            fprintf(file, "\t\t\t<Module type=\"%s\" srev=\"0x%X\" minsrev=\"0x%X\">\n", name, running, current);
            status = false;
        } else if (previous != current && current == running) {
            fprintf(file, "\t\t\t<Module type=\"%s\" current_minsrev=\"0x%X\" previous_minsrev=\"0x%X\">\n", name,
                    current, previous);
        } else {
            fprintf(file, "\t\t\t<Module type=\"%s\" minsrev=\"0x%X\">\n", name, current);
        }
        if (status) {
            const char* result = srev.State != VEM_MODULE_DONE ? "No update" : _VemXmlResultText(srev.SrevResult);
            _VemXmlStatusLine(file, "\t\t\t\t", result, srev.SrevResult);
        }
        fputs("\t\t\t</Module>\n", file);
    }
    fputs("\t\t</SREV>\n", file);
}

// True when the device's VPD has a parsed field to show.
static bool _VemXmlHasVpdFields(const VEM_DEVICE* device) {
    if (gVpdFieldReader == nullptr || device->EepromModule.Vpd == nullptr) {
        return false;
    }
    VEM_XML_VPD_FIELD field = {};
    return gVpdFieldReader(device->EepromModule.Vpd, 0, &field) == VEM_STATUS_SUCCESS;
}

// The identifier string, converted to UTF-8 (the sign bytes of the VPD's character set).
static VEM_STATUS _VemXmlVpdString(FILE* file, const char* value) {
    const uint32_t size = _VemConvertToUtf8(value, nullptr, 0);
    char* converted = (char*)KOR_ALLOCATE(size);
    if (converted == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    _VemConvertToUtf8(value, converted, size);
    fputs("\t\t\t<VPDField type=\"String\">", file);
    _VemWriteXmlText(file, converted);
    fputs("</VPDField>\n", file);
    KOR_FREE(converted);
    return VEM_STATUS_SUCCESS;
}

static void _VemXmlVpdKey(FILE* file, const char* type, const VEM_XML_VPD_FIELD& field) {
    const char keyword[3] = {field.Keyword[0], field.Keyword[1], '\0'};
    fprintf(file, "\t\t\t<VPDField type=\"%s\" key=\"", type);
    _VemWriteXmlText(file, keyword);
    fputs("\">", file);
}

// 103 when the identifier string's conversion buffer cannot be had; the element is closed.
static VEM_STATUS _VemLogInventoryXmlForVpd(FILE* file, VEM_DEVICE* device) {
    fputs("\t\t<VPD>\n", file);
    VEM_XML_VPD_FIELD field;
    for (uint32_t index = 0;; index++) {
        memset(&field, 0, sizeof(field));
        if (gVpdFieldReader(device->EepromModule.Vpd, index, &field) != VEM_STATUS_SUCCESS) {
            break;
        }
        field.Value[sizeof(field.Value) - 1] = '\0';
        switch (field.Type) {
        case VEM_XML_VPD_STRING:
            if (_VemXmlVpdString(file, field.Value) != VEM_STATUS_SUCCESS) {
                fputs("\t\t</VPD>\n", file);
                return VEM_STATUS_NO_MEMORY;
            }
            break;
        case VEM_XML_VPD_READ_ONLY:
        case VEM_XML_VPD_WRITABLE:
            _VemXmlVpdKey(file, field.Type == VEM_XML_VPD_READ_ONLY ? "Readable" : "Writable", field);
            _VemWriteXmlText(file, field.Value);
            fputs("</VPDField>\n", file);
            break;
        case VEM_XML_VPD_CHECKSUM:
            _VemXmlVpdKey(file, "Checksum", field);
            fprintf(file, "%X</VPDField>\n", field.Checksum);
            break;
        default: break;  // resource headers and the end tag carry no value
        }
    }
    fputs("\t\t</VPD>\n", file);
    return VEM_STATUS_SUCCESS;
}

// An address is shown when it has a byte other than 0 and 0xFF.
static bool _VemXmlIsAddressSet(const uint8_t* mac) {
    for (uint32_t i = 0; i < VEM_MAC_ADDRESS_SIZE; i++) {
        if (mac[i] >= 1 && mac[i] <= 254) {
            return true;
        }
    }
    return false;
}

static void _VemXmlAddress(FILE* file, const char* element, const uint8_t* mac) {
    fprintf(file, "\t\t\t<%s address=\"%02X%02X%02X%02X%02X%02X\">\n", element, mac[0], mac[1], mac[2], mac[3], mac[4],
            mac[5]);
    fprintf(file, "\t\t\t</%s>\n", element);
}

static void _VemLogInventoryXmlForMacAddresses(FILE* file, const VEM_FUNCTION* function) {
    fputs("\t\t<MACAddresses>\n", file);
    _VemXmlAddress(file, "MAC", function->LanMac);
    if (_VemXmlIsAddressSet(function->SanMac)) {
        _VemXmlAddress(file, "SAN", function->SanMac);
    }
    if (_VemXmlIsAddressSet(function->AltMac)) {
        _VemXmlAddress(file, "AltMAC", function->AltMac);
    }
    fputs("\t\t</MACAddresses>\n", file);
}

static void _VemXmlRaiseResetFlags(const VEM_DEVICE* device, bool* reboot, bool* powerCycle) {
    if (VemIsResetFlagSet(device->RequiredActions, VEM_ACTION_REBOOT)) {
        *reboot = true;
    }
    if (VemIsResetFlagSet(device->RequiredActions, VEM_ACTION_POWER_CYCLE)) {
        *powerCycle = true;
    }
}

VEM_STATUS _VemLogInventoryXmlForDevice(FILE* file, VEM_FUNCTION* function, bool* reboot, bool* powerCycle) {
    if (file == nullptr || function == nullptr || function->Device == nullptr || reboot == nullptr ||
        powerCycle == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemLogInventoryXmlInstance(file, function);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    VEM_DEVICE* device = function->Device;
    if ((function->State & (VEM_STATE_SELECTED | VEM_STATE_IN_CONFIG)) == 0) {
        if (function->Status != VEM_STATUS_SUCCESS) {
            fprintf(file, "\t\t<Status result=\"Fail\" id=\"%u\">", function->Status);
            _VemWriteXmlText(file, VemGetMessage(VEM_MESSAGES_EXIT_CODES, function->Status));
            fputs("</Status>\n", file);
        } else if ((function->State & VEM_STATE_NOT_INITIALIZED) != 0) {
            fputs("\t\t<Status result=\"Fail\" id=\"8\">An error occurred accessing the port</Status>\n", file);
        }
        fputs("\t</Instance>\n", file);
        return VEM_STATUS_SUCCESS;
    }
    if (_VemXmlIsDoneWell(device->NvmModule.ModuleState) || _VemXmlIsDoneWell(device->EepromModule.ModuleState) ||
        _VemXmlIsDoneWell(device->NetlistModule.ModuleState) || _VemXmlIsDoneWell(device->IdeepromModule.ModuleState) ||
        _VemXmlIsDoneWell(device->RoModule.ModuleState) || _VemDoubleBankDeviceActivationUnsettled(device)) {
        // An activation that did not settle asks for the power cycle its message names.
        _VemXmlRaiseResetFlags(device, reboot, powerCycle);
    }
    if (_VemIsOromSupported(device)) {
        _VemLogInventoryXmlForOrom(file, device);
    }
    if (_VemIsNetlistSupported(device)) {
        _VemLogInventoryXmlForNetlist(file, device);
    }
    if (_VemIsIdeepromSupported(device)) {
        _VemLogInventoryXmlForIdeeprom(file, device);
    }
    if (_VemIsFlashNvmDevice(device)) {
        _VemLogInventoryXmlForNvm(file, device);
    }
    if (_VemIsMinSrevUpdateEnabled(device)) {
        _VemLogInventoryXmlForSrev(file, device);
    }
    if (_VemIsPhysicalEepromSupported(device)) {
        _VemLogInventoryXmlForEeprom(file, device);
    }
    if (_VemIsPhyNvmSupported(function)) {
        _VemLogInventoryXmlForPhyNvm(file, function);
    }
    if (_VemIsRoModuleSupported(device)) {
        _VemLogInventoryXmlForRoModule(file, device);
    }
    if (_VemXmlHasVpdFields(device)) {
        status = _VemLogInventoryXmlForVpd(file, device);
        if (status != VEM_STATUS_SUCCESS) {
            // The Instance is closed all the same, so that the document stays well formed.
            VEM_TRACE_FAILURE("_VemLogInventoryXmlForVpd error", status);
            fputs("\t</Instance>\n", file);
            return status;
        }
    }
    _VemLogInventoryXmlForMacAddresses(file, function);
    fputs("\t</Instance>\n", file);
    return VEM_STATUS_SUCCESS;
}

// ---- Recovery mode ---------------------------------------------------------------------------

static void _VemLogInventoryXmlForRecoveryNvm(FILE* file, VEM_DEVICE* device) {
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE] = "";
    snprintf(version, sizeof(version), "%08X", device->EepromModule.ETrackId);
    if (_VemXmlIsDoneWell(nvm)) {
        snprintf(previous, sizeof(previous), "%08X", device->EepromModule.PreviousETrackId);
    }
    _VemLogInventoryXmlModule(file, 0, "NVM", version, previous, nvm.State, nvm.Result, true);
}

static void _VemLogInventoryXmlForRecoveryOrom(FILE* file, VEM_DEVICE* device) {
    const VEM_MODULE_STATE& orom = device->OromModule.ModuleState;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* component = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (component == nullptr) {
            continue;
        }
        char version[VEM_INVENTORY_VERSION_TEXT_SIZE] = "";
        if (orom.State == VEM_MODULE_UPDATE_REQUIRED) {
            _VemXmlComponentVersion(component->ImageVersion, version, sizeof(version));
        } else if (_VemXmlIsDoneWell(orom)) {
            _VemXmlComponentVersion(component->DeviceVersion, version, sizeof(version));
        }
        _VemLogInventoryXmlModule(file, 0, _VemGetOromComponentName(component->Type), version, "", orom.State,
                                  orom.Result, true);
    }
}

static void _VemLogInventoryXmlForRecoveryNetlist(FILE* file, VEM_DEVICE* device) {
    const VEM_NETLIST_MODULE& netlist = device->NetlistModule;
    char version[VEM_INVENTORY_VERSION_TEXT_SIZE], previous[VEM_INVENTORY_VERSION_TEXT_SIZE] = "";
    _VemXmlNetlistVersion(netlist.NetlistId, version, sizeof(version));
    VEM_MODULE_STATE shown = {};
    if (_VemXmlIsDone(netlist.ModuleState)) {
        shown = netlist.ModuleState;
    } else if (_VemXmlIsDone(device->NvmModule.ModuleState) && !netlist.Skip) {
        shown = device->NvmModule.ModuleState;
    }
    if (_VemXmlIsDoneWell(shown)) {
        _VemXmlNetlistVersion(netlist.PreviousNetlistId, previous, sizeof(previous));
    }
    _VemLogInventoryXmlModule(file, 0, "Netlist", version, previous, shown.State, shown.Result, true);
}

VEM_STATUS _VemLogInventoryXmlForRecoveryDevice(FILE* file, VEM_FUNCTION* function, bool* reboot, bool* powerCycle) {
    if (file == nullptr || function == nullptr || function->Device == nullptr || reboot == nullptr ||
        powerCycle == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemLogInventoryXmlInstance(file, function);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    VEM_DEVICE* device = function->Device;
    _VemXmlRaiseResetFlags(device, reboot, powerCycle);
    KOR_ADAPTER_HANDLE handle = function->Node->AdapterHandle;
    const KOR_EEPROM_INFO* eeprom = handle != nullptr ? KorGetEepromInfo(handle) : nullptr;
    if (eeprom != nullptr && (eeprom->Type == VEM_EEPROM_TYPE_SHADOW_RAM || eeprom->Type == VEM_EEPROM_TYPE_NONE)) {
        _VemLogInventoryXmlForRecoveryNvm(file, device);
    }
    if (device->NvmModule.ImagePath[0] != '\0' && device->OromModule.ImagePath[0] != '\0' &&
        _VemIsOromSupported(device)) {
        _VemLogInventoryXmlForRecoveryOrom(file, device);
    }
    if (_VemIsNetlistSupported(device)) {
        _VemLogInventoryXmlForRecoveryNetlist(file, device);
    }
    fputs("\t</Instance>\n", file);
    return VEM_STATUS_SUCCESS;
}

// ---- The document ----------------------------------------------------------------------------

// The Instance elements of one device's reported functions. 101 when a function record cannot
// be fetched, 4 when an Instance fails; the rest of the device's functions are then left out.
static VEM_STATUS _VemXmlDeviceInstances(FILE* file, VEM_DEVICE* device, bool* reboot, bool* powerCycle) {
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        if (VemGetFunctionStruct(item, VEM_XML_REPORT_STATE_MASK, &function) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        if (function == nullptr) {
            continue;
        }
        VEM_STATUS status = (function->State & VEM_STATE_RECOVERY_MODE) != 0
                                ? _VemLogInventoryXmlForRecoveryDevice(file, function, reboot, powerCycle)
                                : _VemLogInventoryXmlForDevice(file, function, reboot, powerCycle);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Instance error", status);
            return VEM_RESULTANT_FILE_ERROR;
        }
    }
    return VEM_STATUS_SUCCESS;
}

// The devices' Instances and, after an update, the trailer. The status of the walk: 3 when a
// device record cannot be fetched (nothing after it is written), else the last device's.
static VEM_STATUS _VemXmlBody(FILE* file, VEM_LIST* devices) {
    uint32_t count = 0;
    VEM_STATUS status = VemCountDeviceNumberByState(devices, VEM_XML_REPORT_STATE_MASK, &count);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemCountDeviceNumberByState error", status);
        return status;
    }
    if (count == 0) {
        fputs("\t<Status result=\"Fail\" id=\"8\">No devices on the list.</Status>\n", file);
        return VEM_STATUS_SUCCESS;
    }
    bool reboot = false, powerCycle = false;
    VEM_STATUS walk = VEM_STATUS_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_XML_REPORT_STATE_MASK, &device) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", VEM_INVENTORY_ERROR);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        walk = _VemXmlDeviceInstances(file, device, &reboot, &powerCycle);
    }
    uint8_t nextUpdate = 0;
    status = VemIsNextUpdateAvailable(devices, &nextUpdate);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemIsNextUpdateAvailable error", status);
        return status;
    }
    if (VemReportKind == VEM_REPORT_UPDATE) {
        fprintf(file, "\t<NextUpdateAvailable> %u </NextUpdateAvailable>\n", nextUpdate != 0 ? 1u : 0u);
        fprintf(file, "\t<RebootRequired> %d </RebootRequired>\n", powerCycle ? 0 : (reboot ? 1 : 0));
        fprintf(file, "\t<PowerCycleRequired> %u </PowerCycleRequired>\n", powerCycle ? 1u : 0u);
    }
    return walk;
}

VEM_STATUS _VemLogInventoryXml(VEM_LIST* devices, const char* fileName) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool toStandardOutput = fileName == nullptr || fileName[0] == '\0';
    FILE* file = toStandardOutput ? stdout : KorOpenFile(fileName, "w");
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open result file '%s'.\n", fileName);
        return VEM_RESULTANT_FILE_ERROR;
    }
    const bool inventory = VemReportKind == VEM_REPORT_INVENTORY;
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", file);
    fprintf(file, "%s lang=\"en\">\n", inventory ? "<DeviceInventory" : "<DeviceUpdate");
    VEM_STATUS status = _VemXmlBody(file, devices);
    // Whatever the walk met, the root element is closed: a reader gets a whole document and
    // the status tells the caller what is missing from it.
    fprintf(file, "%s\n", inventory ? "</DeviceInventory>" : "</DeviceUpdate>");

    // A write that failed on the way (a full disk) is a failure of the file as a closing one is.
    bool failed = ferror(file) != 0;
    if (toStandardOutput) {
        failed = fflush(file) != 0 || failed;
    } else {
        failed = KorCloseFile(file) != 0 || failed;
    }
    if (failed) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close result file.\n");
        return VEM_RESULTANT_FILE_ERROR;
    }
    return status;
}
