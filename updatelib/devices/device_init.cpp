// Device initialisation: opening each function of the device list, the firmware-mode check,
// the operation-table fill, the base-driver checks, the PBA and the PHY record of a function.
#include "devices/vem_device_init.h"

#include "match/match_internal.h"

#include "adapters/kfo_family_table.h"

#include <cstdio>
#include <cstring>

#include "brun.h"
#include "core/vem_options.h"
#include "core/vem_exit_code.h"
#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_names.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "platform/vem_platform.h"
#include "preserve/vem_preserve.h"
#include "readers/vem_readers.h"

namespace {

constexpr uint32_t kBrandingSize = 1024;  // 1023 characters and the terminator
constexpr uint32_t kMessageSize = 1025;   // the replaced exit message, 1024 characters
constexpr uint32_t kModeBits = VEM_STATE_NORMAL_MODE | VEM_STATE_RECOVERY_MODE | VEM_STATE_ROLLBACK_MODE;
constexpr uint32_t kBaseDriverRetries = 30;
constexpr uint32_t kBaseDriverRetryDelayMs = 1000;

constexpr uint16_t kVirtualFunctionIds[] = {0x10CA, 0x10ED, 0x1515, 0x1520, 0x152D,
                                            0x152E, 0x152F, 0x1530, 0x154C, 0x1571};

// Segment, bus, device and function of a location, as the messages print them.
struct LocationText {
    uint32_t Segment;
    uint32_t Bus;
    uint32_t Device;
    uint32_t Function;
};

LocationText _VemInitLocationOf(const VEM_FUNCTION* function) {
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    return {location.Segment, location.Bus, KorLocationDevice(location), KorLocationFunction(location)};
}

// The branding string of the function's location ("" when it cannot be read).
void _VemInitBranding(const VEM_FUNCTION* function, char* text) {
    uint32_t length = kBrandingSize;
    text[0] = '\0';
    if (KorGetDeviceBrandingString(_VemGetFunctionLocation(function), text, &length) != 0) {
        text[0] = '\0';
    }
    text[kBrandingSize - 1] = '\0';
}

// The device-initialisation facts (VEM_FAMILY_*) of the family whose module claims the
// function's location; none when no module claims it or its family registered no table.
uint32_t _VemInitFamilyTraits(const VEM_FUNCTION* function) {
    if (function == nullptr || function->Node == nullptr) {
        return 0;
    }
    const VEM_KFO_FAMILY_TABLE* table = _VemFindKfoFamilyTable(_VemGetFunctionLocation(function));
    return table != nullptr ? table->InitTraits : 0;
}

VEM_FUNCTION* _VemInitCurrentFunction(const VEM_DEVICE* device) {
    return device != nullptr ? device->CurrentFunction : nullptr;
}

// The two "Cannot initialize port" lines: the tool log and the system log.
void _VemInitLogCannotInitialize(const LocationText& at, const char* branding) {
    VemLogMessage(VEM_LOG_WARNING, "Cannot initialize port: [%02d:%03d:%02d:%02d] %s\n", at.Segment, at.Bus, at.Device,
                  at.Function, branding);
    VemLogSystemMessage(VEM_LOG_WARNING, "Cannot initialize port: [%02d:%03d:%02d:%02d] %s\n", at.Segment, at.Bus,
                        at.Device, at.Function, branding);
}

// Code 26 gets an exit message that names the adapter.
void _VemInitReplaceMemoryMessage(const LocationText& at) {
    char message[kMessageSize];
    snprintf(message, sizeof(message),
             "The selected adapter (location:[%02d:%02d:%02d]) cannot be updated due to inaccessible device memory.\n"
             "Update the device driver and reboot the system before running this utility again.\n"
             "Consult the utility documentation for more information",
             at.Bus, at.Device, at.Function);
    if (_VemSetMessage(VEM_MESSAGES_EXIT_CODES, VEM_IOMEM_STRICT_ERROR, message) != 0) {
        VEM_TRACE_FAILURE("_VemSetMessage error", VEM_IOMEM_STRICT_ERROR);
    }
    VemLogMessage(VEM_LOG_ERROR, "%s.\n", message);
}

// What the walk over a device's functions carries from one function to the next: the code
// the device ends with, the function initialised last, and where a function was found in
// recovery mode.
struct InitWalk {
    VEM_STATUS Pending = VEM_SUCCESS;
    VEM_FUNCTION* Previous = nullptr;
    bool RecoverySeen = false;
    KOR_DEVICE_LOCATION RecoveryLocation{};
};

// Marks a function that is not to be opened and says so: an unsupported device, a virtual
// function, a port of an adapter found in recovery mode (for the families that skip those)
// or a function the config file does not list. Reads the branding of the others.
bool _VemInitIsFunctionLeftOut(VEM_FUNCTION* function, const InitWalk& walk, const LocationText& at, char* branding) {
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    if (!_VemIsSupportedFunction(function->Node)) {
        VemLogMessage(VEM_LOG_INFO, "Unsupported device found - DeviceId: %04X.\n", function->Node->Device.DeviceId);
        function->State |= VEM_STATE_UNSUPPORTED;
        function->Status = VEM_FUNCTION_STATUS_UNSUPPORTED;
        return true;
    }
    _VemInitBranding(function, branding);

    if (_VemIsVirtualFunctionDeviceId(function->Node->Device.DeviceId)) {
        VemLogMessage(VEM_LOG_WARNING, "Virtual function is not supported: [%02d:%03d:%02d:%02d] %s\n", at.Segment,
                      at.Bus, at.Device, at.Function, branding);
        function->State |= VEM_STATE_UNSUPPORTED;
        function->Status = VEM_FUNCTION_STATUS_UNSUPPORTED;
        return true;
    }

    const uint32_t traits = _VemInitFamilyTraits(function);
    if ((traits & VEM_FAMILY_SKIPS_PORTS_OF_RECOVERING_ADAPTER) != 0 && walk.RecoverySeen &&
        _VemIsSameSegmentAndBus(&walk.RecoveryLocation, &location) == 0) {
        VemDebugTrace("Skipping initialization function [%02d:%03d:%02d:%02d] - adapter is in recovery mode\n",
                      at.Segment, at.Bus, at.Device, at.Function);
        function->State |= VEM_STATE_NOT_INITIALIZED;
        return true;
    }

    if ((function->State & VEM_STATE_NOT_IN_CONFIG) != 0) {
        VemDebugTrace("Skip initialization of the function not listed in the config file [%02d:%03d:%02d:%02d] %s\n",
                      at.Segment, at.Bus, at.Device, at.Function, branding);
        return true;
    }
    return false;
}

// Opens the current function through its family's interface; a failure marks it not
// initialised, logs it (with the exit message of code 26) and is kept for the device.
bool _VemInitOpenFunction(VEM_DEVICE* device, VEM_FUNCTION* function, const LocationText& at, const char* branding,
                          InitWalk& walk) {
    const VEM_STATUS status = _VemInitializeDeviceWithInterface(device);
    if (status == VEM_SUCCESS) {
        return true;
    }
    VEM_TRACE_FAILURE("_VemInitializeDeviceWithInterface error", status);
    function->State |= VEM_STATE_NOT_INITIALIZED;
    function->Status = status;
    _VemInitLogCannotInitialize(at, branding);
    walk.Pending = status;
    if (status == VEM_IOMEM_STRICT_ERROR) {
        _VemInitReplaceMemoryMessage(at);
    }
    return false;
}

// The firmware mode into the function's state and the fill flags (recovery mode remembered
// for the ports that follow; debug_allow_update added).
bool _VemInitReadFirmwareMode(VEM_DEVICE* device, VEM_FUNCTION* function, InitWalk& walk, uint32_t* initFlags) {
    const VEM_STATUS status = _VemCheckFirmwareMode(device, initFlags, &function->State);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCheckFirmwareMode error", status);
        walk.Pending = status;
        return false;
    }
    if ((function->State & VEM_STATE_RECOVERY_MODE) != 0) {
        walk.RecoverySeen = true;
        walk.RecoveryLocation = _VemGetFunctionLocation(function);
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_DEBUG_ALLOW_UPDATE)) {
        *initFlags |= VEM_INIT_FLAG_DEBUG_ALLOW_UPDATE;
    }
    return true;
}

