// The PCI Express extended configuration space: the function's 4 KB window at the MCFG
// configuration base, mapped and copied through the OS layer's physical-memory access.
#include <cstring>

#include "kor_debug.h"
#include "kor_firmware_tables.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_DEBUG_PCIE = 0x400000;

// Maps the function's window, copies `count` bytes at `offset` in or out (dword by dword
// when `dwordWise`), unmaps. The result is the mapping's status; a refused copy ends the
// access with 0xC86A2017 (what was not copied is not taken as read or written).
KOR_STATUS _KorAccessPciExWindow(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, void* data, bool write,
                                 bool dwordWise) {
    uint64_t window = 0;
    KOR_STATUS status = KorGetPciExpressConfigAddress(location, &window);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const KOR_PHYSICAL_MEMORY_ACCESS* memory = _KorGetPhysicalMemoryAccess();
    void* mapped = nullptr;
    uint32_t length = KOR_PCIE_CONFIG_SIZE;
    status = memory->Map(&mapped, window, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (mapped == nullptr || length < KOR_PCIE_CONFIG_SIZE) {
        memory->Unmap(mapped, window, length);
        return KOR_NOT_ENOUGH_SPACE;
    }
    uint8_t* base = static_cast<uint8_t*>(mapped) + offset;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    const uint32_t step = dwordWise ? 4 : count;
    bool copied = true;
    for (uint32_t done = 0; done < count && copied; done += step) {
        copied = write ? memory->CopyToMapping(base + done, bytes + done, step)
                       : memory->CopyFromMapping(bytes + done, base + done, step);
    }
    const KOR_STATUS unmapped = memory->Unmap(mapped, window, length);
    return copied ? unmapped : KOR_IOCTL_FAILED;
}

bool _KorIsExtendedRangeValid(uint32_t offset, uint32_t count, const void* data) {
    return data != nullptr && count != 0 && offset < KOR_PCIE_CONFIG_SIZE && count <= KOR_PCIE_CONFIG_SIZE - offset;
}

}  // namespace

KOR_STATUS KorReadPciExConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value) {
    if (value == nullptr || index >= KOR_PCIE_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_DEBUG_PCIE, "KorReadPciExConfig32\n");
    return _KorAccessPciExWindow(location, index * 4, 4, value, false, true);
}

KOR_STATUS KorReadPciExConfigspace(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, void* buffer) {
    if (!_KorIsExtendedRangeValid(offset, count, buffer)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_DEBUG_PCIE, " FUNC: KorReadPciExConfigspace\n");
    return _KorAccessPciExWindow(location, offset, count, buffer, false, offset % 4 == 0 && count % 4 == 0);
}

KOR_STATUS KorWritePciExConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value) {
    if (index >= KOR_PCIE_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    uint64_t window = 0;
    const KOR_STATUS status = KorGetPciExpressConfigAddress(location, &window);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(
        KOR_DEBUG_PCIE,
        "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08llx - PCI-E Base: 0x%08llx, PCI-E Byte Offset: 0x%08x\n", value,
        index, (unsigned long long)(window + index * 4), (unsigned long long)window, index * 4);
    return _KorAccessPciExWindow(location, index * 4, 4, &value, true, true);
}

KOR_STATUS KorWritePCiExConfigSpace(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, const void* data) {
    if (!_KorIsExtendedRangeValid(offset, count, data)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_DEBUG_PCIE, "KorWritePCiExConfigSpace\n");
    return _KorAccessPciExWindow(location, offset, count, const_cast<void*>(data), true,
                                 offset % 4 == 0 && count % 4 == 0);
}

KOR_STATUS KorGetPciExpressBaseAddress(uint32_t* base) {
    if (base == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION first{};
    uint64_t address = 0;
    const KOR_STATUS status = KorGetPciExpressConfigAddress(first, &address);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (address > 0xFFFFFFFFull) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    *base = (uint32_t)address;
    return KOR_SUCCESS;
}

KOR_STATUS _KorReadPciExConfigBlock(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, void* buffer) {
    if (_KorOsSpecIsDriverlessMode()) {
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    return KorReadPciExConfigspace(location, offset, count, buffer);
}

KOR_STATUS _KorWritePciExConfigBlock(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, const void* data) {
    if (_KorOsSpecIsDriverlessMode()) {
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    return KorWritePCiExConfigSpace(location, offset, count, data);
}

KOR_STATUS _KorWritePciExConfig16(KOR_DEVICE_LOCATION location, uint32_t offset, uint16_t value) {
    if (offset >= KOR_PCIE_CONFIG_SIZE - 1) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorWritePciExConfigBlock(location, offset, sizeof(value), &value);
}

KOR_STATUS _KorWritePciExConfig8(KOR_DEVICE_LOCATION location, uint32_t offset, uint8_t value) {
    if (offset >= KOR_PCIE_CONFIG_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorWritePciExConfigBlock(location, offset, sizeof(value), &value);
}

KOR_STATUS KorWritePciExConfig32Masked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables,
                                       uint32_t value) {
    if (index >= KOR_PCIE_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t enables = byteEnables & 0xF;
    const uint32_t offset = index * 4;
    switch (enables) {
    case 0x0: return KOR_INVALID_PARAMETER;
    case 0xF: return _KorWritePciConfigDwordChecked(location, index, value);
    case 0x3: return _KorWritePciExConfig16(location, offset, (uint16_t)(value & 0xFFFF));
    case 0xC: return _KorWritePciExConfig16(location, offset + 2, (uint16_t)(value >> 16));
    default: break;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if ((enables & (1u << i)) == 0) {
            continue;
        }
        const KOR_STATUS status = _KorWritePciExConfig8(location, offset + i, (uint8_t)(value >> (8 * i)));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}
