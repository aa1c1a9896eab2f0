// The device list filters: the location filters remove functions and devices from the list;
// the MAC-address, mode and package filters only clear VEM_STATE_SELECTED in function state
// words and recompute the device state, so a deselected device stays listed but is skipped.
// The parallel-mode check tells whether every listed adapter may be updated while another
// instance of the tool works on another adapter. No filter releases adapters.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "devices/vem_device.h"
#include "kor_mac_type_facts.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "pim.h"

namespace {

constexpr uint32_t VEM_MAC_TEXT_LENGTH = 12;

// The function record of an item, traced when missing.
VEM_FUNCTION* _VemFilterFunction(const VEM_LIST_ITEM* item) {
    VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
    if (function == nullptr) {
        VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_STATUS_BAD_PARAMETER);
    }
    return function;
}

// Keeps the functions the test accepts, removes the others, and removes (and frees, without
// releasing adapters) the devices left without a function. 0 or the first failure.
typedef bool (*VEM_FUNCTION_LOCATION_TEST)(const KOR_DEVICE_LOCATION& location, const uint32_t* wanted);
VEM_STATUS _VemFilterByLocation(VEM_LIST* devices, VEM_FUNCTION_LOCATION_TEST keep, const uint32_t* wanted,
                                bool traceFound) {
    VEM_STATUS result = VEM_SUCCESS;
    VEM_LIST_ITEM* item = VemListGetHead(devices);
    while (item != nullptr) {
        VEM_LIST_ITEM* nextDevice = VemListGetNextItem(item);
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(item));
        if (device != nullptr) {
            VEM_LIST_ITEM* functionItem = VemListGetHead(&device->Functions);
            while (functionItem != nullptr) {
                VEM_LIST_ITEM* nextFunction = VemListGetNextItem(functionItem);
                VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(functionItem));
                const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
                if (function != nullptr && keep(location, wanted)) {
                    if (traceFound) {
                        VemDebugTrace("Found device: [%02d:%03d:%02d:%02d].\n", location.Segment, location.Bus,
                                      KorLocationDevice(location), KorLocationFunction(location));
                    }
                } else {
                    if (device->CurrentFunction == function) {
                        device->CurrentFunction = nullptr;
                    }
                    const VEM_STATUS removed = VemListRemoveItem(&device->Functions, functionItem);
                    if (removed != VEM_SUCCESS) {
                        VEM_TRACE_FAILURE("VemListRemoveItem error", removed);
                        result = removed;
                        break;
                    }
                }
                functionItem = nextFunction;
            }
            if (device->CurrentFunction == nullptr) {
                // The device keeps a current function as long as it has functions at all.
                device->CurrentFunction =
                    static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetHead(&device->Functions)));
            }
        }
        if ((device == nullptr || VemListGetCount(&device->Functions) == 0) && result == VEM_SUCCESS) {
            if (device != nullptr) {
                _VemFreeDeviceStruct(device, false);
            }
            const VEM_STATUS removed = VemListRemoveItem(devices, item);
            if (removed != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("VemListRemoveItem error", removed);
                return removed;
            }
        }
        item = nextDevice;
    }
    return result;
}

bool _VemIsOnSegmentBus(const KOR_DEVICE_LOCATION& location, const uint32_t* wanted) {
    return location.Segment == wanted[0] && location.Bus == wanted[1];
}

bool _VemIsAtPciLocation(const KOR_DEVICE_LOCATION& location, const uint32_t* wanted) {
    return location.Segment == wanted[0] && location.Bus == wanted[1] && KorLocationDevice(location) == wanted[2] &&
           KorLocationFunction(location) == wanted[3];
}

// Exactly twelve hexadecimal digits (no "0x" prefix, which the byte scan would misread).
bool _VemIsMacText(const char* text) {
    if (text == nullptr || strlen(text) != VEM_MAC_TEXT_LENGTH || !PimIsHexString(text)) {
        return false;
    }
    for (uint32_t i = 0; i < VEM_MAC_TEXT_LENGTH; i++) {
        if (!isxdigit((unsigned char)text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t VemGetModeFilterBit(bool recoveryDevices, bool updateDevices) {
    if (updateDevices) {
        return VEM_STATE_NORMAL_MODE;
    }
    return recoveryDevices ? VEM_STATE_RECOVERY_MODE : 0;
}

VEM_STATUS VemFilterDevicesByMode(VEM_LIST* devices, uint32_t modeBit) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct return value", VEM_INVENTORY_ERROR);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr || (device->State & modeBit) != 0) {
            continue;
        }
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* function = _VemFilterFunction(f);
            if (function == nullptr) {
                result = VEM_STATUS_BAD_PARAMETER;
                break;
            }
            function->State &= ~VEM_STATE_SELECTED;
        }
        _VemPropagateDeviceState(device);
    }
    return result;
}

VEM_STATUS VemFilterDevicesUnsupportedByQel(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct return value", VEM_INVENTORY_ERROR);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* function = _VemFilterFunction(f);
            if (function == nullptr) {
                result = VEM_STATUS_BAD_PARAMETER;
                break;
            }
            if ((function->State & VEM_STATE_SELECTED) != 0 && function->SeeOemFlag != 0) {
                function->State = (function->State & ~VEM_STATE_SELECTED) | VEM_STATE_EXCLUDED_BY_PACKAGE;
            }
        }
        _VemPropagateDeviceState(device);
    }
    return result;
}