// The fill of the device's operation table; a failure marks the function's table failed.
bool _VemInitFillOperationTable(VEM_DEVICE* device, VEM_FUNCTION* function, const LocationText& at,
                                const char* branding, uint32_t initFlags, InitWalk& walk) {
    const VEM_STATUS status = _VemInitializeKfoFunctions(device, initFlags);
    if (status == VEM_SUCCESS) {
        return true;
    }
    VEM_TRACE_FAILURE("_VemInitializeKfoFunctions error", status);
    _VemInitLogCannotInitialize(at, branding);
    function->State |= VEM_STATE_NOT_INITIALIZED;
    function->Status = VEM_FUNCTION_STATUS_TABLE_FAILED;
    walk.Pending = VEM_GENERIC_ERROR;
    return false;
}

// The family's own initialisation (slot 0); a family without one is no failure.
void _VemInitDeviceSpecific(VEM_DEVICE* device, InitWalk& walk) {
    const VEM_STATUS status = _VemInitializeAdapterDeviceSpecific(device);
    if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
        VEM_TRACE_FAILURE("_VemInitializeAdapterDeviceSpecific error", status);
        walk.Pending = status;
    }
}

// A function not reached through devlink: the base-driver version in base-driver mode (a
// failure leaves the function not initialised) and the PBA (a failure only marks the device).
bool _VemInitCheckBaseDriverAndPba(VEM_DEVICE* device, VEM_FUNCTION* function, const LocationText& at,
                                   const char* branding, InitWalk& walk) {
    if (function->UsesDevlink != 0) {
        return true;
    }
    if (VemIsBaseDriverMode()) {
        const VEM_STATUS status = _VemValidateBaseDriverVersion(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemValidateBaseDriverVersion error", status);
            VemLogMessage(VEM_LOG_WARNING,
                          "Initialization failed: [%02d:%03d:%02d:%02d] %s. Cannot connect to base driver.\n",
                          at.Segment, at.Bus, at.Device, at.Function, branding);
            function->State |= VEM_STATE_NOT_INITIALIZED;
            function->Status = VEM_BASE_DRIVER_ERROR;
            walk.Pending = status;
            return false;
        }
    }
    const VEM_STATUS status = _VemReadPbaFromDevice(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadPbaFromDevice error", status);
        walk.Pending = VEM_DEVICE_ERROR;
    }
    return true;
}

