// The host's PCI functions and their configuration space: the device list from
// /proc/bus/pci and the native base drivers (or the tool driver), and configuration reads
// and writes by whichever path the mode and the location allow.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "seam/host_paths.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr char KOR_PROC_BUS_PCI[] = "/proc/bus/pci";
constexpr uint32_t KOR_CONFIG_DWORDS = 64;
constexpr uint32_t KOR_HEADER_DWORDS = 16;  // the 64-byte header
constexpr uint32_t KOR_HEADER_FIRST_BAR = 4;  // BARs 0-5 in dwords 4-9

const char* _KorPciText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

// "%02x": exactly two hexadecimal digits and nothing after them.
bool _KorParseBusName(const char* name, uint32_t* bus) {
    unsigned value = 0;
    int used = 0;
    if (sscanf(name, "%2x%n", &value, &used) != 1 || used != 2 || name[2] != '\0') {
        return false;
    }
    *bus = value;
    return true;
}

// "%02x.%x": a device below 32 and a function below 8, and nothing after them.
bool _KorParseFunctionName(const char* name, uint32_t* device, uint32_t* function) {
    unsigned d = 0;
    unsigned f = 0;
    int used = 0;
    if (sscanf(name, "%2x.%1x%n", &d, &f, &used) != 2 || name[used] != '\0' || d > 0x1F || f > 7) {
        return false;
    }
    *device = d;
    *function = f;
    return true;
}

}  // namespace

// ---- Discovery ----------------------------------------------------------------------------------
KOR_STATUS _KorOsSpecReadDeviceLocationsFromProcBus(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t capacity = *count;
    char root[1024];
    DIR* buses = KorSeamHostPath(KOR_PROC_BUS_PCI, root, sizeof(root)) ? opendir(root) : nullptr;
    if (buses == nullptr) {
        *count = 0;
        return KOR_INITIALIZATION_FAILED;
    }
    uint32_t found = 0;
    bool full = locations != nullptr && capacity == 0;
    for (dirent* busEntry = readdir(buses); busEntry != nullptr && !full; busEntry = readdir(buses)) {
        uint32_t bus = 0;
        if (busEntry->d_name[0] == '.' || strcmp(busEntry->d_name, "devices") == 0 ||
            !_KorParseBusName(busEntry->d_name, &bus)) {
            continue;
        }
        char busPath[1100];
        KorPrintStringFormattedSafe(busPath, sizeof(busPath), "%s/%02x", root, bus);
        DIR* functions = opendir(busPath);
        if (functions == nullptr) {
            continue;
        }
        for (dirent* entry = readdir(functions); entry != nullptr; entry = readdir(functions)) {
            uint32_t device = 0;
            uint32_t function = 0;
            // Names that are no function entry would otherwise give a wrong location.
            if (entry->d_name[0] == '.' || !_KorParseFunctionName(entry->d_name, &device, &function)) {
                continue;
            }
            if (locations != nullptr) {
                KOR_DEVICE_LOCATION* slot = &locations[found];
                memset(slot, 0, sizeof(*slot));
                slot->Bus = (uint8_t)bus;
                slot->DeviceFunction = KorMakeDeviceFunction(device, function);
                slot->BaseDriverId = KOR_BASE_DRIVER_ID_PROC_SCAN;
                slot->Native = 0;
            }
            ++found;
            if (locations != nullptr && found >= capacity) {
                full = true;
                break;
            }
        }
        closedir(functions);
    }
    closedir(buses);
    *count = (uint16_t)found;
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecReadDeviceLocations(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Parameter is invalid: %p, %p (%d)\n", (void*)locations, (void*)count, 0);
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsDriverlessMode()) {
        return _KorOsSpecZtReadDeviceLocations(locations, count);
    }
    const uint32_t capacity = *count;
    uint16_t scanned = *count;
    const KOR_STATUS procStatus = _KorOsSpecReadDeviceLocationsFromProcBus(locations, &scanned);
    if (procStatus != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot read Device Locations from SysFs: %s\n", _KorPciText(procStatus));
        scanned = 0;
    }
    // The base drivers' functions go behind the /proc ones in what capacity is left;
    // without an array they are only counted.
    KOR_DEVICE_LOCATION* rest = nullptr;
    uint16_t restCount = 0;
    if (locations != nullptr && capacity >= scanned) {
        rest = locations + scanned;
        restCount = (uint16_t)(capacity - scanned);
    }
    const KOR_STATUS driverStatus = _KorOsSpecReadDeviceLocationsFromBaseDrivers(rest, &restCount);
    if (driverStatus != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot read Device Locations from Native Base Drivers: %s\n",
                      _KorPciText(driverStatus));
        *count = scanned;
        return procStatus == KOR_SUCCESS ? KOR_SUCCESS : driverStatus;
    }
    *count = (uint16_t)(scanned + restCount);
    return KOR_SUCCESS;
}

