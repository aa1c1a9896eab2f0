// Initialisation of the selected device (or of every device): the family table, the base
// driver check, each port brought up through the adapter list with the right flags, the
// firmware recovery mode and the firmware version.
#include <cstdio>

#include "cmdline/orva_cmdline.h"
#include "devices/orva_device.h"
#include "family/orva_family.h"
#include "kor_adapter.h"
#include "kor_names.h"
#include "log/orva_log.h"

namespace {

constexpr uint32_t ORVA_BRANDING_SIZE = 50;
constexpr KOR_STATUS ORVA_KOR_RESOURCES_EXCLUSIVE = 0xC86A8027;
constexpr KOR_STATUS ORVA_KOR_ADAPTER_IN_USE = 0xC86A201A;

uint32_t _orvaInitFlags = ORVA_INIT_FLAGS_BASE;

// Brings up every port of the device: the running result (0, 1, 8 or 9).
ORVA_STATUS _OrvaInitializePorts(ORVA_DEVICE* device, const char* name) {
    ORVA_STATUS result = ORVA_SUCCESS;
    const bool toolDriver = IsCmdLineOptionSet("debug_zt_driver");
    device->PrimaryAdapter = nullptr;
    for (ORVA_LIST_ITEM* item = VemListGetHead(&device->Ports); item != nullptr; item = VemListGetNextItem(item)) {
        auto* port = (ORVA_PORT*)VemListGetItemData(item);
        if (port == nullptr || port->Device == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "VemListGetItemData returned NULL");
            return ORVA_INVALID_PARAMETER;
        }
        BRUN_ADAPTER_NODE* node = port->Device;
        const KOR_DEVICE_LOCATION& l = node->Location;
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "Initialization for [%02d:%03d:%02d:%02d].\n", l.Segment, l.Bus,
                       KorLocationDevice(l), KorLocationFunction(l));
        uint32_t flags = _orvaInitFlags;
        const ORVA_FAMILY_TABLE* family = OrvaFindFamilyTable(l);
        const uint32_t traits = family != nullptr ? family->InitTraits : 0;
        if (family != nullptr) {
            flags |= family->PortInitFlags;
        }
        if ((traits & ORVA_FAMILY_OPENS_THROUGH_BASE_DRIVER) != 0 && !toolDriver) {
            flags |= ORVA_INIT_FLAG_BASE_DRIVER_ACCESS;
        }
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "First initialization attempt. InitFlags: 0x%X\n", flags);
        KOR_STATUS status = BrunInitializeAdapter(flags, node);
        if (status == ORVA_KOR_RESOURCES_EXCLUSIVE) {
            if ((traits & ORVA_FAMILY_RETRIES_THROUGH_BASE_DRIVER) != 0 && !toolDriver) {
                flags = (flags & ~ORVA_INIT_FLAG_MAPPING_ACCESS) | ORVA_INIT_FLAG_BASE_DRIVER_ACCESS;
            }
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "Second initialization attempt. InitFlags: 0x%X\n", flags);
            status = BrunInitializeAdapter(flags, node);
        }
        if (status != KOR_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "BrunInitializeAdapter returned", status);
            printf("Cannot initialize port: [%02u:%03u:%02u:%02u] %s\n", l.Segment, l.Bus, KorLocationDevice(l),
                   KorLocationFunction(l), name);
            port->State = ORVA_PORT_FAILED;
            device->Status = OrvaSetDeviceStatus(device->Status, ORVA_DEVICE_ALL_PORTS_FAILED);
            result = status == ORVA_KOR_ADAPTER_IN_USE ? ORVA_ADAPTER_IN_USE : ORVA_INITIALIZATION_FAILED;
        } else {
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "Initialization flow passed successfully. InitFlags: 0x%X\n", flags);
            port->State = ORVA_PORT_INITIALIZED;
            device->Status = OrvaSetDeviceStatus(device->Status, ORVA_DEVICE_ALL_PORTS_READY);
            if (device->PrimaryAdapter == nullptr) {
                device->PrimaryAdapter = node;
            }
        }
    }
    return result;
}

// One selected device: the running result, or a failure that ends the walk at once
// (returned through `fatal`).
ORVA_STATUS _OrvaInitializeDevice(ORVA_DEVICE* device, bool* fatal) {
    ORVA_STATUS status = OrvaInitializeKfoFunctions(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaInitializeKfoFunctions returned status", status);
        *fatal = true;
        return status;
    }
    KOR_DEVICE_LOCATION location = {};
    status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetPciLocation status", status);
        *fatal = true;
        return status;
    }
    char name[ORVA_BRANDING_SIZE] = {};
    uint32_t length = sizeof name;
    KorGetDeviceBrandingString(location, name, &length);
    name[sizeof name - 1] = '\0';

    ORVA_STATUS result = ORVA_SUCCESS;
    if (!IsCmdLineOptionSet("debug_zt_driver")) {
        ORVA_STATUS driver = OrvaCheckDriverCapability(device);
        if (driver != ORVA_SUCCESS && driver != ORVA_NOT_IMPLEMENTED) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaCheckDriverCapability returned status", driver);
            printf("Base driver not supported or not present: [%02u:%03u:%02u:%02u] %s\n", location.Segment,
                   location.Bus, KorLocationDevice(location), KorLocationFunction(location), name);
            return driver;
        }
    }
    result = _OrvaInitializePorts(device, name);
    if (result == ORVA_INVALID_PARAMETER) {
        *fatal = true;
        return result;
    }
    if (device->PrimaryAdapter != nullptr) {
        ORVA_STATUS recovery = OrvaCheckFwRecoveryMode(device);
        if (recovery == ORVA_RECOVERY_MODE) {
            const KOR_DEVICE_LOCATION& l = device->PrimaryAdapter->Location;
            printf("Device in recovery: [%02d:%03d:%02d:%02d] %s\n", l.Segment, l.Bus, KorLocationDevice(l),
                   KorLocationFunction(l), name);
        } else if (recovery != ORVA_SUCCESS && recovery != ORVA_NOT_IMPLEMENTED) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetFwRecoveryMode returned status", recovery);
            *fatal = true;
            return recovery;
        }
        ORVA_STATUS version = OrvaGetFirmwareVersion(device);
        if (version != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetFirmwareVersion returned status", version);
            result = version;
        }
    }
    return result;
}

}  // namespace

uint32_t OrvaGetInitFlags() { return _orvaInitFlags; }
void OrvaSetInitFlags(uint32_t flags) { _orvaInitFlags = flags; }

ORVA_STATUS OrvaInitializeDevicesList(ORVA_LIST* list, uint32_t index) {
    if (list == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "Invalid input parameters error");
        return ORVA_INVALID_PARAMETER;
    }
    if (VemListGetCount(list) < index) {
        return ORVA_INVALID_ADAPTER_SELECTED;
    }
    ORVA_STATUS result = ORVA_SUCCESS;
    uint32_t position = 1;
    ORVA_LIST_ITEM* item = VemListGetHead(list);
    while (item != nullptr) {
        ORVA_LIST_ITEM* next = VemListGetNextItem(item);
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaListGetItemData returned NULL");
            return ORVA_INVALID_PARAMETER;
        }
        if (index != 0 && index != position) {
            OrvaReleaseDevice(device);
            OrvaListRemoveItem(list, item);
        } else {
            bool fatal = false;
            ORVA_STATUS status = _OrvaInitializeDevice(device, &fatal);
            if (fatal) {
                return status;
            }
            if (status != ORVA_SUCCESS) {
                result = status;
            }
        }
        item = next;
        position++;
    }
    return result;
}
