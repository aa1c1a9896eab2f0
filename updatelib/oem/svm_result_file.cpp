// The second OEM flow's result file: an inventory (SVMInventory) before any update, an
// execution file (SVMExecution) after one, one Device element per usable function.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "adapters/vem_kfo.h"
#include "inventory/inventory_internal.h"
#include "inventory/xml_report.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "oem_internal.h"
#include "vem_oem.h"

namespace {

// Status ids of the execution file.
constexpr uint32_t VEM_SVM_DEVICE_ERROR = 8;
// The general failure id, used when a module or the security revision failed with a code that has
// no rule of its own.
constexpr uint32_t VEM_SVM_UPDATE_ERROR = 6;
constexpr uint32_t VEM_SVM_NO_BASE_DRIVER = 20;
constexpr uint32_t VEM_SVM_IMAGE_NOT_APPLICABLE = 23;
constexpr uint32_t VEM_SVM_MANUFACTURING_DATA = 24;
// This id, 29 and 34 come from skip reasons in _VemSvmStatusId; the ranking in
// _VemGetExecutionStatusCustom3 does not test for them.
constexpr uint32_t VEM_SVM_ROLLBACK_MISMATCH = 25;
constexpr uint32_t VEM_SVM_LOCKDOWN = 29;
constexpr uint32_t VEM_SVM_MIN_SREV_FAILED = 30;
constexpr uint32_t VEM_SVM_OLDER_IMAGE = 34;

// Flash module ids whose security revision the inventory shows: the NVM and the EMP image.
constexpr uint32_t VEM_SVM_SREV_NVM_MODULE = 14;
constexpr uint32_t VEM_SVM_SREV_EMP_MODULE = 21;
// Upper limit of the module index scan in _VemGetMinSrevCustom3; both module ids above lie below
// it.
constexpr uint32_t VEM_SVM_SREV_MODULES = 40;

}  // namespace

// Folds the results of the modules and of the security revision update into one id. Zero
// everywhere is success. Otherwise a fixed ranking applies: 23, 20 and 8 from any module, then a
// failed security revision, then 24 from the NVM, and 6 for the rest.
uint32_t _VemGetExecutionStatusCustom3(uint32_t eeprom, uint32_t nvm, uint32_t orom, uint32_t netlist, uint32_t phy,
                                       uint32_t minSrev) {
    const uint32_t modules[] = {eeprom, nvm, orom, netlist, phy};
    auto any = [&modules](uint32_t code) {
        for (uint32_t m : modules) {
            if (m == code) {
                return true;
            }
        }
        return false;
    };
    if (eeprom == 0 && nvm == 0 && orom == 0 && netlist == 0 && phy == 0 && minSrev == 0) {
        return VEM_STATUS_SUCCESS;
    }
    // The order of this list is the ranking. An NVM result of 8 together with an option ROM result
    // of 23 gives 23, and an NVM result of 24 with a PHY result of 8 gives 8.
    for (uint32_t code : {VEM_SVM_IMAGE_NOT_APPLICABLE, VEM_SVM_NO_BASE_DRIVER, VEM_SVM_DEVICE_ERROR}) {
        if (any(code)) {
            return code;
        }
    }
    if (minSrev == VEM_SVM_MIN_SREV_FAILED) {
        return VEM_SVM_MIN_SREV_FAILED;
    }
    // Only the NVM can report this id: the same code from another module ends as the general 6.
    if (nvm == VEM_SVM_MANUFACTURING_DATA) {
        return VEM_SVM_MANUFACTURING_DATA;
    }
    return VEM_SVM_UPDATE_ERROR;
}

// Returns the minimum security revision of the first module, of ids 14 and 21, that the device has
// a mask for. The index rises, so 14 wins when both are present. 0 means there is none to show, or
// that the device does not support the query.
uint32_t _VemGetMinSrevCustom3(VEM_DEVICE* device) {
    if (device == nullptr) {
        return 0;
    }
    for (uint32_t index = 0; index < VEM_SVM_SREV_MODULES; index++) {
        // Reset in each round, so a mask from an earlier index cannot count for a later one.
        uint64_t mask = 0;
        if (_VemGetMaskForExtendedSecurityModule(device, index, &mask) == VEM_STATUS_NOT_SUPPORTED) {
            return 0;
        }
        if ((index == VEM_SVM_SREV_NVM_MODULE || index == VEM_SVM_SREV_EMP_MODULE) && mask != 0) {
            return device->SrevModule.MinSrev[index];
        }
    }
    return 0;
}