// The function's PHY record, shared with the function before it or its own; a failure ends
// the walk.
bool _VemInitGivePhyRecord(VEM_FUNCTION* function, InitWalk& walk) {
    const VEM_STATUS status = _VemDeterminePhysStructure(function, walk.Previous);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDeterminePhysStructure error", status);
        walk.Pending = VEM_DEVICE_ERROR;
        return false;
    }
    walk.Previous = function;
    return true;
}

}  // namespace

bool VemIsRecoveryFirmwareMode(uint32_t mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 6; }

bool _VemIsVirtualFunctionDeviceId(uint16_t deviceId) {
    for (uint16_t id : kVirtualFunctionIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

VEM_STATUS VemInitializeDevices(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", VEM_INVENTORY_ERROR);
            result = VEM_INVENTORY_ERROR;
            continue;
        }
        const VEM_STATUS status = _VemInitializeDevice(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemInitializeDevice error", status);
            result = status;
        }
    }
    return result;
}

VEM_STATUS _VemInitializeDevice(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    InitWalk walk;
    char branding[kBrandingSize];

    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(item);
        if (function == nullptr) {
            walk.Pending = VEM_INVENTORY_ERROR;
            break;
        }
        device->CurrentFunction = function;
        if (function->Node == nullptr) {
            walk.Pending = VEM_STATUS_BAD_PARAMETER;
            break;
        }
        const LocationText at = _VemInitLocationOf(function);
        if (_VemInitIsFunctionLeftOut(function, walk, at, branding)) {
            continue;
        }
        uint32_t initFlags = 0;
        if (!_VemInitOpenFunction(device, function, at, branding, walk) ||
            !_VemInitReadFirmwareMode(device, function, walk, &initFlags) ||
            !_VemInitFillOperationTable(device, function, at, branding, initFlags, walk)) {
            continue;
        }
        _VemInitDeviceSpecific(device, walk);
        if (!_VemInitCheckBaseDriverAndPba(device, function, at, branding, walk)) {
            continue;
        }
        device->InitFlags = initFlags;
        function->State |= VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;
        if (!_VemInitGivePhyRecord(function, walk)) {
            break;
        }
    }
    _VemPropagateDeviceState(device);
    return VemFilterReturnCode(walk.Pending, VEM_DEVICE_ERROR);
}

