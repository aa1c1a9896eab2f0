// The configuration-space store, the restore list and the device serial number.
#include "kor_pci_config_store.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_CONFIG_STORE_CLASS = 0x400000;
constexpr uint32_t KOR_PCI_FUNCTIONS = 8;
constexpr uint32_t KOR_PCI_HEADER_TYPE_OFFSET = 0x0E;
constexpr uint8_t KOR_PCI_MULTI_FUNCTION = 0x80;
constexpr uint32_t KOR_RESTORE_PAUSE_MS = 1000;

struct KorConfigStoreEntry {
    KOR_DEVICE_LOCATION Location;
    uint8_t Config[KOR_PCIE_CONFIG_SIZE];
};

KorConfigStoreEntry g_korConfigStore[KOR_CONFIG_STORE_ENTRIES];
KOR_DEVICE_LOCATION g_korRestoreList[KOR_RESTORE_LIST_ENTRIES];
uint32_t g_korRestoreCount = 0;

bool _KorStoreEntryFree(const KorConfigStoreEntry& entry) {
    uint32_t first = 0;
    memcpy(&first, entry.Config, 4);
    return first == 0;
}

bool _KorSameFunction(const KOR_DEVICE_LOCATION& a, const KOR_DEVICE_LOCATION& b) {
    return a.Bus == b.Bus && a.DeviceFunction == b.DeviceFunction;
}

KOR_DEVICE_LOCATION _KorWithFunction(KOR_DEVICE_LOCATION location, uint32_t function) {
    location.DeviceFunction = KorMakeDeviceFunction(KorLocationDevice(location), function);
    return location;
}

// A multi-function device, by the header type in the extended space.
bool _KorStoreIsMultiFunction(KOR_DEVICE_LOCATION location) {
    uint32_t dword = 0;
    if (KorReadPciExConfig32(location, KOR_PCI_HEADER_TYPE_OFFSET / 4, &dword) != KOR_SUCCESS) {
        return false;
    }
    return ((dword >> 16) & KOR_PCI_MULTI_FUNCTION) != 0;
}

KOR_STATUS _KorStoreOne(KOR_DEVICE_LOCATION location) {
    uint8_t isNew = 0;
    const int32_t index = KorFindStorageForConfigSpace(location, &isNew);
    if (index < 0) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    KorConfigStoreEntry& entry = g_korConfigStore[index];
    const KOR_STATUS status = KorReadPciExConfigspace(location, 0, KOR_PCIE_CONFIG_SIZE, entry.Config);
    entry.Location = location;
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Status returned from korgetPciExdevInfo %d\n", (int)status);
    return status;
}

int32_t _KorFindStored(KOR_DEVICE_LOCATION location) {
    for (uint32_t i = 0; i < KOR_CONFIG_STORE_ENTRIES; i++) {
        if (!_KorStoreEntryFree(g_korConfigStore[i]) && _KorSameFunction(g_korConfigStore[i].Location, location)) {
            return (int32_t)i;
        }
    }
    return -1;
}

KOR_STATUS _KorRestoreOne(int32_t index) {
    const KorConfigStoreEntry& entry = g_korConfigStore[index];
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, "about to write vendor id %x%x, device id %x%x\n", entry.Config[0],
                  entry.Config[1], entry.Config[2], entry.Config[3]);
    return KorWritePCiExConfigSpace(entry.Location, 0, KOR_PCIE_CONFIG_SIZE, entry.Config);
}

}  // namespace

int32_t KorFindStorageForConfigSpace(KOR_DEVICE_LOCATION location, uint8_t* isNew) {
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, " FUNC: KorFindStorageForConfigSpace \n");
    int32_t index = _KorFindStored(location);
    if (index >= 0) {
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "found a match in PciExpConfigStore\n");
        if (isNew != nullptr) {
            *isNew = 0;
        }
    } else {
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Now we will try to find an empty spot in PciExpConfigStore\n");
        for (uint32_t i = 0; i < KOR_CONFIG_STORE_ENTRIES && index < 0; i++) {
            if (_KorStoreEntryFree(g_korConfigStore[i])) {
                index = (int32_t)i;
            }
        }
        if (index >= 0 && isNew != nullptr) {
            *isNew = 1;
        }
    }
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Index at the end of KorfindStorageForConfigSpace %d\n",
                  index >= 0 ? index : (int)KOR_CONFIG_STORE_ENTRIES);
    return index;
}