VEM_STATUS VemFilterDevicesByMac(VEM_LIST* devices, const char* macText) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemIsMacText(macText)) {
        VemLogMessage(VEM_LOG_ERROR, "MAC address format is incorrect.\n");
        return VEM_BAD_COMMAND_PARAMETER;
    }
    unsigned int bytes[VEM_MAC_ADDRESS_SIZE] = {};
    if (sscanf(macText, "%02X%02X%02X%02X%02X%02X", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5]) !=
        (int)VEM_MAC_ADDRESS_SIZE) {
        VemLogMessage(VEM_LOG_ERROR, "MAC address format is incorrect.\n");
        return VEM_BAD_COMMAND_PARAMETER;
    }
    uint8_t wanted[VEM_MAC_ADDRESS_SIZE];
    for (uint32_t i = 0; i < VEM_MAC_ADDRESS_SIZE; i++) {
        wanted[i] = (uint8_t)bytes[i];
    }

    bool found = false;
    VEM_STATUS pending = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct return value", VEM_INVENTORY_ERROR);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        pending = VEM_SUCCESS;
        const bool recovery = (device->State & VEM_STATE_RECOVERY_MODE) != 0;
        for (VEM_LIST_ITEM* f = VemListGetHead(&device->Functions); f != nullptr; f = VemListGetNextItem(f)) {
            VEM_FUNCTION* function = _VemFilterFunction(f);
            if (function == nullptr) {
                pending = VEM_STATUS_BAD_PARAMETER;
                break;
            }
            if ((function->State & VEM_STATE_SELECTED) == 0) {
                continue;
            }
            if (recovery) {
                const VEM_STATUS status = _VemReadMacAddressFromSecureArea(function);
                if (status != VEM_SUCCESS) {
                    VEM_TRACE_FAILURE("_VemReadMacAddressFromSecureArea error", status);
                    memset(function->LanMac, 0, sizeof(function->LanMac));
                    pending = status;
                }
            } else {
                const VEM_STATUS status = _VemReadMacAddress(function, VEM_MAC_ADDRESS_LAN, function->LanMac);
                if (status != VEM_SUCCESS) {
                    VEM_TRACE_FAILURE("_VemReadMacAddress (LAN) error", status);
                    pending = VEM_INVENTORY_ERROR;
                    break;  // the remaining functions keep their selection
                }
            }
            if (memcmp(function->LanMac, wanted, sizeof(wanted)) == 0) {
                found = true;
            } else {
                function->State &= ~VEM_STATE_SELECTED;
            }
        }
        _VemPropagateDeviceState(device);
    }
    if (!found) {
        VemLogMessage(VEM_LOG_WARNING, "Device with MAC address %02X%02X%02X%02X%02X%02X not found.\n", wanted[0],
                      wanted[1], wanted[2], wanted[3], wanted[4], wanted[5]);
        return VEM_DEVICE_NOT_FOUND;
    }
    return pending;
}

VEM_STATUS VemFilterDevicesByPciSegmentBus(VEM_LIST* devices, const char* locationText) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    int segment = 0;
    int bus = 0;
    if (locationText == nullptr || sscanf(locationText, "%02d:%03d", &segment, &bus) != 2) {
        VemDebugTrace("Incorrect command line parameter\n");
        return VEM_BAD_COMMAND_PARAMETER;
    }
    // A negative number names no location, so nothing is kept.
    const uint32_t wanted[] = {segment < 0 ? 0x100u : (uint32_t)segment, bus < 0 ? 0x100u : (uint32_t)bus};
    return _VemFilterByLocation(devices, _VemIsOnSegmentBus, wanted, true);
}

VEM_STATUS VemFilterDevicesByPci(VEM_LIST* devices, uint32_t segment, uint32_t bus, uint32_t device,
                                 uint32_t function) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t wanted[] = {segment, bus, device, function};
    return _VemFilterByLocation(devices, _VemIsAtPciLocation, wanted, false);
}

VEM_STATUS VemCheckIfDeviceSupportParallelUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(device->CurrentFunction);
    const uint32_t segment = location.Segment;
    const uint32_t bus = location.Bus;
    const uint32_t number = KorLocationDevice(location);
    const uint32_t function = KorLocationFunction(location);
    VEM_STATUS result = VEM_SUCCESS;
    if (KorMacTypeHasTrait(KorGetMacTypeFromLocation(location), KOR_MAC_TRAIT_NO_PARALLEL_UPDATE)) {
        VemDebugTrace("The tool doesn't support parallel execution for device [%02d:%03d:%02d:%02d].\n", segment, bus,
                      number, function);
        result = VEM_UNSUPPORTED_PARALLEL_EXECUTING;
    }
    VemDebugTrace(result == VEM_SUCCESS ? "Device %02d:%03d:%02d:%02d is supported in parallel update mode.\n"
                                        : "Device %02d:%03d:%02d:%02d is unsupported in parallel update mode.\n",
                  segment, bus, number, function);
    return result;
}

VEM_STATUS VemCheckAvailabilityForParallelModeForDevicesOnList(VEM_LIST* devices) {
    if (devices == nullptr || VemListGetCount(devices) == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(item));
        if (device == nullptr) {
            return VEM_STATUS_NOT_FOUND;
        }
        result = VemCheckIfDeviceSupportParallelUpdate(device);
        if (result != VEM_SUCCESS && result != VEM_UNSUPPORTED_PARALLEL_EXECUTING) {
            VEM_TRACE_FAILURE("VemCheckIfDeviceSupportParallelUpdate error", result);
            return result;
        }
    }
    return result;
}