VEM_STATUS _VemInitializeDeviceWithInterface(VEM_DEVICE* device) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t deviceInterface = VEM_DEVICE_INTERFACE_NONE;
    VEM_STATUS status = _VemDetermineDeviceInterface(device, &deviceInterface);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDetermineDeviceInterface return value", status);
        return status;
    }
    const LocationText at = _VemInitLocationOf(function);
    char branding[kBrandingSize];
    _VemInitBranding(function, branding);

    if (deviceInterface == VEM_DEVICE_INTERFACE_IOCTL) {
        VemDebugTrace("ZT SDK initialization: [%02d:%03d:%02d:%02d] %s\n", at.Segment, at.Bus, at.Device, at.Function,
                      branding);
        status = _VemInitializeAdapter(device);
        if (status == VEM_SUCCESS && device->DeviceInterface == VEM_DEVICE_INTERFACE_NONE) {
            device->DeviceInterface = VEM_DEVICE_INTERFACE_IOCTL;
        }
        VemDebugTrace("ZT SDK initialization %s: [%02d:%03d:%02d:%02d] %s\n",
                      status == VEM_SUCCESS ? "successful" : "failed", at.Segment, at.Bus, at.Device, at.Function,
                      branding);
        return status;
    }
    if (deviceInterface == VEM_DEVICE_INTERFACE_DEVLINK) {
        VemDebugTrace("Sys initialization: [%02d:%03d:%02d:%02d] %s\n", at.Segment, at.Bus, at.Device, at.Function,
                      branding);
        status = _VemSysInitializeDevice(device);
        if (status == VEM_SUCCESS && device->DeviceInterface == VEM_DEVICE_INTERFACE_NONE) {
            device->DeviceInterface = VEM_DEVICE_INTERFACE_DEVLINK;
        }
        VemDebugTrace("Sys initialization %s: [%02d:%03d:%02d:%02d] %s\n",
                      status == VEM_SUCCESS ? "successful" : "failed", at.Segment, at.Bus, at.Device, at.Function,
                      branding);
        return status;
    }
    return VEM_GENERIC_ERROR;
}

VEM_STATUS _VemDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr || function->Node == nullptr || deviceInterface == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_KFO_FAMILY_TABLE* table = _VemFindKfoFamilyTable(_VemGetFunctionLocation(function));
    if (table == nullptr) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    return table->DetermineDeviceInterface(device, deviceInterface);
}

VEM_STATUS _VemInitializeAdapter(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_H)) {
        return _VemInitializeAdapterCustomer1(device);
    }
    return _VemInitializeAdapterGeneric(device);
}