uint32_t _KorOsSpecGetDeviceLocationsCount() {
    if (!_KorOsSpecIsDriverlessMode()) {
        return _KorOsSpecZtGetDeviceCount();
    }
    uint16_t count = 0;
    const KOR_STATUS status = _KorOsSpecReadDeviceLocations(nullptr, &count);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecGetDeviceLocationsCount: Cannot read PCI devices. KorStatus = 0x%x\n",
                      status);
        return 0;
    }
    return count;
}

KOR_STATUS KorOsReadDeviceLocations(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    return _KorOsSpecReadDeviceLocations(locations, count);
}

uint32_t KorOsGetDeviceLocationsCount() { return _KorOsSpecGetDeviceLocationsCount(); }

KOR_STATUS KorScanPciBus(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 0; attempt < KOR_PCI_SCAN_ATTEMPTS; ++attempt) {
        uint16_t found = 0;
        if (locations != nullptr) {
            found = *count;  // capacity in, number found out; the caller's count stays
            status = KorOsReadDeviceLocations(locations, &found);
        } else {
            found = (uint16_t)KorOsGetDeviceLocationsCount();
            *count = found;
            status = KOR_NOT_ENOUGH_SPACE;
        }
        if (found != 0) {
            break;
        }
        KorDebugPrint(KOR_DEBUG_SCAN, "%s: Reattempting scan of PCI bus - no devices were located.\n", "KorScanPciBus");
    }
    return status;
}

KOR_STATUS _KorOsSpecScanPciBus(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    return KorScanPciBus(locations, count);
}

KOR_STATUS KorScanForDevices(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorOsSpecScanPciBus(locations, count);
    return status != KOR_SUCCESS && *count != 0 ? KOR_SUCCESS : status;
}

KOR_STATUS KorScanForDevicesEx(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    return KorScanForDevices(locations, count);
}

uint32_t KorGetDeviceCount() {
    uint16_t count = 0;
    return _KorOsSpecScanPciBus(nullptr, &count) == KOR_NOT_ENOUGH_SPACE ? count : 0;
}

// ---- Configuration space --------------------------------------------------------------------------
bool KorIsKorDevice(const void* record) {
    uint32_t signature = 0;
    if (record == nullptr) {
        return false;
    }
    memcpy(&signature, record, sizeof(signature));
    return signature == KOR_RECORD_SIGNATURE;
}

bool KorIsKorDeviceLocation(const KOR_DEVICE_LOCATION* location) {
    return location != nullptr && location->Signature == KOR_RECORD_SIGNATURE;
}

