// Device records built from configuration space, the device-id override table, and the
// ways a caller turns ids, a location word or a device record into a location.
#include <cstring>

#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

struct KOR_DEVICE_ID_OVERRIDE {
    uint16_t DeviceId;  // 0: free
    KOR_DEVICE_LOCATION Location;
};

KOR_DEVICE_ID_OVERRIDE gOverrides[KOR_DEVICE_ID_OVERRIDE_COUNT] = {};

bool _KorSameFunction(const KOR_DEVICE_LOCATION& a, const KOR_DEVICE_LOCATION& b) {
    return a.Bus == b.Bus && a.DeviceFunction == b.DeviceFunction && a.Segment == b.Segment;
}

// Scanned locations in allocated memory (free with KOR_FREE), their number in *count.
KOR_STATUS _KorScanLocations(KOR_DEVICE_LOCATION** locations, uint16_t* count) {
    *locations = nullptr;
    *count = 0;
    KOR_STATUS status = KorScanPciBus(nullptr, count);
    if (status != KOR_NOT_ENOUGH_SPACE) {
        return status;
    }
    if (*count == 0) {
        return KOR_NOT_A_PCI_SLOT;
    }
    *locations = static_cast<KOR_DEVICE_LOCATION*>(KOR_ALLOCATE(sizeof(KOR_DEVICE_LOCATION) * *count));
    if (*locations == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = KorScanPciBus(*locations, count);
    if (status != KOR_SUCCESS) {
        KOR_FREE(*locations);
        *locations = nullptr;
    }
    return status;
}

}  // namespace

bool _KorIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION& location) {
    return location.Signature == KOR_RECORD_SIGNATURE && location.VirtualFunction == 1;
}