VEM_STATUS _VemInitializeAdapterGeneric(VEM_DEVICE* device) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr || function->Node == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    BRUN_ADAPTER_NODE* node = function->Node;
    const uint32_t traits = _VemInitFamilyTraits(function);
    const bool baseDriverMode = VemIsBaseDriverMode();

    uint32_t flags = ((traits & VEM_FAMILY_OPENS_THROUGH_BASE_DRIVER_FIRST) != 0 && baseDriverMode)
                         ? VEM_INIT_FLAGS_BASE_DRIVER
                         : VEM_INIT_FLAGS_TOOL_DRIVER;
    VemDebugTrace("First initialization attempt. InitFlags: 0x%X\n", flags);
    KOR_STATUS status = BrunInitializeAdapter(flags, node);
    if (status == 0) {
        VemDebugTrace("Initialization flow passed successfully. InitFlags: 0x%X\n", flags);
        return VEM_SUCCESS;
    }
    if (status != KOR_PCI_MEMORY_EXCLUSIVE) {
        VemDebugTrace("BrunInitializeAdapter error [0x%X]\n", status);
        return VEM_DEVICE_ERROR;
    }
    if (!baseDriverMode) {
        VemDebugTrace("Tool uses ZT driver. Forcing base driver mode is not available.\n");
        VemDebugTrace("BrunInitializeAdapter error [0x%X]\n", status);
        return VEM_IOMEM_STRICT_ERROR;
    }
    VemDebugTrace("Access to device memory is unavailable due to other process has exclusive access to this device.\n");
    if ((traits & VEM_FAMILY_CHECKS_BASE_DRIVER_ACCESS) != 0) {
        const VEM_STATUS access = VemCheckBaseDriverAccessToDevice(device);
        if (access != VEM_SUCCESS) {
            VemDebugTrace("VemCheckBaseDriverAccessToDevice error [0x%X]\n", access);
            VemDebugTrace("Base driver doesnt't have access to device memory.\n");
            return VEM_IOMEM_STRICT_ERROR;
        }
        VemDebugTrace("Base driver has access to device memory.\n");
    }

    flags = VEM_INIT_FLAGS_BASE_DRIVER;
    VemDebugTrace("Second initialization attempt. InitFlags: 0x%X\n", flags);
    status = BrunInitializeAdapter(flags, node);
    if (status == KOR_PCI_MEMORY_EXCLUSIVE) {
        VemDebugTrace("BrunInitializeAdapter error [0x%X]\n", status);
        return VEM_IOMEM_STRICT_ERROR;
    }
    if (status != 0) {
        VemDebugTrace("BrunInitializeAdapter error [0x%X]\n", status);
        return VEM_DEVICE_ERROR;
    }
    device->ForcedBaseDriverMode = VEM_ACCESS_MODE_FORCED_BASE_DRIVER;
    VemDebugTrace("Initialization flow passed successfully. InitFlags: 0x%X\n", flags);
    return VEM_SUCCESS;
}