KOR_STATUS _KorOsSpecReadPciDeviceFromSysFs(const KOR_DEVICE_LOCATION* location, uint32_t* buffer,
                                            uint32_t dwordCount) {
    if (location == nullptr || buffer == nullptr || dwordCount == 0 || location->Native != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Parameter is invalid: %p, %d (BD Type: %s)\n", (void*)buffer, (int)dwordCount,
                      location != nullptr && location->Native != 0 ? "Native" : "Legacy");
        return KOR_INVALID_PARAMETER;
    }
    char absolute[64];
    KorPrintStringFormattedSafe(absolute, sizeof(absolute), "%s/%02x/%02x.%x", KOR_PROC_BUS_PCI, location->Bus,
                                KorLocationDevice(*location), KorLocationFunction(*location));
    char path[1100];
    FILE* file = KorSeamHostPath(absolute, path, sizeof(path)) ? KorOpenFile(path, "rb") : nullptr;
    if (file == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot open PCI config file '%s' (errno = %d)\n", absolute, errno);
        return KOR_INVALID_PCI_SLOT;
    }
    const size_t read = fread(buffer, sizeof(uint32_t), dwordCount, file);
    KorCloseFile(file);
    if (read < dwordCount) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "Cannot read full config space from '%s' - Number of read DWords = %d (required %d)\n", absolute,
                      (int)read, (int)dwordCount);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecReadPciConfigSpace(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount) {
    if (!_KorOsSpecIsDriverlessMode()) {
        return _KorOsSpecZtReadPciConfig(location, buffer, dwordCount);
    }
    if (location->Native != 0) {
        return _KorOsSpecReadPciDeviceFromBaseDriver(location, buffer, dwordCount);
    }
    return _KorOsSpecReadPciDeviceFromSysFs(location, buffer, dwordCount);
}

KOR_STATUS _KorFillPciConfigSpec(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount) {
    if (location == nullptr || buffer == nullptr || dwordCount == 0) {
        KorDebugPrintDefault("%s(%s,%s,%d): ERROR - Invalid parameters\n", __func__,
                             location == nullptr ? "NULL" : "NotNULL", buffer == nullptr ? "NULL" : "NotNULL",
                             (int)dwordCount);
        return KOR_INVALID_PARAMETER;
    }
    return _KorOsSpecReadPciConfigSpace(location, buffer, dwordCount);
}

