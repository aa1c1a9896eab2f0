// Configuration-space access of the first 256 bytes and the checked dword access over the
// whole 4 KB space, all through the OS layer's configuration reads and writes.
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

// Keeps the bytes whose enable bit is set (bit 0 byte 0 ... bit 3 byte 3).
uint32_t _KorKeepEnabledBytes(uint32_t value, uint32_t byteEnables) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if ((byteEnables & (1u << i)) != 0) {
            mask |= 0xFFu << (8 * i);
        }
    }
    return value & mask;
}

}  // namespace

KOR_STATUS KorReadPciConfigSpace(KOR_DEVICE_LOCATION location, uint32_t* buffer, uint32_t dwordCount) {
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorFillPciConfigSpec(&location, buffer, dwordCount);
}

KOR_STATUS KorReadPciConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value) {
    if (value == nullptr || index >= KOR_PCI_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    return KorOsReadPciConfigDword(location, index, value);
}

bool KorPciFunctionGone(KOR_DEVICE_LOCATION location) {
    constexpr uint32_t kIdsDword = 0;
    constexpr uint32_t kIdsOfNoFunction = 0xFFFFFFFF;
    uint32_t ids = 0;
    return KorReadPciConfig32(location, kIdsDword, &ids) == KOR_SUCCESS && ids == kIdsOfNoFunction;
}

KOR_STATUS KorReadPciConfig32Ex(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables, uint32_t* value) {
    const KOR_STATUS status = KorReadPciConfig32(location, index, value);
    if (status == KOR_SUCCESS) {
        *value = _KorKeepEnabledBytes(*value, byteEnables);
    }
    return status;
}

KOR_STATUS KorWritePciConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value) {
    if (index >= KOR_PCI_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    return KorOsWritePciConfigDword(location, index, value);
}

KOR_STATUS KorWritePciConfig32Ex(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables, uint32_t value) {
    if (index >= KOR_PCI_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorOsSpecWritePciConfigMasked(&location, index, byteEnables, value);
}

KOR_STATUS KorReadPciConfig16(KOR_DEVICE_LOCATION location, uint32_t offset, uint16_t* value) {
    if (value == nullptr || offset >= KOR_PCI_CONFIG_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t dword = 0;
    const KOR_STATUS status = KorOsReadPciConfigDword(location, offset / 4, &dword);
    if (status == KOR_SUCCESS) {
        *value = (offset % 4 == 0) ? (uint16_t)(dword & 0xFFFF) : (uint16_t)(dword >> 16);
    }
    return status;
}

KOR_STATUS KorWritePciConfig16(KOR_DEVICE_LOCATION location, uint32_t offset, uint16_t value) {
    if (offset >= KOR_PCI_CONFIG_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    if (offset % 4 == 0) {
        return _KorOsSpecWritePciConfigMasked(&location, offset / 4, 0x3, value);
    }
    return _KorOsSpecWritePciConfigMasked(&location, offset / 4, 0xC, (uint32_t)value << 16);
}

KOR_STATUS _KorReadPciConfigDwordChecked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value) {
    if (value == nullptr || index >= KOR_PCIE_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    return KorOsReadPciConfigDword(location, index, value);
}

KOR_STATUS _KorWritePciConfigDwordChecked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value) {
    if (index >= KOR_PCIE_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    return KorOsWritePciConfigDword(location, index, value);
}

KOR_STATUS _KorReadPciConfigDwordMasked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables,
                                        uint32_t* value) {
    const KOR_STATUS status = _KorReadPciConfigDwordChecked(location, index, value);
    if (status == KOR_SUCCESS) {
        *value = _KorKeepEnabledBytes(*value, byteEnables);
    }
    return status;
}

KOR_STATUS _KorReadPciConfigDwords(KOR_DEVICE_LOCATION location, uint32_t* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0 || count > KOR_PCIE_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const KOR_STATUS status = KorOsReadPciConfigDword(location, i, &buffer[i]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    uint16_t deviceId = 0;
    if (_KorFindDeviceIdOverride(&location, &deviceId) == KOR_SUCCESS) {
        buffer[0] = ((uint32_t)deviceId << 16) | KOR_MAKER_VENDOR_ID;
    }
    return KOR_SUCCESS;
}

bool _KorIsMultiFunctionDevice(KOR_DEVICE_LOCATION location) {
    uint32_t dword = 0;
    if (KorOsReadPciConfigDword(location, 3, &dword) != KOR_SUCCESS) {
        return false;
    }
    return ((dword >> 16) & 0x80) != 0;  // header type at offset 14, bit 7
}

KOR_STATUS _KorIsBar0Memory64(KOR_DEVICE_LOCATION location, bool* is64) {
    if (is64 == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bar0 = 0;
    const KOR_STATUS status = KorOsReadPciConfigDword(location, 4, &bar0);
    if (status == KOR_SUCCESS) {
        *is64 = (bar0 & 0x4) != 0;
    }
    return status;
}