VEM_STATUS _VemInitializeAdapterCustomer1(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_STATUS status = _VemInitializeAdapterGeneric(device);
    if (status != VEM_IOMEM_STRICT_ERROR) {
        return status;
    }
    VEM_FUNCTION* function = device->CurrentFunction;
    if (function == nullptr || function->Node == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    VemDebugTrace("Start customized initialization flow.\n");
    if (BrunInitializeAdapter(VEM_INIT_FLAGS_CUSTOMER1, function->Node) != 0 ||
        BrunGetAdapterHandle(function->Node) == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    device->ForcedBaseDriverMode = VEM_ACCESS_MODE_LIMITED_FLASH;
    VemDebugTrace("Customized initialization flow passed successfully. InitFlags: 0x%X\n", VEM_INIT_FLAGS_CUSTOMER1);
    return VEM_SUCCESS;
}

VEM_STATUS _VemSysInitializeDevice(VEM_DEVICE* device) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemSysInitialize();
    return function->UsesDevlink != 0 ? VEM_SUCCESS : VEM_GENERIC_ERROR;
}

VEM_STATUS _VemCheckFirmwareMode(VEM_DEVICE* device, uint32_t* initFlags, uint32_t* state) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr || state == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    if (function->UsesDevlink != 0) {
        *state |= VEM_STATE_NORMAL_MODE;
        return VEM_SUCCESS;
    }
    *state &= ~kModeBits;
    KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(function->Node);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint32_t mode = 0;
    const KOR_STATUS status = KorGetFirmwareRecoveryMode(handle, &mode);
    if (status == KOR_NOT_IMPLEMENTED) {
        mode = 0;
    } else if (status != 0) {
        return VEM_DEVICE_ERROR;
    }
    const LocationText at = _VemInitLocationOf(function);
    if (VemIsRecoveryFirmwareMode(mode)) {
        VemDebugTrace("[%02d:%03d:%02d:%02d] is in recovery mode\n", at.Segment, at.Bus, at.Device, at.Function);
        *state |= VEM_STATE_RECOVERY_MODE;
        if (initFlags != nullptr) {
            *initFlags |= VEM_INIT_FLAG_RECOVERY_MODE;
        }
    } else if (mode == VEM_FIRMWARE_MODE_ROLLBACK) {
        VemDebugTrace("[%02d:%03d:%02d:%02d] is in rollback mode\n", at.Segment, at.Bus, at.Device, at.Function);
        *state |= VEM_STATE_ROLLBACK_MODE | VEM_STATE_NORMAL_MODE;
    } else {
        *state |= VEM_STATE_NORMAL_MODE;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadPbaFromDevice(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_KFO_ReadPbaFromDevice slot = device->KfoFunctions.VemFuncReadPbaFromDevice;
    if (slot != nullptr) {
        const VEM_STATUS status = slot(device);
        if (status == VEM_SUCCESS) {
            return VEM_SUCCESS;
        }
        if (status != VEM_STATUS_NOT_SUPPORTED && status != VEM_STATUS_NOT_AVAILABLE) {
            VEM_TRACE_FAILURE("VemFuncReadPbaFromDevice error", status);
            VemDebugTrace("Reading PBA for this device failed.\n");
            snprintf(device->Pba, sizeof(device->Pba), "%s", VEM_PBA_NOT_AVAILABLE);
            return status;
        }
    }
    VemDebugTrace("PBA is not supported in this device.\n");
    snprintf(device->Pba, sizeof(device->Pba), "%s", VEM_PBA_NOT_AVAILABLE);
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateBaseDriverVersion(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const KOR_MAC_TYPE macType = KorGetMacType(handle);
    if (macType == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_KFO_ValidateBaseDriverVersion slot = device->KfoFunctions.VemFuncValidateBaseDriverVersion;
    if (slot == nullptr) {
        VemDebugTrace("Verification of base driver version skipped [MAC type: 0x%llX]\n", (unsigned long long)macType);
        return VEM_SUCCESS;
    }
    return slot(device, macType);
}

bool _VemDeviceNoLongerAnswers(const VEM_DEVICE* device) {
    const VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr) {
        return false;
    }
    return KorPciFunctionGone(_VemGetFunctionLocation(function));
}

VEM_STATUS _VemGetBaseDriverStatus(VEM_DEVICE* device) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (!KorIsDriverlessMode() || (function != nullptr && function->UsesDevlink != 0)) {
        return VEM_SUCCESS;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    uint32_t osId = 0;
    KorIsTargetOperatingSystem(&osId);
    const KOR_MAC_TYPE macType = KorGetMacType(handle);
    const bool always = osId == 17 || osId == 18 || (osId >= 26 && osId <= 29);
    const VEM_KFO_FAMILY_TABLE* family = _VemGetKfoFamilyTable(KorMacTypeModule(macType));
    const bool forFamily = (osId == 4 || (osId >= 13 && osId <= 16)) && family != nullptr &&
                           (family->InitTraits & VEM_FAMILY_WAITS_FOR_BASE_DRIVER) != 0;
    if (!always && !forFamily) {
        return VEM_SUCCESS;
    }
    for (uint32_t attempt = 0; attempt < kBaseDriverRetries; attempt++) {
        uint16_t word = 0;
        const KOR_STATUS read = KorReadEeprom16(handle, 0, &word);
        // A module without a shadow-RAM read says nothing about the driver: no wait for it.
        if (read == 0 || read == KOR_NOT_IMPLEMENTED) {
            return VEM_SUCCESS;
        }
        if (_VemDeviceNoLongerAnswers(device)) {
            break;  // neither the driver nor the adapter will answer until a power cycle
        }
        KorDelayMilliseconds(kBaseDriverRetryDelayMs);
    }
    return VEM_BASE_DRIVER_ERROR;
}

VEM_STATUS _VemGetBaseDriverCapabilities(VEM_DEVICE* device, uint8_t* features) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr || features == nullptr) {
        return VEM_BASE_DRIVER_ERROR;
    }
    memset(features, 0, VEM_BASE_DRIVER_FEATURES_SIZE);
    const KOR_STATUS status =
        KorGetBaseDriverCapabilities(_VemGetFunctionLocation(function), features, VEM_BASE_DRIVER_FEATURES_SIZE, 0, 0);
    if (status != 0) {
        VEM_TRACE_FAILURE("KorGetBaseDriverFeatures error", status);
        return VEM_BASE_DRIVER_ERROR;
    }
    uint32_t featureWord = 0;
    memcpy(&featureWord, features + 4, sizeof(featureWord));
    VemDebugTrace("Base driver API: %d.%d, features: 0x%X\n", features[0], features[1], featureWord);
    return VEM_SUCCESS;
}

VEM_STATUS _VemForceAccessToFlashByRegisters(VEM_DEVICE* device) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if ((_VemInitFamilyTraits(function) & VEM_FAMILY_FLASH_BY_REGISTERS) == 0) {
        return VEM_SUCCESS;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    VEM_STATUS result = VEM_SUCCESS;
    const VEM_STATUS unload = _VemUnloadDriver(device);
    if (unload != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemUnloadDriver error", unload);
    }
    const KOR_STATUS status = _KorForceAccessToFlashByRegisters(handle, true);
    if (status == KOR_FLASH_DOES_NOT_EXIST) {
        return VEM_SUCCESS;
    }
    if (status != 0) {
        VEM_TRACE_FAILURE("_KorForceAccessToFlashByRegisters error", status);
        result = VEM_DEVICE_ERROR;
    }
    const VEM_STATUS fill = _VemInitializeKfoFunctions(device, device->InitFlags);
    if (fill != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeKfoFunctions error", fill);
        return VEM_GENERIC_ERROR;
    }
    return result;
}

VEM_STATUS _VemInitializeDeviceStruct(VEM_DEVICE* device) {
    VEM_FUNCTION* function = _VemInitCurrentFunction(device);
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        if (function->UsesDevlink == 0) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
            return VEM_DEVICE_ERROR;
        }
        return VEM_SUCCESS;
    }
    const KOR_MAC_TYPE macType = KorGetMacType(handle);
    if (!KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED) || device->NvmModule.ImagePath[0] == '\0') {
        return VEM_SUCCESS;
    }
    // The image is only read here: the handle refers to the file's shared bytes and is
    // released on every path.
    VEM_IMAGE_HANDLE image{};
    VEM_STATUS status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
        return status;
    }
    status = _VemInitializeDeviceNvmArrays(device, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeDeviceNvmArrays error", status);
    }
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemInitializeDeviceNvmArrays(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return VEM_SUCCESS;
    }
    if (_VemGetDeviceAdapterHandle(device) == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(_VemGetDeviceAdapterHandle(device));
    VEM_STATUS status = _VemValidateNvmStructureVersion(&source, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateNvmStructureVersion error", status);
        return status;
    }
    // The preserve arrays are built to prove that the image's rules can be read for this
    // device (minimal ones with -rd); the update builds its own again, so these are released
    // before returning. The CRC-calculation array is the table's and stays referenced.
    VEM_NVM_LOCATION* imageSide = nullptr;
    VEM_NVM_LOCATION* adapterSide = nullptr;
    uint32_t imageCount = 0;
    uint32_t adapterCount = 0;
    status = _VemGetPreserveArrayCopies(&source, image, &imageSide, &imageCount, &adapterSide, &adapterCount);
    if (status == VEM_SUCCESS) {
        const VEM_NVM_LOCATION* crc = nullptr;
        uint32_t crcCount = 0;
        status = _VemGetDefaultCrcCalculationArray(&source, image, &crc, &crcCount);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetDefaultCrcCalculationArray error", status);
        } else {
            device->CrcArray = const_cast<VEM_NVM_LOCATION*>(crc);
            device->CrcCount = crcCount;
        }
    }
    KOR_FREE(imageSide);
    KOR_FREE(adapterSide);
    return status;
}