KOR_STATUS KorGetDeviceInformation(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    if (device == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status;
    if (_KorIsVirtualFunctionLocation(location)) {
        const uint16_t module = KorLocationOwningModule(location);
        if (module != 0 && module != 3) {
            return KOR_INVALID_PARAMETER;
        }
        // The owning module fills the record from the parent physical function.
        const KOR_MODULE_INTERFACE* owner = _KorGetRegisteredModule(module);
        status = (owner != nullptr && owner->GetVirtualFunctionInfo != nullptr)
                     ? owner->GetVirtualFunctionInfo(location, device)
                     : KOR_NOT_IMPLEMENTED;
    } else {
        status = _KorOsSpecGetDeviceInformation(location, device);
    }
    uint16_t deviceId = 0;
    if (_KorFindDeviceIdOverride(&location, &deviceId) == KOR_SUCCESS) {
        device->DeviceId = deviceId;
        if (device->VendorId != KOR_OVERRIDE_KEEPS_VENDOR_ID) {
            device->VendorId = KOR_MAKER_VENDOR_ID;
        }
    }
    return status;
}

KOR_STATUS _KorLookupScannedLocation(const KOR_DEVICE_LOCATION* location, KOR_DEVICE_LOCATION* scanned) {
    if (location == nullptr || scanned == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION* locations = nullptr;
    uint16_t count = 0;
    KOR_STATUS status = _KorScanLocations(&locations, &count);
    if (status != KOR_SUCCESS) {
        return KOR_NOT_A_PCI_SLOT;
    }
    status = KOR_NOT_A_PCI_SLOT;
    for (uint16_t i = 0; i < count; ++i) {
        if (_KorSameFunction(locations[i], *location)) {
            *scanned = locations[i];
            status = KOR_SUCCESS;
            break;
        }
    }
    KOR_FREE(locations);
    return status;
}

KOR_STATUS KorGetDeviceLocationFromIds(const uint8_t* header, KOR_DEVICE_LOCATION* location) {
    if (header == nullptr || location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t vendor, device, subsystemVendor, subsystem;
    memcpy(&vendor, header + 0, 2);
    memcpy(&device, header + 2, 2);
    memcpy(&subsystemVendor, header + 44, 2);
    memcpy(&subsystem, header + 46, 2);
    const uint8_t revision = header[8];

    if (KorGetDeviceCount() == 0) {
        return KOR_NOT_A_PCI_SLOT;
    }
    KOR_DEVICE_LOCATION* locations = nullptr;
    uint16_t count = 0;
    KOR_STATUS status = _KorScanLocations(&locations, &count);
    if (status == KOR_NOT_ENOUGH_SPACE && locations == nullptr && count != 0) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (status != KOR_SUCCESS) {
        return KOR_NOT_A_PCI_SLOT;
    }
    status = KOR_NOT_A_PCI_SLOT;
    for (uint16_t i = 0; i < count; ++i) {
        KOR_DEVICE record;
        if (KorGetDeviceInformation(locations[i], &record) != KOR_SUCCESS) {
            break;
        }
        if (record.DeviceId == device && record.VendorId == vendor && record.SubsystemVendorId == subsystemVendor &&
            record.SubsystemId == subsystem && record.Revision == revision) {
            *location = locations[i];
            status = KOR_SUCCESS;
            break;
        }
    }
    KOR_FREE(locations);
    return status;
}

KOR_STATUS KorGetDeviceLocationFromPciExpressSlot(uint32_t locationWord, KOR_DEVICE_LOCATION* location) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION* locations = nullptr;
    uint16_t count = 0;
    const KOR_STATUS status = _KorScanLocations(&locations, &count);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint8_t bus = (uint8_t)(locationWord & 0xFF);
    const uint8_t deviceFunction = (uint8_t)((locationWord >> 8) & 0xFF);
    for (uint16_t i = 0; i < count; ++i) {
        if (locations[i].Bus == bus && locations[i].DeviceFunction == deviceFunction) {
            *location = locations[i];
            break;
        }
    }
    KOR_FREE(locations);
    return status;
}

KOR_STATUS KorGetDeviceLocationFromKorDevice(const KOR_DEVICE* device, KOR_DEVICE_LOCATION* location) {
    if (device == nullptr || location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (device->Signature != KOR_RECORD_SIGNATURE) {
        return KOR_NOT_A_PCI_SLOT;
    }
    *location = device->Location;
    return KOR_SUCCESS;
}

uint64_t KorGetDeviceBarAddress(const KOR_DEVICE* device, uint32_t index, uint32_t type) {
    if (device == nullptr || device->Signature != KOR_RECORD_SIGNATURE) {
        return 0;
    }
    uint32_t seen = 0;
    const uint32_t count = device->BarCount < KOR_DEVICE_BAR_COUNT ? device->BarCount : KOR_DEVICE_BAR_COUNT;
    for (uint32_t i = 0; i < count; ++i) {
        if (device->Bars[i].Type != type) {
            continue;
        }
        if (seen == index) {
            return device->Bars[i].Address;
        }
        ++seen;
    }
    return 0;
}

KOR_STATUS KorSetDeviceId(const KOR_DEVICE_LOCATION* location, uint16_t deviceId, void* record) {
    if (location == nullptr || deviceId == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_ID_OVERRIDE* slot = nullptr;
    for (KOR_DEVICE_ID_OVERRIDE& entry : gOverrides) {
        if (entry.DeviceId == 0) {
            slot = &entry;  // used entries form one run from the start
            break;
        }
        if (_KorSameFunction(entry.Location, *location)) {
            slot = &entry;
            break;
        }
    }
    if (slot == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    _KorRegisterOsHooks();
    slot->DeviceId = deviceId;
    slot->Location = *location;
    if (record != nullptr) {
        if (KorIsKorDevice(record)) {
            KOR_DEVICE* device = static_cast<KOR_DEVICE*>(record);
            device->DeviceId = deviceId;
            if (device->VendorId != KOR_OVERRIDE_KEEPS_VENDOR_ID) {
                device->VendorId = KOR_MAKER_VENDOR_ID;
            }
        } else {
            uint8_t* header = static_cast<uint8_t*>(record);
            const uint16_t vendor = KOR_MAKER_VENDOR_ID;
            memcpy(header + 0, &vendor, 2);
            memcpy(header + 2, &deviceId, 2);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorFindDeviceIdOverride(const KOR_DEVICE_LOCATION* location, uint16_t* deviceId) {
    if (location == nullptr || deviceId == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    for (const KOR_DEVICE_ID_OVERRIDE& entry : gOverrides) {
        if (entry.DeviceId != 0 && memcmp(&entry.Location, location, 8) == 0) {
            *deviceId = entry.DeviceId;
            return KOR_SUCCESS;
        }
    }
    return KOR_NOT_A_PCI_SLOT;
}

void _KorResetDeviceIdOverrides() { memset(gOverrides, 0, sizeof(gOverrides)); }

bool _KorIsSameLocation(const KOR_DEVICE_LOCATION* a, const KOR_DEVICE_LOCATION* b) {
    return a != nullptr && b != nullptr && memcmp(a, b, 8) == 0;
}