// The five modules the file kind and the skip check look at, PHY from the current function.
static void _VemSvmModules(const VEM_DEVICE* device, const VEM_MODULE_STATE* modules[5]) {
    // Stands in for a missing PHY so that callers can follow all five pointers without a null
    // check. It is static because the pointer is used after this method returns.
    static const VEM_MODULE_STATE none = {};
    const VEM_FUNCTION* function = device->CurrentFunction;
    modules[0] = &device->EepromModule.ModuleState;
    modules[1] = &device->NvmModule.ModuleState;
    modules[2] = &device->OromModule.ModuleState;
    modules[3] = &device->NetlistModule.ModuleState;
    modules[4] = function != nullptr && function->Phy != nullptr ? &function->Phy->ModuleState : &none;
}

static bool _VemSvmHasModuleInState(const VEM_DEVICE* device, uint32_t state) {
    const VEM_MODULE_STATE* modules[5];
    _VemSvmModules(device, modules);
    for (const VEM_MODULE_STATE* m : modules) {
        if (m->State == state) {
            return true;
        }
    }
    return false;
}

// The status id of a device in an execution file.
static uint32_t _VemSvmStatusId(const VEM_DEVICE* device, const VEM_FUNCTION* function) {
    // The PHY comes from the function being written, not from the device's current one, so two
    // functions of one device can end with different ids.
    static const VEM_MODULE_STATE none = {};
    const VEM_MODULE_STATE& phy = function->Phy != nullptr ? function->Phy->ModuleState : none;
    const VEM_MODULE_STATE* modules[] = {&device->EepromModule.ModuleState, &device->NvmModule.ModuleState,
                                         &device->OromModule.ModuleState, &device->NetlistModule.ModuleState, &phy};
    // A finished security revision update counts as work done too, even if no module was updated.
    bool done = device->SrevModule.State == VEM_MODULE_DONE;
    for (const VEM_MODULE_STATE* m : modules) {
        done = done || m->State == VEM_MODULE_DONE;
    }
    // A result counts only once its module is done; an unfinished or skipped module adds 0, which
    // means no failure.
    auto result = [](const VEM_MODULE_STATE* m) { return m->State == VEM_MODULE_DONE ? m->Result : 0u; };
    if (done) {
        uint32_t srev = device->SrevModule.State == VEM_MODULE_DONE ? device->SrevModule.SrevResult : 0u;
        uint32_t id = _VemGetExecutionStatusCustom3(result(modules[0]), result(modules[1]), result(modules[2]),
                                                    result(modules[3]), result(modules[4]), srev);
        // A success does not return yet: the check for older images at the end still applies. With
        // the option ROM updated and the NVM skipped as older, the id is 34.
        if (id != VEM_STATUS_SUCCESS) {
            return id;
        }
    } else if (device->NvmModule.ModuleState.State == VEM_MODULE_SKIP_LOGGED) {
        // The rollback and lockdown reasons are looked at only when nothing was done on the
        // device, and only for the NVM.
        if (device->NvmModule.ModuleState.Reason == VEM_SKIP_ROLLBACK_BLOCKED) {
            return VEM_SVM_ROLLBACK_MISMATCH;
        }
        if (device->NvmModule.ModuleState.Reason == VEM_SKIP_LOCKDOWN) {
            return VEM_SVM_LOCKDOWN;
        }
    }
    for (const VEM_MODULE_STATE* m : modules) {
        if (m->State == VEM_MODULE_SKIP_LOGGED && m->Reason == VEM_SKIP_OLDER_VERSION) {
            return VEM_SVM_OLDER_IMAGE;
        }
    }
    return VEM_STATUS_SUCCESS;
}