VEM_STATUS _VemAddNewPhy(VEM_FUNCTION* function, bool add) {
    if (function == nullptr || function->Device == nullptr) {
        return VEM_GENERIC_ERROR;
    }
    VEM_DEVICE* device = function->Device;
    if (add) {
        // The list keeps its own zero-filled copy of the new record.
        VEM_PHY* phy = (VEM_PHY*)KOR_ALLOCATE(sizeof(VEM_PHY));
        if (phy == nullptr) {
            VEM_TRACE_FAILURE("KOR_ALLOCATE error", VEM_GENERIC_ERROR);
            return VEM_GENERIC_ERROR;
        }
        memset(phy, 0, sizeof(VEM_PHY));
        const VEM_STATUS added = VemListAddItemData(&device->Phys, phy, sizeof(VEM_PHY));
        KOR_FREE(phy);
        if (added != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemListAddItemData error", added);
            return VEM_GENERIC_ERROR;
        }
    }
    function->Phy = (VEM_PHY*)VemListGetItemData(VemListGetTail(&device->Phys));
    return function->Phy != nullptr ? VEM_SUCCESS : VEM_GENERIC_ERROR;
}

VEM_STATUS _VemDeterminePhysStructure(VEM_FUNCTION* function, VEM_FUNCTION* previous) {
    if (function == nullptr || function->Device == nullptr) {
        return VEM_GENERIC_ERROR;
    }
    bool needsNewPhy = true;
    const VEM_STATUS status = _VemIsSamePhy(function, previous, &needsNewPhy);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemIsSamePhy error", status);
        return status;
    }
    if (_VemAddNewPhy(function, needsNewPhy) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemAddNewPhy error", VEM_GENERIC_ERROR);
        return VEM_GENERIC_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenDetermineDeviceInterface(VEM_DEVICE* /*device*/, uint32_t* deviceInterface) {
    if (deviceInterface == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *deviceInterface = VEM_DEVICE_INTERFACE_IOCTL;
    return VEM_SUCCESS;
}

VEM_STATUS _VemDriverOnlyDetermineDeviceInterface(VEM_DEVICE* /*device*/, uint32_t* deviceInterface) {
    if (deviceInterface == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_INTERFACE_DEVLINK)) {
        *deviceInterface = VEM_DEVICE_INTERFACE_NONE;
        return VEM_BASE_DRIVER_FEATURE_UNSUPPORTED;
    }
    *deviceInterface = VEM_DEVICE_INTERFACE_IOCTL;
    return VEM_SUCCESS;
}