KOR_STATUS _KorStoreConfigSpace(KOR_DEVICE_LOCATION location) {
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, " FUNC: _KorStoreConfigSpace \n");
    if (!_KorStoreIsMultiFunction(location)) {
        return _KorStoreOne(location);
    }
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Multiport adapter\n");
    KOR_STATUS status = KOR_NOT_ENOUGH_SPACE;
    for (uint32_t function = 0; function < KOR_PCI_FUNCTIONS; function++) {
        const KOR_DEVICE_LOCATION each = _KorWithFunction(location, function);
        uint32_t id = 0xFFFFFFFF;
        if (KorReadPciExConfig32(each, 0, &id) != KOR_SUCCESS || id == 0xFFFFFFFF) {
            continue;
        }
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Function %d is implemented\n", (int)function);
        status = _KorStoreOne(each);
    }
    return status;
}

KOR_STATUS _KorRestoreConfigSpace(KOR_DEVICE_LOCATION location) {
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, " FUNC: _KorRestoreConfigSpace \n");
    const int32_t own = _KorFindStored(location);
    if (own < 0) {
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "The Config space is missing in the store, cannot be restored\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorRestoreOne(own);
    uint32_t header = 0;
    memcpy(&header, &g_korConfigStore[own].Config[KOR_PCI_HEADER_TYPE_OFFSET & ~3u], 4);
    if (((header >> 16) & KOR_PCI_MULTI_FUNCTION) == 0) {
        return status;
    }
    KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Multiport device, need to write back config for all other functions !!\n");
    for (uint32_t function = 0; function < KOR_PCI_FUNCTIONS; function++) {
        const KOR_DEVICE_LOCATION each = _KorWithFunction(location, function);
        if (_KorSameFunction(each, location)) {
            KorDebugPrint(KOR_CONFIG_STORE_CLASS, "skipping the original function this time");
            continue;
        }
        const int32_t index = _KorFindStored(each);
        if (index >= 0) {
            status = _KorRestoreOne(index);
        }
    }
    return status;
}

void _KorClearConfigStore() {
    memset(g_korConfigStore, 0, sizeof(g_korConfigStore));
    _KorRestoreListClear();
}

KOR_STATUS _KorRestoreListAppend(KOR_DEVICE_LOCATION location) {
    if (g_korRestoreCount >= KOR_RESTORE_LIST_ENTRIES) {
        // A deeper chain than the list holds: nothing more is stored.
        return KOR_NOT_ENOUGH_SPACE;
    }
    g_korRestoreList[g_korRestoreCount++] = location;
    return KOR_SUCCESS;
}

uint32_t _KorRestoreListCount() { return g_korRestoreCount; }

void _KorRestoreListClear() { g_korRestoreCount = 0; }

KOR_STATUS _KorRestoreListRestore() {
    while (g_korRestoreCount > 0) {
        const KOR_STATUS status = _KorRestoreConfigSpace(g_korRestoreList[g_korRestoreCount - 1]);
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Status from restore config space %d\n", (int)status);
        if (status != KOR_SUCCESS) {
            return status;
        }
        KorDelayMilliseconds(KOR_RESTORE_PAUSE_MS);
        g_korRestoreCount--;
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorGetPciExpressSerialNumber(KOR_DEVICE_LOCATION location, uint64_t* serialNumber) {
    if (serialNumber == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t config[KOR_PCIE_CONFIG_SIZE];
    KOR_STATUS status = KorReadPciExConfigspace(location, 0, KOR_PCIE_CONFIG_SIZE, config);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "PCIe Init Error: cannot get PCI device information\n");
        return status;
    }
    uint32_t offset = 0;
    status = _KorFindExtendedCapability(config, KOR_PCIE_EXT_CAP_SERIAL_NUMBER, &offset);
    if (status != KOR_SUCCESS || offset + 12 > KOR_PCIE_CONFIG_SIZE) {
        KorDebugPrint(KOR_CONFIG_STORE_CLASS, "Cannot read extended PCI capability %x\n",
                      KOR_PCIE_EXT_CAP_SERIAL_NUMBER);
        return status != KOR_SUCCESS ? status : KOR_PCI_CAPABILITY_NOT_FOUND;
    }
    memcpy(serialNumber, &config[offset + 4], 8);
    return KOR_SUCCESS;
}
