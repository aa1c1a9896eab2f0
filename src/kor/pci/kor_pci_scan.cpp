// Scans of the PCI buses: a probe of every bus and device through configuration reads, and
// the highest function number of a device (from the OS layer's list of functions).
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

// Whether a function answers at the location: dword 0 neither 0 nor all ones.
bool _KorProbeFunction(uint32_t bus, uint32_t device, uint32_t function, KOR_DEVICE_LOCATION* location) {
    *location = KOR_DEVICE_LOCATION{};
    location->Bus = (uint8_t)bus;
    location->DeviceFunction = KorMakeDeviceFunction(device, function);
    uint32_t id = 0;
    if (KorOsReadPciConfigDword(*location, 0, &id) != KOR_SUCCESS) {
        return false;
    }
    return id != 0 && id != 0xFFFFFFFF;
}

// One pass of the probe; answers the number of functions found (filling at most
// `capacity` locations when an array is given).
uint32_t _KorProbeAllBuses(KOR_DEVICE_LOCATION* locations, uint32_t capacity) {
    uint32_t found = 0;
    for (uint32_t bus = 0; bus < 256; ++bus) {
        for (uint32_t device = 0; device < 32; ++device) {
            KOR_DEVICE_LOCATION location;
            if (!_KorProbeFunction(bus, device, 0, &location)) {
                continue;
            }
            const uint32_t functions = _KorIsMultiFunctionDevice(location) ? 8 : 1;
            for (uint32_t function = 0; function < functions; ++function) {
                if (function != 0 && !_KorProbeFunction(bus, device, function, &location)) {
                    continue;
                }
                if (locations != nullptr) {
                    if (found >= capacity) {
                        return found;
                    }
                    locations[found] = location;
                }
                ++found;
            }
        }
    }
    return found;
}

}  // namespace

KOR_STATUS KorScanPciExBus(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t attempt = 0; attempt < KOR_PCI_SCAN_ATTEMPTS; ++attempt) {
        const uint32_t found = _KorProbeAllBuses(locations, *count);
        if (found != 0) {
            *count = (uint16_t)(found > 0xFFFF ? 0xFFFF : found);
            return locations != nullptr ? KOR_SUCCESS : KOR_NOT_ENOUGH_SPACE;
        }
        KorDebugPrint(KOR_DEBUG_SCAN, "%s: Reattempting scan of PCI bus - no devices were located.\n",
                      "KorScanPciExBus");
    }
    *count = 0;
    return locations != nullptr ? KOR_SUCCESS : KOR_NOT_ENOUGH_SPACE;
}

KOR_STATUS KorGetPciMaxFunction(const KOR_DEVICE_LOCATION* location, uint32_t* maxFunction) {
    if (location == nullptr || maxFunction == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t count = 0;
    KOR_STATUS status = KorScanPciBus(nullptr, &count);
    if (status != KOR_NOT_ENOUGH_SPACE) {
        return status;
    }
    if (count == 0) {
        *maxFunction = 0;
        return KOR_SUCCESS;
    }
    KOR_DEVICE_LOCATION* locations =
        static_cast<KOR_DEVICE_LOCATION*>(KOR_ALLOCATE(sizeof(KOR_DEVICE_LOCATION) * count));
    if (locations == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = KorScanPciBus(locations, &count);
    if (status == KOR_SUCCESS) {
        uint32_t highest = 0;
        for (uint16_t i = 0; i < count; ++i) {
            const KOR_DEVICE_LOCATION& l = locations[i];
            if (l.Bus == location->Bus && l.Segment == location->Segment &&
                KorLocationDevice(l) == KorLocationDevice(*location) && KorLocationFunction(l) > highest) {
                highest = KorLocationFunction(l);
            }
        }
        *maxFunction = highest;
    }
    KOR_FREE(locations);
    return status;
}
