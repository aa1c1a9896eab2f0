// Capability searches: the standard list in the first 256 bytes (read from the function or
// from a copy) and the extended list from offset 256 of a 4 KB copy.
#include <cstring>

#include "kor_os.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_PCI_CAPABILITY_POINTER = 0x34;
constexpr uint32_t KOR_PCI_STATUS_LOW = 6;
constexpr uint8_t KOR_PCI_STATUS_CAPABILITY_LIST = 0x10;
constexpr uint32_t KOR_PCIE_EXTENDED_START = 256;

// One configuration byte through the dword that holds it.
KOR_STATUS _KorReadConfigByte(KOR_DEVICE_LOCATION location, uint32_t offset, uint8_t* value) {
    uint32_t dword = 0;
    const KOR_STATUS status = KorReadPciConfig32(location, offset / 4, &dword);
    if (status == KOR_SUCCESS) {
        *value = (uint8_t)(dword >> (8 * (offset % 4)));
    }
    return status;
}

}  // namespace

KOR_STATUS _KorFindPciCapability(KOR_DEVICE_LOCATION location, uint8_t id, uint32_t* offset) {
    // Only bus, device and function identify a virtual function here.
    KOR_DEVICE_LOCATION target = location;
    if (location.Signature == KOR_RECORD_SIGNATURE) {
        target = KOR_DEVICE_LOCATION{};
        memcpy(&target, &location, 4);
    }
    uint8_t pointer = 0;
    KOR_STATUS status = _KorReadConfigByte(target, KOR_PCI_CAPABILITY_POINTER, &pointer);
    // A looped list ends after the most entries the space can hold.
    for (uint32_t step = 0; status == KOR_SUCCESS && step < KOR_PCI_CAPABILITY_WALK_LIMIT; ++step) {
        if (pointer == 0 || pointer == 0xFF) {
            return KOR_PCI_CAPABILITY_NOT_FOUND;
        }
        uint8_t capability = 0;
        status = _KorReadConfigByte(target, pointer, &capability);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (capability == id) {
            if (offset != nullptr) {
                *offset = pointer;
            }
            return KOR_SUCCESS;
        }
        status = _KorReadConfigByte(target, (uint32_t)pointer + 1, &pointer);
    }
    return status != KOR_SUCCESS ? status : KOR_PCI_CAPABILITY_NOT_FOUND;
}

KOR_STATUS KorFindPciExpressCapability(KOR_DEVICE_LOCATION location) {
    return _KorFindPciCapability(location, KOR_PCI_CAP_PCI_EXPRESS, nullptr);
}

const uint8_t* _KorFindCapabilityInConfigCopy(const uint8_t* config, uint8_t id, uint32_t* offset) {
    if (config == nullptr || (config[KOR_PCI_STATUS_LOW] & KOR_PCI_STATUS_CAPABILITY_LIST) == 0) {
        return nullptr;
    }
    uint8_t pointer = config[KOR_PCI_CAPABILITY_POINTER];
    for (uint32_t step = 0; step < KOR_PCI_CAPABILITY_WALK_LIMIT; ++step) {
        if (pointer == 0 || pointer == 0xFF) {
            return nullptr;
        }
        if (config[pointer] == id) {
            if (offset != nullptr) {
                *offset = pointer;
            }
            return config + pointer;
        }
        pointer = config[pointer + 1];  // pointer is at most 0xFE here
    }
    return nullptr;
}

KOR_STATUS _KorFindExtendedCapability(const uint8_t* config, uint16_t id, uint32_t* offset) {
    if (config == nullptr || id == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t current = KOR_PCIE_EXTENDED_START;
    // The next offset must grow, so the walk ends within the 4 KB copy.
    for (;;) {
        uint32_t header;
        memcpy(&header, config + current, sizeof(header));
        if ((header & 0xFFFF) == id) {
            if (offset != nullptr) {
                *offset = current;
            }
            return KOR_SUCCESS;
        }
        const uint32_t next = (header >> 20) & 0xFFC;
        if (next <= current) {
            return KOR_PCI_CAPABILITY_NOT_FOUND;
        }
        current = next;
    }
}

bool KorHasPciCapability(KOR_DEVICE_LOCATION location, uint8_t id, uint32_t* offset) {
    return _KorFindPciCapability(location, id, offset) == KOR_SUCCESS;
}

bool KorIsPciXDevice(KOR_DEVICE_LOCATION location) { return KorHasPciCapability(location, KOR_PCI_CAP_PCIX, nullptr); }