// Writes one Device element for one function. An inventory gets a self-closing Application with
// the minsrev attribute; an execution file leaves that out and nests the Package and the SPStatus
// with its message instead. id matters only in an execution file.
static void _VemSvmDevice(FILE* file, VEM_DEVICE* device, VEM_FUNCTION* function, bool execution, uint32_t id) {
    char branding[VEM_INVENTORY_BRANDING_LENGTH + 1];
    _VemInventoryReadBranding(function, branding);
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    const uint8_t* family = device->EepromModule.FamilyVersion;

    fputs("\t<Device ", file);
    fprintf(file, "vendorID=\"%04X\" ", _VemOemPciWord(function, offsetof(PCI_DEVICE, VendorId)));
    fprintf(file, "deviceID=\"%04X\" ", _VemOemPciWord(function, offsetof(PCI_DEVICE, DeviceId)));
    fprintf(file, "subVendorID=\"%04X\" ", _VemOemPciWord(function, offsetof(PCI_DEVICE, SubsystemVendorId)));
    fprintf(file, "subDeviceID=\"%04X\" ", _VemOemPciWord(function, offsetof(PCI_DEVICE, SubsystemId)));
    fprintf(file, "bus=\"%u\" ", (unsigned)location.Bus);
    fprintf(file, "device=\"%u\" ", KorLocationDevice(location));
    fprintf(file, "function=\"%u\" ", KorLocationFunction(location));
    fputs("display=\"", file);
    _VemWriteXmlText(file, branding);
    fputs("\">\n", file);
    fputs("\t\t<Application ", file);
    fputs("componentType=\"FRMW\" ", file);
    // The three family bytes are printed as decimal numbers. For an execution file _VemSvmBody has
    // already filled them from CurrentFamily if they were all zero.
    fprintf(file, "version=\"%u.%u.%u\" ", family[0], family[1], family[2]);
    if (!execution) {
        fprintf(file, "minsrev=\"%X\" ", _VemGetMinSrevCustom3(device));
    }
    fputs("display=\"", file);
    _VemWriteXmlText(file, branding);
    if (!execution) {
        fputs("\"/>\n", file);
    } else {
        fputs("\">\n", file);
        fprintf(file, "\t\t\t<Package version=\"%u.%u.%u\"/>\n", family[0], family[1], family[2]);
        // Only id 0 counts as "true". The message text is looked up with that same id, so the two
        // agree.
        fprintf(file, "\t\t\t<SPStatus result=\"%s\">\n", id != 0 ? "false" : "true");
        fprintf(file, "\t\t\t\t<Message id=\"%u\">", id);
        _VemWriteXmlText(file, VemGetMessage(VEM_MESSAGES_EXIT_CODES, id));
        fputs("</Message>\n", file);
        fputs("\t\t\t</SPStatus>\n", file);
        fputs("\t\t</Application>\n", file);
    }
    fputs("\t</Device>\n", file);
}

// The failure code of an inventory: the inventory result of the last device that has one,
// else the first failing function status of the last device with one.
static uint32_t _VemSvmFailureCode(VEM_LIST* devices) {
    uint32_t inventory = 0, function = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            continue;
        }
        // Assigned without a break, so a later device replaces an earlier one. The function status
        // is still collected below, but is used only if no device has an inventory status.
        if (device->InventoryStatus != 0) {
            inventory = device->InventoryStatus;
        }
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* record = (VEM_FUNCTION*)VemListGetItemData(f);
            if (record != nullptr && record->Status != 0) {
                // Besides collecting the code, this records it in the device, so the call changes
                // the list it walks.
                device->CurrentFunctionStatus = record->Status;
                function = record->Status;
                break;
            }
        }
    }
    return inventory != 0 ? inventory : function;
}

// State 0 is a special request: it asks whether a device is selected at all. Other values look for
// a module in that state, on selected and unselected devices alike.
static bool _VemSvmAnyDevice(VEM_LIST* devices, uint32_t state) {
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_DEVICE* device = (const VEM_DEVICE*)VemListGetItemData(item);
        if (device != nullptr &&
            (state == 0 ? (device->State & VEM_STATE_SELECTED) != 0 : _VemSvmHasModuleInState(device, state))) {
            return true;
        }
    }
    return false;
}

// One status id wins over another when it is a failure and the other is not; among failures
// the later device's stays.
static uint32_t _VemSvmWorse(uint32_t kept, uint32_t id) { return id != 0 ? id : kept; }