KOR_STATUS _KorBuildDeviceRecord(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    if (device == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t config[KOR_HEADER_DWORDS] = {};
    const KOR_STATUS status = _KorFillPciConfigSpec(&location, config, KOR_HEADER_DWORDS);
    if (status != KOR_SUCCESS) {
        return status;
    }
    memset(device, 0, sizeof(*device));
    device->Signature = KOR_RECORD_SIGNATURE;
    device->VendorId = (uint16_t)(config[0] & 0xFFFF);
    device->DeviceId = (uint16_t)(config[0] >> 16);
    device->Revision = (uint8_t)(config[2] & 0xFF);
    device->SubClass = (uint8_t)(config[2] >> 16);
    device->ClassCode = config[2] >> 24;
    device->SubsystemVendorId = (uint16_t)(config[11] & 0xFFFF);
    device->SubsystemId = (uint16_t)(config[11] >> 16);
    device->FromConfigSpace = 1;
    device->InterruptLine = config[15] & 0xFF;
    device->Location = location;

    for (uint32_t bar = 0; bar < KOR_DEVICE_BAR_COUNT; ++bar) {
        const uint32_t value = config[4 + bar];
        KOR_DEVICE_BAR& entry = device->Bars[device->BarCount];
        if (value == 0) {
            if (bar == 0) {  // an unset BAR 0 still stands as a memory BAR at 0
                entry.Type = KOR_BAR_TYPE_MEMORY;
                entry.Address = 0;
                ++device->BarCount;
            }
            continue;
        }
        if ((value & 0x1) != 0) {
            entry.Type = KOR_BAR_TYPE_IO;
            entry.Address = value & ~0xFu;
        } else if ((value & 0x6) == 0x4) {
            if (bar + 1 >= KOR_DEVICE_BAR_COUNT) {
                break;  // a 64-bit BAR 5 has no high half
            }
            entry.Type = KOR_BAR_TYPE_MEMORY;
            entry.Address = ((uint64_t)config[4 + bar + 1] << 32) | (value & ~0xFu);
            ++bar;
        } else {
            entry.Type = KOR_BAR_TYPE_MEMORY;
            entry.Address = value & ~0xFu;
        }
        ++device->BarCount;
    }
    return KOR_SUCCESS;
}

namespace {
// The configuration header of a virtual function's record, built from the record: its
// location names its parent and its module's handle, not a function whose configuration
// space could be read (and a virtual function's own header carries no ids or BARs).
void _KorHeaderFromRecord(const KOR_DEVICE& device, uint32_t* dwords) {
    dwords[0] = device.VendorId | (uint32_t)device.DeviceId << 16;
    dwords[2] = device.Revision | (uint32_t)device.SubClass << 16 | device.ClassCode << 24;
    uint32_t at = KOR_HEADER_FIRST_BAR;
    for (uint32_t i = 0; i < device.BarCount && i < KOR_DEVICE_BAR_COUNT && at < KOR_HEADER_FIRST_BAR + KOR_DEVICE_BAR_COUNT; ++i) {
        const KOR_DEVICE_BAR& bar = device.Bars[i];
        if (bar.Type == KOR_BAR_TYPE_IO) {
            dwords[at++] = (uint32_t)bar.Address | 0x1;
        } else if (at + 1 < KOR_HEADER_FIRST_BAR + KOR_DEVICE_BAR_COUNT) {
            dwords[at++] = ((uint32_t)bar.Address & ~0xFu) | 0x4;  // a 64-bit memory BAR
            dwords[at++] = (uint32_t)(bar.Address >> 32);
        }
    }
    dwords[11] = device.SubsystemVendorId | (uint32_t)device.SubsystemId << 16;
    dwords[15] = device.InterruptLine & 0xFF;
}
}  // namespace

KOR_STATUS KorGetPciDeviceFromKorDevice(const KOR_DEVICE* device, PCI_DEVICE* header) {
    if (header == nullptr || !KorIsKorDevice(device)) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t dwords[KOR_HEADER_DWORDS] = {};
    KOR_STATUS status = KOR_SUCCESS;
    if (_KorOsIsVirtualFunctionLocation(device->Location)) {
        _KorHeaderFromRecord(*device, dwords);
    } else {
        status = _KorFillPciConfigSpec(&device->Location, dwords, KOR_HEADER_DWORDS);
    }
    if (status == KOR_SUCCESS) {
        memcpy(header, dwords, sizeof(*header));
    }
    return status;
}

KOR_STATUS _KorOsSpecGetDeviceInformation(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    if (device == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorBuildDeviceRecord(location, device);
}

KOR_STATUS _KorOsSpecReadPciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t* value) {
    if (location == nullptr || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsDriverlessMode()) {
        return _KorOsSpecZtReadPciConfigDword(location, index, value);
    }
    if (index >= KOR_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t dwords[KOR_CONFIG_DWORDS] = {};
    const KOR_STATUS status = _KorOsSpecReadPciConfigFromNativeBaseDriver(location, index, index + 1, dwords);
    if (status == KOR_SUCCESS) {
        *value = dwords[index];
    }
    return status;
}

KOR_STATUS KorOsReadPciConfigDword(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsDriverlessMode()) {
        return _KorOsSpecZtReadPciConfigDword(&location, index, value);
    }
    // The driver takes a 16-bit byte offset; the extended space is within it.
    if (index > 0xFFFF / 4) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorOsSpecReadPciDataFromNativeBaseDriver(&location, (uint16_t)(4 * index), 1, value);
}

KOR_STATUS _KorOsSpecWritePciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t value) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorOsSpecIsDriverlessMode()) {
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    return _KorOsSpecZtWritePciConfigDword(location, index, value);
}

KOR_STATUS KorOsWritePciConfigDword(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value) {
    return _KorOsSpecWritePciConfigDword(&location, index, value);
}

KOR_STATUS _KorOsSpecWritePciConfigMasked(const KOR_DEVICE_LOCATION* location, uint32_t index, uint8_t byteEnable,
                                          uint32_t value) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorOsSpecIsDriverlessMode()) {
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    return _KorOsSpecZtWritePciConfigMasked(location, index, byteEnable, value);
}