// The Device elements and the trailer of a file with usable devices; the worst status id.
static VEM_STATUS _VemSvmBody(FILE* file, VEM_LIST* devices, bool execution, uint32_t* worst) {
    bool reboot = false;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", VEM_RESULTANT_FILE_ERROR);
            return VEM_RESULTANT_FILE_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
        const VEM_MODULE_STATE& eeprom = device->EepromModule.ModuleState;
        // Only a successful NVM or EEPROM write can ask for a restart here; an option ROM, netlist
        // or PHY update alone does not set the flag. One such device is enough for the whole file.
        bool written = (nvm.State == VEM_MODULE_DONE && nvm.Result == 0) ||
                       (eeprom.State == VEM_MODULE_DONE && eeprom.Result == 0);
        if (written && (device->RequiredActions & (VEM_ACTION_REBOOT | VEM_ACTION_POWER_CYCLE)) != 0) {
            reboot = true;
        }
        uint8_t* family = device->EepromModule.FamilyVersion;
        // An execution file without a family version takes it from the packed value: 0x00120A03
        // becomes 18.10.3. The bytes are stored in the device, where _VemSvmDevice reads them, so
        // this has to come before the function loop.
        if (execution && family[0] == 0 && family[1] == 0 && family[2] == 0) {
            const uint32_t current = device->EepromModule.CurrentFamily;
            family[0] = (uint8_t)(current >> 16 & 0xFF);
            family[1] = (uint8_t)(current >> 8 & 0xFF);
            family[2] = (uint8_t)(current & 0xFF);
        }
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* function = nullptr;
            if (VemGetFunctionStruct(f, VEM_STATE_SELECTED, &function) != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_RESULTANT_FILE_ERROR);
                return VEM_RESULTANT_FILE_ERROR;
            }
            // The PCI ids are read from the node's copy of the configuration header, so a function
            // without a node cannot be written.
            if (function == nullptr || function->Node == nullptr) {
                continue;
            }
            // An inventory uses id 0 throughout, which leaves *worst as it was. In an execution
            // file the last failure stays: ids 8, 0 and 34 in turn leave 34.
            uint32_t id = execution ? _VemSvmStatusId(device, function) : 0;
            *worst = _VemSvmWorse(*worst, id);
            _VemSvmDevice(file, device, function, execution, id);
        }
    }
    if (execution) {
        fprintf(file, "\t<RebootRequired>%u</RebootRequired>\n", reboot ? 1u : 0u);
    }
    return VEM_STATUS_SUCCESS;
}

// Picks the kind of file from the module states, then one of three shapes: a failure status alone,
// an empty root, or the full list of devices. A null or empty path means standard output.
VEM_STATUS _VemLogInventoryXmlCustom3(VEM_LIST* devices, const char* path) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool toStandardOutput = path == nullptr || path[0] == '\0';
    FILE* file = toStandardOutput ? stdout : KorOpenFile(path, "w");
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open result file '%s'.\n", path);
        return VEM_RESULTANT_FILE_ERROR;
    }
    // A single finished module, or one whose skip was logged, on any device makes this an
    // execution file; without either it is an inventory.
    const bool execution =
        _VemSvmAnyDevice(devices, VEM_MODULE_DONE) || _VemSvmAnyDevice(devices, VEM_MODULE_SKIP_LOGGED);
    const char* root = execution ? "SVMExecution" : "SVMInventory";
    // Execution files report failures per device, so the overall failure code is looked up only
    // for an inventory. If it is set, it replaces the device list.
    const uint32_t failure = execution ? 0 : _VemSvmFailureCode(devices);
    uint32_t worst = 0;
    VEM_STATUS status = VEM_STATUS_SUCCESS;

    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", file);
    if (failure != 0) {
        fprintf(file, "<%s lang=\"en\">\n", root);
        fputs("\t<SPStatus result=\"false\">\n", file);
        fprintf(file, "\t\t<Message id=\"%u\">", failure);
        _VemWriteXmlText(file, VemGetMessage(VEM_MESSAGES_EXIT_CODES, failure));
        fputs("</Message>\n", file);
        fputs("\t</SPStatus>\n", file);
        fprintf(file, "</%s>\n", root);
    } else if (!_VemSvmAnyDevice(devices, 0)) {
        fprintf(file, "<%s lang=\"en\"/>\n", root);
    } else {
        fprintf(file, "<%s lang=\"en\">\n", root);
        status = _VemSvmBody(file, devices, execution, &worst);
        // The root is closed only after a complete body; when the device walk fails, the document
        // ends open and the status goes to the caller.
        if (status == VEM_STATUS_SUCCESS) {
            fprintf(file, "</%s>\n", root);
        }
    }
    bool failed = ferror(file) != 0;
    // The close or flush is evaluated first, so it runs even when ferror has already found a
    // failure.
    failed = (toStandardOutput ? fflush(file) != 0 : KorCloseFile(file) != 0) || failed;
    if (failed) {
        VEM_TRACE_FAILURE("Closing the result file failed", VEM_RESULTANT_FILE_ERROR);
        VemLogMessage(VEM_LOG_ERROR, "Can't close result file.\n");
        return VEM_RESULTANT_FILE_ERROR;
    }
    // When the file itself went well, the worst status id becomes the return value, so a correctly
    // written execution file can still return, for example, 8.
    return status != VEM_STATUS_SUCCESS ? status : worst;
}
